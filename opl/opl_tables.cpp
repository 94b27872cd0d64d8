// The chip's shared tables: the constant ones written out, the two log-domain
// tables built from their rules when the first instance is created.

#include "opl/opl_chip.h"
#include "opl/opl_render_tables.h"

#include <cmath>
#include <cstdlib>

int32_t OplChip::levelTable[6144];
uint32_t OplChip::sineTable[4096];
int32_t oplPaddedLevelTable[oplPaddedLevelSize];

// clang-format off
const uint8_t OplChip::envelopeStepTable[15 * 8] = {
    0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 1, 1, 0, 1,
    0, 1, 1, 1, 0, 1, 1, 1,
    0, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 2, 1, 1, 1, 2,
    1, 2, 1, 2, 1, 2, 1, 2,
    1, 2, 2, 2, 1, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 4, 2, 2, 2, 4,
    2, 4, 2, 4, 2, 4, 2, 4,
    2, 4, 4, 4, 2, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    8, 8, 8, 8, 8, 8, 8, 8,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// Effective rate index -> envelopeStepTable row offset. Indices 0..15 are a
// rate of 0 (row 14, never moves); rates 1..12 use rows 0..3 with a counter
// shift; rates 13 and 14 step every tick; 15 and beyond use row 12.
// clang-format off
const uint8_t OplChip::rateSelectTable[96] = {
    112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112,
    0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24,
    0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24,
    0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24, 0, 8, 16, 24,
    0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 96, 96, 96,
    96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96,
};
// clang-format on

// clang-format off
const uint8_t OplChip::rateShiftTable[96] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    12, 12, 12, 12, 11, 11, 11, 11, 10, 10, 10, 10, 9, 9, 9, 9,
    8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5,
    4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

const uint8_t OplChip::multiplierTable[16] = {
    1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30,
};

// clang-format off
const uint32_t OplChip::kslTable[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 12, 16, 20, 24, 28, 32,
    0, 0, 0, 0, 0, 12, 20, 28, 32, 40, 44, 48, 52, 56, 60, 64,
    0, 0, 0, 20, 32, 44, 52, 60, 64, 72, 76, 80, 84, 88, 92, 96,
    0, 0, 32, 52, 64, 76, 84, 92, 96, 104, 108, 112, 116, 120, 124, 128,
    0, 32, 64, 84, 96, 108, 116, 124, 128, 136, 140, 144, 148, 152, 156, 160,
    0, 64, 96, 116, 128, 140, 148, 156, 160, 168, 172, 176, 180, 184, 188, 192,
    0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224,
};
// clang-format on

const uint32_t OplChip::sustainLevelTable[16] = {
    0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 496,
};

// A triangle: rest, rise to 26, fall back; 210 steps of 64 chip ticks.
// clang-format off
const uint8_t OplChip::tremoloTable[210] = {
    0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
    6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15,
    16, 16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20,
    21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23, 24, 24, 24, 24, 25, 25, 25, 25,
    26, 26, 26,
    25, 25, 25, 25, 24, 24, 24, 24, 23, 23, 23, 23, 22, 22, 22, 22, 21, 21, 21, 21,
    20, 20, 20, 20, 19, 19, 19, 19, 18, 18, 18, 18, 17, 17, 17, 17, 16, 16, 16, 16,
    15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11, 11,
    10, 10, 10, 10, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6,
    5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1,
};
// clang-format on

// Row = F-number bits 7..9; columns 0..7 normal depth, 8..15 deep depth.
const int8_t OplChip::vibratoTable[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0},
    {1, 0, 0, 0, -1, 0, 0, 0, 2, 1, 0, -1, -2, -1, 0, 1},
    {1, 0, 0, 0, -1, 0, 0, 0, 3, 1, 0, -1, -3, -1, 0, 1},
    {2, 1, 0, -1, -2, -1, 0, 1, 4, 2, 0, -2, -4, -2, 0, 2},
    {2, 1, 0, -1, -2, -1, 0, 1, 5, 2, 0, -2, -5, -2, 0, 2},
    {3, 1, 0, -1, -3, -1, 0, 1, 6, 3, 0, -3, -6, -3, 0, 3},
    {3, 1, 0, -1, -3, -1, 0, 1, 7, 3, 0, -3, -7, -3, 0, 3},
};

// Low 5 bits of an operator register -> slot number (channel * 2 + operator).
// clang-format off
const int8_t OplChip::slotIndexTable[32] = {
    0, 2, 4, 1, 3, 5, -1, -1, 6, 8, 10, 7, 9, 11, -1, -1,
    12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};
// clang-format on

// Rounds an integer to half its value, halves rounding up.
static int halveRoundingUp(int n)
{
    return (n & 1) ? (n >> 1) + 1 : n >> 1;
}

void oplBuildSharedTables()
{
    for (int x = 0; x < 256; ++x) {
        double m = std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        int n = static_cast<int>(m) >> 4;
        n = halveRoundingUp(n) * 2;
        OplChip::levelTable[2 * x] = n;
        OplChip::levelTable[2 * x + 1] = -n;
        for (int i = 1; i < 12; ++i) {
            OplChip::levelTable[2 * x + 512 * i] = n >> i;
            OplChip::levelTable[2 * x + 1 + 512 * i] = -(n >> i);
        }
    }

    const double pi = 3.14159265358979323846;
    const double ln2 = 0.6931471805599453;
    for (int i = 0; i < 1024; ++i) {
        double s = std::sin((2 * i + 1) * pi / 1024);
        double o = 8 * std::log(1 / std::fabs(s)) / ln2;
        o = o / (1.0 / 32);
        int n = halveRoundingUp(static_cast<int>(2 * o));
        OplChip::sineTable[i] = 2 * n + (s < 0 ? 1 : 0);
    }
    for (int i = 0; i < 1024; ++i) {
        OplChip::sineTable[1024 + i] = (i & 0x200) ? 6144 : OplChip::sineTable[i];
        OplChip::sineTable[2048 + i] = OplChip::sineTable[i & 511];
        OplChip::sineTable[3072 + i] = (i & 0x100) ? 6144 : OplChip::sineTable[i & 255];
    }

    // The renderer indexes past the end instead of testing for silence.
    for (int i = 0; i < oplPaddedLevelSize; ++i)
        oplPaddedLevelTable[i] = i < 6144 ? OplChip::levelTable[i] : 0;
}
