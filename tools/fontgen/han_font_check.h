#pragma once
// Measures a HAN.FNT against Unifont: every KS X 1001 syllable is composed by
// the player's own HangulFontSet and compared with Unifont's precomposed glyph.

#include "tools/fontgen/glyph_strokes.h"
#include "tools/fontgen/unifont_hex.h"

#include <cstdint>
#include <vector>

class HangulFontSet;

// The bar a generated HAN.FNT must clear: this share of the KS X 1001 syllables
// exact, and every syllable readable with at most this many wrong pixels.
constexpr double kMinExactShare = 0.80;
constexpr int kMaxWrongPixels = 48;

struct SyllableMismatch {
    uint32_t syllable = 0;  // Unicode code point
    uint16_t johab = 0;     // the code the player composes
    int wrongPixels = 0;    // pixels that differ from Unifont's glyph
    // Strokes of the composed glyph, and the reference they are held to: the
    // looser of Unifont's glyph and Unifont's ordinary letter shapes.
    StrokeTally drawnStrokes;
    StrokeTally referenceStrokes;
    Glyph16 wanted{};
    Glyph16 drawn{};
};

struct HanFontCheck {
    int syllables = 0;
    int exact = 0;
    // Every syllable that is not exact, the most wrong pixels first.
    std::vector<SyllableMismatch> mismatches;

    double exactShare() const { return syllables == 0 ? 0.0 : double(exact) / syllables; }
    // A syllable stays readable when it has no fewer strokes and no more specks
    // than its reference (no letters run together, none is lost or cut) and
    // only a few pixels are off.
    static bool legible(const SyllableMismatch& m, int maxWrongPixels);
    int illegibleCount(int maxWrongPixels) const;
};

// Syllables Unifont lacks are skipped.
HanFontCheck checkHanFont(const HangulFontSet& fonts, const UnifontHex& unifont);
