// chorlet-render's files through its own code, song by song: seconds of
// audio written per second of work for each kind at the song's rate and at
// 48000 Hz, and what measuring the loudness (--loudness) adds to a plain
// render. Each run renders a 30-second dense song of six voices into a file
// in a scratch folder: the play, the rate conversion, the encoder and the
// tags, as chorlet-render does them.
//
// Counter: "audio_x" is seconds of audio per second of the processor's work
// (all of it on the calling thread), so that a busy machine reads the same.

#include "bench_songs.h"
#include "cli/batch_runner.h"
#include "cli/output_files.h"
#include "cli/render_options.h"
#include "cli/song_tasks.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Thirty seconds at 120 beats per minute (a minute is 1200 steps).
constexpr int Steps = 600;
constexpr double SongSeconds = 30;

class DenseSong {
public:
    DenseSong()
    {
        if (folder.path().empty())
            return;
        song = folder.path() + "/dense.ims";
        ImsHeaderFields header;
        if (!saveFile(folder.path() + "/dense.bnk", writeBank(denseBank())) ||
            !saveFile(song, writeIms(header, denseEvents(6, Steps), denseBankNames())))
            song.clear();
    }

private:
    BenchFolder folder{"chorlet-bench-exports"};

public:
    std::string song;
};

DenseSong& dense()
{
    static DenseSong files;
    return files;
}

const char* const Kinds[] = {"wav", "flac", "mp3", "opus"};

// Arguments: the kind (an index into Kinds), the rate (0: the kind's own),
// and whether the loudness is measured.
void BM_Export(benchmark::State& state)
{
    const std::string kind = Kinds[state.range(0)];
    const int rate = int(state.range(1));
    const bool loudness = state.range(2) != 0;
    const std::string& song = dense().song;
    if (song.empty()) {
        state.SkipWithError("could not write the song");
        return;
    }
    RenderOptions options;
    options.rate = rate;
    options.loudness = loudness;
    options.writeLrc = false;
    options.maxSamples = int64_t(3600) * 22050;
    const OutputName output{song.substr(0, song.size() - 3) + kind, {}};
    for (auto _ : state) {
        BatchProgress progress;
        const SongOutcome outcome = renderSong(song, output, options, progress);
        if (!outcome.ok) {
            state.SkipWithError(outcome.messages.empty() ? "failed" : outcome.messages[0].c_str());
            return;
        }
    }
    state.SetLabel(kind + (rate ? " " + std::to_string(rate) + " Hz" : " own rate") +
                   (loudness ? " --loudness" : ""));
    state.counters["audio_x"] =
        benchmark::Counter(SongSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void exportCases(benchmark::internal::Benchmark* bench)
{
    // Each kind at the song's own rate (Opus at its 48000 Hz) and at 48000 Hz.
    for (int kind = 0; kind < 4; ++kind)
        for (int rate : {0, 48000})
            if (!(kind == 3 && rate == 48000))
                bench->Args({kind, rate, 0});
    // Measuring against a plain render, at the song's rate and at 48000 Hz.
    bench->Args({1, 0, 1});
    bench->Args({1, 48000, 1});
    bench->Args({3, 0, 1});
}

}  // namespace

BENCHMARK(BM_Export)->Apply(exportCases)->Unit(benchmark::kMillisecond)->MinTime(2);
