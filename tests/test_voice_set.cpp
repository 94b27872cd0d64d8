/*
 * Pins down the set of voices kept as bits, the mute mask made from two such sets, and the names
 * voices go by. Voices count from 0: nine melodic ones, or eleven in percussive mode, where 6 to
 * 10 are drums. Names given as numbers count from 1, and -1 answers for a name that fits no voice.
 */
#include "driver/voice_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VoiceSet, MuteMaskLeavesOutTheMutedAndEverythingButTheSoloed)
{
    // with() returns a new set, so each case can start from the same empty one.
    const VoiceSet none;
    struct Case {
        const char* name;
        VoiceSet muted;
        VoiceSet soloed;
        // A set bit silences its voice: soloing 3 gives 0x7FF - 0x008 = 0x7F7.
        uint32_t mask;
    } cases[] = {
        {"nothing chosen", none, none, 0},
        {"two muted", none.with(0).with(7), none, 0x081},
        {"one soloed", none, none.with(3), 0x7F7},
        {"a drum soloed", none, none.with(10), 0x3FF},
        {"two soloed, another muted", none.with(5), none.with(1).with(2), 0x7F9},
        {"soloed and muted stays muted", none.with(2), none.with(2).with(4), 0x7EF},
        {"every voice muted", VoiceSet::allOf(true), none, 0x7FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(muteMaskFor(c.muted, c.soloed), c.mask);
    }
}

TEST(VoiceSet, HoldsOnlyTheElevenVoices)
{
    // Voices out of range are dropped; -1 and 40 would not even be valid shifts of a 32-bit mask.
    VoiceSet set = VoiceSet().with(-1).with(11).with(31).with(40);
    EXPECT_TRUE(set.empty());
    set = set.with(0).with(10).with(4);
    EXPECT_EQ(set.bits(), 0x411u);
    EXPECT_TRUE(set.contains(10));
    EXPECT_FALSE(set.contains(11));
    EXPECT_FALSE(set.contains(-1));
    EXPECT_EQ(set.without(4).without(12).bits(), 0x401u);
    EXPECT_EQ(VoiceSet::fromBits(0xFFFFFFFFu), VoiceSet::allOf(true));
    EXPECT_EQ(VoiceSet::allOf(false).bits(), 0x1FFu);
}

TEST(VoiceSet, NamesAVoiceByNumberOrDrumName)
{
    // The mode sets the upper limit: 10 names no voice among nine. A name has to match whole, so
    // signs, spaces and a third digit are refused, while 09 and capitals pass.
    struct Case {
        std::string name;
        bool percussive;
        int voice;
    } cases[] = {
        {"1", false, 0},   {"9", false, 8},   {"09", false, 8},  {"10", false, -1}, {"7", true, 6},
        {"11", true, 10},  {"12", true, -1},  {"0", true, -1},   {"00", true, -1},  {"bd", true, 6},
        {"sd", true, 7},   {"tt", true, 8},   {"cy", true, 9},   {"hh", true, 10},  {"HH", true, 10},
        {"Bd", true, 6},   {"bd", false, -1}, {"", true, -1},    {"-1", true, -1},  {"+1", true, -1},
        {" 1", true, -1},  {"1 ", true, -1},  {"100", true, -1}, {"b", true, -1},   {"bdx", true, -1},
        {"1x", false, -1}, {"sn", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.percussive ? " percussive" : " melodic"));
        EXPECT_EQ(voiceByName(c.name, c.percussive), c.voice);
    }
}

TEST(VoiceSet, DrumNamesFollowTheDriversPercussiveVoices)
{
    const char* expected[] = {"bd", "sd", "tt", "cy", "hh"};
    for (int voice = 0; voice < 11; ++voice) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(drumName(voice, false), nullptr);
        if (voice < 6) {
            EXPECT_EQ(drumName(voice, true), nullptr);
        } else {
            // A null has to end the test here, before it reaches voiceByName as a name.
            ASSERT_NE(drumName(voice, true), nullptr);
            EXPECT_STREQ(drumName(voice, true), expected[voice - 6]);
            EXPECT_EQ(voiceByName(drumName(voice, true), true), voice);
        }
    }
    EXPECT_EQ(drumName(11, true), nullptr);
    EXPECT_EQ(drumName(-1, true), nullptr);
}

}  // namespace
