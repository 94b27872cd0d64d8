#include "opl/opl_chip.h"
#include "opl_test_support.h"

#include <gtest/gtest.h>

#include <vector>

// A chip whose envelope clock ticks exactly once per output sample
// (clock / 72 equals the rate), so each rendered sample is one tick.
class OplEnvelope : public ::testing::Test {
protected:
    static constexpr int32_t rate = 49716;
    OplChipHandle chip{72 * rate, rate};
    OplSlot& carrier() { return chip->channels[0].slots[1]; }

    void tick(int n = 1)
    {
        std::vector<int16_t> buffer(n);
        chip->render(buffer.data(), n);
    }
    // Runs ticks until the envelope counter is just below a multiple of
    // 2^shift, so the next tick is the first due one.
    void tickUntilBeforeDue(int shift)
    {
        const uint32_t mask = (1u << shift) - 1;
        while (((chip->envCounter + 1) & mask) != 0)
            tick();
    }
};

TEST_F(OplEnvelope, OneTickPerSampleAtThisClock)
{
    tick(1000);
    EXPECT_EQ(chip->envCounter, 1000u);
}

TEST_F(OplEnvelope, AttackCurveTowardsZero)
{
    struct Case {
        const char* name;
        int ar;
        int blockRegister;
        std::vector<int32_t> envelopes;  // after each tick
    } cases[] = {
        // Rate 13, key 0: index 68, one step of 1 per tick.
        {"rate 13", 0xD, 0x00, {447, 391, 342, 299, 261, 228}},
        // Rate 15, key 0 or 1: row 12, steps of 4.
        {"rate 15 key 0", 0xF, 0x00, {255, 127, 63, 31, 15, 7, 3, 1, 0}},
        // Rate 15 with key 2 (block 1, KSR on): immediate.
        {"rate 15 key 2", 0xF, 0x04, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip->reset();
        chip->writeRegister(0x23, 0x30);  // sustained, KSR
        chip->writeRegister(0x63, c.ar << 4);
        chip->writeRegister(0xB0, 0x20 | c.blockRegister);
        ASSERT_EQ(carrier().envelope, 511);
        for (size_t i = 0; i < c.envelopes.size(); ++i) {
            tick();
            EXPECT_EQ(carrier().envelope, c.envelopes[i]) << "tick " << i + 1;
        }
        EXPECT_EQ(carrier().envPhase, c.envelopes.back() == 0 ? 3 : 4) << "decay once at 0";
    }
}

TEST_F(OplEnvelope, AttackEndTestWaitsForADueTick)
{
    // Attack from an envelope already at 0 (release rate 0 kept it there),
    // at rate 1: due only every 2048 ticks.
    chip->writeRegister(0x23, 0x20);
    chip->writeRegister(0x63, 0xF0);
    chip->writeRegister(0x83, 0x00);
    chip->writeRegister(0xB0, 0x20);
    tick(20);
    chip->writeRegister(0xB0, 0x00);
    tick(5);
    ASSERT_EQ(carrier().envelope, 0);
    ASSERT_EQ(carrier().envPhase, 1);

    chip->writeRegister(0x63, 0x10);
    ASSERT_EQ(carrier().attackShift, 11);
    chip->writeRegister(0xB0, 0x20);
    tick();
    EXPECT_EQ(carrier().envPhase, 4) << "an envelope of 0 alone does not end the attack";
    tickUntilBeforeDue(11);
    EXPECT_EQ(carrier().envPhase, 4);
    tick();
    EXPECT_EQ(carrier().envPhase, 3);
    EXPECT_EQ(carrier().envelope, 0);
}

TEST_F(OplEnvelope, DecayEndTestWaitsForADueTick)
{
    // Decay at rate 1 (shift 11), sustain level 15 (496).
    chip->writeRegister(0x23, 0x20);
    chip->writeRegister(0x63, 0xF1);
    chip->writeRegister(0x83, 0xF0);
    chip->writeRegister(0xB0, 0x20);
    tick(12);
    ASSERT_EQ(carrier().envPhase, 3);
    ASSERT_LT(carrier().envelope, 16);
    // Lower the sustain level under the envelope: nothing happens until due.
    chip->writeRegister(0x83, 0x00);
    tick();
    EXPECT_EQ(carrier().envPhase, 3);
    tickUntilBeforeDue(11);
    const int32_t before = carrier().envelope;
    EXPECT_EQ(carrier().envPhase, 3);
    tick();
    EXPECT_EQ(carrier().envPhase, 2);
    EXPECT_GE(carrier().envelope, before) << "the increment comes before the test";
}

TEST_F(OplEnvelope, PercussiveSustainFallsSilentButStaysInSustain)
{
    chip->writeRegister(0x23, 0x00);  // envelope type clear
    chip->writeRegister(0x63, 0xFF);
    chip->writeRegister(0x83, 0x1F);  // sustain level 16, release 15
    chip->writeRegister(0xB0, 0x20);
    tick(400);
    EXPECT_EQ(carrier().envelope, 511);
    EXPECT_EQ(carrier().envPhase, 2);
    chip->writeRegister(0xB0, 0x00);
    EXPECT_EQ(carrier().envPhase, 1);
    tick();
    EXPECT_EQ(carrier().envPhase, 0) << "release ends at the next due tick";
}

TEST_F(OplEnvelope, HeldSustainDoesNotMoveAndReleaseEndsOff)
{
    chip->writeRegister(0x23, 0x20);
    chip->writeRegister(0x63, 0xFF);
    chip->writeRegister(0x83, 0x3C);  // sustain level 3 (48), release 12
    chip->writeRegister(0xB0, 0x20);
    tick(200);
    EXPECT_EQ(carrier().envPhase, 2);
    const int32_t held = carrier().envelope;
    EXPECT_GE(held, 48);
    tick(3000);
    EXPECT_EQ(carrier().envelope, held);
    chip->writeRegister(0xB0, 0x00);
    // Release rate 12, key 0: index 64, row 0 with shift 0: +1 on odd counters.
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        tick();
        seen.push_back(carrier().envelope - held);
    }
    const int32_t firstOdd = (chip->envCounter - 3) & 1;
    EXPECT_EQ(seen[3], 2) << "two of four ticks step by one";
    EXPECT_EQ(seen[0], firstOdd ? 1 : 0);
    tick(2000);
    EXPECT_EQ(carrier().envelope, 511);
    EXPECT_EQ(carrier().envPhase, 0);
}
