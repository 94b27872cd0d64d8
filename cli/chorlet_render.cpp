// chorlet-render: the player's engine on the command line. Songs are played
// through the same ring, renderer and per-block callback logic as in the
// window, with the blocks written to a file instead of the sound device.

#include "base/whole_file.h"
#include "cli/batch_runner.h"
#include "cli/interruption.h"
#include "cli/output_files.h"
#include "cli/render_options.h"
#include "cli/song_tasks.h"
#include "engine/song_info.h"
#include "formats/instrument_bank.h"

#include <sched.h>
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
            reason = NotABankText;
    }
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", messageLine(options.bank + ": " + reason).c_str());
        return false;
    }
    return true;
}

// Where the files go: a folder for several songs, for an existing folder and
// for a path ending in '/'; otherwise the one file named. False, told on
// stderr, when the folder cannot be made or written in.
bool chooseOutputs(const RenderOptions& options, std::vector<OutputName>& outputs, bool& folder)
{
    const std::string& out = options.output;
    struct stat info;
    const bool exists = ::stat(out.c_str(), &info) == 0;
    const bool isFolder = exists && S_ISDIR(info.st_mode);
    folder = isFolder || options.songs.size() > 1 || out.back() == '/';
    if (!folder) {
        outputs.push_back({out, {}});
        return true;
    }
    std::string problem;
    if (exists && !isFolder)
        problem = "is not a folder; several songs need an output folder";
    else
        problem = prepareOutputFolder(out);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", messageLine(out + ": " + problem).c_str());
        return false;
    }
    outputs = batchOutputNames(options.songs, out, options.raw ? "raw" : "wav");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    catchInterruptions();
    rememberFileMode();
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, options, error, processorCount())) {
        std::fprintf(stderr, "%s\n", messageLine(error).c_str());
        return 1;
    }
    if (options.task == RenderTask::Help) {
        std::fputs(renderUsage(), stdout);
        return 0;
    }
    if (!checkBankOverride(options))
        return 1;

    std::vector<OutputName> outputs;
    bool folder = false;
    if (options.task == RenderTask::Render && !chooseOutputs(options, outputs, folder))
        return 1;
    const bool progress = options.task == RenderTask::Render && folder && isatty(STDERR_FILENO);
    const BatchResult result =
        runBatch(options.songs.size(), options.jobs, progress, [&](size_t i, BatchProgress& counters) {
            const std::string& song = options.songs[i];
            switch (options.task) {
            case RenderTask::Render:
                return renderSong(song, outputs[i], options, counters);
            case RenderTask::Info:
                return songInfo(song, options);
            case RenderTask::Lyrics:
                return songLyrics(song, options, counters);
            case RenderTask::Help:
                break;
            }
            return SongOutcome{};
        });
    std::fflush(stdout);
    if (interruption()) {
        if (result.notStarted > 0)
            std::fprintf(stderr, "%s\n",
                         messageLine(std::string("interrupted by ") + signalName(interruption()) + "; " +
                                     std::to_string(result.notStarted) + " of " +
                                     std::to_string(options.songs.size()) + " songs not started")
                             .c_str());
        endByInterruption();
    }
    return result.ok ? 0 : 1;
}
