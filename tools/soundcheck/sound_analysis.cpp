/*
 * Plays an IMS song through the OPL chip into memory and measures pitch, loudness and spectrum on
 * the samples. timbreTrial builds a short test song as bytes, while renderSong reads a song by
 * path, so the trial has to be saved to a file before it can be rendered. The steps that
 * renderSong records let sampleAt turn a song tick into a sample position, the unit the measuring
 * functions take as begin. The pitch functions probe chosen frequencies on a windowed segment;
 * spectrumShape takes a whole Fourier spectrum instead.
 */
#include "tools/soundcheck/sound_analysis.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/load_reporter.h"
#include "opl/opl_chip.h"
#include "tools/writers/ims_writer.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double Pi = 3.14159265358979323846;

class CollectingReporter : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override { missing = names; }
    std::vector<std::string> missing;
};

// Cuts out a segment and fades it to zero at both ends, so that a strong partial leaks less into
// its neighbours. The range is clipped to the recording, so the result may be shorter than count.
// It is empty below two samples, where n - 1 could not serve as divisor.
std::vector<double> hannSegment(const std::vector<int16_t>& samples, long begin, long count)
{
    std::vector<double> out;
    if (begin < 0)
        begin = 0;
    const long end = std::min<long>(begin + count, static_cast<long>(samples.size()));
    const long n = end - begin;
    if (n <= 1)
        return out;
    out.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] =
            samples[static_cast<size_t>(begin + i)] * (0.5 - 0.5 * std::cos(2 * Pi * i / (n - 1)));
    return out;
}

// The result is not scaled by the segment's length, so compare powers only within one segment.
double powerAt(const std::vector<double>& x, double frequency)
{
    // Goertzel: the power of one frequency, which need not fall on a bin.
    const double w = 2 * Pi * frequency / SoundRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The most power within a small band around f, which covers the chip's tuning
// steps and vibrato.
double bandPower(const std::vector<double>& x, double f)
{
    double best = 0;
    for (int cents = -15; cents <= 15; cents += 3)
        best = std::max(best, powerAt(x, f * std::pow(2.0, cents / 1200.0)));
    return best;
}

// The ratio is one of powers, hence 10 and not 20 times the logarithm. -999 stands in for a ratio
// of zero, which has no logarithm.
double db(double ratio)
{
    return ratio > 0 ? 10 * std::log10(ratio) : -999;
}

}  // namespace

// In-place, unscaled radix-2 transform. The size must be a power of two, since both the reordering
// and the doubling of len rely on it.
void fourierTransform(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // j counts along with i but with its bits reversed: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    // Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, with w
    // stepping round the unit circle.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * Pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Relies on steps being in ascending tick order. With steps (0, 0) and (48, 1000), tick 12 gives
// sample 250. A tick before the first step gives 0, one past the last step gives the last sample.
long RenderedSong::sampleAt(int tick) const
{
    long sample = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].first > tick)
            break;
        sample = steps[i].second;
        if (steps[i].first == tick)
            return sample;
        // Between two steps the tempo is constant: interpolate.
        if (i + 1 < steps.size() && steps[i + 1].first > tick) {
            const double share = double(tick - steps[i].first) / (steps[i + 1].first - steps[i].first);
            return sample + std::lround(share * static_cast<double>(steps[i + 1].second - sample));
        }
    }
    return sample;
}

RenderedSong renderSong(const std::string& imsPath, const std::string& bankPath, double maxSeconds,
                        double tailSeconds)
{
    RenderedSong out;
    OplChip* chip = OplChip::create(3579545, SoundRate);
    if (!chip) {
        out.error = "no chip";
        return out;
    }
    AdlibDriver driver;
    driver.chip = chip;
    driver.init();

    InstrumentBank bank;
    ImsSong song;
    PlayControl control{Playing, NoRepeat};
    song.setDriver(&driver);
    song.setControl(control);
    if (!bank.load(bankPath)) {
        out.error = bankPath + ": not a bank";
    } else if (!song.load(imsPath)) {
        out.error = imsPath + ": not a song";
    } else {
        CollectingReporter reporter;
        song.bindInstruments(bank, &reporter);
        out.missing = reporter.missing;
        song.reset();

        const long limit = static_cast<long>(maxSeconds * SoundRate);
        while (control.state.load() != SongEnded && static_cast<long>(out.samples.size()) < limit) {
            // Recorded before the tick is played, so the song position is paired with the first
            // sample rendered after its events.
            out.steps.emplace_back(song.elapsedTicks(), static_cast<long>(out.samples.size()));
            const int delay = song.tick();
            // Samples are delay * 60 * SoundRate / (tempo * ticksPerBeat). Both sides are doubled
            // so that adding half the divisor rounds to the nearest sample. At tempo 120 and 48
            // ticks a beat, a delay of 24 gives a quarter second.
            const long long divisor = 2LL * song.tempo() * song.ticksPerBeat();
            const long count =
                divisor > 0 ? static_cast<long>((2LL * delay * SoundRate * 60 + divisor / 2) / divisor) : 0;
            const size_t at = out.samples.size();
            out.samples.resize(at + static_cast<size_t>(count));
            chip->render(out.samples.data() + at, static_cast<int>(count));
        }
        // Closes the step list, so that sampleAt can interpolate up to the end of the song; the
        // tail after it lets the last notes die away.
        out.steps.emplace_back(song.elapsedTicks(), static_cast<long>(out.samples.size()));
        const size_t at = out.samples.size();
        const long tail = static_cast<long>(tailSeconds * SoundRate);
        out.samples.resize(at + static_cast<size_t>(tail));
        chip->render(out.samples.data() + at, static_cast<int>(tail));
        out.ok = control.state.load() == SongEnded;
        if (!out.ok)
            out.error = "no end within the time limit";
    }
    OplChip::destroy(chip);
    return out;
}

// Matches the start of the name only, with case: "TOM1" gives 8, while a name that merely contains
// TOM gives -1, as does any melodic instrument.
int drumVoiceFor(const std::string& instrument)
{
    const struct {
        const char* prefix;
        int voice;
    } drums[] = {{"BDRUM", 6}, {"SNARE", 7}, {"TOM", 8}, {"CYMBAL", 9}, {"HIHAT", 10}};
    for (const auto& d : drums)
        if (instrument.rfind(d.prefix, 0) == 0)
            return d.voice;
    return -1;
}

TimbreTrial timbreTrial(const std::string& instrument, int voice)
{
    TimbreTrial trial;
    const bool drum = voice >= 6 && voice <= 10;
    // Tempo 120 at 48 ticks a beat: 96 ticks a second.
    const int hold = drum ? 24 : 144, gap = drum ? 120 : 96;
    trial.holdSeconds = hold / 96.0;
    trial.notes = voice == 8 ? std::vector<int>{48, 55, 62} : std::vector<int>{48, 60, 72};
    // Any voice outside 6 to 10 is played on voice 7, which is melodic because the header's
    // soundMode is then 0.
    const int playVoice = drum ? voice : 7;
    ImsEventBuilder events;
    events.program(playVoice, 0).volume(playVoice, 127);
    int tick = 0;
    for (int note : trial.notes) {
        trial.onsets.push_back(tick / 96.0);
        events.noteOn(playVoice, note, 127).wait(hold).noteOff(playVoice, note).wait(gap);
        tick += hold + gap;
    }
    ImsHeaderFields header;
    header.soundMode = drum ? 1 : 0;
    header.totalTicks = events.totalTicks();
    trial.ims = writeIms(header, events.finish(), {instrument});
    return trial;
}

// Note 69 is 440 Hz and 12 notes make an octave, so 81 gives 880 Hz. Fractional notes are allowed.
double noteFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

double rmsOf(const std::vector<int16_t>& samples, long begin, long count)
{
    if (begin < 0)
        begin = 0;
    const long end = std::min<long>(begin + count, static_cast<long>(samples.size()));
    if (end <= begin)
        return 0;
    double sum = 0;
    for (long i = begin; i < end; ++i)
        sum += double(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Levels are in dB relative to the strongest of the first 16 partials below half the sample rate,
// so 0 dB means as strong as that one. An empty or silent segment leaves the report at its
// defaults.
PitchReport pitchReport(const std::vector<int16_t>& samples, long begin, long count, double f0)
{
    PitchReport report;
    const std::vector<double> x = hannSegment(samples, begin, count);
    if (x.empty())
        return report;
    double odd = 0;
    for (int k = 1; k <= 16 && k * f0 < SoundRate / 2.0; ++k) {
        const double p = bandPower(x, k * f0);
        report.strongestPartial = std::max(report.strongestPartial, p);
        // If only even partials are strong, the sound is really an octave above f0, which shows as
        // a low oddHarmonicDb.
        if (k % 2 == 1)
            odd = std::max(odd, p);
    }
    if (report.strongestPartial <= 0)
        return report;
    report.oddHarmonicDb = db(odd / report.strongestPartial);
    report.fundamentalDb = db(bandPower(x, f0) / report.strongestPartial);
    double sub = 0;
    // These frequencies lie between the harmonics of f0; power there suggests a true pitch below
    // f0.
    for (double ratio : {0.5, 1.0 / 3, 2.0 / 3, 1.5})
        sub = std::max(sub, bandPower(x, f0 * ratio));
    report.subharmonicDb = db(sub / report.strongestPartial);
    return report;
}

// Searches half a semitone to either side of near in steps of one cent. On equal powers the lower
// frequency stays.
double peakFrequency(const std::vector<int16_t>& samples, long begin, long count, double near)
{
    const std::vector<double> x = hannSegment(samples, begin, count);
    double best = near, bestPower = -1;
    for (int cents = -50; cents <= 50; ++cents) {
        const double f = near * std::pow(2.0, cents / 1200.0);
        const double p = powerAt(x, f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

// n must be a power of two for fourierTransform, and at least 2 for the window. Positions outside
// the recording count as silence, so the result always has n / 2 + 1 bins, with bin k at k *
// SoundRate / n Hz.
std::vector<double> powerSpectrum(const std::vector<int16_t>& samples, long begin, size_t n)
{
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const long at = begin + static_cast<long>(i);
        const double v =
            at >= 0 && at < static_cast<long>(samples.size()) ? samples[static_cast<size_t>(at)] : 0;
        a[i] = v * (0.5 - 0.5 * std::cos(2 * Pi * static_cast<double>(i) / static_cast<double>(n - 1)));
    }
    fourierTransform(a);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        power[k] = std::norm(a[k]);
    return power;
}

SpectrumShape spectrumShape(const std::vector<int16_t>& samples, long begin, long count)
{
    SpectrumShape shape;
    size_t n = 1;
    // Takes the largest power of two that fits in count: 1000 gives 512, and the samples after
    // those are ignored. The lower bound of 2 keeps a negative count from turning into a huge
    // unsigned one.
    while (n * 2 <= static_cast<size_t>(std::max<long>(count, 2)))
        n *= 2;
    if (n < 256)
        return shape;
    const std::vector<double> power = powerSpectrum(samples, begin, n);
    double weighted = 0, total = 0, logSum = 0, bandTotal = 0;
    int bins = 0;
    for (size_t k = 1; k < n / 2; ++k) {
        const double f = double(k) * SoundRate / static_cast<double>(n);
        weighted += f * power[k];
        total += power[k];
        if (f >= 100 && f <= 10000) {
            // The small addend keeps the logarithm finite for an empty bin.
            logSum += std::log(power[k] + 1e-9);
            bandTotal += power[k];
            ++bins;
        }
    }
    if (total <= 0 || bins == 0)
        return shape;
    shape.centroidHz = weighted / total;
    // Geometric mean over arithmetic mean of the power between 100 and 10000 Hz: near 1 for an
    // even, noise-like spectrum, near 0 when a few tones hold the power.
    shape.flatness = std::exp(logSum / bins) / (bandTotal / bins);
    return shape;
}
