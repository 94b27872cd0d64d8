// Rendering whole songs the way the player and chorlet-render do: the ring,
// the bank renderer and the callback's per-block logic over a dense song.
// The counter "realtime" is seconds of sound per second of work: the
// multiple of real time.

#include "base/play_state.h"
#include "engine/block_renderer.h"
#include "engine/companion_files.h"
#include "engine/song_player.h"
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

// One instrument per voice kind, all sounding with feedback and vibrato so
// that every operator of the chip is busy.
std::vector<BankInstrumentEntry> denseBank()
{
    std::vector<BankInstrumentEntry> bank;
    for (int i = 0; i < 6; ++i) {
        std::array<int, 28> t{};
        // modulator: ksl mult feedback attack sustain sustaining decay release level am vib ksr fm
        const int modulator[13] = {1, 1 + i, 5, 15, 4, 1, 5, 6, 20 + 3 * i, i & 1, 1, 0, 1};
        const int carrier[13] = {0, 1, 0, 14, 3, 1, 4, 5, 0, 0, 1, 1, 0};
        for (int k = 0; k < 13; ++k) {
            t[k] = modulator[k];
            t[13 + k] = carrier[k];
        }
        t[26] = i % 4;
        t[27] = (i + 1) % 4;
        bank.push_back({"DENSE" + std::to_string(i), t});
    }
    return bank;
}

// About a minute of song at 120 beats per minute: every voice changes note
// every few ticks, with bends and volume changes in between.
std::vector<uint8_t> denseEvents(int voices)
{
    ImsEventBuilder events;
    for (int v = 0; v < voices; ++v)
        events.program(v, v % 6);
    for (int step = 0; step < 1200; ++step) {
        for (int v = 0; v < voices; ++v) {
            const int note = 36 + (step * 7 + v * 5) % 48;
            events.noteOn(v, note, 90 + (step + v) % 37);
            if ((step + v) % 3 == 0)
                events.pitchBend(v, 8192 + ((step * 613) % 4096) - 2048);
        }
        events.wait(2);
        if (step % 4 == 0)
            events.volume(step % voices, 80 + step % 47);
        events.wait(3);
    }
    return events.finish();
}

class DenseSongs {
public:
    DenseSongs()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chorlet-bench-engine-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root = buffer.data();
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i)
            names.push_back("DENSE" + std::to_string(i));
        saveFile(root + "/dense.bnk", writeBank(denseBank()));
        ImsHeaderFields melodic;
        melodic.soundMode = 0;
        saveFile(root + "/melodic.ims", writeIms(melodic, denseEvents(9), names));
        ImsHeaderFields percussive;
        percussive.soundMode = 1;
        saveFile(root + "/percussive.ims", writeIms(percussive, denseEvents(11), names));
    }
    ~DenseSongs()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

DenseSongs& songs()
{
    static DenseSongs folder;
    return folder;
}

// Plays the song from the first block to its last as chorlet-render does;
// returns the samples produced.
long long playWhole(const std::string& song, const std::string& bank)
{
    PlayState.store(Playing);
    RepeatMode.store(NoRepeat);
    SongPlayer player;
    player.load(bank, song, "", nullptr);
    long long samples = 0;
    if (player.startRendering()) {
        for (;;) {
            CallbackBlock block = takeBlock(player.ring, player.lyrics.get());
            if (!block.samples)
                break;
            benchmark::DoNotOptimize(block.samples[BlockFrames - 1]);
            samples += BlockFrames;
            if (finishBlock(player.ring, player, BlockBytes))
                break;
        }
    }
    PlayState.store(Idle);
    return samples;
}

void renderSong(benchmark::State& state, const char* name)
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
        samples += playWhole(song, bank);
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

}  // namespace

// Listing a folder of 1000 songs of about a minute each, every one with its
// lyrics beside it, as the playlist does: the walk, then each row's title,
// real length (a walk of all the song's events) and singer.
void BM_ListThousandSongsWithLyrics(benchmark::State& state)
{
    const std::string folder = songs().root + "/thousand";
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> song = writeIms(ImsHeaderFields{}, denseEvents(9), {"DENSE0"});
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
BENCHMARK(BM_ListThousandSongsWithLyrics)->Unit(benchmark::kMillisecond);
