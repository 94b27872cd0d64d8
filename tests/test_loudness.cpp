// Loudness measured and turned into gains, and the rate converter that runs
// before the meter: signals whose figures are known from the standards and
// from arithmetic done here by hand.

#include "cli/loudness.h"
#include "cli/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A sine of amplitude (1 is full scale) at hz, seconds long.
std::vector<float> sine(double amplitude, double hz, int rate, double seconds)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return samples;
}

TEST(LoudnessMeter, ASineMeasuresAsTheStandardSays)
{
    // BS.1770: a 997 Hz sine in one channel measures 3.01 dB under its peak
    // level (K-weighting adds 0.69 dB there, the formula takes 0.691 off).
    struct Case {
        double amplitude;
        int rate;
    } cases[] = {{1.0, 48000}, {0.1, 48000}, {0.1, 22050}, {0.5, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        LoudnessMeter meter;
        std::string error;
        ASSERT_TRUE(meter.start(c.rate, error)) << error;
        const std::vector<float> samples = sine(c.amplitude, 997, c.rate, 5);
        meter.add(samples.data(), samples.size());
        const Loudness loudness = meter.result();
        EXPECT_NEAR(loudness.integrated, 20 * std::log10(c.amplitude) - 3.01, 0.05);
        EXPECT_NEAR(loudness.truePeakDb(), 20 * std::log10(c.amplitude), 0.1);
    }

    // 16-bit samples measure as the floats they stand for.
    LoudnessMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(22050, error));
    const std::vector<float> samples = sine(0.25, 997, 22050, 5);
    std::vector<int16_t> shorts(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        shorts[i] = int16_t(std::lrint(samples[i] * 32768));
    meter.add(shorts.data(), shorts.size());
    EXPECT_NEAR(meter.result().integrated, 20 * std::log10(0.25) - 3.01, 0.05);

    // Silence passes no gate.
    LoudnessMeter quiet;
    ASSERT_TRUE(quiet.start(48000, error));
    const std::vector<float> zeros(48000 * 3, 0.0f);
    quiet.add(zeros.data(), zeros.size());
    EXPECT_TRUE(quiet.result().silent());
}

TEST(LoudnessMeter, SongsTogetherGateTheBlocksOfAll)
{
    std::string error;
    LoudnessMeter loud, soft;
    ASSERT_TRUE(loud.start(48000, error) && soft.start(48000, error));
    // 6 dB apart, so that every block passes both gates.
    const std::vector<float> a = sine(0.5, 997, 48000, 4), b = sine(0.25, 997, 48000, 12);
    loud.add(a.data(), a.size());
    soft.add(b.data(), b.size());
    const Loudness one = loud.result(), other = soft.result();
    // The mean power of their 400 ms blocks, one every 100 ms: 37 of the
    // first song, 117 of the second.
    const double blocks = 37 * std::pow(10, one.integrated / 10) + 117 * std::pow(10, other.integrated / 10);
    const Loudness album = LoudnessMeter::together({&loud, &soft});
    EXPECT_NEAR(album.integrated, 10 * std::log10(blocks / (37 + 117)), 0.01);
    EXPECT_NEAR(album.truePeak, one.truePeak, 1e-9);
}

TEST(Gains, FollowTheReferenceLevels)
{
    struct Case {
        double integrated, truePeak;
        double replayGain;
        int r128;
    } cases[] = {
        {-18, 0.5, 0, 5 * -256},   {-23, 1.0, 5, 0}, {-9.3, 1.0, -8.7, int(std::lround(-13.7 * 256))},
        {-200, 0.001, 182, 32767},  // past what Q7.8 holds
        {140, 1.0, -158, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.integrated);
        const Loudness loudness{c.integrated, c.truePeak};
        EXPECT_NEAR(replayGain(loudness), c.replayGain, 1e-9);
        EXPECT_EQ(r128Gain(loudness), c.r128);
    }
    const Loudness silent{-HUGE_VAL, 0};
    EXPECT_EQ(replayGain(silent), 0);
    EXPECT_EQ(r128Gain(silent), 0);
}

TEST(Gains, NormalizationStopsAtFullScale)
{
    struct Case {
        double integrated, truePeakDb, target;
        double gain;
        bool lowered;
    } cases[] = {
        {-20, -6, -14, 6, false},     // peaks at exactly 0 dBTP: allowed
        {-20, -6, -10, 6, true},      // would peak at +4: only 6 dB
        {-10, -1, -23, -13, false},   // turned down
        {-30, -20, -16, 14, false},   //
        {-12, 0.5, -12, -0.5, true},  // already past full scale: turned down to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Normalization n = normalization({c.integrated, std::pow(10, c.truePeakDb / 20)}, c.target);
        EXPECT_NEAR(n.gainDb, c.gain, 1e-9);
        EXPECT_EQ(n.lowered, c.lowered);
        EXPECT_NEAR(n.reached, c.integrated + c.gain, 1e-9);
        EXPECT_NEAR(n.linear(), std::pow(10, c.gain / 20), 1e-12);
    }
    const Normalization silent = normalization({-HUGE_VAL, 0}, -16);
    EXPECT_EQ(silent.gainDb, 0);
    EXPECT_FALSE(silent.lowered);
}

TEST(Gains, TextsAreTheSameInEveryLocale)
{
    EXPECT_EQ(fixedText(-7.034, 2), "-7.03");
    EXPECT_EQ(fixedText(0.9885531, 6), "0.988553");
    EXPECT_EQ(fixedText(-0.004, 2), "0.00");
    EXPECT_EQ(fixedText(12, 1), "12.0");
}

TEST(Resampler, KeepsEachSampleAtItsTimeAndTheLengthTheRateGives)
{
    // A low tone and one near the top of the song's band, where a lesser
    // filter would bend it or mirror it above.
    auto tones = [](int rate, size_t count) {
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = float(0.4 * std::sin(2 * M_PI * 1000 * double(i) / rate) +
                               0.4 * std::sin(2 * M_PI * 9000 * double(i) / rate));
        return samples;
    };
    struct Case {
        int to;
        bool both;  // 9000 Hz passes the new rate's own top
    } cases[] = {{48000, true}, {8000, false}, {96000, true}, {44100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Resampler resampler;
        std::string error;
        ASSERT_TRUE(resampler.start(22050, c.to, error)) << error;
        const std::vector<float> input = tones(22050, 2 * 22050);
        std::vector<float> output;
        // In blocks of the player's 512 samples, as a render feeds it.
        for (size_t at = 0; at < input.size(); at += 512) {
            const size_t count = std::min<size_t>(512, input.size() - at);
            const std::vector<float>& part = resampler.convert(input.data() + at, count);
            output.insert(output.end(), part.begin(), part.end());
        }
        const std::vector<float>& rest = resampler.finish();
        output.insert(output.end(), rest.begin(), rest.end());
        EXPECT_EQ(output.size(), size_t(std::ceil(double(input.size()) * c.to / 22050)));
        // Away from the ends, the same tones at the new rate, in phase; the
        // high one gone where the new rate cannot hold it.
        double worst = 0;
        for (size_t i = output.size() / 4; i < output.size() * 3 / 4; ++i) {
            const double t = double(i) / c.to;
            const double expected =
                0.4 * std::sin(2 * M_PI * 1000 * t) + (c.both ? 0.4 * std::sin(2 * M_PI * 9000 * t) : 0);
            worst = std::max(worst, std::fabs(output[i] - expected));
        }
        EXPECT_LT(worst, 1e-4);
    }
}

}  // namespace
