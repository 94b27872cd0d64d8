// Rendering whole songs the way the player and chorlet-render do: the ring,
// the bank renderer and the callback's per-block logic over a dense song.
// The counter "realtime" is seconds of sound per second of work: the
// multiple of real time.

#include "bench_songs.h"
#include "engine/block_renderer.h"
#include "engine/companion_files.h"
#include "engine/loaded_song.h"
#include "engine/render_session.h"
#include "engine/song_rows.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class DenseSongs {
public:
    DenseSongs() : root(folder.path())
    {
        if (root.empty())
            return;
        saveFile(root + "/dense.bnk", writeBank(denseBank()));
        // About a minute of song each.
        ImsHeaderFields melodic;
        melodic.soundMode = 0;
        saveFile(root + "/melodic.ims", writeIms(melodic, denseEvents(9, 1200), denseBankNames()));
        ImsHeaderFields percussive;
        percussive.soundMode = 1;
        saveFile(root + "/percussive.ims", writeIms(percussive, denseEvents(11, 1200), denseBankNames()));
    }

private:
    BenchFolder folder{"chorlet-bench-engine"};

public:
    const std::string root;
};

DenseSongs& songs()
{
    static DenseSongs folder;
    return folder;
}

// How the listener hears the song: voices left out, and whether a view of
// the voices watches them.
struct Listening {
    uint32_t muteMask = 0;
    bool watchVoices = false;
};

// Reads the song and plays it from the first block to its last as
// chorlet-render does; returns the samples produced.
long long playWhole(const std::string& song, const std::string& bank, Listening listening = {})
{
    RenderSettings settings;
    settings.muteMask = listening.muteMask;
    settings.watchVoices = listening.watchVoices;
    RenderSession session(LoadedSong::read({song, bank, ""}), settings);
    long long samples = 0;
    if (session.start() == RenderStart::Ready) {
        for (;;) {
            const RenderedBlock block = session.pull();
            if (!block.samples)
                break;
            benchmark::DoNotOptimize(block.samples[block.count - 1]);
            samples += block.count;
        }
    }
    return samples;
}

void renderSong(benchmark::State& state, const char* name, Listening listening = {})
{
    DenseSongs& folder = songs();
    if (folder.root.empty()) {
        state.SkipWithError("could not write the songs");
        return;
    }
    const std::string song = folder.root + "/" + name;
    const std::string bank = folder.root + "/dense.bnk";
    long long samples = 0;
    for (auto _ : state)
        samples += playWhole(song, bank, listening);
    state.counters["realtime"] =
        benchmark::Counter(double(samples) / SampleRate, benchmark::Counter::kIsRate);
    state.counters["song_seconds"] = double(samples) / SampleRate / double(state.iterations());
}

void BM_RenderDenseMelodicSong(benchmark::State& state)
{
    renderSong(state, "melodic.ims");
}
void BM_RenderDensePercussiveSong(benchmark::State& state)
{
    renderSong(state, "percussive.ims");
}
// The same songs with two voices muted (the bass drum among them in the
// percussive song, which shares its channel with no other), and with the
// voices watched as the window's voice pane watches them.
void BM_RenderDenseMelodicSongMuted(benchmark::State& state)
{
    renderSong(state, "melodic.ims", {(1u << 2) | (1u << 6), false});
}
void BM_RenderDensePercussiveSongMuted(benchmark::State& state)
{
    renderSong(state, "percussive.ims", {(1u << 2) | (1u << 6), false});
}
void BM_RenderDenseMelodicSongWatched(benchmark::State& state)
{
    renderSong(state, "melodic.ims", {0, true});
}
void BM_RenderDensePercussiveSongWatched(benchmark::State& state)
{
    renderSong(state, "percussive.ims", {0, true});
}

}  // namespace

// Listing a folder of 1000 songs of about a minute each, every one with its
// lyrics beside it, as the playlist does: the walk, then each row's title,
// real length (a walk of all the song's events) and singer.
void BM_ListThousandSongsWithLyrics(benchmark::State& state)
{
    const std::string folder = songs().root + "/thousand";
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> song = writeIms(ImsHeaderFields{}, denseEvents(9, 1200), {"DENSE0"});
        IssContent lyrics;
        lyrics.singer = "Singer";
        lyrics.lines = {"la", "la la"};
        lyrics.cues = {{0, 0}, {40, 1}};
        const std::vector<uint8_t> lyricsBytes = writeIss(lyrics);
        for (int i = 0; i < 1000; ++i) {
            const std::string stem = folder + "/song" + std::to_string(i);
            saveFile(stem + ".ims", song);
            saveFile(stem + ".iss", lyricsBytes);
        }
    }
    int64_t samples = 0;
    for (auto _ : state) {
        FolderListing listing;
        int rows = 0;
        collectSongs({folder}, [&](const std::string& path) {
            const SongRow row = readSongRow(path, &listing);
            samples += row.lengthSamples;
            rows += row.singer.empty() ? 0 : 1;
            return true;
        });
        if (rows != 1000)
            state.SkipWithError("not every row found its singer");
    }
    benchmark::DoNotOptimize(samples);
}

BENCHMARK(BM_RenderDenseMelodicSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDensePercussiveSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDenseMelodicSongMuted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDensePercussiveSongMuted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDenseMelodicSongWatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDensePercussiveSongWatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListThousandSongsWithLyrics)->Unit(benchmark::kMillisecond);
