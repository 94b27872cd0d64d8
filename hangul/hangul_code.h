#pragma once
// Conversion between Johab, the combination code that song and lyrics files
// store, and KS X 1001 in its EUC-KR byte form, which iconv can decode.
//
// Hangul outside KS X 1001's 2350 syllables and 51 letters (and, from the KS
// side, any pair that is neither) becomes two spaces, so a text keeps its
// length in bytes in both directions.

enum HangulDirection { JohabToKs, KsToJohab };

// Converts the NUL-terminated byte string source into destination, which must
// hold as many bytes as source plus its NUL; source and destination may be the
// same buffer. Lead bytes are 0x80 and above for JohabToKs, 0xB0..0xC8 and 0xA4
// for KsToJohab; every other byte passes unchanged, and a lead byte directly
// before the NUL stays as it is.
void convertHangul(HangulDirection direction, const char* source, char* destination);
void convertHangul(HangulDirection direction, const unsigned char* source, unsigned char* destination);

// Replaces one Johab pair by its KS X 1001 pair, in place.
void johabPairToKs(unsigned char& lead, unsigned char& trail);

// Replaces one KS X 1001 pair by its Johab pair, in place.
void ksPairToJohab(unsigned char& lead, unsigned char& trail);
