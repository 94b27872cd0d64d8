/*
 * Checks how HangulFontSet loads its three bitmap fonts, composes Johab syllables from initial,
 * medial and final glyphs, and renders a line of text into an RGBA image. The fonts are built in
 * memory with patterns that identify their glyphs, written to a directory that lasts for one test,
 * and loaded from there. Composition is checked through partsOf, which reads back which glyph of
 * each part was used. Rendering is checked pixel by pixel against the font bytes. Short files,
 * missing files and unknown layouts are covered too, because rendering must go on with blank
 * glyphs.
 */
#include "hangul/hangul_font_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bytes of each part of HAN.FNT per layout, as the format defines them.
struct LayoutBytes {
    HangulFontLayout layout;
    size_t initial, medial, final;
};
// The tests index this table by layout value, so the rows must stay in enum order. A glyph is 32
// bytes and a set holds 20 initials, 22 medials or 28 finals. For Layout8x4x4 the parts are
// therefore 8 * 20 * 32 = 5120, 4 * 22 * 32 = 2816 and 4 * 28 * 32 = 3584 bytes.
const LayoutBytes Layouts[] = {
    {Layout8x4x4, 5120, 2816, 3584},
    {Layout6x2x1, 3840, 1408, 896},
    {Layout10x4x4, 6400, 2816, 3584},
    {Layout2x1x2, 1280, 704, 1792},
};

// A synthetic HAN.FNT whose glyphs name themselves: glyph k of the initial
// part carries k + 1 in byte 0, of the medial part in byte 1, of the final
// part in byte 2. A composed glyph therefore shows which glyph of which part
// went into it, and a part read at the wrong offset shows up as a marker in
// the wrong byte.
std::vector<uint8_t> markedHangulFont(const LayoutBytes& l)
{
    std::vector<uint8_t> file;
    const size_t sizes[3] = {l.initial, l.medial, l.final};
    for (int part = 0; part < 3; ++part) {
        for (size_t k = 0; k < sizes[part] / 32; ++k) {
            uint8_t glyph[32] = {};
            // The + 1 keeps glyph 0 distinct from a blank glyph. The largest part has 6400 / 32 =
            // 200 glyphs, so the marker fits in a byte.
            glyph[part] = static_cast<uint8_t>(k + 1);
            file.insert(file.end(), glyph, glyph + 32);
        }
    }
    return file;
}

// Which glyph of each part a composed glyph holds (-1 = none), and whether
// anything besides the markers was drawn.
struct Parts {
    int initial, medial, final;
    bool operator==(const Parts&) const = default;
};

Parts partsOf(const HangulGlyph& glyph)
{
    // The marked font is zero from byte 3 of a glyph onwards, so ink there means that a glyph was
    // read from the wrong place. The value -2 matches no expected result and also fails the lower
    // bound of -1 in the test over all codes.
    for (size_t k = 3; k < glyph.size(); ++k)
        if (glyph[k] != 0)
            return {-2, -2, -2};
    return {glyph[0] - 1, glyph[1] - 1, glyph[2] - 1};
}

std::ostream& operator<<(std::ostream& out, const Parts& p)
{
    return out << "{" << p.initial << ", " << p.medial << ", " << p.final << "}";
}

class FontFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() / ("chorlet_hangul_font_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns a string.
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    fs::path dir;
};

HangulColour rgba(int r, int g, int b, int a = 255)
{
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
            static_cast<uint8_t>(a)};
}

// Both colours are opaque, so premultiplying by alpha leaves their channels unchanged and the
// pixel helpers can compare the bytes directly.
const HangulColour Ink = rgba(10, 20, 30);
const HangulColour Paper = rgba(250, 240, 230);

bool isInk(const HangulLineImage& image, int x, int y)
{
    // Rows follow each other without padding, with 4 bytes per pixel in the order red, green,
    // blue, alpha.
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] == Ink.red && p[1] == Ink.green && p[2] == Ink.blue && p[3] == Ink.alpha;
}

bool isPaper(const HangulLineImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] == Paper.red && p[1] == Paper.green && p[2] == Paper.blue && p[3] == Paper.alpha;
}

// Checks that columns [x0, x0 + width) of the image show the glyph's bits.
void expectGlyphAt(const HangulLineImage& image, int x0, const uint8_t* glyph, int bytesPerRow,
                   const std::string& what)
{
    for (int y = 0; y < 16; ++y) {
        // Columns past the right edge of the image are skipped, so a glyph that the image cuts off
        // is compared up to that edge.
        for (int c = 0; c < bytesPerRow * 8 && x0 + c < image.width; ++c) {
            // The top bit is the leftmost pixel. In a two-byte row, column 10 is bit 5 of the
            // second byte.
            const bool set = (glyph[y * bytesPerRow + c / 8] >> (7 - c % 8)) & 1;
            EXPECT_TRUE(set ? isInk(image, x0 + c, y) : isPaper(image, x0 + c, y))
                << what << " at x " << x0 + c << " y " << y;
        }
    }
}

// English font where every printable glyph is a vertical bar in its first
// column and every other glyph (space included) is blank.
std::vector<uint8_t> barEnglishFont()
{
    std::vector<uint8_t> font(4096, 0);
    for (int n = 0x21; n < 0x7F; ++n)
        for (int row = 0; row < 16; ++row)
            font[n * 16 + row] = 0x80;
    return font;
}

// Leftmost column holding ink in row 0, or -1.
int firstInkColumn(const HangulLineImage& image)
{
    for (int x = 0; x < image.width; ++x)
        if (isInk(image, x, 0))
            return x;
    return -1;
}

}  // namespace

TEST(HangulFontSet, LayoutFollowsFileSize)
{
    // The cases take the sizes on both sides of each threshold and the exact size of each layout:
    // 3776, 6144, 11520 and 12800. The mapping does not simply grow with the size: 4000 and 4999
    // give Layout8x4x4, 5000 and 7999 give Layout6x2x1, and 8000 gives Layout8x4x4 again.
    struct Case {
        long size;
        HangulFontLayout expected;
    } cases[] = {
        {-1, Layout2x1x2},  // missing file
        {0, Layout2x1x2},      {3776, Layout2x1x2},    {3999, Layout2x1x2},  {4000, Layout8x4x4},
        {4999, Layout8x4x4},   {5000, Layout6x2x1},    {6144, Layout6x2x1},  {7999, Layout6x2x1},
        {8000, Layout8x4x4},   {11520, Layout8x4x4},   {11999, Layout8x4x4}, {12000, Layout10x4x4},
        {12800, Layout10x4x4}, {100000, Layout10x4x4},
    };
    const fs::path path = fs::temp_directory_path() / ("chorlet_layout_" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        fs::remove(path);
        if (c.size >= 0) {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            // Only the length matters here, so the empty file is extended with zeros instead of
            // being written.
            fs::resize_file(path, static_cast<uintmax_t>(c.size));
        }
        EXPECT_EQ(HangulFontSet::layoutForFileSize(path.string()), c.expected) << "size " << c.size;
    }
    fs::remove(path);
}

TEST(HangulFontSet, FileBytesOfEachLayout)
{
    for (const auto& l : Layouts)
        EXPECT_EQ(HangulFontSet::fileBytes(l.layout), l.initial + l.medial + l.final) << l.layout;
    // Values outside the enum have neither parts nor sets, so both queries answer 0.
    EXPECT_EQ(HangulFontSet::fileBytes(static_cast<HangulFontLayout>(4)), 0u);
    EXPECT_EQ(HangulFontSet::initialSets(static_cast<HangulFontLayout>(-1)), 0);
}

TEST_F(FontFiles, ComposesSyllablesFromTheSelectedSets)
{
    // Expected glyph numbers worked out by hand from the set tables.
    struct Case {
        HangulFontLayout layout;
        // The top bit is followed by 5 bits each for initial, medial and final. 0x8862 holds the
        // fields 2, 3 and 2, which stand for initial 1, medial 1 and final 1. Under Layout8x4x4
        // these take sets 5, 2 and 0, so glyphs 101, 45 and 1 are expected.
        int code;
        Parts expected;
        const char* what;
    } cases[] = {
        {Layout8x4x4, 0x8861, {1, 1, -1}, "ga: initial set 0, medial set 0, no final"},
        {Layout8x4x4, 0x8862, {5 * 20 + 1, 2 * 22 + 1, 0 * 28 + 1}, "gak"},
        {Layout8x4x4, 0x89A2, {6 * 20 + 1, 2 * 22 + 9, 3 * 28 + 1}, "gok"},
        {Layout8x4x4, 0xD065, {5 * 20 + 19, 3 * 22 + 1, 0 * 28 + 4}, "han"},
        {Layout8x4x4, 0xB6A5, {7 * 20 + 12, 3 * 22 + 15, 1 * 28 + 4}, "won"},
        {Layout6x2x1, 0xD065, {1 * 20 + 19, 1 * 22 + 1, 4}, "han"},
        {Layout6x2x1, 0x89A2, {3 * 20 + 1, 1 * 22 + 9, 1}, "gok"},
        {Layout10x4x4, 0xA2A1, {4 * 20 + 7, 1 * 22 + 15, -1}, "mwo"},
        {Layout10x4x4, 0xB6A5, {9 * 20 + 12, 3 * 22 + 15, 1 * 28 + 4}, "won"},
        {Layout2x1x2, 0xC761, {1 * 20 + 16, 19, -1}, "keu"},
        {Layout2x1x2, 0x8B69, {1 * 20 + 1, 19, 8}, "geul: final set 0 under eu"},
        {Layout2x1x2, 0x8862, {1, 1, 1 * 28 + 1}, "gak: final set 1 under a"},
        {Layout8x4x4, 0x8442, {-1, -1, 1}, "fill initial and medial: only the final"},
        {Layout8x4x4, 0x845D, {-1, -1, 27}, "fill codes, last final"},
        {Layout8x4x4, 0x8441, {-1, -1, -1}, "all fill codes: empty"},
        {Layout8x4x4, 0x0000, {-1, -1, -1}, "all fields 0: empty"},
        {Layout8x4x4, 0xFFFF, {-1, -1, -1}, "all fields 31: empty"},
        {Layout8x4x4, 0x8461, {-1, 1 * 22 + 1, -1}, "a vowel alone: medial set of the other initials"},
    };
    for (const auto& c : cases) {
        const LayoutBytes& l = Layouts[c.layout];
        HangulFontSet fonts;
        ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", markedHangulFont(l)), c.layout));
        EXPECT_EQ(fonts.layout(), c.layout);
        const HangulGlyph glyph = fonts.composeGlyph(c.code >> 8, c.code & 0xFF);
        EXPECT_EQ(partsOf(glyph), c.expected) << c.what << " (layout " << c.layout << ")";
    }
}

TEST_F(FontFiles, EveryComponentCombinationPicksItsSets)
{
    // The set tables written out in full, one entry per medial index 0..21.
    struct Sets {
        // The medial chooses the set of the initial, with separate rows for syllables without and
        // with a final.
        int initialNoFinal[22];
        int initialWithFinal[22];
        int medialKiyeokKhieukh[2];  // initials 1 and 16, without / with a final
        int medialOther[2];
        // The set of the final depends on the medial alone.
        int final[22];
    };
    // The entries follow the layout values, since the loop below reads sets[l.layout].
    const Sets sets[4] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0},
         {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5},
         {0, 2},
         {1, 3},
         {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 4, 2, 3, 4, 4, 4, 3, 2, 4, 0},
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 5, 5, 5, 3, 3, 5, 5, 5, 3, 3, 5, 1},
         {0, 1},
         {0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0},
         {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 8, 8, 8, 6, 7, 9, 9, 9, 7, 6, 8, 5},
         {0, 2},
         {1, 3},
         {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0},
         {0, 0},
         {0, 0},
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1}},
    };
    // Johab field values of the components (index 0 = the fill value).
    const int medialFields[22] = {2,  3,  4,  5,  6,  7,  10, 11, 12, 13, 14,
                                  15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
    for (const auto& l : Layouts) {
        const Sets& t = sets[l.layout];
        HangulFontSet fonts;
        ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", markedHangulFont(l)), l.layout));
        for (int i = 0; i <= 19; ++i) {
            for (int m = 0; m <= 21; ++m) {
                // These are no final, the first one, the two on either side of the gap in the
                // field values, and the last one.
                for (int f : {0, 1, 16, 17, 27}) {
                    // Field 1 means no final, and field 18 is skipped: finals 1 to 16 use fields 2
                    // to 17, and finals 17 to 27 use fields 19 to 29.
                    const int finalField = f == 0 ? 1 : (f <= 16 ? f + 1 : f + 2);
                    // For i = 19, m = 1 and f = 4 the fields are 20, 3 and 5, which gives 0xD065,
                    // the "han" of the previous test.
                    const int code = 0x8000 | ((i + 1) << 10) | (medialFields[m] << 5) | finalField;
                    const int h = f != 0;
                    const int initialSet = h ? t.initialWithFinal[m] : t.initialNoFinal[m];
                    const int medialSet = (i == 1 || i == 16) ? t.medialKiyeokKhieukh[h] : t.medialOther[h];
                    // Component 0 is the fill value and draws nothing, hence -1. Otherwise the
                    // glyph number is the set times the set size plus the component.
                    const Parts expected{i ? initialSet * 20 + i : -1, m ? medialSet * 22 + m : -1,
                                         f ? t.final[m] * 28 + f : -1};
                    ASSERT_EQ(partsOf(fonts.composeGlyph(code >> 8, code & 0xFF)), expected)
                        << "layout " << l.layout << " i " << i << " m " << m << " f " << f;
                }
            }
        }
    }
}

TEST_F(FontFiles, EveryCodeStaysInsideEachLayoutsParts)
{
    for (const auto& l : Layouts) {
        HangulFontSet fonts;
        ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", markedHangulFont(l)), l.layout));
        const int limits[3] = {static_cast<int>(l.initial / 32), static_cast<int>(l.medial / 32),
                               static_cast<int>(l.final / 32)};
        // This runs over all 65536 codes, including those without the top bit and those whose
        // fields name no component. Stray ink makes partsOf return -2, which fails the first
        // assertion.
        for (int code = 0; code < 0x10000; ++code) {
            const Parts p = partsOf(fonts.composeGlyph(code >> 8, code & 0xFF));
            const int got[3] = {p.initial, p.medial, p.final};
            for (int part = 0; part < 3; ++part) {
                ASSERT_GE(got[part], -1) << std::hex << code;
                ASSERT_LT(got[part], limits[part]) << std::hex << code;
                // Glyph 0 of a set is never drawn.
                if (got[part] >= 0) {
                    ASSERT_NE(got[part] % (part == 0 ? 20 : part == 1 ? 22 : 28), 0);
                }
            }
        }
    }
}

TEST_F(FontFiles, ShortOrMissingHangulFileLeavesUnreadGlyphsEmpty)
{
    const LayoutBytes& l = Layouts[Layout8x4x4];
    std::vector<uint8_t> file = markedHangulFont(l);
    file.resize(l.initial + 66 * 32);  // medial glyphs 0..65 only
    HangulFontSet fonts;
    // The load reports failure, yet the glyphs read before the end of the file stay usable.
    EXPECT_FALSE(fonts.loadHangul(write("HAN.FNT", file), Layout8x4x4));
    // 0x8862: medial glyph 45 was read, the final part was not.
    EXPECT_EQ(partsOf(fonts.composeGlyph(0x88, 0x62)), (Parts{101, 45, -1}));
    // 0xD065: medial glyph 3 * 22 + 1 lies past the cut.
    EXPECT_EQ(partsOf(fonts.composeGlyph(0xD0, 0x65)), (Parts{5 * 20 + 19, -1, -1}));

    HangulFontSet missing;
    EXPECT_FALSE(missing.loadHangul((dir / "nothing.fnt").string(), Layout8x4x4));
    EXPECT_EQ(partsOf(missing.composeGlyph(0x88, 0x62)), (Parts{-1, -1, -1}));
}

TEST_F(FontFiles, UnknownLayoutLoadsAnEmptyDefaultSet)
{
    HangulFontSet fonts;
    const std::string path = write("HAN.FNT", markedHangulFont(Layouts[Layout8x4x4]));
    // The file is a complete Layout8x4x4 font, so the blank glyphs show that its contents are not
    // used when the layout is refused, even though layout() then reports that very layout.
    for (int layout : {-1, 4, 99}) {
        EXPECT_FALSE(fonts.loadHangul(path, layout)) << layout;
        EXPECT_EQ(fonts.layout(), Layout8x4x4);
        EXPECT_EQ(partsOf(fonts.composeGlyph(0x88, 0x62)), (Parts{-1, -1, -1})) << layout;
    }
}

TEST(HangulFontSet, ImageSizeFollowsTextLength)
{
    struct Case {
        const char* text;
        // The width is 8 pixels per byte of text: a two-byte syllable gives 16, and a tab counts
        // as one byte however far it moves the pen. Empty and null text give width 0.
        int width, height;
    } cases[] = {
        {"", 0, 0},
        {" ", 8, 16},
        {"AB", 16, 16},
        {"\x88\x61\x88\x62", 32, 16},
        {"A\x88\x61", 24, 16},
        {"\t", 8, 16},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", 512, 16},
    };
    HangulFontSet fonts;  // nothing loaded: blank glyphs
    for (const auto& c : cases) {
        const HangulLineImage image = fonts.renderLine(c.text, Ink, Paper);
        EXPECT_EQ(image.width, c.width) << c.text;
        EXPECT_EQ(image.height, c.height) << c.text;
        EXPECT_EQ(image.rgba.size(), static_cast<size_t>(c.width) * c.height * 4) << c.text;
        for (int x = 0; x < image.width; ++x)
            for (int y = 0; y < image.height; ++y)
                ASSERT_TRUE(isPaper(image, x, y)) << c.text;
    }
    EXPECT_EQ(fonts.renderLine(nullptr, Ink, Paper).width, 0);
}

TEST_F(FontFiles, DrawsEnglishGlyphsSideBySide)
{
    std::vector<uint8_t> font(4096, 0);
    for (int row = 0; row < 16; ++row) {
        // The two glyphs differ in each row, and 'B' alternates between its first and last column,
        // so swapped glyphs, reversed bits or a shift by one row would show.
        font['A' * 16 + row] = 0xF0;
        font['B' * 16 + row] = static_cast<uint8_t>(row % 2 ? 0x01 : 0x80);
    }
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadEnglish(write("ENG.FNT", font)));
    const HangulLineImage image = fonts.renderLine("AB", Ink, Paper);
    ASSERT_EQ(image.width, 16);
    expectGlyphAt(image, 0, &font['A' * 16], 1, "A");
    expectGlyphAt(image, 8, &font['B' * 16], 1, "B");
}

TEST_F(FontFiles, TabsAdvanceToTheNextStopOf64)
{
    // A tab moves the pen to the next multiple of 64, even when it already stands on one: 8 blanks
    // bring it to 64 and the tab takes it to 128. Seven blanks leave it at 56, so the tab ends at
    // 64.
    struct Case {
        std::string before;
        int expectedX;
    } cases[] = {
        {"", 64},
        {" ", 64},
        {"       ", 64},
        {"        ", 128},
        {"\t", 128},
        {"\x88\x61", 64},
        {std::string(9, ' '), 128},
    };
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadEnglish(write("ENG.FNT", barEnglishFont())));
    for (const auto& c : cases) {
        // Pad with blanks so the image reaches past the expected stop.
        const std::string text = c.before + "\tA" + std::string(20, ' ');
        // The shortest text has 22 bytes, which makes its image 176 pixels wide, so column 128
        // still lies inside.
        const HangulLineImage image = fonts.renderLine(text.c_str(), Ink, Paper);
        EXPECT_EQ(firstInkColumn(image), c.expectedX) << "after \"" << c.before << "\"";
    }
}

TEST_F(FontFiles, DrawsSpecialSymbolsOnceEnabled)
{
    std::vector<uint8_t> special(4096, 0);
    // Because 7 is odd, the first byte differs between all 128 symbols, so drawing the wrong
    // symbol cannot pass.
    for (int n = 0; n < 128; ++n)
        for (int k = 0; k < 32; ++k)
            special[n * 32 + k] = static_cast<uint8_t>(n * 7 + k * 13 + 1);
    const std::string specialPath = write("ISPC.FNT", special);
    const std::string hanPath = write("HAN.FNT", markedHangulFont(Layouts[0]));

    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadHangul(hanPath, Layout8x4x4));
    // Before the special font is loaded, 0xD4 is an ordinary Johab lead byte.
    {
        const HangulLineImage image = fonts.renderLine("\xD4\x85", Ink, Paper);
        const HangulGlyph composed = fonts.composeGlyph(0xD4, 0x85);
        expectGlyphAt(image, 0, composed.data(), 2, "D4 85 composed");
    }
    ASSERT_TRUE(fonts.loadSpecial(specialPath));
    EXPECT_TRUE(fonts.specialEnabled());

    struct Case {
        const char* text;
        // The symbol number is the second byte minus 0x80: 0x85 selects symbol 5 and 0xFF symbol
        // 127.
        int symbol;
        int x;
    } cases[] = {
        {"\xD4\x85", 5, 0},
        {"\xD4\x80", 0, 0},
        {"\xD4\xFF", 127, 0},
        {"A\xD4\x85", 5, 8},
    };
    for (const auto& c : cases) {
        const HangulLineImage image = fonts.renderLine(c.text, Ink, Paper);
        expectGlyphAt(image, c.x, &special[c.symbol * 32], 2, "symbol " + std::to_string(c.symbol));
    }
    // A second byte below 0x80 draws nothing but still takes 16 pixels.
    const HangulLineImage blank = fonts.renderLine("\xD4\x41"
                                                   "A",
                                                   Ink, Paper);
    const uint8_t empty[32] = {};
    expectGlyphAt(blank, 0, empty, 2, "D4 41");
}

TEST_F(FontFiles, LeadByteAtTheEndPairsWithTheNulAndEndsTheWalk)
{
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", markedHangulFont(Layouts[0])), Layout8x4x4));
    ASSERT_TRUE(fonts.loadEnglish(write("ENG.FNT", barEnglishFont())));
    const HangulLineImage image = fonts.renderLine("A\x88", Ink, Paper);
    // Two bytes make a 16-pixel image, but 'A' and the syllable together take 24, so the right
    // half of the syllable is cut off.
    ASSERT_EQ(image.width, 16);
    const uint8_t bar[16] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                             0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    expectGlyphAt(image, 0, bar, 1, "A");
    // The left half of the syllable 0x88 0x00 (initial glyph 1 only).
    const HangulGlyph composed = fonts.composeGlyph(0x88, 0x00);
    EXPECT_EQ(partsOf(composed), (Parts{1, -1, -1}));
    expectGlyphAt(image, 8, composed.data(), 2, "lead byte with NUL");
}

TEST_F(FontFiles, DrawsComposedSyllablesAtTheirPenPosition)
{
    // A HAN.FNT whose every glyph is fully inked except initial glyph 1,
    // which is blank: 가 then shows only its medial glyph.
    std::vector<uint8_t> file(HangulFontSet::fileBytes(Layout8x4x4), 0);
    // The font starts out all zero and only medial glyph 1 gets a pattern, so initial glyph 1 adds
    // nothing to the syllable. The medial part follows the 5120 bytes of initials. The pattern
    // repeats every 3 bytes while a row has 2, so neighbouring rows differ.
    const size_t medialStart = 5120;
    for (int k = 0; k < 32; ++k)
        file[medialStart + 1 * 32 + k] = static_cast<uint8_t>(k % 3 ? 0x0F : 0xF0);
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", file), Layout8x4x4));
    const HangulLineImage image = fonts.renderLine(" \x88\x61", Ink, Paper);
    ASSERT_EQ(image.width, 24);
    expectGlyphAt(image, 8, &file[medialStart + 32], 2, "ga");
}

TEST(HangulFontSet, PremultipliesColourChannelsByAlpha)
{
    struct Case {
        // The product is divided by 255 and rounded down: 200 * 128 / 255 is 100.4 and gives 100,
        // while 254 * 1 / 255 is 0.996 and gives 0.
        HangulColour colour;
        HangulColour expected;
    } cases[] = {
        {rgba(200, 100, 50, 255), rgba(200, 100, 50, 255)}, {rgba(200, 100, 50, 128), rgba(100, 50, 25, 128)},
        {rgba(255, 255, 255, 0), rgba(0, 0, 0, 0)},         {rgba(255, 1, 254, 1), rgba(1, 0, 0, 1)},
        {rgba(13, 77, 255, 200), rgba(10, 60, 200, 200)},
    };
    HangulFontSet fonts;  // blank glyphs: every pixel is background
    for (const auto& c : cases) {
        const HangulLineImage image = fonts.renderLine("x", Ink, c.colour);
        ASSERT_EQ(image.width, 8);
        for (size_t p = 0; p < image.rgba.size(); p += 4) {
            ASSERT_EQ(image.rgba[p], c.expected.red);
            ASSERT_EQ(image.rgba[p + 1], c.expected.green);
            ASSERT_EQ(image.rgba[p + 2], c.expected.blue);
            ASSERT_EQ(image.rgba[p + 3], c.expected.alpha);
        }
    }
}

TEST_F(FontFiles, MissingOrShortSmallFontsLeaveBlankGlyphs)
{
    HangulFontSet fonts;
    EXPECT_FALSE(fonts.loadEnglish((dir / "none").string()));
    EXPECT_FALSE(fonts.loadSpecial((dir / "none").string()));
    // A failed load still switches the symbols on, so D4 85 below is read as a symbol, and a blank
    // one.
    EXPECT_TRUE(fonts.specialEnabled());
    std::vector<uint8_t> shortFont(16 * 'B', 0xFF);  // glyphs up to 'A' only
    EXPECT_FALSE(fonts.loadEnglish(write("ENG.FNT", shortFont)));
    const HangulLineImage image = fonts.renderLine("AB\xD4\x85", Ink, Paper);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(isInk(image, x, y));
        for (int x = 8; x < image.width; ++x)
            EXPECT_TRUE(isPaper(image, x, y));
    }
}

TEST_F(FontFiles, AnyTextRendersWithinItsImage)
{
    // Every pair of bytes after every prefix length, with all fonts loaded
    // and special symbols on: nothing is read or written out of bounds (the
    // sanitizer build checks) and the image keeps its size.
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadHangul(write("HAN.FNT", markedHangulFont(Layouts[2])), Layout10x4x4));
    ASSERT_TRUE(fonts.loadEnglish(write("ENG.FNT", barEnglishFont())));
    ASSERT_TRUE(fonts.loadSpecial(write("ISPC.FNT", std::vector<uint8_t>(4096, 0xAA))));
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; b += 3) {
            // The first byte is repeated at the end, so a lead byte there pairs with the NUL. A
            // tab that is read as a tab moves the pen to x 64 or beyond, past the 32-pixel image,
            // so what follows it must be cut off completely.
            const char text[] = {static_cast<char>(a), static_cast<char>(b), '\t', static_cast<char>(a), 0};
            const HangulLineImage image = fonts.renderLine(text, Ink, Paper);
            ASSERT_EQ(image.width, 32);
            ASSERT_EQ(image.rgba.size(), 32u * 16 * 4);
        }
    }
}
