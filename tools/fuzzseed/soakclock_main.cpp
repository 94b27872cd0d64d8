// chorlet-soakclock: plays a song under RepeatThis through the player's own
// ring, renderer and callback steps (as chorlet-render does) for a given song
// time and checks that the output keeps time: the song's elapsed ticks, pass
// after pass, against the samples handed out. Prints the figures; exits 1
// when time slipped or the song stopped.
//
// Usage: chorlet-soakclock SONG.ims BANK.bnk SECONDS [--steady]
//   --steady: the song keeps its basic tempo and every delay is one tick, so
//   the ticks' time in samples is known exactly and is checked block by block.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "formats/ims_song.h"
#include "formats/song_formats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Resident memory in kB, from /proc; -1 when unreadable.
long residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "--steady")) {
        std::fprintf(stderr, "usage: chorlet-soakclock SONG.ims BANK.bnk SECONDS [--steady]\n");
        return 2;
    }
    const std::string songPath = argv[1], bankPath = argv[2];
    const int64_t totalSamples = static_cast<int64_t>(std::atof(argv[3]) * SampleRate);
    const bool steady = argc == 5;

    BlockRing ring;
    PlayControl control{Playing, RepeatThis};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    // The clock is worked out from an IMS song's whole-number tempo.
    if (songFormatOf(songPath) != SongFormat::Ims || !player.load(bankPath, songPath, "", nullptr)) {
        std::fprintf(stderr, "chorlet-soakclock: %s is no IMS song that loads\n", songPath.c_str());
        return 1;
    }
    // The song's ticks as its header states them: one pass.
    const int64_t onePass = player.song->totalTicks();
    const int64_t q =
        int64_t(static_cast<const ImsSong&>(*player.song).basicTempo()) * player.song->ticksPerBeat();
    if (q <= 0 || onePass <= 0 || !player.startRendering())
        return 1;

    // Samples of one tick at the basic tempo, as the renderer rounds a delay.
    const int64_t tickSamples = ticksToSamples(1, q);
    const double exactTickSamples = double(SampleRate) * 60 / double(q);

    int64_t passes = 0, blocks = 0, lastTicks = -1;
    int64_t worstAhead = 0, worstBehind = 0;  // samples, block start against the ticks' time
    std::vector<int64_t> passStarts;          // block index where each pass after the first began
    long rssAfterFirstPass = -1;
    bool stopped = false;
    const PlayingSong song = player.playing();
    for (; blocks * BlockFrames < totalSamples; ++blocks) {
        if (control.state.load() != Playing) {
            stopped = true;
            break;
        }
        const CallbackBlock block = pullBlock(ring, song, BlockBytes);
        if (!block.samples) {
            stopped = true;
            break;
        }
        if (block.ticks < lastTicks) {
            ++passes;
            passStarts.push_back(blocks);
            if (passes == 1)
                rssAfterFirstPass = residentKb("VmRSS:");
        }
        lastTicks = block.ticks;
        // The ticks the sequencer had handed out when the block began; their
        // samples reach at most one delay past the block's start.
        const int64_t songTicks = passes * onePass + block.ticks;
        const int64_t tickTime = songTicks * tickSamples;
        const int64_t offset = tickTime - blocks * BlockFrames;
        worstAhead = std::max(worstAhead, offset);
        worstBehind = std::min(worstBehind, offset);
        if (block.last) {
            stopped = true;
            break;
        }
    }
    const long rssEnd = residentKb("VmRSS:");
    const long rssPeak = residentKb("VmHWM:");

    int64_t shortestPass = 0, longestPass = 0;
    for (size_t i = 1; i < passStarts.size(); ++i) {
        const int64_t length = passStarts[i] - passStarts[i - 1];
        shortestPass = i == 1 ? length : std::min(shortestPass, length);
        longestPass = std::max(longestPass, length);
    }

    std::printf("song: %s\n", songPath.c_str());
    std::printf("song-seconds: %.1f\n", double(blocks) * BlockFrames / SampleRate);
    std::printf("passes: %" PRId64 " of %" PRId64 " ticks\n", passes, onePass);
    std::printf("pass-blocks: %" PRId64 "..%" PRId64 "\n", shortestPass, longestPass);
    std::printf("samples-per-tick: %" PRId64 " rendered per delay of 1, %.4f by the tempo formula\n",
                tickSamples, exactTickSamples);
    if (steady)
        std::printf("ticks-against-samples: %" PRId64 "..%" PRId64
                    " samples (ticks' time minus block start)\n",
                    worstBehind, worstAhead);
    else
        std::printf("ticks-against-samples: not checked (the tempo changes within the song)\n");
    std::printf("rss-kb: %ld after the first pass, %ld at the end, %ld peak\n", rssAfterFirstPass, rssEnd,
                rssPeak);

    bool ok = !stopped && passes > 0;
    // A steady song's ticks were handed out when their samples began: the
    // block starts inside the last delay, never before or after it.
    if (steady && (worstBehind < 0 || worstAhead > tickSamples))
        ok = false;
    // Pass boundaries fall on blocks, so equal passes differ by at most one block.
    if (passStarts.size() > 1 && longestPass - shortestPass > 1)
        ok = false;
    if (rssAfterFirstPass > 0 && rssEnd > rssAfterFirstPass + 1024)
        ok = false;
    std::printf("result: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
