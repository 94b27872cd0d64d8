/*
 * Checks the level meter's arithmetic: columns start full, fed levels are clamped to 0..100, and
 * decay steps lower the bar at once but the peak only after its hold has run out. The tests drive
 * a meter through setBandCount, setLevels and decay and read it back through band; the two row
 * helpers are tested without a meter.
 */
#include "controls/meter_bands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The meter as the main window sets it up: 23 bands, 20 LEDs, maximum 100, hold 10.
MeterBands programMeter()
{
    MeterBands m;
    m.setBandCount(23, 20);
    return m;
}

// With 20 LEDs a full bar needs 20 steps of 5 to empty and its peak 59: nine held, then fifty
// falls of 2. A hundred steps cover both.
void emptyAll(MeterBands& m)
{
    for (int i = 0; i < 100; ++i)
        m.decay();
}

}  // namespace

TEST(MeterBands, SetBandCountFillsEveryColumn)
{
    auto m = programMeter();
    ASSERT_EQ(m.bandCount(), 23);
    for (int i = 0; i < 23; ++i) {
        const MeterBand b = m.band(i);
        EXPECT_EQ(b.level, 100);
        EXPECT_EQ(b.peak, 100);
        EXPECT_EQ(b.hold, 10);
    }
}

TEST(MeterBands, LevelsAreClampedAndReplaceTheBar)
{
    struct Case {
        int fed;
        int level;
    } cases[] = {{150, 100}, {100, 100}, {-7, 0}, {42, 42}, {-2147483647 - 1, 0}};
    for (const auto& c : cases) {
        auto m = programMeter();
        m.setLevels(&c.fed, 1);
        EXPECT_EQ(m.band(0).level, c.level) << c.fed;
        // A lower level replaces the bar at once; only the peak is held.
        EXPECT_EQ(m.band(0).peak, 100) << c.fed;
    }
}

TEST(MeterBands, TwoDecayStepsBeforeAPaintDrawHundredAsEighteenRows)
{
    auto m = programMeter();
    const int v = 100;
    m.setLevels(&v, 1);
    m.decay();
    m.decay();
    EXPECT_EQ(m.band(0).level, 90);
    EXPECT_EQ(MeterBands::litRows(m.band(0).level, 20), 18);
}

TEST(MeterBands, LitRowsTruncateAgainstAHundred)
{
    // The fraction is dropped: 52 * 20 / 100 is 10.4 and lights 10 rows, while level 4 comes to
    // 0.8 and lights none.
    struct Case {
        int level, leds, rows;
    } cases[] = {{52, 20, 10}, {100, 20, 20}, {4, 20, 0}, {5, 20, 1}, {0, 20, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MeterBands::litRows(c.level, c.leds), c.rows) << c.level;
    EXPECT_EQ(MeterBands::peakRow(58, 20, 100), 11);
}

TEST(MeterBands, PeakHoldsNineStepsThenFallsByTwo)
{
    auto m = programMeter();
    // A new column has its peak at 100, which a fed level of 60 would leave standing, so the
    // column is emptied first.
    emptyAll(m);
    ASSERT_EQ(m.band(0).peak, 0);
    const int v = 60;
    m.setLevels(&v, 1);
    for (int step = 1; step <= 9; ++step) {
        m.decay();
        EXPECT_EQ(m.band(0).peak, 60) << step;
    }
    m.decay();
    EXPECT_EQ(m.band(0).peak, 58);
    m.decay();
    EXPECT_EQ(m.band(0).peak, 56);
}

TEST(MeterBands, AFullColumnEmptiesAfterTwentySteps)
{
    auto m = programMeter();
    for (int step = 1; step <= 19; ++step)
        m.decay();
    EXPECT_EQ(m.band(0).level, 5);
    m.decay();
    EXPECT_EQ(m.band(0).level, 0);
}

TEST(MeterBands, ACountBeyondTheBandsStaysInRange)
{
    MeterBands m;
    m.setBandCount(3, 20);
    std::vector<int> values(50, 77);
    m.setLevels(values.data(), 50);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.band(i).level, 77);
}

TEST(MeterBands, SingleLedUsesTenPercentAndFiveSteps)
{
    MeterBands m;
    m.setBandCount(1, 1);
    m.setHoldTicks(1);
    m.resetBands();
    // With one LED a step takes 10 from the level, and with a hold of 1 the peak falls on the very
    // first step, by 5.
    m.decay();
    EXPECT_EQ(m.band(0).level, 90);
    EXPECT_EQ(m.band(0).peak, 95);
}
