#pragma once
// Counting the strokes of a glyph, the measure of whether a composed syllable
// still reads: letters that run together leave fewer strokes, a piece cut off
// a letter leaves a stray speck.

#include "tools/fontgen/unifont_hex.h"

// How many 8-connected strokes a glyph has, and how many of them are specks
// of one or two pixels.
struct StrokeTally {
    int strokes = 0;
    int specks = 0;
};

StrokeTally tallyStrokes(const Glyph16& glyph);

// The looser of two references: the fewer strokes, the more specks.
StrokeTally lenientTally(const StrokeTally& a, const StrokeTally& b);

// True when drawn has fewer strokes or more specks than wanted. Letters set
// further apart than in the reference are fine.
bool unreadableStrokes(const StrokeTally& drawn, const StrokeTally& wanted);
