/*
 * Builds two fixed-size font images by copying glyphs out of loaded source fonts. buildEnglishFont
 * takes the byte values through codePage437; buildSpecialFont takes the list that parseSymbolTable
 * returns and asks ksCodeOf for the code under which the Korean font may hold each entry. A
 * glyph's place in the image is its index times its size, so a glyph that isn't found stays blank
 * without shifting the others.
 */
#include "tools/fontgen/font_files.h"

#include "tools/fontgen/code_page_437.h"

#include <algorithm>
#include <cctype>
#include <iconv.h>
#include <sstream>

std::vector<uint8_t> buildEnglishFont(const UnifontHex& unifont)
{
    std::vector<uint8_t> bytes(kEnglishFontBytes, 0);
    for (int code = 1; code < 256; ++code) {
        uint32_t cp = codePage437(uint8_t(code));
        // Sixteen bytes per glyph, one per row, so 'A' (0x41) starts at byte 1040.
        uint8_t* out = &bytes[size_t(code) * 16];
        if (unifont.hasNarrow(cp)) {
            Glyph8 g = unifont.narrowGlyph(cp);
            std::copy(g.begin(), g.end(), out);
        } else if (unifont.hasWide(cp)) {
            // Each pair of columns becomes one, so no stroke is lost.
            Glyph16 g = unifont.wideGlyph(cp);
            for (int y = 0; y < 16; ++y) {
                uint8_t row = 0;
                for (int x = 0; x < 8; ++x)
                    if (glyphPixel(g, 2 * x, y) || glyphPixel(g, 2 * x + 1, y))
                        row |= uint8_t(0x80 >> x);
                out[y] = row;
            }
        }
    }
    return bytes;
}

std::vector<uint32_t> parseSymbolTable(const std::string& text, std::string* error)
{
    std::vector<uint32_t> codePoints;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (line.rfind("U+", 0) != 0)
            continue;
        size_t digits = 2;
        uint32_t cp = 0;
        // Takes at most six hex digits, so cp can't overflow; a seventh then fails the ended test.
        // At least four are needed, which makes digits 6 for "U+0041".
        while (digits < line.size() && digits < 8 &&
               std::isxdigit(static_cast<unsigned char>(line[digits]))) {
            char c = line[digits];
            cp = cp * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            ++digits;
        }
        bool ended = digits == line.size() || line[digits] == ' ' || line[digits] == '\t';
        if (digits < 6 || !ended || cp > 0x10FFFF) {
            // Keeps only the first problem, while reading goes on with the next line.
            if (error && error->empty())
                *error = "line " + std::to_string(lineNumber) + ": bad code point";
            continue;
        }
        codePoints.push_back(cp);
    }
    return codePoints;
}

uint16_t ksCodeOf(uint32_t codePoint)
{
    iconv_t cd = iconv_open("EUC-KR", "UTF-32LE");
    if (cd == iconv_t(-1))
        return 0;
    // Spelled out low byte first, to match UTF-32LE whatever the host's byte order.
    unsigned char in[4] = {uint8_t(codePoint), uint8_t(codePoint >> 8), uint8_t(codePoint >> 16),
                           uint8_t(codePoint >> 24)};
    unsigned char out[4] = {};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 4, outLeft = 4;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A KS X 1001 character takes two bytes, both from 0xA1 up: U+AC00 becomes B0 A1 and returns
    // 0xB0A1. ASCII converts to a single byte and returns 0.
    if (r == size_t(-1) || 4 - outLeft != 2 || out[0] < 0xA1 || out[1] < 0xA1)
        return 0;
    return uint16_t(out[0] << 8 | out[1]);
}

std::vector<uint8_t> buildSpecialFont(const std::vector<uint32_t>& codePoints, const PcfFont& korean,
                                      const UnifontHex& unifont, std::vector<SymbolSource>* sources)
{
    std::vector<uint8_t> bytes(kSpecialFontBytes, 0);
    if (sources)
        sources->assign(kSpecialGlyphs, SymbolSource::Missing);
    // The bound keeps the copy inside the image: 128 glyphs of 32 bytes are exactly 4096.
    for (size_t n = 0; n < codePoints.size() && n < size_t(kSpecialGlyphs); ++n) {
        uint32_t cp = codePoints[n];
        Glyph16 g{};
        SymbolSource source = SymbolSource::Missing;
        if (uint16_t ks = ksCodeOf(cp)) {
            // The font may number its glyphs with or without the high bits.
            Glyph16 k{};
            // Subtracting 0x8080 clears both high bits, 0xB0A1 becoming 0x3021. A glyph that is
            // present but blank counts as not found, so Unifont gets its turn.
            if ((korean.glyph(uint16_t(ks - 0x8080), k) || korean.glyph(ks, k)) && glyphPopCount(k) > 0)
                g = k, source = SymbolSource::Baekmuk;
        }
        if (source == SymbolSource::Missing && unifont.hasWide(cp)) {
            g = unifont.wideGlyph(cp);
            source = SymbolSource::UnifontWide;
        } else if (source == SymbolSource::Missing && unifont.hasNarrow(cp)) {
            Glyph8 narrow = unifont.narrowGlyph(cp);
            // Shifting by 4 leaves four blank columns on each side of the eight.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    setGlyphPixel(g, x + 4, y, (narrow[y] >> (7 - x)) & 1);
            source = SymbolSource::UnifontNarrow;
        }
        std::copy(g.begin(), g.end(), bytes.begin() + long(n) * 32);
        if (sources)
            (*sources)[n] = source;
    }
    return bytes;
}
