#pragma once
// Builds the syllable-part glyphs of a layout-0 HAN.FNT (8 initial, 4 medial and
// 4 final sets) from the precomposed Hangul syllables of a 16 x 16 font.
//
// Unifont draws each syllable as the bitwise OR of positional letter shapes, so a
// shape shows up as the pixels shared by every syllable that uses it. The bitmap
// font has fewer sets than Unifont has shapes, so one part glyph must stand for
// several; the builder picks, part glyph by part glyph, the shape that keeps
// every syllable readable (no letters running together) and then reproduces the
// most syllables exactly (the 2350 of KS X 1001 first), with the fewest wrong
// pixels after that.

#include "tools/fontgen/hangul_syllables.h"
#include "tools/fontgen/unifont_hex.h"

#include <array>
#include <vector>

struct HanFontParts {
    std::array<Glyph16, kInitialSets * kInitialGlyphsPerSet> initial{};
    std::array<Glyph16, kMedialSets * kMedialGlyphsPerSet> medial{};
    std::array<Glyph16, kFinalSets * kFinalGlyphsPerSet> final{};

    // The file image: initial part, medial part, final part, 32 bytes a glyph.
    std::vector<uint8_t> fileBytes() const;
    // The OR of the chosen part glyphs, the way the player composes a syllable.
    Glyph16 compose(const GlyphChoice& choice) const;
};

struct HanBuildOptions {
    // Weight of a KS X 1001 syllable against one outside it (weight 1).
    int ksWeight = 50;
    // Worth of an exact syllable in wrong pixels.
    int exactBonus = 24;
    // Wrong pixels cost d + d * d / spreadDivisor, so that many syllables a
    // pixel off beat one syllable drawn far off (it must stay legible).
    int spreadDivisor = 4;
    // A syllable is unreadable when it has fewer strokes than the source (letters
    // run together or one is lost) or more than maxWrongPixels pixels are wrong.
    int maxWrongPixels = 48;
    int unreadableCost = 1000;
    int maxSweeps = 12;
};

// Syllables Unifont lacks are left out; a font without any Hangul gives empty parts.
HanFontParts buildHanFont(const UnifontHex& font, const HanBuildOptions& options = {});

// Every syllable U+AC00.. rebuilt from the letter shapes Unifont uses for it
// ordinarily: equal to Unifont's glyph except for the few syllables Unifont
// draws its own way. Empty glyphs for syllables the font lacks.
std::vector<Glyph16> ordinaryHangulGlyphs(const UnifontHex& font);
