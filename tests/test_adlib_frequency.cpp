#include "driver/adlib_driver.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>

namespace {

// A driver with no chip: every write reaches only the log.
struct FrequencyRig {
    AdlibDriver driver;
    RegisterLog log;

    FrequencyRig() { log.attach(driver); }

    // Sets a voice's half-tone and bend directly and lets the driver update it.
    void play(int voice, int halfTone, int bend, int key = 0x20)
    {
        driver.voiceNote[voice] = halfTone;
        driver.voiceBend[voice] = bend;
        driver.voiceKey[voice] = key;
        log.clear();
        driver.updateFrequency(voice);
    }
};

TEST(AdlibFrequency, WorkedValuesAtPitchRangeOne)
{
    struct Case {
        const char* what;
        int voice, halfTone, bend, a0, b0;
    } cases[] = {
        {"middle C on a drum channel, no bend", 7, 48, 8192, 0xB2, 0x2E},
        {"middle C on a drum channel, no bend", 8, 48, 8192, 0xB2, 0x2E},
        {"middle C sounds a quarter tone sharp", 0, 48, 8192, 0xBC, 0x2E},
        {"middle C sounds a quarter tone sharp", 3, 48, 8192, 0xBC, 0x2E},
        {"middle C sounds a quarter tone sharp", 6, 48, 8192, 0xBC, 0x2E},
        {"bend fully down", 7, 48, 0, 0x8B, 0x2E},
        {"bend fully up", 7, 48, 16383, 0xDB, 0x2E},
        {"lowest half-tone, halved into block 0", 7, 0, 8192, 0x59, 0x21},
        {"half-tone 96 limited to the top", 7, 96, 8192, 0xAF, 0x3E},
        {"half-tone 127 limited to the top", 7, 127, 8192, 0xAF, 0x3E},
        // n * 256 wraps negative in 16 bits: the lowest pitch.
        {"half-tone 128 wraps to the bottom", 7, 128, 8192, 0x59, 0x21},
        {"half-tone 200 wraps to the bottom", 8, 200, 8192, 0x59, 0x21},
        // Octave 0, semitone 6: step 13 is 1022 halved to 511, step 14 is 513.
        {"octave 0 step 13 halved", 7, 6, 8192 + 200 * 32, 0xFF, 0x21},
        {"octave 0 step 14 taken one block up", 7, 6, 8192 + 216 * 32, 0x01, 0x22},
        // The raised bend of voices 0..6 is capped, reaching the drums' top bend.
        {"top bend capped on voice 0", 0, 48, 16383, 0xDB, 0x2E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", voice " << c.voice);
        FrequencyRig rig;
        rig.play(c.voice, c.halfTone, c.bend);
        ASSERT_EQ(rig.log.writes.size(), 2u);
        EXPECT_EQ(rig.log.writes[0].first, 0xA0 + c.voice);
        EXPECT_EQ(rig.log.writes[0].second, c.a0);
        EXPECT_EQ(rig.log.writes[1].first, 0xB0 + c.voice);
        EXPECT_EQ(rig.log.writes[1].second, c.b0);
        EXPECT_EQ(rig.driver.voiceB0[c.voice], c.b0);
    }
}

TEST(AdlibFrequency, KeyBitIsAddedOnlyWhenTheVoiceSounds)
{
    FrequencyRig rig;
    rig.play(7, 48, 8192, 0);
    EXPECT_EQ(rig.log.last(0xB7), 0x0E);
    EXPECT_EQ(rig.driver.voiceB0[7], 0x0E);
}

TEST(AdlibFrequency, PitchRangeWidensTheBend)
{
    struct Case {
        int range, bend, a0, b0;
    } cases[] = {
        // 12 semitones down from half-tone 48: C one octave lower.
        {12, 0, 0xB2, 0x2A},
        // 2 semitones up from half-tone 48 (bend 16383 is one step short of +2).
        {2, 16383, 0x06, 0x2F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        FrequencyRig rig;
        rig.driver.setPitchRange(c.range);
        rig.play(7, 48, c.bend);
        EXPECT_EQ(rig.log.last(0xA7), c.a0);
        EXPECT_EQ(rig.log.last(0xB7), c.b0);
    }
}

TEST(AdlibFrequency, PitchRangeIsLimitedToOneToTwelve)
{
    struct Case {
        int asked, kept;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {12, 12}, {13, 12}, {100, 12}};
    for (const auto& c : cases) {
        AdlibDriver driver;
        driver.setPitchRange(c.asked);
        EXPECT_EQ(driver.pitchRange, c.kept) << c.asked;
    }
}

TEST(AdlibFrequency, ChangingThePitchRangeLeavesASoundingVoiceAlone)
{
    FrequencyRig rig;
    rig.play(7, 48, 0);
    const int a0 = rig.log.last(0xA7);
    rig.log.clear();
    rig.driver.setPitchRange(12);
    EXPECT_TRUE(rig.log.writes.empty());
    rig.driver.updateFrequency(7);
    EXPECT_NE(rig.log.last(0xA7), a0);
}

TEST(AdlibFrequency, NegativeBendsWrapInSixteenBits)
{
    // bend -32768: (b - 8192) wraps to 24576, so the note goes up, not down:
    // d = 24576 >> 5 = 768, p = (48 * 256 + 768 + 8) >> 4 = 816, which is
    // semitone 51 step 0 (octave 4, semitone 3): F-number 820, block 3.
    FrequencyRig rig;
    rig.play(7, 48, -32768);
    EXPECT_EQ(rig.log.last(0xA7), 820 & 0xFF);
    EXPECT_EQ(rig.log.last(0xB7), 0x20 + 3 * 4 + (820 >> 8));
}

TEST(AdlibFrequency, SetPitchBendStoresTheLimitedBendAndUpdates)
{
    struct Case {
        int bend, stored;
    } cases[] = {{0, 0}, {8192, 8192}, {16383, 16383}, {16384, 16383}, {0x7FFF, 16383}, {-1, -1}};
    for (const auto& c : cases) {
        FrequencyRig rig;
        rig.driver.setPitchBend(8, c.bend);
        EXPECT_EQ(rig.driver.voiceBend[8], c.stored) << c.bend;
        EXPECT_EQ(rig.log.count(0xA8), 1);
        EXPECT_EQ(rig.log.count(0xB8), 1);
    }
}

TEST(AdlibFrequency, ComputeFrequencyReturnsTheB0Value)
{
    FrequencyRig rig;
    EXPECT_EQ(rig.driver.computeFrequency(2, 48, 8192, 0x20), 0x2E);
    EXPECT_EQ(rig.log.last(0xA2), 0xB2);
    // computeFrequency itself neither adds the quarter tone nor stores voiceB0.
    EXPECT_EQ(rig.driver.voiceB0[2], 0);
}

}  // namespace
