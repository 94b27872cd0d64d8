/*
 * Composes each KS X 1001 syllable from the loaded fonts and records how it differs from Unifont's
 * glyph. Exact matches are only counted; the others are kept with their stroke tallies. The pixel
 * limit is applied later, by legible and illegibleCount, so one check can be judged against
 * several limits.
 */
#include "tools/fontgen/han_font_check.h"

#include "hangul/hangul_font_set.h"
#include "tools/fontgen/han_font_builder.h"
#include "tools/fontgen/hangul_syllables.h"

#include <algorithm>
#include <bit>

bool HanFontCheck::legible(const SyllableMismatch& m, int maxWrongPixels)
{
    return !unreadableStrokes(m.drawnStrokes, m.referenceStrokes) && m.wrongPixels <= maxWrongPixels;
}

int HanFontCheck::illegibleCount(int maxWrongPixels) const
{
    return int(std::count_if(mismatches.begin(), mismatches.end(),
                             [&](const SyllableMismatch& m) { return !legible(m, maxWrongPixels); }));
}

HanFontCheck checkHanFont(const HangulFontSet& fonts, const UnifontHex& unifont)
{
    HanFontCheck check;
    // Built once before the loop, as it recovers the letter shapes from the whole font; the result
    // is indexed by syllable - kFirstSyllable.
    std::vector<Glyph16> ordinary = ordinaryHangulGlyphs(unifont);
    for (uint32_t syllable : ksSyllables()) {
        if (!unifont.hasWide(syllable))
            continue;
        SyllableMismatch m;
        m.syllable = syllable;
        m.johab = johabCodeOf(syllable);
        m.wanted = unifont.wideGlyph(syllable);
        HangulGlyph drawn = fonts.composeGlyph(uint8_t(m.johab >> 8), uint8_t(m.johab & 0xFF));
        std::copy(drawn.begin(), drawn.end(), m.drawn.begin());
        // XOR leaves a bit set for each pixel found in only one of the glyphs, so missing and
        // extra pixels count alike.
        for (size_t i = 0; i < m.drawn.size(); ++i)
            m.wrongPixels += std::popcount(uint8_t(m.drawn[i] ^ m.wanted[i]));
        ++check.syllables;
        if (m.wrongPixels == 0) {
            ++check.exact;
            continue;
        }
        m.drawnStrokes = tallyStrokes(m.drawn);
        m.referenceStrokes =
            lenientTally(tallyStrokes(m.wanted), tallyStrokes(ordinary[syllable - kFirstSyllable]));
        check.mismatches.push_back(m);
    }
    // Stable, so syllables with equally many wrong pixels keep the order of ksSyllables.
    std::stable_sort(
        check.mismatches.begin(), check.mismatches.end(),
        [](const SyllableMismatch& a, const SyllableMismatch& b) { return a.wrongPixels > b.wrongPixels; });
    return check;
}
