#pragma once
// Reader for GNU Unifont's .hex format: one glyph per line, "XXXX:" followed by
// 32 hex digits (8 x 16) or 64 hex digits (16 x 16), rows top to bottom.

#include <array>
#include <cstdint>
#include <map>
#include <string>

// A 16 x 16 bitmap, two bytes per row, most significant bit leftmost.
using Glyph16 = std::array<uint8_t, 32>;
// An 8 x 16 bitmap, one byte per row.
using Glyph8 = std::array<uint8_t, 16>;

class UnifontHex {
public:
    // Reads the whole file; false (and an empty font) when it can't be read.
    bool load(const std::string& path);
    // Parses text in the same format; lines that don't parse are skipped.
    void parse(const std::string& text);

    bool hasWide(uint32_t codePoint) const { return wide.count(codePoint) != 0; }
    bool hasNarrow(uint32_t codePoint) const { return narrow.count(codePoint) != 0; }
    // Empty glyph when the font lacks the code point in that width.
    Glyph16 wideGlyph(uint32_t codePoint) const;
    Glyph8 narrowGlyph(uint32_t codePoint) const;
    size_t size() const { return wide.size() + narrow.size(); }

private:
    std::map<uint32_t, Glyph16> wide;
    std::map<uint32_t, Glyph8> narrow;
};

inline bool glyphPixel(const Glyph16& g, int x, int y)
{
    return (g[y * 2 + x / 8] >> (7 - x % 8)) & 1;
}

inline void setGlyphPixel(Glyph16& g, int x, int y, bool on)
{
    uint8_t bit = uint8_t(0x80 >> (x % 8));
    if (on)
        g[y * 2 + x / 8] |= bit;
    else
        g[y * 2 + x / 8] &= uint8_t(~bit);
}

int glyphPopCount(const Glyph16& g);
