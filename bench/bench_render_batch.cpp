// A batch of 40 generated songs through chorlet-render, one song at a time
// against two at once: the wall time of the whole program, start-up, loading
// and file writing included. The counter "speedup" is the -j 1 time over the
// -j N time of the same run. Run it on a quiet machine: the figure is only
// as good as the processors the two runs get.
//
// With CHORLET_BENCH_SONGS set to a folder, the songs are written there and
// kept, for timing the program by other means.

#include "bench_songs.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SongCount = 40;

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Song n: about a minute and a half of six voices, each song its own tune and
// length, every fourth in percussive mode, every third with lyrics.
void writeSong(const std::string& folder, int n)
{
    ImsEventBuilder events;
    const int voices = 6;
    for (int v = 0; v < voices; ++v)
        events.program(v, (v + n) % 6);
    const int steps = 420 + 37 * (n % 9);
    for (int step = 0; step < steps; ++step) {
        for (int v = 0; v < voices; ++v)
            if ((step + v + n) % 3 != 0)
                events.noteOn(v, 36 + (step * (5 + n % 4) + v * 7) % 48, 80 + (step + v) % 47);
        events.wait(12);
    }
    ImsHeaderFields header;
    header.title = "Batch " + std::to_string(n);
    header.soundMode = n % 4 == 0 ? 1 : 0;
    const std::vector<std::string> names = denseBankNames("BATCH");
    const std::string name = folder + "/song" + std::to_string(n);
    saveFile(name + ".ims", writeIms(header, events.finish(), names));
    if (n % 3 == 0) {
        IssContent lyrics;
        lyrics.singer = "Bench";
        for (int line = 0; line < 8; ++line) {
            lyrics.lines.push_back("line " + std::to_string(line));
            lyrics.cues.push_back({(line + 1) * steps * 12 / 8 / 8, line});
        }
        saveFile(name + ".iss", writeIss(lyrics));
    }
}

class BatchFolder {
public:
    BatchFolder()
    {
        const char* kept = std::getenv("CHORLET_BENCH_SONGS");
        if (kept && *kept) {
            root = kept;
            keep = true;
            fs::create_directories(root);
        } else {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chorlet-bench-batch-XXXXXX";
            if (!mkdtemp(pattern.data()))
                return;
            root = pattern;
        }
        saveFile(root + "/STANDARD.BNK", writeBank(denseBank("BATCH", 4, 24)));
        for (int n = 0; n < SongCount; ++n) {
            writeSong(root, n);
            songs += " " + quote(root + "/song" + std::to_string(n) + ".ims");
        }
    }
    ~BatchFolder()
    {
        std::error_code ignored;
        fs::remove_all(root + "/out", ignored);
        if (!keep && !root.empty())
            fs::remove_all(root, ignored);
    }

    std::string root;
    std::string songs;  // every song path, quoted, each after a blank
    bool keep = false;
};

BatchFolder& batch()
{
    static BatchFolder folder;
    return folder;
}

// Seconds of wall time a whole run of the program takes.
double renderBatch(int jobs)
{
    BatchFolder& folder = batch();
    const std::string out = folder.root + "/out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    const std::string command = "cd " + quote(folder.root) + " && " + quote(CHORLET_RENDER) + " -j " +
                                std::to_string(jobs) + folder.songs + " -o " + quote(out + "/");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return status == 0 ? took.count() : -1;
}

void BM_RenderBatch(benchmark::State& state)
{
    if (batch().root.empty()) {
        state.SkipWithError("could not write the songs");
        return;
    }
    const int jobs = int(state.range(0));
    double serial = 0, parallel = 0;
    for (auto _ : state) {
        const double alone = jobs == 1 ? 0 : renderBatch(1);
        const double together = renderBatch(jobs);
        if (alone < 0 || together < 0) {
            state.SkipWithError("chorlet-render failed");
            return;
        }
        state.SetIterationTime(together);
        serial += alone;
        parallel += together;
    }
    if (jobs > 1)
        state.counters["speedup"] = serial / parallel;
    state.counters["songs"] = SongCount;
}

}  // namespace

BENCHMARK(BM_RenderBatch)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
