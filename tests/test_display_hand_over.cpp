// The hand-over between the sound-device callback and the window's display
// timer: a block is shown only once it is heard, each once, the newest of
// those heard wins but a line change among them is kept, a stop forgets, a
// full ring loses no line, and a block is never seen half written while the
// writer runs flat out.
#include "engine/display_hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Clock::time_point Start{};

HeardBlock blockAt(int ms, int ticks, char line = 0)
{
    HeardBlock block;
    block.due = Start + milliseconds(ms);
    block.ticks = ticks;
    block.position = 512 * ticks;
    block.hasLevels = true;
    block.levels.fill(ticks);
    if (line != 0) {
        block.newLine = true;
        block.line.fill(line);
    }
    return block;
}

std::string lineOf(const HeardBlock& block)
{
    return block.newLine ? std::string(block.line.data(), block.line.size()) : "";
}

std::string line(char fill)
{
    return std::string(HeardBlock::LineBytes, fill);
}

}  // namespace

TEST(DisplayHandOver, ABlockIsShownOnceItIsHeardAndOnlyOnce)
{
    DisplayHandOver handOver;
    HeardBlock shown;
    Clock::time_point next;
    EXPECT_FALSE(handOver.nextDue(next));
    EXPECT_FALSE(handOver.takeDue(Clock::time_point::max(), shown));

    handOver.publish(blockAt(80, 1, 'a'));
    handOver.publish(blockAt(103, 2));
    handOver.publish(blockAt(126, 3, 'c'));
    ASSERT_TRUE(handOver.nextDue(next));
    EXPECT_EQ(next, Start + milliseconds(80));

    // Published long before they are heard: nothing yet.
    EXPECT_FALSE(handOver.takeDue(Start + milliseconds(79), shown));
    ASSERT_TRUE(handOver.takeDue(Start + milliseconds(80), shown));
    EXPECT_EQ(shown.ticks, 1);
    EXPECT_EQ(lineOf(shown), line('a'));
    EXPECT_FALSE(handOver.takeDue(Start + milliseconds(80), shown));
    ASSERT_TRUE(handOver.nextDue(next));
    EXPECT_EQ(next, Start + milliseconds(103));

    // A late timer catches up at once: the newest position and levels, and
    // the line of the block that changed it last.
    ASSERT_TRUE(handOver.takeDue(Start + milliseconds(200), shown));
    EXPECT_EQ(shown.ticks, 3);
    EXPECT_EQ(shown.position, 3 * 512);
    EXPECT_EQ(shown.levels[0], 3);
    EXPECT_EQ(lineOf(shown), line('c'));
    EXPECT_FALSE(handOver.nextDue(next));
    EXPECT_FALSE(handOver.takeDue(Clock::time_point::max(), shown));
}

TEST(DisplayHandOver, ALineChangeIsKeptWhenLaterBlocksAreHeardWithIt)
{
    DisplayHandOver handOver;
    handOver.publish(blockAt(10, 1, 'a'));
    handOver.publish(blockAt(20, 2));
    handOver.publish(blockAt(30, 3));
    HeardBlock shown;
    ASSERT_TRUE(handOver.takeDue(Start + milliseconds(30), shown));
    EXPECT_EQ(shown.ticks, 3);
    EXPECT_EQ(lineOf(shown), line('a'));

    // The next take without a change leaves the line alone.
    handOver.publish(blockAt(40, 4));
    ASSERT_TRUE(handOver.takeDue(Start + milliseconds(40), shown));
    EXPECT_FALSE(shown.newLine);
}

TEST(DisplayHandOver, DiscardForgetsWhatWaits)
{
    DisplayHandOver handOver;
    handOver.publish(blockAt(10, 960, 'x'));
    handOver.publish(blockAt(1000, 961));
    handOver.discard();
    HeardBlock shown;
    Clock::time_point next;
    EXPECT_FALSE(handOver.nextDue(next));
    EXPECT_FALSE(handOver.takeDue(Clock::time_point::max(), shown));

    handOver.publish(blockAt(20, 3));
    ASSERT_TRUE(handOver.takeDue(Start + milliseconds(20), shown));
    EXPECT_EQ(shown.ticks, 3);
    EXPECT_FALSE(shown.newLine);
}

TEST(DisplayHandOver, AFullRingLosesBlocksButNoLine)
{
    DisplayHandOver handOver;
    for (uint32_t i = 0; i < DisplayHandOver::Capacity; ++i)
        ASSERT_TRUE(handOver.publish(blockAt(static_cast<int>(i), static_cast<int>(i))));
    // No room: this block is left out, its line is not.
    EXPECT_FALSE(handOver.publish(blockAt(1000, 1000, 'z')));
    HeardBlock shown;
    ASSERT_TRUE(handOver.takeDue(Clock::time_point::max(), shown));
    EXPECT_EQ(shown.ticks, static_cast<int>(DisplayHandOver::Capacity) - 1);
    EXPECT_FALSE(shown.newLine);

    handOver.publish(blockAt(2000, 2000));
    ASSERT_TRUE(handOver.takeDue(Clock::time_point::max(), shown));
    EXPECT_EQ(shown.ticks, 2000);
    EXPECT_EQ(lineOf(shown), line('z'));
}

TEST(DisplayHandOver, ABlockIsNeverSeenHalfWrittenAndPositionsOnlyGrow)
{
    DisplayHandOver handOver;
    constexpr int Publications = 2000000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= Publications; ++i) {
            HeardBlock block = blockAt(i, i, static_cast<char>(i % 255 + 1));
            block.due = Start + std::chrono::nanoseconds(i);
            // The reader falls behind now and then and blocks are left out;
            // the last must get in.
            while (!handOver.publish(block) && i == Publications)
                std::this_thread::yield();
        }
        done = true;
    });

    // Every block's line, levels and position were written from its ticks:
    // any mismatch is a block read while the writer was filling it.
    int lastTicks = 0, taken = 0, torn = 0, backwards = 0;
    auto check = [&](const HeardBlock& shown) {
        ++taken;
        backwards += shown.ticks <= lastTicks;
        lastTicks = shown.ticks;
        torn += shown.position != 512 * int64_t{shown.ticks};
        for (int level : shown.levels)
            torn += level != shown.ticks;
        for (char c : shown.line)
            torn += c != static_cast<char>(shown.ticks % 255 + 1);
    };
    HeardBlock shown;
    while (!done.load()) {
        if (handOver.takeDue(Clock::time_point::max(), shown))
            check(shown);
    }
    writer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(taken, 0);
    // Once the writer has stopped, the last block is there to take.
    if (handOver.takeDue(Clock::time_point::max(), shown))
        check(shown);
    EXPECT_EQ(lastTicks, Publications);
    EXPECT_EQ(torn, 0);
}
