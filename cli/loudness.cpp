/*
 * Wraps libebur128 meters and works out gains from their results. A meter is started, fed blocks
 * and then asked for its result, which goes through the same code as several meters taken
 * together. Silence is carried as an integrated loudness of -infinity, and the gain functions test
 * for it first, so that no infinite gain comes out.
 */
#include "cli/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <charconv>
#include <cmath>

// libebur128's state, which has no name a header could declare.
struct LoudnessState {
    ebur128_state* state = nullptr;
};

namespace {

double decibels(double linear)
{
    // The factor is 20 because these are amplitudes: 0.5 gives about -6.02 dB.
    return 20 * std::log10(linear);
}

}  // namespace

bool Loudness::silent() const
{
    return !std::isfinite(integrated);
}

double Loudness::truePeakDb() const
{
    // A peak of 0 is answered without taking its logarithm.
    return truePeak > 0 ? decibels(truePeak) : -HUGE_VAL;
}

LoudnessMeter::~LoudnessMeter()
{
    if (meter)
        ebur128_destroy(&meter->state);
    delete meter;
}

bool LoudnessMeter::start(int rate, std::string& error)
{
    // Without EBUR128_MODE_HISTOGRAM: every 100 ms block is kept (about a
    // megabyte for three hours), for the loudness exactly rather than
    // rounded to its histogram's tenth of a LU.
    ebur128_state* state = ebur128_init(1, unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!state) {
        error = "libebur128";
        return false;
    }
    meter = new LoudnessState{state};
    return true;
}

void LoudnessMeter::add(const float* samples, size_t count)
{
    if (meter)
        ebur128_add_frames_float(meter->state, samples, count);
}

void LoudnessMeter::add(const int16_t* samples, size_t count)
{
    if (meter)
        ebur128_add_frames_short(meter->state, samples, count);
}

Loudness LoudnessMeter::result() const
{
    return together({this});
}

Loudness LoudnessMeter::together(const std::vector<const LoudnessMeter*>& meters)
{
    Loudness loudness;
    // Stays at -infinity, and so counts as silent, when no meter was started or the library
    // reports an error.
    loudness.integrated = -HUGE_VAL;
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* each : meters) {
        if (!each->meter)
            continue;
        states.push_back(each->meter->state);
        double peak = 0;
        if (ebur128_true_peak(each->meter->state, 0, &peak) == EBUR128_SUCCESS)
            loudness.truePeak = std::max(loudness.truePeak, peak);
    }
    double integrated = -HUGE_VAL;
    // The library gates the blocks of all states in one pass; averaging the songs' separate
    // results would give a different figure.
    if (!states.empty() &&
        ebur128_loudness_global_multiple(states.data(), states.size(), &integrated) == EBUR128_SUCCESS)
        loudness.integrated = integrated;
    return loudness;
}

double replayGain(const Loudness& loudness)
{
    // A song at -23 LUFS gets +5 dB.
    return loudness.silent() ? 0 : ReplayGainReference - loudness.integrated;
}

int r128Gain(const Loudness& loudness)
{
    if (loudness.silent())
        return 0;
    // A song at -14 LUFS gives -9 dB, stored as -2304. Clamping comes after rounding, so the
    // result fits 16 signed bits.
    return int(std::clamp(std::lround((R128Reference - loudness.integrated) * 256), -32768l, 32767l));
}

double Normalization::linear() const
{
    return std::pow(10.0, gainDb / 20);
}

Normalization normalization(const Loudness& loudness, double target)
{
    Normalization result;
    // The gain stays 0 dB, a factor of 1, as no finite gain could bring silence to the target.
    if (loudness.silent()) {
        result.reached = loudness.integrated;
        result.wouldPeak = loudness.truePeakDb();
        return result;
    }
    result.gainDb = target - loudness.integrated;
    result.wouldPeak = loudness.truePeakDb() + result.gainDb;
    // From -20 LUFS with a peak of -3 dBTP, a target of -14 asks for 6 dB and would peak at +3;
    // the gain drops to 3 dB and the song reaches -17. wouldPeak keeps the +3.
    if (result.wouldPeak > 0) {
        result.gainDb -= result.wouldPeak;
        result.lowered = true;
    }
    result.reached = loudness.integrated + result.gainDb;
    return result;
}

std::string fixedText(double value, int decimals)
{
    char text[64];
    // -0.00 reads as a fault; a value that rounds to zero is zero.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    const auto [end, problem] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value too long for the buffer gives an empty string.
    return problem == std::errc() ? std::string(text, end) : std::string();
}
