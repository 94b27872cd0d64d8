// Chip render throughput, as samples per second and as a multiple of real
// time at the player's 22050 Hz output rate.

#include "opl/opl_chip.h"
#include "opl_reference_render.h"

#include <benchmark/benchmark.h>

#include <vector>

static constexpr int32_t clockHz = 3579545;
static constexpr int32_t rateHz = 22050;
static constexpr int blockSamples = 1024;

static int operatorOffset(int ch, int op)
{
    return (ch / 3) * 8 + ch % 3 + op * 3;
}

// A sustained FM voice: both operators audible, modulator with feedback.
// flags: 20h register bits added to both operators (AM C0h / VIB 40h).
static void setUpVoice(OplChip* chip, int ch, int flags, int feedback, int fnum, int block)
{
    const int mod = operatorOffset(ch, 0);
    const int car = operatorOffset(ch, 1);
    chip->writeRegister(0x20 + mod, 0x21 | flags);
    chip->writeRegister(0x20 + car, 0x21 | flags);
    chip->writeRegister(0x40 + mod, 0x10);
    chip->writeRegister(0x40 + car, 0x00);
    chip->writeRegister(0x60 + mod, 0xF4);
    chip->writeRegister(0x60 + car, 0xF4);
    chip->writeRegister(0x80 + mod, 0x25);
    chip->writeRegister(0x80 + car, 0x25);
    chip->writeRegister(0xC0 + ch, feedback << 1);
    chip->writeRegister(0xA0 + ch, fnum & 0xFF);
    chip->writeRegister(0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
}

// plain: render with the tests' step-by-step renderer instead, for comparison.
static void runRender(benchmark::State& state, OplChip* chip, bool plain = false)
{
    std::vector<int16_t> buffer(blockSamples);
    // Past the attacks, into the steady state a song spends its time in.
    chip->render(buffer.data(), blockSamples);
    for (auto _ : state) {
        if (plain)
            OplReference::render(*chip, buffer.data(), blockSamples);
        else
            chip->render(buffer.data(), blockSamples);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * blockSamples;
    state.counters["samples_per_second"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["realtime_multiple"] = benchmark::Counter(samples / rateHz, benchmark::Counter::kIsRate);
    OplChip::destroy(chip);
}

static void BM_SilenceAfterReset(benchmark::State& state)
{
    runRender(state, OplChip::create(clockHz, rateHz));
}
BENCHMARK(BM_SilenceAfterReset);

static void BM_OneVoice(benchmark::State& state)
{
    OplChip* chip = OplChip::create(clockHz, rateHz);
    setUpVoice(chip, 0, 0, 0, 0x241, 4);
    runRender(state, chip);
}
BENCHMARK(BM_OneVoice);

static void BM_NineChannelsFeedbackVibratoTremolo(benchmark::State& state, bool plain)
{
    OplChip* chip = OplChip::create(clockHz, rateHz);
    chip->writeRegister(0x01, 0x20);
    chip->writeRegister(0xBD, 0xC0);  // deep tremolo and vibrato
    const int fnums[9] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5, 0x202, 0x220};
    for (int ch = 0; ch < 9; ++ch) {
        setUpVoice(chip, ch, 0xC0, 7, fnums[ch], 3 + ch % 3);
        chip->writeRegister(0xE0 + operatorOffset(ch, 0), ch & 3);
    }
    runRender(state, chip, plain);
}
BENCHMARK_CAPTURE(BM_NineChannelsFeedbackVibratoTremolo, chip, false);
BENCHMARK_CAPTURE(BM_NineChannelsFeedbackVibratoTremolo, plain_reference, true);

// What a listener asks of the render besides the samples.
struct Listening {
    uint32_t muteMask;
    bool metering;
};

static void BM_SixMelodicAndFiveDrums(benchmark::State& state, Listening listening)
{
    OplChip* chip = OplChip::create(clockHz, rateHz);
    chip->setMuteMask(listening.muteMask);
    chip->setVoiceMetering(listening.metering);
    for (int ch = 0; ch < 6; ++ch)
        setUpVoice(chip, ch, 0, 5, 0x200 + 16 * ch, 4);
    for (int ch = 6; ch < 9; ++ch) {
        setUpVoice(chip, ch, 0, 3, 0x1A0, 2);
        chip->writeRegister(0xB0 + ch, 0x08 | 0x01);  // frequency only, drums key them
    }
    chip->writeRegister(0xBD, 0x3F);  // rhythm mode with all five drums
    runRender(state, chip);
}
BENCHMARK_CAPTURE(BM_SixMelodicAndFiveDrums, all_heard, Listening{0, false});
// The second voice and the snare drum muted.
BENCHMARK_CAPTURE(BM_SixMelodicAndFiveDrums, two_muted,
                  Listening{(1u << 1) | (1u << OplChip::SnareDrum), false});
// Every voice's level kept, as for a view of the voices.
BENCHMARK_CAPTURE(BM_SixMelodicAndFiveDrums, metered, Listening{0, true});
BENCHMARK_CAPTURE(BM_SixMelodicAndFiveDrums, two_muted_metered,
                  Listening{(1u << 1) | (1u << OplChip::SnareDrum), true});
