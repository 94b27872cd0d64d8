#pragma once
// Reader for X11 PCF bitmap fonts (plain or gzip-compressed), enough to take
// single glyphs out of a fixed-height font by their two-byte encoding.

#include "tools/fontgen/unifont_hex.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PcfFont {
public:
    // False (and an empty font) when the file can't be read or isn't PCF.
    bool load(const std::string& path);
    // Takes a whole PCF file image.
    bool parse(const std::vector<uint8_t>& bytes);

    // The glyph of an encoding (byte1 * 256 + byte2, as the font's encoding
    // table numbers them), placed on a 16 x 16 cell by the font's ascent;
    // false when the font has no glyph there.
    bool glyph(uint16_t encoding, Glyph16& out) const;
    // Width in pixels the glyph advances by; 0 when absent.
    int advance(uint16_t encoding) const;
    bool empty() const { return glyphIndex.empty(); }
    // Smallest first byte of the two-byte encodings: 0x21 for a font encoded
    // as GL (KS C 5601 without the high bit), 0xA1 for one with it.
    int firstByte1() const { return minByte1; }

private:
    struct Metrics {
        int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
    };
    std::vector<Metrics> metrics;
    std::vector<std::vector<uint8_t>> bitmaps;  // one row-major 1-bit image per glyph
    std::vector<int> rowBytes;
    std::map<uint16_t, int> glyphIndex;
    int fontAscent = 0;
    int minByte1 = 0;
};
