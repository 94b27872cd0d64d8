/*
 * Pins the starting values of the shared playback atomics and the integers behind the named states
 * and repeat modes.
 */
#include "base/play_state.h"

#include <gtest/gtest.h>

#include <type_traits>

// Holds only while no earlier test in the same process has left other values in these globals.
TEST(PlayState, StartsIdleWithRepeatAllAndFullVolume)
{
    EXPECT_EQ(PlayState.load(), Idle);
    EXPECT_EQ(RepeatMode.load(), RepeatAll);
    EXPECT_EQ(MixVolume.load(), 128);
}

TEST(PlayState, NamedValuesMatchTheStoredIntegers)
{
    // Other parts of the program store and compare the raw integers.
    struct Case {
        int value;
        int expected;
    } cases[] = {
        {Stopping, 0}, {Playing, 1},   {Idle, 2},       {SongEnded, 3},
        {NoRepeat, 0}, {RepeatAll, 1}, {RepeatThis, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected);
    static_assert(std::atomic<int>::is_always_lock_free);
}
