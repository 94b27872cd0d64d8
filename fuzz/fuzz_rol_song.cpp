// A ROL song from arbitrary bytes: loaded, bound to a small bank, reset and
// sequenced through a driver and a chip of its own, the chip rendering the
// delays the sequencer returns, until the song ends or a bounded number of
// steps has been played. A second copy of the song walks its
// length without a driver, as the playlist does for the Duration column.
//
// The input is the song file; its size's lowest bit chooses RepeatThis, so
// that the rewind at the end tick is played through too.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "formats/instrument_bank.h"
#include "formats/rol_song.h"
#include "fuzz/counting_reporter.h"
#include "fuzz/fuzz_input_file.h"
#include "opl/opl_chip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t ChipClock = 3579545;
// The chip renders the first 16 Ki samples (three quarters of a second);
// the steps go on through the driver, so that a song's end and its repeat
// are reached too, until MaxSteps.
constexpr int64_t MaxSamples = 16 * 1024;
constexpr int MaxSteps = 20000;
constexpr int ChunkFrames = 512;

const std::string BankPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/fuzz.bnk";

void readInformation(const RolSong& song)
{
    if (song.totalTicks() < 0 || song.ticksPerBeat() <= 0 || !(song.basicTempo() > 0))
        std::abort();
    if (song.lengthSamples() < 0 || song.durationSeconds() < 0 || !song.title().empty())
        std::abort();
    if (song.stepCount() < 1)
        std::abort();
    for (int i = -1; i <= song.instrumentCount(); ++i) {
        const std::string name = song.instrumentName(i);
        if (name.size() > 9 || song.instrumentBankIndex(i) < -1)
            std::abort();
    }
}

// Steps a copy of the song to its end without a driver: every step is taken
// once, and the delays add up to the song's length.
void walkLength(const RolSong& loaded)
{
    RolSong song = loaded;
    PlayControl control;
    control.state = Playing;
    control.repeatMode = NoRepeat;
    song.setDriver(nullptr);
    song.setControl(control);
    song.rewind();
    int64_t samples = 0;
    int steps = 0;
    while (control.state.load() == Playing) {
        if (++steps > song.stepCount())
            std::abort();
        samples += song.step();
    }
    if (steps != song.stepCount() || samples != song.lengthSamples() ||
        song.elapsedTicks() != song.totalTicks())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile file("song.rol");
    static const InstrumentBank* bank = [] {
        auto* loaded = new InstrumentBank;
        loaded->load(BankPath);
        return loaded;
    }();
    static OplChip* chip = OplChip::create(ChipClock, RolSong::SampleRate);
    if (!chip || !file.write(data, size))
        return 0;

    PlayControl control;
    control.state = Playing;
    control.repeatMode = size & 1 ? RepeatThis : NoRepeat;
    AdlibDriver driver;
    driver.chip = chip;
    driver.init();

    RolSong song;
    song.setDriver(&driver);
    song.setControl(control);
    const bool loaded = song.load(file.path());
    if (loaded != song.loadError().empty())
        std::abort();
    if (!loaded) {
        // A refused song is empty and never plays.
        if (song.stepCount() != 0 || song.totalTicks() != 0 || song.instrumentCount() != 0 || song.reset())
            std::abort();
        return 0;
    }
    CountingReporter reporter;
    song.bindInstruments(*bank, &reporter);
    if (reporter.calls > 1)
        std::abort();
    readInformation(song);
    walkLength(song);

    if (!song.reset())
        std::abort();
    static int16_t samples[ChunkFrames];
    volatile int mix = 0;
    int64_t rendered = 0;
    int64_t passSamples = 0;
    int passes = 0;
    for (int steps = 0; steps < MaxSteps; ++steps) {
        if (control.state.load() != Playing)
            break;
        const int64_t delay = song.step();
        if (delay < 0 || delay > RolSong::MaxDelaySamples)
            std::abort();
        if (song.elapsedTicks() < 0 || song.elapsedTicks() > song.totalTicks())
            std::abort();
        passSamples += delay;
        if (song.elapsedTicks() == 0) {
            // Rewound at the end tick: the pass lasted the song's length.
            if (passes == 0 && passSamples != song.lengthSamples())
                std::abort();
            passSamples = 0;
            ++passes;
        }
        for (int64_t left = std::min(delay, MaxSamples - rendered); left > 0;) {
            const int n = static_cast<int>(std::min<int64_t>(left, ChunkFrames));
            chip->render(samples, n);
            mix = mix + samples[n - 1];
            left -= n;
            rendered += n;
        }
    }
    if (control.state.load() == SongEnded && control.repeatMode.load() == RepeatThis)
        std::abort();
    return 0;
}
