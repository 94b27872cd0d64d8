// Seek latency: from the request to the first new bank of blocks ready, in a
// ten-minute dense song, forward and backward, once the worker has kept its
// checkpoints and before it has any (every seek then renders from the song's
// start). Also the worker's run over the whole song and the memory its
// checkpoints take.
//
// Counters: "realtime" is seconds of song rendered per second of work where a
// seek is render-bound; "checkpoint_bytes" and "checkpoints" what the worker
// kept for the song.

#include "base/play_state.h"
#include "bench_songs.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "engine/song_seeker.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t Second = SampleRate;

class TenMinuteSong {
public:
    TenMinuteSong()
    {
        root = folder.path();
        if (root.empty())
            return;
        bank = root + "/dense.bnk";
        song = root + "/dense.ims";
        ImsHeaderFields header;
        // Ten minutes at 120 beats per minute.
        if (!saveFile(bank, writeBank(denseBank())) ||
            !saveFile(song, writeIms(header, denseEvents(9, 11520), denseBankNames())))
            root.clear();
    }

private:
    BenchFolder folder{"chorlet-bench-seek"};

public:
    std::string root, bank, song;
};

TenMinuteSong& tenMinutes()
{
    static TenMinuteSong files;
    return files;
}

// A playing song with playback values of its own, the device paused.
struct SeekableSong {
    BlockRing ring;
    PlayControl control;
    AdlibDriver driver;
    std::unique_ptr<SongPlayer> player;
    int64_t length = 0;

    // Loads the song, makes it seekable, lets the worker (if any) keep its
    // checkpoints and starts rendering; workerTime is how long the worker took.
    bool start(bool playAhead, double* workerSeconds = nullptr)
    {
        const TenMinuteSong& files = tenMinutes();
        if (files.root.empty())
            return false;
        control.state = Playing;
        control.repeatMode = NoRepeat;
        player = std::make_unique<SongPlayer>(ring, control, driver);
        if (!player->load(files.bank, files.song, "", nullptr))
            return false;
        length = songLengthSamples(*player->song);
        const auto begin = std::chrono::steady_clock::now();
        if (!player->enableSeeking(playAhead))
            return false;
        if (playAhead && !player->seeker->waitForWorker(INT64_MAX, std::chrono::minutes(5)))
            return false;
        if (workerSeconds)
            *workerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        return player->startRendering();
    }
};

// Seeks to a random place (not timed), then `distance` seconds forward or
// back from there (timed): what the arrow and page keys do.
void seekFromAnywhere(benchmark::State& state, bool playAhead, int direction)
{
    SeekableSong song;
    if (!song.start(playAhead)) {
        state.SkipWithError("could not set up the song");
        return;
    }
    const int64_t distance = state.range(0) * Second;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> place(distance, song.length - distance - Second);
    SongSeeker& seeker = *song.player->seeker;
    int64_t rendered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t from = place(rng);
        if (seeker.seek(from).outcome != SeekOutcome::Moved) {
            state.SkipWithError("the seek did not move");
            break;
        }
        state.ResumeTiming();
        const SeekResult result = seeker.seekBy(direction * distance);
        benchmark::DoNotOptimize(result.ticks);
        rendered += from + direction * distance;
    }
    if (!playAhead)
        state.counters["realtime"] =
            benchmark::Counter(double(rendered) / SampleRate, benchmark::Counter::kIsRate);
    const SongSeeker::Figures figures = seeker.figures();
    state.counters["checkpoints"] = double(figures.checkpoints);
    state.counters["checkpoint_bytes"] = double(figures.bytes);
}

void BM_SeekForwardWithCheckpoints(benchmark::State& state)
{
    seekFromAnywhere(state, true, 1);
}
void BM_SeekBackWithCheckpoints(benchmark::State& state)
{
    seekFromAnywhere(state, true, -1);
}
void BM_SeekForwardBeforeTheWorker(benchmark::State& state)
{
    seekFromAnywhere(state, false, 1);
}
void BM_SeekBackBeforeTheWorker(benchmark::State& state)
{
    seekFromAnywhere(state, false, -1);
}

// Render-bound seeks to fixed places, from the song's start.
void BM_SeekToBeforeTheWorker(benchmark::State& state)
{
    SeekableSong song;
    if (!song.start(false)) {
        state.SkipWithError("could not set up the song");
        return;
    }
    const int64_t target = state.range(0) * Second;
    for (auto _ : state) {
        const SeekResult result = song.player->seeker->seek(target);
        benchmark::DoNotOptimize(result.ticks);
    }
    state.counters["realtime"] = benchmark::Counter(double(target) * double(state.iterations()) / SampleRate,
                                                    benchmark::Counter::kIsRate);
}

// The worker over the whole song: how long until every checkpoint is kept,
// and what they take.
void BM_WorkerOverTheSong(benchmark::State& state)
{
    int64_t length = 0;
    SongSeeker::Figures figures;
    for (auto _ : state) {
        SeekableSong song;
        double seconds = 0;
        if (!song.start(true, &seconds)) {
            state.SkipWithError("could not set up the song");
            return;
        }
        state.SetIterationTime(seconds);
        length = song.length;
        figures = song.player->seeker->figures();
    }
    state.counters["realtime"] = benchmark::Counter(double(length) * double(state.iterations()) / SampleRate,
                                                    benchmark::Counter::kIsRate);
    state.counters["song_seconds"] = double(length) / SampleRate;
    state.counters["checkpoints"] = double(figures.checkpoints);
    state.counters["checkpoint_bytes"] = double(figures.bytes);
    state.counters["bytes_each"] = double(SongSeeker::checkpointSize());
}

}  // namespace

BENCHMARK(BM_SeekForwardWithCheckpoints)->Arg(5)->Arg(30)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekBackWithCheckpoints)->Arg(5)->Arg(30)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekForwardBeforeTheWorker)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekBackBeforeTheWorker)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekToBeforeTheWorker)->Arg(60)->Arg(590)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerOverTheSong)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
