#include "tools/fontgen/glyph_strokes.h"

#include <algorithm>
#include <bit>

// The 8-connected strokes of a glyph, grown a row-word at a time.
StrokeTally tallyStrokes(const Glyph16& g)
{
    uint32_t left[16];
    for (int y = 0; y < 16; ++y)
        left[y] = uint32_t(g[y * 2]) << 8 | g[y * 2 + 1];
    StrokeTally tally;
    for (int y0 = 0; y0 < 16; ++y0) {
        while (left[y0] != 0) {
            uint32_t region[16] = {};
            region[y0] = left[y0] & (0u - left[y0]);  // lowest set pixel
            for (bool grew = true; grew;) {
                grew = false;
                for (int y = 0; y < 16; ++y) {
                    uint32_t near = region[y] | (y > 0 ? region[y - 1] : 0) | (y < 15 ? region[y + 1] : 0);
                    near = (near | near << 1 | near >> 1) & left[y];
                    if (near != region[y]) {
                        region[y] = near;
                        grew = true;
                    }
                }
            }
            int size = 0;
            for (int y = 0; y < 16; ++y) {
                left[y] &= ~region[y];
                size += std::popcount(region[y]);
            }
            ++tally.strokes;
            tally.specks += size <= 2;
        }
    }
    return tally;
}

// Letters that run into each other leave fewer strokes than the source; a
// stroke cut off a letter leaves a stray speck. Letters set further apart than
// in the source are fine.
bool unreadableStrokes(const StrokeTally& drawn, const StrokeTally& wanted)
{
    return drawn.strokes < wanted.strokes || drawn.specks > wanted.specks;
}

StrokeTally lenientTally(const StrokeTally& a, const StrokeTally& b)
{
    return {std::min(a.strokes, b.strokes), std::max(a.specks, b.specks)};
}
