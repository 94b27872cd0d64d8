/*
 * Feeds small hand-made fonts to the font generator and checks its output bit by bit: parsers
 * first, then letter and code tables, then the builders of the English, special-symbol and Hangul
 * font files. Glyphs are drawn as rows of text by glyphFromRows, and hexOf turns their bytes into
 * the hex lines that UnifontHex parses. buildPcf writes a whole PCF file in memory, so the PCF
 * reader is tested without a font on disk. For the Hangul builder, syntheticUnifont composes each
 * syllable from known letter shapes, which lets the test demand an exact rebuild.
 */
#include "tools/fontgen/code_page_437.h"
#include "tools/fontgen/font_files.h"
#include "tools/fontgen/glyph_strokes.h"
#include "tools/fontgen/han_font_builder.h"
#include "tools/fontgen/hangul_syllables.h"
#include "tools/fontgen/pcf_font.h"
#include "tools/fontgen/unifont_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A '#' sets a pixel and any other character clears it. Rows and columns past 16 are dropped, and
// short or absent rows leave the rest of the cell blank, so a test can give just the rows it cares
// about.
Glyph16 glyphFromRows(const std::vector<std::string>& rows)
{
    Glyph16 g{};
    for (size_t y = 0; y < rows.size() && y < 16; ++y)
        for (size_t x = 0; x < rows[y].size() && x < 16; ++x)
            setGlyphPixel(g, int(x), int(y), rows[y][x] == '#');
    return g;
}

// Writes two upper-case digits per byte, high half first, so 0x1F becomes "1F". A wide glyph gives
// 64 digits and a narrow one 32.
std::string hexOf(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

}  // namespace

TEST(UnifontHex, ParsesWideAndNarrowGlyphsAndSkipsBadLines)
{
    // The fill gives every byte of a glyph a different value (the wide one runs from 1 to 31 * 7 +
    // 1 = 218 without wrapping), so a dropped or swapped byte would show in the comparison.
    Glyph16 wide{};
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = uint8_t(i * 7 + 1);
    Glyph8 narrow{};
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = uint8_t(0xF0 - i);
    // Three of the six lines are usable. The narrow one ends in CR LF to show that the carriage
    // return is not taken as part of the digits, and the 'G' line has the right length, so only
    // the digit check can reject it.
    std::string text = "AC00:" + hexOf(wide.data(), 32) + "\n" + "0041:" + hexOf(narrow.data(), 16) + "\r\n" +
                       "0042:0011\n" +                                               // too short
                       "0043:" + std::string(32, 'G') + "\n" +                       // not hex
                       "no colon here\n" + "266a:" + hexOf(wide.data(), 32) + "\n";  // lower-case code point
    UnifontHex font;
    font.parse(text);

    // Counts U+AC00, U+0041 and U+266A; a rejected line must not leave an entry behind.
    EXPECT_EQ(font.size(), 3u);
    EXPECT_TRUE(font.hasWide(0xAC00));
    EXPECT_EQ(font.wideGlyph(0xAC00), wide);
    EXPECT_TRUE(font.hasNarrow(0x41));
    EXPECT_FALSE(font.hasWide(0x41));
    EXPECT_EQ(font.narrowGlyph(0x41), narrow);
    EXPECT_FALSE(font.hasNarrow(0x42));
    EXPECT_FALSE(font.hasNarrow(0x43));
    EXPECT_TRUE(font.hasWide(0x266A));
    // Asking for a code point the font lacks gives an all-zero glyph, not an error.
    EXPECT_EQ(font.wideGlyph(0x1234), Glyph16{});
}

TEST(HangulSyllables, JohabCodesFollowTheLetterFields)
{
    // A Johab code is a set top bit and three 5-bit fields for initial, medial and final. 0x8861
    // splits into 1, 2, 3, 1, where final field 1 means no final. Field 18 is not used for a
    // final: 0xB620 has final number 16 and field 17, while 0xAD29 has final number 17 and field
    // 19, so the two cases stand on either side of the gap.
    struct Case {
        uint32_t syllable;
        uint16_t johab;
    } cases[] = {
        {0xAC00, 0x8861},  // 가
        {0xAC01, 0x8862},  // 각
        {0xD79D, 0xD3B7},  // 힝
        {0xB620, 0x99B1},  // 똠
        {0xAD29, 0x89F3},  // 괩
        {0xD7A3, 0xD3BD},  // 힣, last final ㅎ (field 29)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(johabCodeOf(c.syllable), c.johab) << std::hex << c.syllable;
        // Splitting into letters and joining them again must give back the same syllable.
        EXPECT_EQ(syllableOf(lettersOf(c.syllable)), c.syllable);
    }
}

TEST(HangulSyllables, KsRepertoireIsThe2350InCodeOrder)
{
    // The size is asserted first because front(), back() and ks[1] need a filled vector. The list
    // ends at U+D79D, short of the last syllable of the Unicode block, U+D7A3, which is not among
    // the 2350.
    std::vector<uint32_t> ks = ksSyllables();
    ASSERT_EQ(ks.size(), 2350u);
    EXPECT_EQ(ks.front(), 0xAC00u);  // 가
    EXPECT_EQ(ks[1], 0xAC01u);       // 각
    EXPECT_EQ(ks.back(), 0xD79Du);   // 힝
    EXPECT_TRUE(std::is_sorted(ks.begin(), ks.end()));
}

TEST(HangulSyllables, Layout0ChoosesTheSetsOfItsTables)
{
    // The wanted values are the initial, medial and final glyph numbers, then the set for each.
    // For 0xB208 the offset from 0xAC00 is 1544 = 2 * 588 + 13 * 28 + 4, so the letters are 2, 13
    // and 4; initials and medials count from 1 here, giving 3, 14, 4, and a final number of 0
    // means none. Adding a final to 가 moves its initial from set 0 to 5 and its medial from set 0
    // to 2.
    struct Case {
        uint32_t syllable;
        GlyphChoice want;
    } cases[] = {
        {0xAC00, {1, 1, 0, 0, 0, 0}},    // 가: ㄱ ㅏ, no final
        {0xAC01, {1, 1, 1, 5, 2, 0}},    // 각
        {0xB208, {3, 14, 4, 6, 3, 3}},   // 눈: ㄴ ㅜ ㄴ
        {0xC6D0, {12, 15, 4, 7, 3, 1}},  // 원
        {0xCF54, {16, 9, 0, 1, 0, 3}},   // 코: ㅋ takes the ㄱ medial set
        {0xD76C, {19, 20, 0, 3, 1, 1}},  // 희
    };
    for (const Case& c : cases) {
        GlyphChoice got = layout0Choice(lettersOf(c.syllable));
        EXPECT_EQ(got.initialIndex, c.want.initialIndex) << std::hex << c.syllable;
        EXPECT_EQ(got.medialIndex, c.want.medialIndex) << std::hex << c.syllable;
        EXPECT_EQ(got.finalIndex, c.want.finalIndex) << std::hex << c.syllable;
        EXPECT_EQ(got.initialSet, c.want.initialSet) << std::hex << c.syllable;
        EXPECT_EQ(got.medialSet, c.want.medialSet) << std::hex << c.syllable;
        EXPECT_EQ(got.finalSet, c.want.finalSet) << std::hex << c.syllable;
    }
}

TEST(CodePage437, MapsControlCodesAsciiAndHighHalf)
{
    // The cases sit on the borders between the ranges: 0x00 stays 0, 0x01 to 0x1F become symbols,
    // 0x20 to 0x7E are ASCII unchanged, and 0x7F is a picture again.
    struct Case {
        uint8_t byte;
        uint32_t codePoint;
    } cases[] = {{0x00, 0x0000}, {0x01, 0x263A}, {0x0E, 0x266B}, {0x1F, 0x25BC}, {0x20, 0x0020},
                 {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0xB0, 0x2591},
                 {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    for (const Case& c : cases)
        EXPECT_EQ(codePage437(c.byte), c.codePoint) << int(c.byte);
}

TEST(SymbolTable, ReadsCodePointsInOrderAndReportsBadLines)
{
    // The first table is well formed and must leave the error empty. It has a comment, a blank
    // line, trailing notes and a five-digit code point, and its values are not in ascending order,
    // so a parser that sorted them would fail.
    std::string error;
    std::vector<uint32_t> cps =
        parseSymbolTable("# notes\nU+266A  eighth note\n\nU+2605\nU+1F3B5 x\n", &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(cps, (std::vector<uint32_t>{0x266A, 0x2605, 0x1F3B5}));

    std::vector<uint32_t> bad = parseSymbolTable("U+2605\nU+26 short\nU+ZZZZ\nU+2606\n", &error);
    EXPECT_EQ(error, "line 2: bad code point");
    EXPECT_EQ(bad, (std::vector<uint32_t>{0x2605, 0x2606}));
}

TEST(SymbolTable, KsCodesComeFromTheCharacterSet)
{
    // A result of 0 means that there is no two-byte KS code, as for U+266B and for plain ASCII
    // 'A'.
    struct Case {
        uint32_t codePoint;
        uint16_t ks;
    } cases[] = {{0x2605, 0xA1DA}, {0x2460, 0xA8E7}, {0x266A, 0xA2DC}, {0x2103, 0xA1C9},
                 {0x2192, 0xA1E6}, {0x266B, 0},      {0x0041, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ksCodeOf(c.codePoint), c.ks) << std::hex << c.codePoint;
}

TEST(EnglishFont, TakesNarrowGlyphsSqueezesWideOnesAndLeavesByteZeroBlank)
{
    UnifontHex unifont;
    Glyph8 letterA{0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0};
    // A smiling face only in wide form: columns 0-1 and 14-15 set on row 3.
    Glyph16 face{};
    // One set pixel of a pair is enough to set the squeezed column: column 0 goes to 0, 15 to 7,
    // and 7 to 3, whose bit is 0x80 >> 3 = 0x10.
    setGlyphPixel(face, 0, 3, true);
    setGlyphPixel(face, 15, 3, true);
    setGlyphPixel(face, 7, 9, true);
    // U+0000 is given the shape of the letter on purpose: byte 0 maps to it, so the blank check
    // below shows that the builder leaves it out even when the font has a glyph.
    unifont.parse("0000:" + hexOf(letterA.data(), 16) + "\n0041:" + hexOf(letterA.data(), 16) +
                  "\n263A:" + hexOf(face.data(), 32) + "\n");

    std::vector<uint8_t> font = buildEnglishFont(unifont);
    ASSERT_EQ(font.size(), kEnglishFontBytes);
    EXPECT_EQ(std::vector<uint8_t>(font.begin() + 0x41 * 16, font.begin() + 0x42 * 16),
              std::vector<uint8_t>(letterA.begin(), letterA.end()));
    EXPECT_EQ(std::count(font.begin(), font.begin() + 16, 0), 16);  // byte 0 draws nothing
    // Byte 0x01 reaches the face through code page 437, where it stands for U+263A. Each character
    // takes 16 bytes, one per row.
    const uint8_t* smile = &font[0x01 * 16];
    EXPECT_EQ(smile[3], 0x81);  // pixel pairs (0,1) and (14,15) became columns 0 and 7
    EXPECT_EQ(smile[9], 0x10);  // column 7 became column 3
    EXPECT_EQ(std::count(font.begin() + 0x42 * 16, font.begin() + 0x43 * 16, 0), 16);  // 'B' is absent
}

TEST(SpecialFont, PrefersTheKoreanFontThenUnifontWideThenNarrowCentred)
{
    // Row 1 of the star has columns 7 and 8 set, one in each byte of the row, so swapped halves
    // would be noticed.
    Glyph16 wideStar = glyphFromRows({"", "       ##"});
    Glyph8 narrowDegree{0, 0x60, 0x90, 0x90, 0x60};
    UnifontHex unifont;
    unifont.parse("2605:" + hexOf(wideStar.data(), 32) + "\n00B0:" + hexOf(narrowDegree.data(), 16) + "\n");
    // A PcfFont that has parsed nothing holds no glyphs, so every symbol here has to come from
    // Unifont or be missing.
    PcfFont noKorean;

    std::vector<SymbolSource> sources;
    // U+1F3B5 is in neither font, and slot 3 is past the end of the list; both are reported as
    // missing, and sources still has an entry for each slot of the file.
    std::vector<uint8_t> font = buildSpecialFont({0x2605, 0x00B0, 0x1F3B5}, noKorean, unifont, &sources);
    ASSERT_EQ(font.size(), kSpecialFontBytes);
    ASSERT_EQ(sources.size(), size_t(kSpecialGlyphs));
    EXPECT_EQ(sources[0], SymbolSource::UnifontWide);
    EXPECT_EQ(sources[1], SymbolSource::UnifontNarrow);
    EXPECT_EQ(sources[2], SymbolSource::Missing);
    EXPECT_EQ(sources[3], SymbolSource::Missing);
    EXPECT_EQ(std::vector<uint8_t>(font.begin(), font.begin() + 32),
              std::vector<uint8_t>(wideStar.begin(), wideStar.end()));
    // The narrow degree sign sits in the middle of the 16-pixel cell.
    EXPECT_EQ(font[32 + 1 * 2], 0x06);
    EXPECT_EQ(font[32 + 1 * 2 + 1], 0x00);
    // Centring 8 columns in 16 shifts the row right by 4 pixels, so 0x90 becomes 0x09 followed by
    // 0x00.
    EXPECT_EQ(font[32 + 2 * 2], 0x09);
    // A symbol takes 32 bytes, so everything after the first two slots must be zero.
    EXPECT_EQ(std::count(font.begin() + 64, font.end(), 0), long(kSpecialFontBytes - 64));
}

namespace {

// A PCF file image with one glyph at one two-byte encoding, written the way
// the format allows: either byte order, either bit order, rows padded to pad.
struct PcfFixture {
    // Byte order of the numbers in the tables, and of the bytes within each pad-sized unit of a
    // bitmap row.
    bool msbByte = true;
    // When true, the leftmost pixel of a byte is its highest bit.
    bool msbBit = true;
    // Row padding in bytes. The bitmap table written below handles 1, 2 and 4.
    int pad = 1;
    bool compressedMetrics = false;
};

// Builds the four tables first, since the directory in front of them needs their sizes and
// offsets, then joins header, directory and tables. All rows must be as long as the first, because
// its length is taken as the width of every row.
std::vector<uint8_t> buildPcf(const PcfFixture& f, const std::vector<std::string>& rows, int left, int ascent,
                              int fontAscent, uint16_t encoding)
{
    // Bit 2 is the byte order, bit 3 the bit order, and the low two bits the logarithm of the
    // padding. Most significant byte first, least significant bit first and a pad of 2 give 4 | 0
    // | 1 = 5.
    const uint32_t format = (f.msbByte ? 4u : 0u) | (f.msbBit ? 8u : 0u) |
                            uint32_t(f.pad == 1   ? 0
                                     : f.pad == 2 ? 1
                                     : f.pad == 4 ? 2
                                                  : 3);
    // The byte order is a parameter because the header, the directory and each table's format word
    // are least significant byte first whatever the fixture says; only the numbers after the
    // format word follow f.msbByte.
    auto put32 = [&](std::vector<uint8_t>& out, uint32_t v, bool msb) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(msb ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    auto put16 = [&](std::vector<uint8_t>& out, uint16_t v, bool msb) {
        out.push_back(uint8_t(msb ? v >> 8 : v));
        out.push_back(uint8_t(msb ? v : v >> 8));
    };
    int width = int(rows.empty() ? 0 : rows[0].size());
    int height = int(rows.size());

    // Eight one-byte fields come between the format word and the font ascent, so the ascent is at
    // offset 12. The descent is fixed at 2.
    std::vector<uint8_t> accel;
    put32(accel, format, false);
    accel.insert(accel.end(), 8, 0);
    put32(accel, uint32_t(fontAscent), f.msbByte);
    put32(accel, 2, f.msbByte);

    std::vector<uint8_t> metrics;
    if (f.compressedMetrics) {
        // Bit 0x100 marks compressed metrics: the count shrinks to 16 bits and each value to one
        // byte with 0x80 added, so a left bearing of 2 is stored as 0x82. The sixth value of the
        // full form, the attributes, is left out.
        put32(metrics, format | 0x100, false);
        put16(metrics, 1, f.msbByte);
        for (int v : {left, left + width, 16, ascent, height - ascent})
            metrics.push_back(uint8_t(v + 0x80));
    } else {
        put32(metrics, format, false);
        put32(metrics, 1, f.msbByte);
        for (int v : {left, left + width, 16, ascent, height - ascent, 0})
            put16(metrics, uint16_t(int16_t(v)), f.msbByte);
    }

    // Rounds the row up to whole pad units. Ten pixels need 2 bytes with a pad of 1, but 4 with a
    // pad of 4.
    int stride = ((width + f.pad * 8 - 1) / (f.pad * 8)) * f.pad;
    std::vector<uint8_t> data(size_t(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[size_t(y)][size_t(x)] == '#') {
                // Finds the pixel as if everything were most significant first, then mirrors it.
                // Pixel 9 is byte 1, bit 1; least-significant-bit order turns the bit into 6, mask
                // 0x02, and with a pad of 4 in least-significant-byte order, byte 1 becomes byte
                // 2.
                int byte = x / 8, bit = x % 8;
                if (!f.msbBit)
                    bit = 7 - bit;
                // A least-significant-byte-first font keeps each pad-sized unit reversed.
                if (!f.msbByte)
                    byte = byte - byte % f.pad + (f.pad - 1 - byte % f.pad);
                data[size_t(y * stride + byte)] |= uint8_t(0x80 >> bit);
            }
    // The scan unit equals the pad here, so bytes swap per pad-sized unit.
    std::vector<uint8_t> bitmaps;
    put32(bitmaps, format | uint32_t((f.pad == 1 ? 0 : f.pad == 2 ? 1 : 2) << 4), false);
    put32(bitmaps, 1, f.msbByte);
    put32(bitmaps, 0, f.msbByte);
    // The table lists a bitmap size for each of the four paddings. Just the entry chosen by the
    // low format bits is filled, so a reader that picks the wrong one sees size 0.
    for (int p = 0; p < 4; ++p)
        put32(bitmaps, uint32_t(p == int(format & 3) ? data.size() : 0), f.msbByte);
    bitmaps.insert(bitmaps.end(), data.begin(), data.end());

    std::vector<uint8_t> encodings;
    put32(encodings, format, false);
    uint8_t b1 = uint8_t(encoding >> 8), b2 = uint8_t(encoding);
    // The ranges are last byte, then first byte. For 0x2221 they are 0x21 to 0x22 and 0x22 to
    // 0x22, a table of two cells.
    for (int v : {int(b2), int(b2) + 1, int(b1), int(b1)})
        put16(encodings, uint16_t(v), f.msbByte);
    put16(encodings, 0, f.msbByte);
    put16(encodings, 0, f.msbByte);       // (b1, b2) -> glyph 0
    put16(encodings, 0xFFFF, f.msbByte);  // (b1, b2 + 1) -> none

    struct Table {
        uint32_t type;
        const std::vector<uint8_t>* bytes;
    } tables[] = {{1 << 8, &accel}, {1 << 2, &metrics}, {1 << 3, &bitmaps}, {1 << 5, &encodings}};
    std::vector<uint8_t> file = {1, 'f', 'c', 'p'};
    put32(file, 4, false);
    // The tables start after 8 bytes of header and four 16-byte directory entries, at offset 72.
    uint32_t offset = 8 + 4 * 16;
    for (const Table& t : tables) {
        put32(file, t.type, false);
        // The directory holds the plain format even for compressed metrics; the 0x100 bit is only
        // in the metrics table's own first word.
        put32(file, format, false);
        put32(file, uint32_t(t.bytes->size()), false);
        put32(file, offset, false);
        offset += uint32_t(t.bytes->size());
    }
    for (const Table& t : tables)
        file.insert(file.end(), t.bytes->begin(), t.bytes->end());
    return file;
}

}  // namespace

TEST(PcfFont, ReadsAGlyphInEveryByteAndBitOrder)
{
    const std::vector<std::string> rows = {
        "#........#",
        ".#......#.",
        "..######..",
        "...#..#...",
    };
    // Glyph rows 0..3 sit at cell rows fontAscent - ascent .. and columns left ..
    Glyph16 want = glyphFromRows({"", "", "", "", "", "", "", "", "", "", "", "", "  #........#",
                                  "   #......#.", "    ######..", "     #..#..."});
    // Together these cover all four pairings of byte and bit order, pads of 1, 2 and 4, and both
    // forms of metrics. The picture must come out the same each time.
    const PcfFixture fixtures[] = {
        {true, true, 1, false},  {false, false, 1, false}, {true, false, 2, false},
        {false, true, 4, false}, {false, true, 2, true},   {true, true, 4, true},
    };
    for (const PcfFixture& f : fixtures) {
        PcfFont font;
        ASSERT_TRUE(font.parse(buildPcf(f, rows, 2, 2, 14, 0x2221)))
            << f.msbByte << f.msbBit << f.pad << f.compressedMetrics;
        Glyph16 got{};
        EXPECT_TRUE(font.glyph(0x2221, got));
        EXPECT_EQ(got, want) << f.msbByte << f.msbBit << f.pad << f.compressedMetrics;
        // The advance is the third metric, which buildPcf fixes at 16 whatever the width of the
        // picture.
        EXPECT_EQ(font.advance(0x2221), 16);
        EXPECT_FALSE(font.glyph(0x2222, got));  // encoded as no glyph
        EXPECT_FALSE(font.glyph(0x2121, got));  // outside the table
    }
}

TEST(PcfFont, LeavesAGlyphWithAbsurdMetricsEmpty)
{
    // 300 pixels wide: more than any bitmap font draws.
    std::vector<uint8_t> file = buildPcf({}, {std::string(300, '#')}, 0, 1, 14, 0x2221);
    PcfFont font;
    ASSERT_TRUE(font.parse(file));
    // Given no starting value, so the comparison below depends on glyph() clearing the cell
    // itself. The file still parses and the glyph still counts as present; only its picture is
    // blank.
    Glyph16 got;
    EXPECT_TRUE(font.glyph(0x2221, got));
    EXPECT_EQ(got, Glyph16{});
}

TEST(PcfFont, RejectsWhatIsNotAPcfFile)
{
    PcfFont font;
    std::vector<uint8_t> file = buildPcf({}, {"#"}, 0, 1, 14, 0x2221);
    EXPECT_FALSE(font.parse({'n', 'o', 't', ' ', 'p', 'c', 'f', '!'}));
    // Byte 40 is just after the header and the second of four directory entries. The failed parse
    // must also leave the font empty, as the next check shows.
    EXPECT_FALSE(font.parse(std::vector<uint8_t>(file.begin(), file.begin() + 40)));  // tables cut off
    EXPECT_TRUE(font.empty());
    EXPECT_FALSE(font.load("/nonexistent/font.pcf.gz"));
}

TEST(GlyphStrokes, CountsEightConnectedStrokesAndSpecks)
{
    // Pixels that touch by side or corner form one stroke. The cases place the limit for a speck
    // between two and three pixels: "##" is one, the three-pixel diagonal is not.
    struct Case {
        std::vector<std::string> rows;
        int strokes;
        int specks;
    } cases[] = {
        {{}, 0, 0},
        {{"#"}, 1, 1},
        {{"##", "  ", "##"}, 2, 2},
        {{"#  ", " # ", "  #"}, 1, 0},                // diagonal steps join
        {{"####", "#  #", "####", "", "  #"}, 2, 1},  // a box and a dot
        {{"#         #", "#         #", "###########"}, 1, 0},
    };
    for (const Case& c : cases) {
        StrokeTally t = tallyStrokes(glyphFromRows(c.rows));
        EXPECT_EQ(t.strokes, c.strokes);
        EXPECT_EQ(t.specks, c.specks);
    }
    // The drawn tally comes first and the reference second. Fewer strokes or more specks than the
    // reference make a syllable unreadable; extra strokes alone do not.
    EXPECT_TRUE(unreadableStrokes({2, 0}, {3, 0}));   // two letters ran together
    EXPECT_TRUE(unreadableStrokes({3, 1}, {3, 0}));   // a speck broke off
    EXPECT_FALSE(unreadableStrokes({4, 0}, {3, 0}));  // letters set further apart
}

namespace {

// A synthetic Unifont whose syllables are exactly the OR of letter shapes that
// move the way Unifont's do: initials by vowel and final, vowels by ㄱ/ㅋ and
// final, finals by vowel. Every shape is a distinct bit pattern in its own area.
Glyph16 pattern(int value, int x0, int y0, int width)
{
    // Value 1 with width 5 sets the first pixel of row y0 and the other four of the row below. The
    // value must fit in width bits; 5 bits are enough for the letter numbers used here.
    Glyph16 g{};
    // value and its complement, so no pixel is set in every member of a group
    for (int bit = 0; bit < width; ++bit) {
        setGlyphPixel(g, x0 + bit, y0, (value >> bit) & 1);
        setGlyphPixel(g, x0 + bit, y0 + 1, !((value >> bit) & 1));
    }
    return g;
}

UnifontHex syntheticUnifont()
{
    std::string text;
    for (int s = 0; s < kSyllableCount; ++s) {
        uint32_t cp = kFirstSyllable + uint32_t(s);
        SyllableLetters l = lettersOf(cp);
        GlyphChoice c = layout0Choice(l);
        bool h = l.final != 0;
        // The three areas never overlap, so each part can be recovered exactly: the initial stays
        // in columns 0 to 4 of rows 0 to 4, the medial in columns 8 to 13 of rows 4 to 7, and the
        // final in rows 12 and 13.
        Glyph16 g = pattern(l.initial + 1, 0, h ? 0 : 1 + c.initialSet % 3, 5);
        Glyph16 v = pattern(l.medial + 1, 8 + c.medialSet % 2, 4 + (h ? 0 : 2), 5);
        Glyph16 f = l.final ? pattern(l.final, 2 + c.finalSet, 12, 5) : Glyph16{};
        for (size_t i = 0; i < g.size(); ++i)
            g[i] |= v[i] | f[i];
        // The two bytes of the code point become the four digits before the colon. The temporary
        // array lives until the end of the whole statement, so the pointer given to hexOf stays
        // valid.
        text += hexOf(std::array<uint8_t, 2>{uint8_t(cp >> 8), uint8_t(cp)}.data(), 2) + ":" +
                hexOf(g.data(), 32) + "\n";
    }
    UnifontHex font;
    font.parse(text);
    return font;
}

}  // namespace

TEST(HanFontBuilder, RebuildsEverySyllableOfAFontMadeOfLayout0Parts)
{
    UnifontHex font = syntheticUnifont();
    ASSERT_EQ(font.size(), size_t(kSyllableCount));
    HanFontParts parts = buildHanFont(font);
    int wrong = 0;
    for (int s = 0; s < kSyllableCount; ++s) {
        uint32_t cp = kFirstSyllable + uint32_t(s);
        // Mismatches are summed and checked once, so a broken builder gives one failure instead of
        // thousands.
        wrong += parts.compose(layout0Choice(lettersOf(cp))) != font.wideGlyph(cp);
    }
    EXPECT_EQ(wrong, 0);
    // The ordinary glyphs are indexed by distance from the first syllable, not by code point.
    std::vector<Glyph16> ordinary = ordinaryHangulGlyphs(font);
    EXPECT_EQ(ordinary[0x1234], font.wideGlyph(kFirstSyllable + 0x1234));
}

TEST(HanFontBuilder, FileIsInitialThenMedialThenFinalPart)
{
    HanFontParts parts;
    // A glyph's place is set * letters per set + letter, with 20 initials, 22 medials and 28
    // finals to a set. Each marked byte has its own value and position, so mixed-up parts or
    // offsets would show.
    parts.initial[5 * 20 + 1][0] = 0x11;
    parts.medial[2 * 22 + 1][1] = 0x22;
    parts.final[3 * 28 + 27][31] = 0x33;
    std::vector<uint8_t> bytes = parts.fileBytes();
    // The parts hold 8 * 20, 4 * 22 and 4 * 28 glyphs of 32 bytes each.
    ASSERT_EQ(bytes.size(), 5120u + 2816u + 3584u);
    EXPECT_EQ(bytes[(5 * 20 + 1) * 32], 0x11);
    EXPECT_EQ(bytes[5120 + (2 * 22 + 1) * 32 + 1], 0x22);
    EXPECT_EQ(bytes[5120 + 2816 + (3 * 28 + 27) * 32 + 31], 0x33);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), long(bytes.size() - 3));

    // 각 draws initial glyph 5 * 20 + 1, medial 2 * 22 + 1 and final 0 * 28 + 1.
    parts.final[1][2] = 0x44;
    // The three bytes come from three different parts and land on different places, so all three
    // must be merged into the one glyph.
    Glyph16 gak = parts.compose(layout0Choice(lettersOf(0xAC01)));
    EXPECT_EQ(gak[0], 0x11);
    EXPECT_EQ(gak[1], 0x22);
    EXPECT_EQ(gak[2], 0x44);
}

TEST(HanFontBuilder, AFontWithoutHangulGivesEmptyParts)
{
    // With no syllables to learn from, the builder must still return parts of zeros.
    UnifontHex empty;
    HanFontParts parts = buildHanFont(empty);
    std::vector<uint8_t> bytes = parts.fileBytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), long(bytes.size()));
}
