/*
 * Checks the Fourier transform and the band levels computed from it, on signals whose results can
 * be worked out by hand. The first tests fix the transform's scaling, direction and array bounds;
 * the later ones go from a band to its bin, then from a block of samples to one level per band.
 * Random input comes from fixed seeds, so a failure can be repeated.
 */
#include "controls/spectrum.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> randomSignal(unsigned n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
    std::vector<double> v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

}  // namespace

TEST(Spectrum, InverseOfForwardGivesTheInputBack)
{
    for (unsigned n : {1u, 2u, 8u, 512u}) {
        const auto re = randomSignal(n, n);
        const auto im = randomSignal(n, n + 1);
        std::vector<double> fr(n), fi(n), br(n), bi(n);
        ComputeFft(n, re.data(), im.data(), fr.data(), fi.data(), false);
        // The result is compared without scaling, so the inverse has to divide by n itself.
        ComputeFft(n, fr.data(), fi.data(), br.data(), bi.data(), true);
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_NEAR(br[i], re[i], 1e-6) << "n=" << n << " i=" << i;
            EXPECT_NEAR(bi[i], im[i], 1e-6) << "n=" << n << " i=" << i;
        }
    }
}

TEST(Spectrum, TwoForwardTransformsGiveTheInputReversedTimesN)
{
    const unsigned n = 64;
    const auto re = randomSignal(n, 7);
    std::vector<double> fr(n), fi(n), gr(n), gi(n);
    ComputeFft(n, re.data(), nullptr, fr.data(), fi.data(), false);
    ComputeFft(n, fr.data(), fi.data(), gr.data(), gi.data(), false);
    for (unsigned m = 0; m < n; ++m) {
        // The second pass puts sample m at n - m: sample 1 at 63, while % n keeps sample 0 at 0
        // instead of past the end.
        EXPECT_NEAR(gr[(n - m) % n], n * re[m], 1e-6) << m;
        EXPECT_NEAR(gi[(n - m) % n], 0.0, 1e-6) << m;
    }
}

TEST(Spectrum, ForwardKernelHasPositiveExponent)
{
    // One cycle of cos + i*sin lands in bin 1 with the e^(+i...) kernel the meter
    // was tuned with, not in bin n-1.
    const unsigned n = 16;
    std::vector<double> re(n), im(n), fr(n), fi(n);
    for (unsigned k = 0; k < n; ++k) {
        re[k] = std::cos(2 * M_PI * k / n);
        // The input is e^(-2*pi*i*k/16), which the kernel's positive exponent cancels at bin 1:
        // sixteen ones add up to 16.
        im[k] = -std::sin(2 * M_PI * k / n);
    }
    ComputeFft(n, re.data(), im.data(), fr.data(), fi.data(), false);
    EXPECT_NEAR(fr[1], n, 1e-9);
    EXPECT_NEAR(fr[n - 1], 0.0, 1e-9);
}

TEST(Spectrum, NonPowerOfTwoStaysInsideItsArrays)
{
    // Sized exactly: AddressSanitizer reports any access past the 12 entries.
    const unsigned n = 12;
    std::vector<double> re(n, 1.0), fr(n), fi(n);
    ComputeFft(n, re.data(), nullptr, fr.data(), fi.data(), false);
    SUCCEED();
}

TEST(Spectrum, BandBinsFor512SamplesAt22050)
{
    // Bins are 22050 / 512 = 43.07 Hz apart, so 1000 Hz falls at 23.2 and reads bin 23. The last
    // two, 325 and 371, lie past the middle bin, 256.
    const long long expected[SpectrumBandCount] = {0,  1,  2,  3,  5,  6,  8,   9,   10,  11,  13, 18,
                                                   23, 34, 46, 60, 69, 92, 139, 185, 232, 325, 371};
    for (int j = 0; j < SpectrumBandCount; ++j)
        EXPECT_EQ(spectrumBandBin(j, 512, 22050), expected[j]) << j;
}

TEST(Spectrum, SilenceGivesTheMostNegativeLevelEverywhere)
{
    std::vector<int16_t> block(512, 0);
    int levels[SpectrumBandCount];
    computeSpectrumLevels(block.data(), 512, 22050, false, levels);
    for (int v : levels)
        EXPECT_EQ(v, INT_MIN);
}

TEST(Spectrum, ConstantSignalShowsOnlyInTheFirstBand)
{
    std::vector<int16_t> block(512, 1000);
    int levels[SpectrumBandCount];
    computeSpectrumLevels(block.data(), 512, 22050, false, levels);
    // 20 * log10((512 * 1000)^2 / 32767^2) = 47.75
    EXPECT_EQ(levels[0], 47);
    // The other bins of a constant sum to zero but for rounding, so a level may be anything from
    // INT_MIN up to 0.
    for (int j = 1; j < SpectrumBandCount; ++j)
        EXPECT_LE(levels[j], 0) << j;
}

TEST(Spectrum, FullScaleSineOnABinReachesAbout96)
{
    // Band 12 (1000 Hz) reads bin 23.
    std::vector<int16_t> block(512);
    for (unsigned i = 0; i < 512; ++i)
        block[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 23 * i / 512)));
    int levels[SpectrumBandCount];
    computeSpectrumLevels(block.data(), 512, 22050, false, levels);
    // Bin 23 gets half of the sine's sum, 32767 * 256, so the level is 20 * log10(256^2) = 96.33,
    // cut to 96.
    EXPECT_EQ(levels[12], 96);
}

TEST(Spectrum, BandsAboveHalfTheRateNeverLight)
{
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> block(512);
    for (int round = 0; round < 20; ++round) {
        for (auto& s : block)
            s = static_cast<int16_t>(dist(gen));
        int levels[SpectrumBandCount];
        computeSpectrumLevels(block.data(), 512, 22050, false, levels);
        EXPECT_EQ(levels[21], INT_MIN);
        EXPECT_EQ(levels[22], INT_MIN);
        // The same block does give band 0 a level, so INT_MIN above comes from where the bands
        // lie, not from silent input.
        EXPECT_GT(levels[0], INT_MIN);
    }
}
