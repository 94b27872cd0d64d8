/*
 * Checks the chip's shared lookup tables entry by entry, then the phase, envelope and timer steps
 * that a chip derives from its own clock and output rate. The tables are static members, so the
 * table tests read them through the class while the fixture merely keeps a chip alive. Expected
 * values come from hand-picked entries, from rules recomputed in the test, and from the reference
 * renderer's own tables. The lifetime tests rely on the shared live count being zero when they
 * start, because going from no chips to one is what builds the tables.
 */
#include "opl/opl_chip.h"
#include "opl_reference_render.h"
#include "opl_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

// The log tables exist once a chip does.
class OplTables : public ::testing::Test {
protected:
    // No test body uses this member directly. GoogleTest constructs a fresh fixture per test, so a
    // chip exists before the first table read and is gone again before the next test starts.
    OplChipHandle chip{3579545, 22050};
};

TEST_F(OplTables, LevelTableFirstAndBoundaryEntries)
{
    struct Case {
        int index;
        int32_t value;
    } cases[] = {
        {0, 4084},   {1, -4084},   {2, 4074},    {3, -4074}, {510, 2048}, {511, -2048},
        {512, 2042}, {513, -2042}, {1024, 1021}, {6142, 1},  {6143, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OplChip::levelTable[c.index], c.value) << "index " << c.index;
}

TEST_F(OplTables, LevelTableHalvesPerOctaveAndHasNoZero)
{
    // 6144 entries make twelve octaves of 512. The smallest magnitude in the first octave is 2048,
    // and the last octave shifts by 11, leaving 2048 >> 11 = 1, which is why zero cannot appear.
    for (int i = 0; i < 6144; ++i) {
        ASSERT_NE(OplChip::levelTable[i], 0) << i;
        // Odd indices are the negative twin of the even one before them.
        if (i & 1) {
            ASSERT_EQ(OplChip::levelTable[i], -OplChip::levelTable[i - 1]) << i;
        }
        // Each octave (512 entries) further on is the first octave shifted.
        if (i >= 512 && !(i & 1)) {
            // Only even entries are compared by shifting, since a right shift rounds negatives
            // downward. Index 1026 gives 4074 >> 2 = 1018, but index 1027 would give -4074 >> 2 =
            // -1019 instead of the required twin -1018.
            ASSERT_EQ(OplChip::levelTable[i], OplChip::levelTable[i % 512] >> (i / 512)) << i;
        }
    }
    // Within the first octave the magnitude never grows.
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(OplChip::levelTable[2 * x], OplChip::levelTable[2 * x - 2]) << x;
}

// Sine entries are offsets into the level table: a larger value means a quieter sample, and the
// low bit picks the negative twin. So 0 is the positive peak, 1 the negative one, and 4274 lies
// near the zero crossing.
TEST_F(OplTables, SineTableEntriesAndWaveforms)
{
    struct Case {
        int index;
        uint32_t value;
    } cases[] = {
        {0, 4274},   {1, 3462},   {2, 3086}, {3, 2838}, {255, 0},     {256, 0},
        {511, 4274}, {512, 4275}, {767, 1},  {768, 1},  {1023, 4275},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OplChip::sineTable[c.index], c.value) << "index " << c.index;

    for (uint32_t i = 0; i < 1024; ++i) {
        const uint32_t* t = OplChip::sineTable;
        // The negative half is the positive half with the sign bit set.
        if (i < 512) {
            ASSERT_EQ(t[i + 512], t[i] | 1) << i;
        }
        // 6144 is one past the last level index. Adding an envelope offset can only raise it, so
        // the muted half stays out of the table's range at every envelope level.
        ASSERT_EQ(t[1024 + i], (i & 0x200) ? 6144u : t[i]) << "half sine " << i;
        ASSERT_EQ(t[2048 + i], t[i & 511]) << "absolute sine " << i;
        ASSERT_EQ(t[3072 + i], (i & 0x100) ? 6144u : t[i & 255]) << "quarter pulses " << i;
    }
}

TEST_F(OplTables, KslRowsFollowTheirRule)
{
    const int b[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
    for (int block = 0; block < 8; ++block) {
        for (int f = 0; f < 16; ++f) {
            // The subtraction stays signed until max has clamped it; in unsigned arithmetic a
            // negative result would wrap to a huge value. For block 3, f 3: 37 - 8 * 4 = 5, times
            // 4 gives 20, as in row3 below.
            uint32_t expected = 4 * static_cast<uint32_t>(std::max(0, b[f] - 8 * (7 - block)));
            EXPECT_EQ(OplChip::kslTable[block * 16 + f], expected) << "block " << block << " f " << f;
        }
    }
    // Two rows as printed, as a check on the rule itself.
    const uint32_t row3[16] = {0, 0, 0, 20, 32, 44, 52, 60, 64, 72, 76, 80, 84, 88, 92, 96};
    const uint32_t row7[16] = {0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224};
    for (int f = 0; f < 16; ++f) {
        EXPECT_EQ(OplChip::kslTable[3 * 16 + f], row3[f]);
        EXPECT_EQ(OplChip::kslTable[7 * 16 + f], row7[f]);
    }
}

TEST_F(OplTables, TremoloTableIsATriangleOf210Steps)
{
    std::vector<int> expected(7, 0);
    for (int v = 1; v <= 25; ++v)
        expected.insert(expected.end(), 4, v);
    expected.insert(expected.end(), 3, 26);
    for (int v = 25; v >= 1; --v)
        expected.insert(expected.end(), 4, v);
    // The lengths add up as 7 + 25 * 4 + 3 + 25 * 4 = 210. sizeof counts bytes, so the check takes
    // one byte per entry, and it must stop the test on a mismatch because the loop below indexes
    // the table by this length.
    ASSERT_EQ(expected.size(), sizeof(OplChip::tremoloTable));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(OplChip::tremoloTable[i], expected[i]) << i;
}

TEST_F(OplTables, VibratoTableRowsFollowTheirRule)
{
    for (int f = 0; f < 8; ++f) {
        // Both halvings truncate: row 5 has h = 2 and q = 1. The first eight columns swing between
        // h and -h, the last eight between f and -f.
        const int h = f >> 1, q = f >> 2;
        const int row[16] = {h, q, 0, -q, -h, -q, 0, q, f, h, 0, -h, -f, -h, 0, h};
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(OplChip::vibratoTable[f][col], row[col]) << "row " << f << " column " << col;
    }
    const int row7[16] = {3, 1, 0, -1, -3, -1, 0, 1, 7, 3, 0, -3, -7, -3, 0, 3};
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(OplChip::vibratoTable[7][col], row7[col]);
}

TEST_F(OplTables, RateTablesFollowTheirRule)
{
    for (int i = 0; i < 96; ++i) {
        int select, shift;
        // Selects are multiples of eight, the spacing of the rows in envelopeStepTable. 112
        // matches row 14, whose steps are all zero, so these first sixteen entries give no
        // movement.
        if (i < 16) {
            select = 112, shift = 0;
        } else if (i < 68) {
            // Every four entries the shift drops by one while the select cycles through 0, 8, 16,
            // 24. Entry 16 gives select 0 and shift 12; entry 67 gives 51 % 4 = 3, so select 24,
            // and 12 - 51 / 4 = 0.
            select = 8 * ((i - 16) % 4), shift = 12 - (i - 16) / 4;
        } else if (i < 72) {
            select = 32 + 8 * (i - 68), shift = 0;
        } else if (i < 76) {
            select = 64 + 8 * (i - 72), shift = 0;
        } else {
            select = 96, shift = 0;
        }
        EXPECT_EQ(OplChip::rateSelectTable[i], select) << i;
        EXPECT_EQ(OplChip::rateShiftTable[i], shift) << i;
    }
}

TEST_F(OplTables, EnvelopeStepRows)
{
    struct Case {
        int row;
        uint8_t steps[8];
    } cases[] = {
        {0, {0, 1, 0, 1, 0, 1, 0, 1}},  {3, {0, 1, 1, 1, 1, 1, 1, 1}},  {5, {1, 1, 1, 2, 1, 1, 1, 2}},
        {9, {2, 2, 2, 4, 2, 2, 2, 4}},  {11, {2, 4, 4, 4, 2, 4, 4, 4}}, {12, {4, 4, 4, 4, 4, 4, 4, 4}},
        {13, {8, 8, 8, 8, 8, 8, 8, 8}}, {14, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(OplChip::envelopeStepTable[c.row * 8 + k], c.steps[k])
                << "row " << c.row << " step " << k;
}

TEST_F(OplTables, SmallTables)
{
    // Entries are twice the frequency factor, which lets setting 0 stand for one half without
    // fractions: setting 1 holds 2 and setting 2 holds 4.
    const uint8_t multiples[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(OplChip::multiplierTable[i], multiples[i]) << i;
        // The top setting breaks the linear rule: 15 holds 496, which is 31 * 16, instead of 240.
        EXPECT_EQ(OplChip::sustainLevelTable[i], i == 15 ? 496u : 16u * i) << i;
    }
    // Operator registers: three per channel in each row of eight, carriers three on.
    for (int r = 0; r < 32; ++r) {
        int expected = -1;
        // Offsets 6 and 7 of each row, and everything from 24 up, belong to no operator and hold
        // -1. For r = 17: row 2, column 1 gives (2 * 3 + 1) * 2 + 0 = 14, the first slot of
        // channel 7.
        if (r < 24 && (r & 7) < 6)
            expected = ((r >> 3) * 3 + (r & 7) % 3) * 2 + (r & 7) / 3;
        EXPECT_EQ(OplChip::slotIndexTable[r], expected) << r;
    }
    for (int ch = 0; ch < 9; ++ch)
        for (int op = 0; op < 2; ++op)
            EXPECT_EQ(OplChip::slotIndexTable[oplOperatorOffset(ch, op)], ch * 2 + op);
}

// Every entry of the shared tables against the reference renderer's own,
// built from the tables' rules rather than copied from the chip.
TEST_F(OplTables, EveryEntryIsTheOneItsRuleGives)
{
    const OplReferenceTables& rule = OplReference::tables();
    for (int i = 0; i < 6144; ++i)
        ASSERT_EQ(OplChip::levelTable[i], rule.level[i]) << "level " << i;
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(OplChip::sineTable[i], rule.sine[i]) << "sine " << i;
    for (int i = 0; i < 15 * 8; ++i)
        ASSERT_EQ(OplChip::envelopeStepTable[i], rule.envelopeSteps[i]) << "envelope step " << i;
    ASSERT_EQ(rule.tremolo.size(), 210u);
    for (int i = 0; i < 210; ++i)
        ASSERT_EQ(OplChip::tremoloTable[i], rule.tremolo[i]) << "tremolo " << i;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 16; ++column)
            ASSERT_EQ(OplChip::vibratoTable[row][column], rule.vibrato[row][column])
                << "vibrato " << row << ", " << column;
}

TEST(OplTablesLifetime, BuiltForTheFirstLiveInstanceOnly)
{
    // A chip left alive elsewhere would keep the tables built, and the rebuild expected for the
    // third chip would not happen.
    ASSERT_EQ(OplChip::liveCount(), 0);
    OplChip* first = OplChip::create(3579545, 22050);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OplChip::liveCount(), 1);
    // Mark an entry; a second live instance must not rebuild over it.
    OplChip::levelTable[6143] = 12345;
    OplChip* second = OplChip::create(3579545, 44100);
    EXPECT_EQ(OplChip::liveCount(), 2);
    EXPECT_EQ(OplChip::levelTable[6143], 12345);
    OplChip::destroy(second);
    OplChip::destroy(first);
    EXPECT_EQ(OplChip::liveCount(), 0);
    OplChip::destroy(nullptr);
    EXPECT_EQ(OplChip::liveCount(), 0) << "the count never goes below zero";
    // The next first instance builds them again, with the same values.
    OplChip* third = OplChip::create(3579545, 22050);
    // The marker 12345 survived the second chip, so reading -1 here shows that the tables were
    // written anew after the count had returned to zero.
    EXPECT_EQ(OplChip::levelTable[6143], -1);
    OplChip::destroy(third);
}

// Players on several threads make and unmake chips while another renders:
// the live count stays exact, and the chip that lives throughout renders what
// it renders alone (its tables are never rebuilt under it).
TEST(OplTablesLifetime, ChipsMadeAndUnmadeOnSeveralThreadsKeepTheCountAndTheTables)
{
    ASSERT_EQ(OplChip::liveCount(), 0);
    auto sounding = [] {
        OplChipPointer chip(OplChip::create(3579545, 22050));
        for (int op = 0; op < 2; ++op) {
            const int at = oplOperatorOffset(0, op);
            chip->writeRegister(0x20 + at, 0x21);
            chip->writeRegister(0x40 + at, 0x10);
            chip->writeRegister(0x60 + at, 0xF4);
            chip->writeRegister(0x80 + at, 0x24);
        }
        chip->writeRegister(0xA0, 0x98);
        // 0x31 combines key-on (0x20), block 4 (0x10) and the high F-number bit; with 0x98 in 0xA0
        // the F-number is 0x198.
        chip->writeRegister(0xB0, 0x31);
        return chip;
    };
    constexpr int Samples = 1 << 15;
    std::vector<int16_t> alone(Samples);
    // The temporary chip is destroyed at the end of this statement, so the steady chip below is
    // again the first live instance.
    sounding()->render(alone.data(), Samples);
    ASSERT_NE(std::count(alone.begin(), alone.end(), 0), Samples) << "the note must sound";

    // Must exist before the threads start: it holds the count at one or more, so none of their
    // chips becomes a first instance and rebuilds the tables during the render.
    OplChipPointer steady = sounding();
    std::vector<int16_t> beside(Samples);
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
        makers.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                OplChipPointer chip(OplChip::create(3579545, 22050 + i));
                EXPECT_NE(chip, nullptr);
            }
        });
    // 512 divides 32768 exactly, so 64 calls fill the buffer without overrunning it. Rendering in
    // pieces also leaves more room for the other threads to interleave.
    for (int at = 0; at < Samples; at += 512)
        steady->render(beside.data() + at, 512);
    for (std::thread& maker : makers)
        maker.join();
    // The exact count is only meaningful after the joins, when each maker has destroyed its last
    // chip.
    EXPECT_EQ(OplChip::liveCount(), 1);
    EXPECT_EQ(beside, alone);
    // This resets the owning pointer and so destroys the chip, unlike the chip's own reset()
    // reached through the arrow.
    steady.reset();
    EXPECT_EQ(OplChip::liveCount(), 0);
}

TEST(OplCreate, DerivedStepsForTheNtscClock)
{
    OplChipHandle chip(3579545, 22050);
    const double freqBase = (3579545 / 72.0) / 22050;
    EXPECT_DOUBLE_EQ(chip->freqBase, freqBase);
    EXPECT_DOUBLE_EQ(chip->timerBase, 72.0 / 3579545);
    EXPECT_EQ(chip->chipType, 1);
    EXPECT_EQ(chip->clock, 3579545);
    EXPECT_EQ(chip->rate, 22050);
    EXPECT_EQ(chip->fnumStep[0], 0u);
    EXPECT_EQ(chip->fnumStep[1], static_cast<uint32_t>(4096 * freqBase));
    // Each step is scaled first and truncated once. Multiplying the truncated first step would
    // drift: 1023 * 9235 = 9447405, against the expected 9447617.
    EXPECT_EQ(chip->fnumStep[1023], static_cast<uint32_t>(1023 * 4096 * freqBase));
    EXPECT_EQ(chip->tremoloStep, static_cast<uint32_t>(freqBase * 262144));
    EXPECT_EQ(chip->vibratoStep, static_cast<uint32_t>(freqBase * 16384));
    EXPECT_EQ(chip->noiseStep, static_cast<uint32_t>(freqBase * 65536));
    // Dividing by the period of 65536 gives the ticks per sample, so a sample advances two whole
    // ticks and the carried fraction sometimes adds a third.
    EXPECT_EQ(chip->envTimerStep, 147763u);  // 2.2547... chip ticks per sample
    EXPECT_EQ(chip->envTimerPeriod, 65536u);
}

// A plain floating-point division by a zero rate would give infinity, which has no valid integer
// conversion, so the base itself must be zero for the steps to follow.
TEST(OplCreate, RateZeroGivesZeroSteps)
{
    OplChipHandle chip(3579545, 0);
    EXPECT_EQ(chip->freqBase, 0.0);
    EXPECT_EQ(chip->fnumStep[1023], 0u);
    EXPECT_EQ(chip->tremoloStep, 0u);
    EXPECT_EQ(chip->vibratoStep, 0u);
    EXPECT_EQ(chip->noiseStep, 0u);
    EXPECT_EQ(chip->envTimerStep, 0u);
}

TEST(OplCreate, NegativeStepsKeepTheirLowBits)
{
    OplChipHandle chip(3579545, -22050);
    // Truncated toward zero, then two's complement in 32 bits.
    EXPECT_EQ(chip->envTimerStep, static_cast<uint32_t>(-147763));
}
