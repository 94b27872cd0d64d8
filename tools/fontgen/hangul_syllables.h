#pragma once
// Hangul syllable arithmetic shared by the font generator and its check:
// Unicode decomposition, Johab codes, the KS X 1001 repertoire and the
// layout-0 choice of glyph sets.

#include <cstdint>
#include <vector>

constexpr uint32_t kFirstSyllable = 0xAC00;
constexpr int kSyllableCount = 11172;

// Letter numbers in Unicode order: initial 0..18, medial 0..20, final 0..27 (0 = none).
struct SyllableLetters {
    int initial = 0;
    int medial = 0;
    int final = 0;
};

SyllableLetters lettersOf(uint32_t syllable);
uint32_t syllableOf(const SyllableLetters& letters);
// The two-byte Johab code (lead * 256 + trail) of a precomposed syllable.
uint16_t johabCodeOf(uint32_t syllable);

// The 2350 syllables of KS X 1001 in code order (0xB0A1 upward), decoded
// through the C library's EUC-KR converter; empty when it has none.
std::vector<uint32_t> ksSyllables();

// Component indexes of the bitmap font (initial 1..19, medial 1..21, final 0..27)
// and the glyph sets layout 0 draws them from.
struct GlyphChoice {
    int initialIndex = 0;
    int medialIndex = 0;
    int finalIndex = 0;
    int initialSet = 0;
    int medialSet = 0;
    int finalSet = 0;
};

GlyphChoice layout0Choice(const SyllableLetters& letters);

constexpr int kInitialSets = 8;
constexpr int kMedialSets = 4;
constexpr int kFinalSets = 4;
constexpr int kInitialGlyphsPerSet = 20;
constexpr int kMedialGlyphsPerSet = 22;
constexpr int kFinalGlyphsPerSet = 28;
