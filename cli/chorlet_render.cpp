// chorlet-render: the player's engine on the command line. Songs are played
// through the same ring, renderer and per-block callback logic as in the
// window, with the blocks written to a file instead of the sound device.

#include "base/text_marks.h"
#include "base/whole_file.h"
#include "cli/album_files.h"
#include "cli/batch_runner.h"
#include "cli/interruption.h"
#include "cli/output_files.h"
#include "cli/render_options.h"
#include "cli/song_tasks.h"
#include "engine/data_paths.h"
#include "engine/playlist_files.h"
#include "engine/song_info.h"
#include "formats/instrument_bank.h"
#include "hangul/hangul_text.h"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The processors this process may run on: a container or taskset limits
// them below what the machine has.
int processorCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? int(count) : 1;
}

bool checkBankOverride(const RenderOptions& options)
{
    if (options.bank.empty())
        return true;
    // A bank has no size limit of its own.
    std::string reason = fileProblemText(checkFile(options.bank, -1));
    if (reason.empty()) {
        InstrumentBank bank;
        if (!bank.load(options.bank))
            reason = translated(NotABankText);
    }
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", messageLine(options.bank + ": " + reason).c_str());
        return false;
    }
    return true;
}

// Whether the files go into a folder: for several songs, for an existing
// folder and for a path ending in '/'; otherwise into the one file named.
bool outputIsFolder(const RenderOptions& options)
{
    struct stat info;
    return options.songs.size() > 1 || options.output.back() == '/' ||
           (::stat(options.output.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// The files the songs go into, named after them in a folder of kind's files.
// False, told on stderr, when the folder cannot be made or written in.
bool chooseOutputs(const RenderOptions& options, bool folder, AudioKind kind,
                   std::vector<OutputName>& outputs)
{
    const std::string& out = options.output;
    if (!folder) {
        outputs.push_back({out, {}});
        return true;
    }
    struct stat info;
    std::string problem;
    if (::stat(out.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        problem = _("is not a folder; several songs need an output folder");
    else
        problem = prepareOutputFolder(out);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", messageLine(out + ": " + problem).c_str());
        return false;
    }
    outputs = batchOutputNames(options.songs, out, audioExtension(kind));
    return true;
}

// Lets the process keep about count files open at once, as far as its hard
// limit allows: each file of an album stays open until the album is measured.
void allowOpenFiles(size_t count)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // Beside the files, the standard streams, a song's reads and the LRC files.
    const rlim_t wanted = rlim_t(count) + 64;
    if (wanted > limit.rlim_cur) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Writes the loaded songs' items as an M3U playlist, whole or not at all.
bool writePlaylist(const std::string& path, std::vector<PlaylistItem> items)
{
    items.erase(
        std::remove_if(items.begin(), items.end(), [](const PlaylistItem& i) { return i.path.empty(); }),
        items.end());
    // M3U8 is UTF-8 through and through: a path that is not is written as
    // the file URL that names its bytes.
    const bool m3u8 = path.size() >= 5 && (path.compare(path.size() - 5, 5, ".m3u8") == 0 ||
                                           path.compare(path.size() - 5, 5, ".M3U8") == 0);
    if (m3u8) {
        for (PlaylistItem& item : items)
            if (displayText(item.path) != item.path)
                item.path = fileUrl(item.path);
    }
    std::string error;
    if (!writeFileWhole(path, m3uText(items), error)) {
        std::fprintf(
            stderr, "%s\n",
            messageLine(path + ": " + translatedFormat(_("cannot write: %s"), error.c_str())).c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    startTranslations(localeFolder());
    catchInterruptions();
    rememberFileMode();
    RenderOptions options;
    std::string error;
    bool badVoice = false;
    if (!parseRenderOptions(argc, argv, options, error, processorCount(), &badVoice)) {
        std::fprintf(stderr, "%s\n", messageLine(error).c_str());
        return badVoice ? 2 : 1;
    }
    if (options.task == RenderTask::Help) {
        std::fputs(renderUsage(), stdout);
        return 0;
    }
    if (!checkBankOverride(options))
        return 1;

    // A voice a song lacks stops the run before anything is written.
    for (const std::string& song : options.songs) {
        if (!checkVoices(song, options, error)) {
            std::fprintf(stderr, "%s\n", messageLine(error).c_str());
            return 2;
        }
    }

    std::vector<OutputName> outputs;
    std::vector<PlaylistItem> items(options.songs.size());
    bool folder = false;
    if (options.task == RenderTask::Render) {
        // A kind the options cannot write stops the run before anything is
        // written; a file's unknown extension is named as its song's turn comes.
        folder = outputIsFolder(options);
        AudioKind kind = AudioKind::Wav;
        if (runOutputKind(options, folder, kind, error))
            error = outputKindProblem(options, kind);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", messageLine(error).c_str());
            return 1;
        }
        if (!chooseOutputs(options, folder, kind, outputs))
            return 1;
    }
    // Several songs into one folder, measured: the files wait for the album's loudness.
    AlbumFiles album;
    const bool measuringAlbum = options.task == RenderTask::Render && options.loudness && folder &&
                                options.songs.size() > 1 && !options.stems;
    if (measuringAlbum)
        allowOpenFiles(options.songs.size());
    const bool progress = options.task == RenderTask::Render && folder && isatty(STDERR_FILENO);
    const BatchResult result =
        runBatch(options.songs.size(), options.jobs, progress, [&](size_t i, BatchProgress& counters) {
            const std::string& song = options.songs[i];
            switch (options.task) {
            case RenderTask::Render:
                return renderSong(song, outputs[i], options, counters,
                                  {measuringAlbum ? &album : nullptr, i});
            case RenderTask::Info:
                return songInfo(song, options);
            case RenderTask::Lyrics:
                return songLyrics(song, options, counters);
            case RenderTask::Playlist:
                return playlistItem(song, items[i]);
            case RenderTask::Help:
                break;
            }
            return SongOutcome{};
        });
    std::fflush(stdout);
    if (interruption())
        album.discard();
    bool ok = result.ok;
    if (measuringAlbum && !interruption()) {
        const SongOutcome named = album.finish();
        for (const std::string& line : named.messages)
            std::fprintf(stderr, "%s\n", line.c_str());
        ok = ok && named.ok;
    }
    if (interruption()) {
        if (result.notStarted > 0)
            std::fprintf(stderr, "%s\n",
                         messageLine(translatedFormat(_("interrupted by %s; %zu of %zu songs not started"),
                                                      signalName(interruption()), result.notStarted,
                                                      options.songs.size()))
                             .c_str());
        endByInterruption();
    }
    if (options.task == RenderTask::Playlist && !writePlaylist(options.playlist, items))
        return 1;
    return ok ? 0 : 1;
}
