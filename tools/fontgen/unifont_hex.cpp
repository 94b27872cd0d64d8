/*
 * Loads Unifont text into two maps, one per glyph width, and hands out glyphs by value. load
 * clears both maps and passes the whole file to parse, which only adds: parsing twice merges, and
 * a later line replaces an earlier one for the same code point and width.
 */
#include "tools/fontgen/unifont_hex.h"

#include <bit>
#include <fstream>
#include <sstream>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes pairs of hex digits into bytes; false on any non-hex character.
bool decodeBytes(const std::string& digits, uint8_t* out)
{
    // out needs room for half as many bytes as there are digits. On failure it may be partly
    // filled, so callers store the glyph only on success.
    for (size_t i = 0; i < digits.size() / 2; ++i) {
        int hi = hexDigit(digits[i * 2]);
        int lo = hexDigit(digits[i * 2 + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}

}  // namespace

bool UnifontHex::load(const std::string& path)
{
    wide.clear();
    narrow.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    parse(text.str());
    return !wide.empty() || !narrow.empty();
}

void UnifontHex::parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Binary mode leaves the CR of CRLF files in place, which would spoil the exact length
        // tests below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        // At most six digits are taken, so the value fits 32 bits with room to spare.
        if (colon == std::string::npos || colon == 0 || colon > 6)
            continue;
        uint32_t codePoint = 0;
        bool ok = true;
        for (size_t i = 0; i < colon; ++i) {
            int d = hexDigit(line[i]);
            if (d < 0)
                ok = false;
            codePoint = codePoint * 16 + uint32_t(d < 0 ? 0 : d);
        }
        std::string digits = line.substr(colon + 1);
        if (!ok)
            continue;
        // The digit count alone decides the width: 64 digits are 32 bytes, 16 rows of two.
        if (digits.size() == 64) {
            Glyph16 g{};
            if (decodeBytes(digits, g.data()))
                wide[codePoint] = g;
        } else if (digits.size() == 32) {
            Glyph8 g{};
            if (decodeBytes(digits, g.data()))
                narrow[codePoint] = g;
        }
    }
}

Glyph16 UnifontHex::wideGlyph(uint32_t codePoint) const
{
    auto it = wide.find(codePoint);
    return it == wide.end() ? Glyph16{} : it->second;
}

Glyph8 UnifontHex::narrowGlyph(uint32_t codePoint) const
{
    auto it = narrow.find(codePoint);
    return it == narrow.end() ? Glyph8{} : it->second;
}

int glyphPopCount(const Glyph16& g)
{
    int n = 0;
    for (uint8_t b : g)
        n += std::popcount(b);
    return n;
}
