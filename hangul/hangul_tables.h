#pragma once
// The Johab codes of KS X 1001's Hangul, in KS X 1001 order (generated into
// hangul_tables.cpp by tools/hangul_tables).

#include <cstdint>

// Entry s: the Johab code of syllable s (EUC-KR 0xB0 + s / 94, 0xA1 + s % 94).
// Strictly ascending, since both codes order the syllables alike.
extern const uint16_t HangulSyllableTable[2350];

// Entry j: the Johab code of letter j (EUC-KR 0xA4, 0xA1 + j): 30 consonants,
// then 21 vowels.
extern const uint16_t HangulLetterTable[51];
