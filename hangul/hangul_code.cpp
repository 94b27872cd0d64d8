/*
 * Translates two-byte Hangul codes between Johab and KS X 1001 using the same two tables for both
 * directions. A table position determines the KS pair, so going to Johab is a direct lookup while
 * coming from Johab needs a search. The text conversion copies the string first and then rewrites
 * its pairs in place.
 */
#include "hangul/hangul_code.h"

#include "hangul/hangul_tables.h"

#include <cstring>

void johabPairToKs(unsigned char& lead, unsigned char& trail)
{
    const int code = lead * 256 + trail;
    int low = 0;
    int high = 2349;
    // This binary search depends on the syllable table being strictly ascending; 2349 is its last
    // index.
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int entry = HangulSyllableTable[middle];
        if (code < entry) {
            high = middle - 1;
        } else if (code > entry) {
            low = middle + 1;
        } else {
            // KS rows hold 94 codes each: index 100 is row 1, column 6, giving 0xB1 0xA7.
            lead = static_cast<unsigned char>(0xB0 + middle / 94);
            trail = static_cast<unsigned char>(0xA1 + middle % 94);
            return;
        }
    }
    // The two spaces remain unless the letter scan below finds the code.
    lead = 0x20;
    trail = 0x20;
    for (int j = 0; j < 51; ++j) {
        if (HangulLetterTable[j] == code) {
            lead = 0xA4;
            trail = static_cast<unsigned char>(0xA1 + j);
            return;
        }
    }
}

void ksPairToJohab(unsigned char& lead, unsigned char& trail)
{
    int code = 0x2020;
    // The ranges keep the index within the table: 0xC8 0xFE gives 24 * 94 + 93 = 2349, the last
    // syllable, and 0xD3 below gives 50, the last letter.
    if (lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1 && trail <= 0xFE)
        code = HangulSyllableTable[(lead - 0xB0) * 94 + (trail - 0xA1)];
    else if (lead == 0xA4 && trail >= 0xA1 && trail <= 0xD3)
        code = HangulLetterTable[trail - 0xA1];
    lead = static_cast<unsigned char>(code / 256);
    trail = static_cast<unsigned char>(code % 256);
}

void convertHangul(HangulDirection direction, const unsigned char* source, unsigned char* destination)
{
    // Converting in the destination itself keeps any length of text in
    // bounds (the destination holds the source and its NUL by contract) and
    // lets callers convert a buffer in place.
    const size_t length = std::strlen(reinterpret_cast<const char*>(source));
    // memmove allows source and destination to be the same buffer; the extra byte carries the NUL.
    std::memmove(destination, source, length + 1);
    for (size_t p = 0; p < length; ++p) {
        const unsigned char byte = destination[p];
        const bool isLead =
            direction == JohabToKs ? byte >= 0x80 : (byte >= 0xB0 && byte <= 0xC8) || byte == 0xA4;
        if (!isLead)
            continue;
        if (p + 1 >= length)
            break;
        if (direction == JohabToKs)
            johabPairToKs(destination[p], destination[p + 1]);
        else
            ksPairToJohab(destination[p], destination[p + 1]);
        // Steps over the trail, which could otherwise be taken for a lead byte itself.
        ++p;
    }
}

void convertHangul(HangulDirection direction, const char* source, char* destination)
{
    convertHangul(direction, reinterpret_cast<const unsigned char*>(source),
                  reinterpret_cast<unsigned char*>(destination));
}
