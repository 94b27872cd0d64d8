#include "engine/song_rows.h"

#include "base/whole_file.h"
#include "engine/block_renderer.h"
#include "engine/companion_files.h"
#include "engine/playlist_files.h"
#include "engine/song_info.h"
#include "formats/iss_lyrics.h"
#include "formats/song_formats.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

SongRow readSongRow(const std::string& path, FolderListing* listing)
{
    SongRow row;
    row.path = path;
    row.problem = songFileProblem(path);
    if (!row.problem.empty()) {
        row.missing = checkFile(path, -1).problem == FileProblem::Missing;
        return row;
    }
    const std::unique_ptr<Song> read = makeSong(songFormatOf(path));
    if (!read) {
        row.problem = "cannot be read: out of memory";
        return row;
    }
    Song& song = *read;
    // Read, not played: nothing reaches a driver or the window's playback values.
    song.setDriver(nullptr);
    if (!song.load(path)) {
        row.problem = songLoadProblem(song);
        return row;
    }
    row.loaded = true;
    row.title = songTitle(song, Undecodable::Drop);
    row.lengthSamples = songLengthSamples(song);
    row.durationSamples = durationSamples(song, row.lengthSamples);
    IssLyrics::readSinger(lyricsPathFor(path, listing), row.singer);
    return row;
}

namespace {

struct Walk {
    const std::function<bool(const std::string&)>& found;
    std::set<std::string> entered;  // real paths of the folders walked
    bool going = true;
    int skipped = 0;        // playlist entries left out
    FolderListing listing;  // for entries found in another letter case

    // A folder's real location, every link resolved; "" when it cannot be.
    static std::string realFolder(const std::string& path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    void folder(const std::string& path)
    {
        const std::string real = realFolder(path);
        if (real.empty() || !entered.insert(real).second)
            return;
        const std::vector<std::string> names = folderNames(path);
        const std::string prefix = path.back() == '/' ? path : path + "/";
        for (const std::string& name : names) {
            if (!going)
                return;
            entry(prefix + name);
        }
    }

    void entry(const std::string& path)
    {
        struct stat info;
        // stat follows links: a link to a song or a folder counts as one.
        if (::stat(path.c_str(), &info) != 0)
            return;
        if (S_ISDIR(info.st_mode))
            folder(path);
        else if (S_ISREG(info.st_mode) && hasSongExtension(path))
            going = found(path);
        else if (S_ISREG(info.st_mode) && hasPlaylistExtension(path))
            playlist(path);
    }

    // A playlist's songs. Entries are songs only: a folder, another playlist
    // (the list itself among them) or anything else is left out, so no
    // playlist can send the walk round in a circle.
    void playlist(const std::string& path)
    {
        std::vector<std::string> entries;
        if (!readPlaylistFile(path, entries))
            return;
        for (const std::string& entry : entries) {
            if (!going)
                return;
            listed(entry);
        }
    }

    // One entry of a list: a song, or left out and counted.
    void listed(const std::string& entry)
    {
        std::string song = entry;
        struct stat info;
        if (::stat(song.c_str(), &info) != 0) {
            // Lists made on DOS and Windows name their files in any case.
            const size_t slash = song.find_last_of('/');
            song = slash == std::string::npos
                       ? std::string()
                       : findInFolderAnyCase(song.substr(0, slash), song.substr(slash + 1), &listing);
            if (song.empty() || ::stat(song.c_str(), &info) != 0) {
                ++skipped;
                return;
            }
        }
        if (S_ISREG(info.st_mode) && hasSongExtension(song))
            going = found(song);
        else
            ++skipped;
    }
};

}  // namespace

int collectSongs(const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& found,
                 PathsAre given)
{
    Walk walk{found, {}, true, 0, {}};
    for (const std::string& path : paths) {
        if (!walk.going)
            break;
        if (path.empty())
            continue;
        if (given == PathsAre::KeptRows)
            walk.going = found(path);
        else
            walk.entry(path);
    }
    return walk.skipped;
}

RowReader::RowReader() : worker([this] { run(); }) {}

RowReader::~RowReader()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

uint64_t RowReader::add(std::vector<std::string> paths, PathsAre given)
{
    uint64_t number;
    {
        std::lock_guard<std::mutex> hold(lock);
        number = ++added;
        pending.push_back({number, std::move(paths), given});
    }
    wake.notify_all();
    return number;
}

std::vector<SongRow> RowReader::take(size_t max, std::vector<ListedAdd>* finished)
{
    std::vector<SongRow> rows;
    std::lock_guard<std::mutex> hold(lock);
    // An add's end is handed over with its last row, or on its own once that
    // row was taken before.
    while (!ready.empty() && (rows.size() < max || ready.front().finishes.number != 0)) {
        Ready& next = ready.front();
        if (next.finishes.number != 0) {
            if (finished)
                finished->push_back(next.finishes);
        } else {
            rows.push_back(std::move(next.row));
        }
        ready.pop_front();
    }
    return rows;
}

bool RowReader::busy() const
{
    std::lock_guard<std::mutex> hold(lock);
    return working || !pending.empty() || !ready.empty();
}

void RowReader::run()
{
    for (;;) {
        std::vector<std::string> paths;
        uint64_t number;
        PathsAre given;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return stopping || !pending.empty(); });
            if (stopping)
                return;
            number = pending.front().number;
            paths = std::move(pending.front().paths);
            given = pending.front().given;
            pending.pop_front();
            working = true;
        }
        // One listing per add: the songs of one folder share it.
        FolderListing listing;
        const int skipped = collectSongs(
            paths,
            [&](const std::string& song) {
                SongRow row = readSongRow(song, &listing);
                row.add = number;
                std::lock_guard<std::mutex> hold(lock);
                ready.push_back({std::move(row), {}});
                return !stopping;
            },
            given);
        std::lock_guard<std::mutex> hold(lock);
        ready.push_back({SongRow(), {number, skipped}});
        working = false;
    }
}
