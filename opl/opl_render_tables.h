#pragma once
// Internal to the chip model: what the creation and render code share beyond
// the public tables.

#include <cstdint>

// levelTable followed by zeros, long enough for any index an audible slot can
// form (383 x 16 + 6144), so the renderer needs no test for silence.
constexpr int oplPaddedLevelSize = 12288;
extern int32_t oplPaddedLevelTable[oplPaddedLevelSize];

// Builds levelTable, sineTable and the padded copy.
void oplBuildSharedTables();
