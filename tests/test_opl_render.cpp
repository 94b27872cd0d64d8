#include "opl/opl_chip.h"
#include "opl_reference_render.h"
#include "opl_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

static constexpr int32_t ntscClock = 3579545;
static constexpr int32_t outputRate = 22050;

// Brings one channel to a plain tone: modulator silent for good (attack rate 0
// keeps it at 511), carrier at full level with an instant attack and a held sustain.
static void setUpPlainCarrier(OplChip* chip, int ch, int mult)
{
    const int mod = oplOperatorOffset(ch, 0);
    const int car = oplOperatorOffset(ch, 1);
    chip->writeRegister(0x20 + mod, 0x20);
    chip->writeRegister(0x40 + mod, 0x3F);
    chip->writeRegister(0x60 + mod, 0x00);
    chip->writeRegister(0x20 + car, 0x20 | mult);
    chip->writeRegister(0x40 + car, 0x00);
    chip->writeRegister(0x60 + car, 0xF0);
    chip->writeRegister(0x80 + car, 0x00);
}

static void keyOnChannel(OplChip* chip, int ch, int block, int fnum)
{
    chip->writeRegister(0xA0 + ch, fnum & 0xFF);
    chip->writeRegister(0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
}

static std::vector<int16_t> renderSamples(OplChip* chip, int count)
{
    std::vector<int16_t> out(count > 0 ? count : 0);
    chip->render(out.data(), count);
    return out;
}

TEST(OplRender, SilentAfterResetWithNoKeyOn)
{
    OplChipHandle chip(ntscClock, outputRate);
    // Leave a loud, keyed channel behind, then reset.
    setUpPlainCarrier(chip.get(), 0, 1);
    keyOnChannel(chip.get(), 0, 4, 0x200);
    renderSamples(chip.get(), 100);
    chip->reset();
    for (int16_t s : renderSamples(chip.get(), 4096))
        ASSERT_EQ(s, 0);
}

TEST(OplRender, CountOfZeroOrLessWritesNothing)
{
    OplChipHandle chip(ntscClock, outputRate);
    setUpPlainCarrier(chip.get(), 0, 1);
    keyOnChannel(chip.get(), 0, 4, 0x200);
    for (int count : {0, -1, -100000}) {
        int16_t guard[4] = {0x5555, 0x5555, 0x5555, 0x5555};
        uint32_t phaseBefore = chip->channels[0].slots[1].phase;
        chip->render(guard + 1, count);
        EXPECT_EQ(guard[1], 0x5555);
        EXPECT_EQ(chip->channels[0].slots[1].phase, phaseBefore);
    }
}

TEST(OplRender, FirstSampleAfterKeyOnIsComputedAtPhaseZeroWithTheOldEnvelope)
{
    OplChipHandle chip(ntscClock, outputRate);
    setUpPlainCarrier(chip.get(), 0, 1);
    keyOnChannel(chip.get(), 0, 4, 0x200);
    renderSamples(chip.get(), 50);
    // Release rate 0 keeps the carrier at full level after key-off.
    chip->writeRegister(0xB0, 0x10);
    renderSamples(chip.get(), 37);
    ASSERT_EQ(chip->channels[0].slots[1].envPhase, 1);
    ASSERT_EQ(chip->channels[0].slots[1].envelope, 0);
    ASSERT_NE(chip->channels[0].slots[1].phase, 0u);

    // A slow attack from 100: the first sample must still use 100.
    chip->writeRegister(0x63, 0x10);
    chip->channels[0].slots[1].envelope = 100;
    chip->writeRegister(0xB0, 0x30);
    EXPECT_EQ(chip->channels[0].slots[1].phase, 0u);
    auto s = renderSamples(chip.get(), 2);
    ASSERT_LT(100 * 16 + OplChip::sineTable[0], 6144u);
    EXPECT_EQ(s[0], OplChip::levelTable[100 * 16 + OplChip::sineTable[0]]);
    EXPECT_NE(s[0], 0);
    uint32_t step = chip->channels[0].slots[1].phaseStep;
    uint32_t index = chip->channels[0].slots[1].envelope * 16 + OplChip::sineTable[(step >> 16) & 0x3FF];
    ASSERT_LT(index, 6144u);
    EXPECT_EQ(s[1], OplChip::levelTable[index]);
}

TEST(OplRender, EnvelopeClockAdvancesTwoOrThreeTicksPerSample)
{
    OplChipHandle chip(ntscClock, outputRate);
    int16_t sample;
    int seen[4] = {0, 0, 0, 0};
    uint32_t before = chip->envCounter;
    for (int i = 0; i < outputRate; ++i) {
        chip->render(&sample, 1);
        uint32_t delta = chip->envCounter - before;
        before = chip->envCounter;
        ASSERT_TRUE(delta == 2 || delta == 3) << "sample " << i << " advanced " << delta;
        ++seen[delta];
    }
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
    // One second of output is one second of chip ticks (clock / 72), less the fraction.
    EXPECT_NEAR(static_cast<double>(chip->envCounter), ntscClock / 72.0, 1.0);
}

TEST(OplRender, RateZeroFreezesPhasesEnvelopesAndLfos)
{
    OplChipHandle chip(ntscClock, 0);
    setUpPlainCarrier(chip.get(), 0, 1);
    chip->writeRegister(0x23, 0xE1);
    chip->writeRegister(0xBD, 0xFF);
    keyOnChannel(chip.get(), 0, 4, 0x200);
    renderSamples(chip.get(), 500);
    const OplSlot& car = chip->channels[0].slots[1];
    EXPECT_EQ(car.phase, 0u);
    EXPECT_EQ(car.envelope, 511);
    EXPECT_EQ(chip->envCounter, 0u);
    EXPECT_EQ(chip->tremoloPos, 0u);
    EXPECT_EQ(chip->vibratoPos, 0u);
    EXPECT_EQ(chip->noiseRegister, 1u);
}

TEST(OplRender, NineLoudChannelsAreClippedNotWrapped)
{
    OplChipHandle chip(ntscClock, outputRate);
    for (int ch = 0; ch < 9; ++ch) {
        const int mod = oplOperatorOffset(ch, 0);
        const int car = oplOperatorOffset(ch, 1);
        for (int op : {mod, car}) {
            chip->writeRegister(0x20 + op, 0x21);
            chip->writeRegister(0x40 + op, 0x00);
            chip->writeRegister(0x60 + op, 0xF0);
            chip->writeRegister(0x80 + op, 0x00);
        }
        chip->writeRegister(0xC0 + ch, 0x01);  // both operators heard
        keyOnChannel(chip.get(), ch, 4, 0x100);
    }
    auto s = renderSamples(chip.get(), 2000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
    // A wrapped sum would flip sign right at the peak; a clipped one stays put.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] == 32767) {
            EXPECT_GT(s[i], 0) << i;
        }
        if (s[i - 1] == -32768) {
            EXPECT_LT(s[i], 0) << i;
        }
    }
}

TEST(OplRender, RhythmModeIsLatchedAtTheStartOfEachCall)
{
    OplChipHandle chip(ntscClock, outputRate);
    // Channel 7 as a melodic tone and its first slot as a loud hi-hat.
    setUpPlainCarrier(chip.get(), 7, 1);
    chip->writeRegister(0x31, 0x21);
    chip->writeRegister(0x51, 0x00);
    chip->writeRegister(0x71, 0xF0);
    keyOnChannel(chip.get(), 7, 4, 0x200);
    renderSamples(chip.get(), 20);

    OplChipHandle twin(ntscClock, outputRate);
    std::memcpy(static_cast<void*>(twin.get()), chip.get(), sizeof(OplChip));

    chip->writeRegister(0xBD, 0x20);
    int16_t a[64];
    int16_t b[64];
    chip->render(a, 64);
    // The twin reaches the same state through its own latch at render time.
    twin->writeRegister(0xBD, 0x20);
    OplReference::render(*twin.get(), b, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
    // In rhythm mode the melodic history of channel 7 is left as it was.
    EXPECT_EQ(chip->channels[7].slots[0].history[1], twin->channels[7].slots[0].history[1]);
}

TEST(OplRender, InaudibleModulatorLeavesHistoryAtZero)
{
    OplChipHandle chip(ntscClock, outputRate);
    setUpPlainCarrier(chip.get(), 0, 1);
    // Make the modulator loud, with feedback, then push it below hearing.
    chip->writeRegister(0x40, 0x00);
    chip->writeRegister(0x60, 0xF0);
    chip->writeRegister(0xC0, 0x0E);
    keyOnChannel(chip.get(), 0, 4, 0x200);
    renderSamples(chip.get(), 30);
    ASSERT_NE(chip->channels[0].slots[0].history[1], 0);
    chip->channels[0].slots[0].envelope = 400;
    chip->writeRegister(0x60, 0x00);  // keep it there
    renderSamples(chip.get(), 1);
    EXPECT_NE(chip->channels[0].slots[0].history[0], 0);
    EXPECT_EQ(chip->channels[0].slots[0].history[1], 0);
    renderSamples(chip.get(), 1);
    EXPECT_EQ(chip->channels[0].slots[0].history[0], 0);
    EXPECT_EQ(chip->channels[0].slots[0].history[1], 0);
}

TEST(OplRender, AdditiveModulatorIsHeardOneSampleLateButDroppedForTheBassDrum)
{
    struct Case {
        const char* name;
        int channel;
        bool rhythm;
        bool expectHeard;
    } cases[] = {
        {"melodic additive", 0, false, true},
        {"bass drum additive", 6, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OplChipHandle chip(ntscClock, outputRate);
        const int mod = oplOperatorOffset(c.channel, 0);
        chip->writeRegister(0x20 + mod, 0x21);
        chip->writeRegister(0x40 + mod, 0x00);
        chip->writeRegister(0x60 + mod, 0xF0);
        chip->writeRegister(0xC0 + c.channel, 0x01);
        // Carrier never sounds (attack rate 0 from 511).
        if (c.rhythm)
            chip->writeRegister(0xBD, 0x30);
        chip->writeRegister(0xA0 + c.channel, 0x00);
        chip->writeRegister(0xB0 + c.channel, 0x32);
        auto s = renderSamples(chip.get(), 200);
        int nonzero = 0;
        for (int16_t v : s)
            nonzero += v != 0;
        if (c.expectHeard) {
            EXPECT_GT(nonzero, 100);
            EXPECT_EQ(s[0], 0);  // nothing has been produced before the first sample
        } else {
            EXPECT_EQ(nonzero, 0);
        }
    }
}

TEST(OplRender, VibratoCarriesIntoTheBlockBits)
{
    // Deep vibrato, F-number 1023: the first sample uses column 8, offset +7.
    struct Case {
        int block;
        uint32_t carriedBlock;
    } cases[] = {{3, 4}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        OplChipHandle chip(ntscClock, outputRate);
        chip->writeRegister(0xBD, 0x40);
        chip->writeRegister(0x23, 0x42);  // VIB, MULT 2
        keyOnChannel(chip.get(), 0, c.block, 0x3FF);
        int16_t sample;
        chip->render(&sample, 1);
        const uint32_t fnum = (0x3FF + 7) & 0x3FF;
        const uint32_t expected =
            (chip->fnumStep[fnum] >> (7 - c.carriedBlock)) * OplChip::multiplierTable[2];
        EXPECT_EQ(chip->channels[0].slots[1].phase, expected);
        // The modulator has no vibrato and moves by its plain step.
        EXPECT_EQ(chip->channels[0].slots[0].phase, chip->channels[0].slots[0].phaseStep);
    }
}

// Magnitude spectrum peak of a signal by a plain radix-2 FFT.
static double peakFrequency(const std::vector<int16_t>& samples, double rate)
{
    const size_t n = samples.size();
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));  // Hann window
        a[i] = samples[i] * w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> wl = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                auto u = a[i + k];
                auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    return best * rate / n;
}

TEST(OplRender, PlainSineSoundsAtTheFrequencyOfItsFnumberAndBlock)
{
    struct Case {
        int fnum;
        int block;
        int multRegister;
        double factor;
    } cases[] = {
        {0x241, 4, 1, 1.0}, {0x241, 4, 2, 2.0}, {0x16B, 5, 1, 1.0}, {0x16B, 5, 2, 2.0}, {0x2AE, 3, 1, 1.0},
    };
    const int n = 16384;
    const double binWidth = static_cast<double>(outputRate) / n;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "fnum " << c.fnum << " block " << c.block << " mult " << c.multRegister);
        OplChipHandle chip(ntscClock, outputRate);
        setUpPlainCarrier(chip.get(), 0, c.multRegister);
        keyOnChannel(chip.get(), 0, c.block, c.fnum);
        auto s = renderSamples(chip.get(), n);
        double expected = c.factor * c.fnum * (ntscClock / 72.0) / std::pow(2.0, 20 - c.block);
        EXPECT_NEAR(peakFrequency(s, outputRate), expected, binWidth);
    }
}

// Random register traffic, biased towards audible settings, rendered by the
// chip and by the plain reference renderer from the same state.
// What the traffic exercised, so a test can tell that the comparison meant something.
struct TrafficCoverage {
    long nonzero = 0;
    long rhythmSamples = 0;
};

static TrafficCoverage randomTraffic(std::mt19937& rng, OplChip* a, OplChip* b, int steps,
                                     int maxCount = 4096)
{
    TrafficCoverage coverage;
    static const int operatorBases[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<int16_t> sa(4096), sb(4096);
    for (int step = 0; step < steps; ++step) {
        int writes = pick(12);
        for (int w = 0; w < writes; ++w) {
            int reg;
            int value = pick(256);
            switch (pick(10)) {
            case 0:
                reg = pick(256);  // anything at all
                break;
            case 1:
                reg = 0xBD;
                break;
            case 2:
                reg = 0xA0 + pick(16);
                break;
            case 3:
                reg = 0xB0 + pick(16);
                value |= pick(3) ? 0x20 : 0;
                break;
            case 4:
                reg = 0xC0 + pick(32);
                break;
            case 5:
                reg = 0x40 + pick(32);
                value &= pick(2) ? 0xCF : 0xFF;  // louder more often
                break;
            case 6:
                reg = pick(2) ? 0x01 : 0x08;
                break;
            default:
                reg = operatorBases[pick(5)] + pick(32);
                break;
            }
            a->writeRegister(reg, value);
            b->writeRegister(reg, value);
        }
        if (pick(200) == 0) {
            a->reset();
            b->reset();
        }
        if (pick(20) == 0) {
            // A timer expiry; in CSM mode timer 1 keys every slot briefly.
            int timer = pick(2);
            a->timerOver(timer);
            b->timerOver(timer);
        }
        int count = pick(8) == 0 ? pick(maxCount) : pick(std::min(300, maxCount));
        a->render(sa.data(), count);
        OplReference::render(*b, sb.data(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(sa[i], sb[i]) << "step " << step << " sample " << i;
            if (sa[i] != sb[i])
                return coverage;
            coverage.nonzero += sa[i] != 0;
        }
        if (a->rhythm & 0x20)
            coverage.rhythmSamples += count;
        EXPECT_EQ(std::memcmp(static_cast<const void*>(a), static_cast<const void*>(b), sizeof(OplChip)), 0)
            << "state differs after step " << step;
    }
    return coverage;
}

TEST(OplRender, MatchesThePlainRendererOnRandomRegisterTraffic)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        OplChipHandle a(ntscClock, outputRate);
        OplChipHandle b(ntscClock, outputRate);
        TrafficCoverage coverage = randomTraffic(rng, a.get(), b.get(), 300);
        EXPECT_GT(coverage.nonzero, 10000);
        EXPECT_GT(coverage.rhythmSamples, 10000);
    }
}

TEST(OplRender, SplittingARenderIntoSmallerCallsChangesNothing)
{
    // Everything but the rhythm latch carries from one call to the next, so
    // with no writes between them the chunking must not show in the output.
    for (int rhythmValue : {0xC0, 0xFF}) {
        SCOPED_TRACE(rhythmValue);
        OplChipHandle whole(ntscClock, outputRate);
        OplChipHandle parts(ntscClock, outputRate);
        for (OplChip* chip : {whole.get(), parts.get()}) {
            chip->writeRegister(0x01, 0x20);
            for (int ch = 0; ch < 9; ++ch) {
                for (int op = 0; op < 2; ++op) {
                    const int o = oplOperatorOffset(ch, op);
                    chip->writeRegister(0x20 + o, 0xC1 + (ch & 1) * 0x20 + op);
                    chip->writeRegister(0x40 + o, op ? 0x00 : 0x18);
                    chip->writeRegister(0x60 + o, 0xC3 + ch);
                    chip->writeRegister(0x80 + o, 0x37);
                    chip->writeRegister(0xE0 + o, ch + op);
                }
                chip->writeRegister(0xC0 + ch, 0x0E | (ch == 4));
                keyOnChannel(chip, ch, 2 + ch % 5, 0x3C0 + 7 * ch);
            }
            chip->writeRegister(0xBD, rhythmValue);
        }
        const int total = 30000;
        auto expected = renderSamples(whole.get(), total);
        std::vector<int16_t> got(total);
        std::mt19937 rng(9);
        for (int at = 0; at < total;) {
            int n = std::min(total - at, static_cast<int>(rng() % 700));
            parts->render(got.data() + at, n);
            at += n;
        }
        ASSERT_EQ(got, expected);
        EXPECT_EQ(std::memcmp(static_cast<const void*>(whole.get()), static_cast<const void*>(parts.get()),
                              sizeof(OplChip)),
                  0);
        // The envelopes must have moved on from their attacks along the way.
        int pastAttack = 0;
        for (const OplChannel& ch : whole->channels)
            for (const OplSlot& slot : ch.slots)
                pastAttack += slot.envPhase < 4;
        EXPECT_GT(pastAttack, 0);
    }
}

TEST(OplRender, MatchesThePlainRendererAcrossTheEnvelopeCounterWrap)
{
    // After about a day of playing the 32-bit envelope counter wraps; the due
    // ticks must keep their rhythm across it.
    std::mt19937 rng(77);
    OplChipHandle a(ntscClock, outputRate);
    OplChipHandle b(ntscClock, outputRate);
    a->envCounter = b->envCounter = 0xFFFFFFFFu - 20000;
    randomTraffic(rng, a.get(), b.get(), 200);
    EXPECT_LT(a->envCounter, 0x80000000u) << "the counter must have wrapped during the run";
}

TEST(OplRender, MatchesThePlainRendererAtOtherClocksAndRates)
{
    struct Case {
        int32_t clock;
        int32_t rate;
    } cases[] = {{3579545, 44100}, {3579545, 8000},   {14318180, 49716},
                 {3579545, 1},     {3579545, -22050}, {0, 22050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clock << " Hz / " << c.rate);
        std::mt19937 rng(c.rate ^ c.clock);
        OplChipHandle a(c.clock, c.rate);
        OplChipHandle b(c.clock, c.rate);
        // Absurd rates run tens of thousands of envelope ticks per sample: keep those renders short.
        const bool absurd = c.rate == 1 || c.rate < 0;
        randomTraffic(rng, a.get(), b.get(), absurd ? 12 : 60, absurd ? 4 : 4096);
    }
}

static void countUpdate(void* context, int)
{
    ++*static_cast<int*>(context);
}

TEST(OplRender, AChipGivenAnothersStateRendersOnAsTheOriginalDoes)
{
    // Random register traffic brings a chip into some state; a second chip of
    // its own, with a handler of its own, takes that state over and is then
    // driven beside the first: every sample and every later state is the same.
    for (uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        OplChipHandle original(ntscClock, outputRate);
        OplChipHandle twin(ntscClock, outputRate);
        randomTraffic(rng, original.get(), twin.get(), 120);

        OplChipHandle copy(ntscClock, outputRate);
        int updates = 0;
        copy->setUpdateHandler(&countUpdate, &updates);
        copy->restoreState(original->state());
        EXPECT_EQ(copy->updateHandler, &countUpdate);
        EXPECT_EQ(copy->updateContext, &updates);
        copy->write(0, 0x20);
        copy->write(1, original->channels[0].slots[0].multiple);
        EXPECT_EQ(updates, 1);
        copy->setUpdateHandler(nullptr, nullptr);
        // The write above must not count: put the state back once more.
        copy->restoreState(original->state());

        const TrafficCoverage coverage = randomTraffic(rng, original.get(), copy.get(), 150);
        EXPECT_GT(coverage.nonzero, 10000);
    }
}
