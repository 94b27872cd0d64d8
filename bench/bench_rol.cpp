// A ROL song against an IMS song of the same length and density (the same
// notes, volumes and bends on nine voices for about a minute): loading the
// file, sequencing it through the voice driver alone, and playing it through
// the driver and the chip the way the renderer does, each delay rendered
// before the next step. The counter "realtime" is seconds of sound per
// second of work.

#include "base/play_state.h"
#include "bench_songs.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/loaded_song.h"
#include "engine/render_session.h"
#include "engine/song_rows.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/rol_song.h"
#include "opl/opl_chip.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int Voices = 9;
constexpr int Steps = 1200;
constexpr int32_t ChipClock = 3579545;

class SongPair {
public:
    SongPair() : root(folder.path())
    {
        if (root.empty())
            return;
        ok = saveFile(bank(), writeBank(denseBank())) &&
             saveFile(ims(), writeIms(ImsHeaderFields{}, denseEvents(Voices, Steps), denseBankNames())) &&
             saveFile(rol(), writeRol(denseRolSong(Voices, Steps)));
    }
    std::string bank() const { return root + "/dense.bnk"; }
    std::string ims() const { return root + "/dense.ims"; }
    std::string rol() const { return root + "/dense.rol"; }

private:
    BenchFolder folder{"chorlet-bench-rol"};
    const std::string root;

public:
    bool ok = false;
};

SongPair& songs()
{
    static SongPair pair;
    return pair;
}

// The parts one song plays with: its own playback values, a driver, and a
// chip when the samples are rendered.
struct Player {
    explicit Player(bool withChip)
    {
        control.state = Playing;
        control.repeatMode = NoRepeat;
        if (withChip)
            chip.reset(OplChip::create(ChipClock, SampleRate));
        driver.chip = chip.get();
        driver.init();
        bank.load(songs().bank());
    }
    // Renders delay samples when there is a chip.
    void render(int64_t delay)
    {
        if (!chip)
            return;
        while (delay > 0) {
            const int n = static_cast<int>(std::min<int64_t>(delay, BlockFrames));
            chip->render(block, n);
            delay -= n;
        }
        benchmark::DoNotOptimize(block[0]);
    }

    PlayControl control;
    AdlibDriver driver;
    OplChipPointer chip;
    InstrumentBank bank;
    int16_t block[BlockFrames] = {};
};

// Steps a loaded song to its end, rendering each delay; the samples played.
int64_t playIms(ImsSong& song, Player& player)
{
    song.reset();
    int64_t samples = 0;
    while (player.control.state.load() == Playing) {
        const int64_t q = int64_t(song.tempo()) * song.ticksPerBeat();
        const int64_t delay = ticksToSamples(song.tick(), q);
        player.render(delay);
        samples += delay;
    }
    return samples;
}

int64_t playRol(RolSong& song, Player& player)
{
    song.reset();
    int64_t samples = 0;
    while (player.control.state.load() == Playing) {
        const int64_t delay = song.step();
        player.render(delay);
        samples += delay;
    }
    return samples;
}

void report(benchmark::State& state, int64_t samples)
{
    state.counters["realtime"] =
        benchmark::Counter(double(samples) / SampleRate, benchmark::Counter::kIsRate);
    state.counters["song_seconds"] = double(samples) / SampleRate / double(state.iterations());
}

// Loads the song as the playlist does, without a driver, and hands it to
// read (which returns what it read from it) once per iteration.
template <typename Song>
void load(benchmark::State& state, const std::string& path, int64_t (*read)(const Song&))
{
    if (!songs().ok) {
        state.SkipWithError("could not write the songs");
        return;
    }
    for (auto _ : state) {
        Song song;
        song.setDriver(nullptr);
        song.load(path);
        benchmark::DoNotOptimize(read(song));
    }
}

void BM_LoadDenseIms(benchmark::State& state)
{
    load<ImsSong>(state, songs().ims(), [](const ImsSong& song) { return int64_t(song.eventLength()); });
}
// What the playlist pays for an IMS song's Duration: the load, then a walk of
// its events. A ROL song knows its length once loaded.
void BM_LoadAndMeasureDenseIms(benchmark::State& state)
{
    load<ImsSong>(state, songs().ims(), [](const ImsSong& song) { return songLengthSamples(song); });
}
void BM_LoadDenseRol(benchmark::State& state)
{
    load<RolSong>(state, songs().rol(), [](const RolSong& song) { return song.lengthSamples(); });
}

// Plays the song from its start to its end, again and again: through the
// driver alone (every event through its register logic), or with a chip that
// renders every delay.
template <typename Song>
void sequence(benchmark::State& state, const std::string& path, bool withChip,
              int64_t (*play)(Song&, Player&))
{
    if (!songs().ok) {
        state.SkipWithError("could not write the songs");
        return;
    }
    Player player(withChip);
    Song song;
    song.setDriver(&player.driver);
    song.setControl(player.control);
    if (!song.load(path)) {
        state.SkipWithError("the song did not load");
        return;
    }
    song.bindInstruments(player.bank, nullptr);
    int64_t samples = 0;
    for (auto _ : state) {
        player.control.state = Playing;
        samples += play(song, player);
    }
    report(state, samples);
}

void BM_SequenceDenseIms(benchmark::State& state)
{
    sequence<ImsSong>(state, songs().ims(), false, playIms);
}
void BM_SequenceDenseRol(benchmark::State& state)
{
    sequence<RolSong>(state, songs().rol(), false, playRol);
}
void BM_PlayDenseIms(benchmark::State& state)
{
    sequence<ImsSong>(state, songs().ims(), true, playIms);
}
void BM_PlayDenseRol(benchmark::State& state)
{
    sequence<RolSong>(state, songs().rol(), true, playRol);
}

// What the playlist does with each file it lists: the song read, measured
// to its end through a copy of it, and its lyrics looked for.
void row(benchmark::State& state, const std::string& path)
{
    if (!songs().ok) {
        state.SkipWithError("could not write the songs");
        return;
    }
    for (auto _ : state) {
        const SongRow read = readSongRow(path);
        if (!read.loaded) {
            state.SkipWithError("the song did not load");
            return;
        }
        benchmark::DoNotOptimize(read.lengthSamples);
    }
}

void BM_RowDenseIms(benchmark::State& state)
{
    row(state, songs().ims());
}
void BM_RowDenseRol(benchmark::State& state)
{
    row(state, songs().rol());
}

// The song as the window's callback and chorlet-render take it: read, then
// rendered bank by bank through a session's ring and pulled block by block
// to its last block.
void engine(benchmark::State& state, const std::string& path)
{
    if (!songs().ok) {
        state.SkipWithError("could not write the songs");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        RenderSession session(LoadedSong::read({path, songs().bank(), ""}), {});
        if (session.start() != RenderStart::Ready) {
            state.SkipWithError("the song did not play");
            return;
        }
        for (;;) {
            const RenderedBlock block = session.pull();
            if (!block.samples)
                break;
            samples += block.count;
            benchmark::DoNotOptimize(block.samples[0]);
        }
    }
    report(state, samples);
}

void BM_EngineDenseIms(benchmark::State& state)
{
    engine(state, songs().ims());
}
void BM_EngineDenseRol(benchmark::State& state)
{
    engine(state, songs().rol());
}

}  // namespace

BENCHMARK(BM_LoadDenseIms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndMeasureDenseIms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadDenseRol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceDenseIms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceDenseRol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayDenseIms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayDenseRol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowDenseIms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowDenseRol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineDenseIms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDenseRol)->Unit(benchmark::kMillisecond);
