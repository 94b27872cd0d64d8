// The hand-over between the sound-device callback and the window's display
// timer: what is published is taken once, the newest wins, a stop forgets,
// and a line is never seen half written while the writer runs flat out.
#include "engine/display_hand_over.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::array<unsigned char, DisplayHandOver::LineBytes> lineOf(unsigned char fill)
{
    std::array<unsigned char, DisplayHandOver::LineBytes> record;
    record.fill(fill);
    return record;
}

}  // namespace

TEST(DisplayHandOver, EachValueIsTakenOnceAndTheNewestWins)
{
    DisplayHandOver handOver;
    int ticks = -1;
    std::array<char, DisplayHandOver::LineBytes> line{};
    EXPECT_FALSE(handOver.takePosition(ticks));
    EXPECT_FALSE(handOver.takeLine(line));

    handOver.publishPosition(5);
    handOver.publishPosition(0);  // a rewound song goes back to 0
    handOver.publishLine(lineOf('a').data());
    handOver.publishLine(lineOf('b').data());
    ASSERT_TRUE(handOver.takePosition(ticks));
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(handOver.takeLine(line));
    EXPECT_EQ(std::memcmp(line.data(), lineOf('b').data(), line.size()), 0);
    EXPECT_FALSE(handOver.takePosition(ticks));
    EXPECT_FALSE(handOver.takeLine(line));

    // The same values published again are new blocks: taken again.
    handOver.publishPosition(0);
    handOver.publishLine(lineOf('b').data());
    EXPECT_TRUE(handOver.takePosition(ticks));
    EXPECT_TRUE(handOver.takeLine(line));
}

TEST(DisplayHandOver, DiscardForgetsWhatWaits)
{
    DisplayHandOver handOver;
    handOver.publishPosition(960);
    handOver.publishLine(lineOf('x').data());
    handOver.discard();
    int ticks = -1;
    std::array<char, DisplayHandOver::LineBytes> line{};
    EXPECT_FALSE(handOver.takePosition(ticks));
    EXPECT_FALSE(handOver.takeLine(line));

    handOver.publishPosition(3);
    ASSERT_TRUE(handOver.takePosition(ticks));
    EXPECT_EQ(ticks, 3);
}

TEST(DisplayHandOver, ALineIsNeverSeenHalfWrittenAndPositionsOnlyGrow)
{
    DisplayHandOver handOver;
    constexpr int Publications = 2000000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= Publications; ++i) {
            handOver.publishPosition(i);
            handOver.publishLine(lineOf(static_cast<unsigned char>(i % 255 + 1)).data());
        }
        done = true;
    });

    int lastTicks = 0, linesTaken = 0, torn = 0, backwards = 0;
    std::array<char, DisplayHandOver::LineBytes> line{};
    while (true) {
        const bool finished = done.load();
        int ticks = 0;
        if (handOver.takePosition(ticks)) {
            backwards += ticks <= lastTicks;
            lastTicks = ticks;
        }
        if (handOver.takeLine(line)) {
            ++linesTaken;
            for (char c : line)
                torn += c != line[0];
        }
        if (finished)
            break;
    }
    writer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(linesTaken, 0);
    // Once the writer has stopped, the last values are there to take.
    int ticks = 0;
    if (handOver.takePosition(ticks))
        lastTicks = ticks;
    EXPECT_EQ(lastTicks, Publications);
    if (handOver.takeLine(line))
        ++linesTaken;
    EXPECT_EQ(static_cast<unsigned char>(line[0]), Publications % 255 + 1);
}
