/*
 * Keeps a playlist and a few playback values between runs as two files in one folder, and reads
 * them back as a pair. Saving writes the playlist and then a small key=value file, whose row count
 * ties the two together. Loading gives back a state only when both files parse and that count
 * matches the rows found. A pair that is incomplete, malformed or inconsistent is renamed aside,
 * while files that exist but fail to be read stay where they are.
 */
#include "engine/saved_state.h"

#include "base/text_marks.h"
#include "base/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace {

const char PlaylistName[] = "playlist.m3u";
const char StateName[] = "state";
// The format written here; a state from a newer version is set aside rather
// than misread.
const int Version = 1;
// No playlist state comes near this.
const int64_t MaxStateBytes = 64 << 20;

std::string joined(const std::string& folder, const char* name)
{
    return folder + "/" + name;
}

// Whole, non-negative numbers only.
bool parseCount(const std::string& text, long long most, long long& value)
{
    // Eighteen digits reach at most 999999999999999999, which a long long holds, so the sum below
    // cannot overflow. Empty text is refused here too, which is how a key absent from the state
    // file fails in parseState.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // value is already changed when this fails, so callers use it only after a true result.
    return value <= most;
}

// Parses the key=value lines; false when one is malformed or a value the
// player needs is missing or out of range.
bool parseState(const std::string& text, SavedState& state, size_t& rows, std::string& problem)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Every line must end in a newline, so a file cut off inside its last line is refused
        // instead of giving a shortened number, such as volume=12 from volume=120.
        if (end == std::string::npos) {
            problem = _("the state file ends in the middle of a line");
            return false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem = _("the state file holds a line that is not key=value");
            return false;
        }
        // Only the first equals sign splits the line, and a key given twice keeps its last value.
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    long long version = 0, count = 0, last = 0, repeat = 0, volume = 0;
    if (!parseCount(values["version"], 1000000, version)) {
        problem = _("the state file names no version");
        return false;
    }
    if (version > Version) {
        problem = _("the state was kept by a newer version of the player");
        return false;
    }
    const bool lastGiven =
        values["last-played"] == "none" || parseCount(values["last-played"], 1 << 30, last);
    if (!parseCount(values["rows"], 1 << 30, count) || !lastGiven ||
        !parseCount(values["repeat"], 2, repeat) || !parseCount(values["volume"], 128, volume)) {
        problem = _("the state file lacks a value or holds one out of range");
        return false;
    }
    // The outputs are written only after every check has passed, so a refused file leaves state
    // and rows as they were.
    rows = static_cast<size_t>(count);
    state.lastPlayed = values["last-played"] == "none" ? -1 : static_cast<int>(last);
    state.repeatMode = static_cast<int>(repeat);
    state.volume = static_cast<int>(volume);
    return true;
}

// The playlist's rows with the texts of their #EXTINF lines; false when it is
// no extended M3U as saveState writes it.
bool parseRows(const std::string& text, std::vector<PlaylistItem>& rows, std::vector<std::string>& rowNames)
{
    // Empty text fails the first test, so back() is never called on it. The closing newline
    // required here also ensures that the search for the end of a name below finds one.
    if (text.rfind("#EXTM3U\n", 0) != 0 || text.back() != '\n')
        return false;
    // Paths are read as any M3U reader reads them; the #EXTINF lines are
    // this player's own and give each row's length.
    const std::vector<std::string> paths = playlistEntries(text, "/", false);
    std::vector<long long> seconds;
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find("\n#EXTINF:", at)) != std::string::npos) {
        // Nine characters are matched, the newline included, which ties the tag to the start of a
        // line. From "#EXTINF:215,One, Two" the number is 215 and the name is "One, Two", as only
        // the first comma splits.
        at += 9;
        const size_t comma = text.find(',', at);
        long long value = -1;
        const std::string number = text.substr(at, comma - at);
        // A line without its own comma picks up one from a later line; the number then contains a
        // newline and parseCount refuses it. A length of -1 is let through and keeps the initial
        // value.
        if (comma == std::string::npos || (number != "-1" && !parseCount(number, 1LL << 40, value)))
            return false;
        seconds.push_back(value);
        const size_t end = text.find('\n', comma);
        names.push_back(text.substr(comma + 1, end - comma - 1));
    }
    if (seconds.size() != paths.size())
        return false;
    rows.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
        PlaylistItem item;
        item.path = paths[i];
        item.seconds = seconds[i];
        rows.push_back(item);
    }
    rowNames = std::move(names);
    return true;
}

// Renames the kept files out of the way: NAME.set-aside-YYYYMMDD-HHMMSS.
void setAside(const std::string& folder)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, ".set-aside-%Y%m%d-%H%M%S", &local);
    for (const char* name : {PlaylistName, StateName}) {
        const std::string path = joined(folder, name);
        if (::access(path.c_str(), F_OK) == 0)
            ::rename(path.c_str(), (path + stamp).c_str());
    }
}

bool makeFolders(const std::string& folder, std::string& error)
{
    // Creates each level from the top down: for /home/u/x it tries /home, /home/u and then the
    // whole path, when find returns npos and the loop ends. A level that exists gives EEXIST and
    // is passed over.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string stateFolder()
{
    // A relative path counts as unset, so the next variable is tried. An empty result makes
    // saveState refuse.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/chorlet";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/chorlet";
    return {};
}

LoadedState loadState(const std::string& folder)
{
    LoadedState loaded;
    const std::string statePath = joined(folder, StateName);
    const std::string playlistPath = joined(folder, PlaylistName);
    const FileCheck stateCheck = checkFile(statePath, MaxStateBytes);
    const FileCheck playlistCheck = checkFile(playlistPath, MaxStateBytes);
    if (stateCheck.problem == FileProblem::Missing && playlistCheck.problem == FileProblem::Missing)
        return loaded;

    std::vector<uint8_t> stateBytes, playlistBytes;
    const bool stateRead = readWholeFile(statePath, MaxStateBytes, stateBytes);
    const bool playlistRead = readWholeFile(playlistPath, MaxStateBytes, playlistBytes);
    // This return comes before setAside, so the files stay in place. A missing or oversized file
    // goes on to be handled as incomplete below.
    if ((!stateRead && stateCheck.problem != FileProblem::Missing &&
         stateCheck.problem != FileProblem::TooLarge) ||
        (!playlistRead && playlistCheck.problem != FileProblem::Missing &&
         playlistCheck.problem != FileProblem::TooLarge)) {
        loaded.outcome = StateLoad::Unreadable;
        loaded.problem = _("the kept playlist cannot be read");
        return loaded;
    }

    SavedState state;
    size_t rows = 0;
    std::string problem;
    if (!stateRead || !playlistRead) {
        problem = _("the kept playlist is incomplete");
    } else if (parseState(std::string(stateBytes.begin(), stateBytes.end()), state, rows, problem)) {
        // The row count catches a playlist cut cleanly between two entries. Rows count from zero:
        // with 3 rows a last-played of 2 passes and 3 is refused, while -1 for none always passes.
        if (!parseRows(std::string(playlistBytes.begin(), playlistBytes.end()), state.rows, state.names) ||
            state.rows.size() != rows)
            problem = _("the kept playlist is truncated or damaged");
        else if (state.lastPlayed >= static_cast<int>(rows))
            problem = _("the kept playlist names a row it does not have");
    }
    if (!problem.empty()) {
        setAside(folder);
        loaded.outcome = StateLoad::SetAside;
        loaded.problem = problem;
        return loaded;
    }
    loaded.outcome = StateLoad::Loaded;
    loaded.state = std::move(state);
    return loaded;
}

bool saveState(const std::string& folder, const SavedState& state, std::string& error)
{
    if (folder.empty() || folder[0] != '/') {
        error = _("no state folder ($XDG_STATE_HOME and $HOME are unset)");
        return false;
    }
    if (!makeFolders(folder, error))
        return false;
    std::string values = "# Kept by Chorlet between runs; the playlist is playlist.m3u.\n";
    values += "version=" + std::to_string(Version) + "\n";
    values += "rows=" + std::to_string(state.rows.size()) + "\n";
    values +=
        "last-played=" + (state.lastPlayed < 0 ? std::string("none") : std::to_string(state.lastPlayed)) +
        "\n";
    // parseState takes a repeat of 0 to 2 and a volume of 0 to 128; anything else written here
    // would have the whole pair set aside on the next load.
    values += "repeat=" + std::to_string(state.repeatMode) + "\n";
    values += "volume=" + std::to_string(state.volume) + "\n";
    // The playlist first: a state naming more rows than a playlist from an
    // interrupted save holds is caught on the next start.
    return writeFileWhole(joined(folder, PlaylistName), m3uText(state.rows), error) &&
           writeFileWhole(joined(folder, StateName), values, error);
}
