/*
 * Converts precomposed syllables to letter indices, and those to Johab codes and part glyph
 * choices. lettersOf is the common first step and syllableOf its inverse. The arithmetic and table
 * lookups check no ranges, so callers must pass syllables within the kSyllableCount code points
 * from kFirstSyllable.
 */
#include "tools/fontgen/hangul_syllables.h"

#include <iconv.h>

namespace {

// The five-bit vowel codes have gaps: 8, 9, 16, 17, 24 and 25 are not used, hence a table instead
// of an offset.
constexpr int kMedialField[21] = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                  18, 19, 20, 21, 22, 23, 26, 27, 28, 29};

// Initial set by medial index 0..21, as (no final, with final) pairs.
constexpr int kInitialSetByMedial[22][2] = {{0, 0}, {0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5},
                                            {0, 5}, {1, 6}, {3, 7}, {3, 7}, {3, 7}, {1, 6}, {2, 6}, {4, 7},
                                            {4, 7}, {4, 7}, {2, 6}, {1, 6}, {3, 7}, {0, 5}};
constexpr int kFinalSetByMedial[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};

}  // namespace

SyllableLetters lettersOf(uint32_t syllable)
{
    int s = int(syllable - kFirstSyllable);
    // The final varies fastest, then the medial. U+D55C is offset 10588, which gives initial 18,
    // medial 0, final 4.
    return {s / (21 * 28), s / 28 % 21, s % 28};
}

uint32_t syllableOf(const SyllableLetters& letters)
{
    return kFirstSyllable + uint32_t((letters.initial * 21 + letters.medial) * 28 + letters.final);
}

uint16_t johabCodeOf(uint32_t syllable)
{
    SyllableLetters l = lettersOf(syllable);
    // No final is coded as 1, and 18 is skipped: final 16 becomes 17 and final 17 becomes 19. For
    // U+D55C the fields 20, 3 and 5 pack to 0xD065.
    int finalField = l.final == 0 ? 1 : l.final <= 16 ? l.final + 1 : l.final + 2;
    return uint16_t(0x8000 | (l.initial + 2) << 10 | kMedialField[l.medial] << 5 | finalField);
}

std::vector<uint32_t> ksSyllables()
{
    std::vector<uint32_t> result;
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    if (cd == iconv_t(-1))
        return result;
    for (int lead = 0xB0; lead <= 0xC8; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            char in[2] = {char(lead), char(trail)};
            unsigned char out[4] = {};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 2, outLeft = 4;
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 0) {
                // Resets the converter after a failed pair, so no leftover state affects the next
                // one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
            if (cp >= kFirstSyllable && cp < kFirstSyllable + kSyllableCount)
                result.push_back(cp);
        }
    }
    iconv_close(cd);
    return result;
}

GlyphChoice layout0Choice(const SyllableLetters& l)
{
    GlyphChoice c;
    // Shifted by one because index 0 means no letter, which compose skips; a final of 0 already
    // means that.
    c.initialIndex = l.initial + 1;
    c.medialIndex = l.medial + 1;
    c.finalIndex = l.final;
    int h = l.final != 0 ? 1 : 0;
    c.initialSet = kInitialSetByMedial[c.medialIndex][h];
    bool kiyeokOrKhieukh = c.initialIndex == 1 || c.initialIndex == 16;
    // Sets 0 and 1 serve syllables without a final, 2 and 3 those with one. U+D55C has
    // initialIndex 19 and a final, so it takes medial set 3, with initial set 5 and final set 0.
    c.medialSet = (kiyeokOrKhieukh ? 0 : 1) + 2 * h;
    c.finalSet = kFinalSetByMedial[c.medialIndex];
    return c;
}
