// The fonts the build generated, measured: HAN.FNT composed by the player's
// own HangulFontSet against Unifont's precomposed syllables.
#include "hangul/hangul_font_set.h"
#include "tools/fontgen/han_font_check.h"
#include "tools/fontgen/hangul_syllables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string dataDir = CHORLET_FONT_DATA_DIR;

// Encodes the three-byte form only, which fits code points from U+0800 to U+FFFF and so all Hangul
// syllables. U+AC00 gives EA B0 80.
std::string utf8(uint32_t cp)
{
    std::string s;
    s += char(0xE0 | cp >> 12);
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
    return s;
}

}  // namespace

TEST(GeneratedFonts, HaveTheSizesThePlayerReads)
{
    // HAN.FNT is 360 glyphs of 32 bytes, 11520 in all; ENG.FNT is 256 glyphs of 16 bytes and
    // ISPC.FNT 128 of 32, both 4096.
    struct Case {
        const char* name;
        uintmax_t size;
    } cases[] = {{"HAN.FNT", 5120 + 2816 + 3584}, {"ENG.FNT", 4096}, {"ISPC.FNT", 4096}};
    for (const Case& c : cases) {
        std::filesystem::path p = std::filesystem::path(dataDir) / c.name;
        ASSERT_TRUE(std::filesystem::exists(p)) << p;
        EXPECT_EQ(std::filesystem::file_size(p), c.size) << c.name;
    }
    // The layout is worked out from the file size alone, so a file of another length would not be
    // taken for this one.
    EXPECT_EQ(HangulFontSet::layoutForFileSize(dataDir + "/HAN.FNT"), Layout8x4x4);
    for (const char* notice : {"UNIFONT-NOTICE.txt", "BAEKMUK-NOTICE.txt"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDir) / notice)) << notice;
}

TEST(GeneratedFonts, HangulMatchesUnifontAndStaysReadable)
{
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadHangul(dataDir + "/HAN.FNT", Layout8x4x4));
    UnifontHex unifont;
    ASSERT_TRUE(unifont.load(CHORLET_UNIFONT_HEX));

    HanFontCheck check = checkHanFont(fonts, unifont);
    ASSERT_EQ(check.syllables, 2350);
    // Names at most the first twelve mismatches in the printed summary; the checks below still go
    // through all of them.
    std::string worst;
    for (size_t i = 0; i < check.mismatches.size() && i < 12; ++i)
        worst += " " + utf8(check.mismatches[i].syllable) + "(" +
                 std::to_string(check.mismatches[i].wrongPixels) + ")";
    std::printf("exact %d of %d (%.1f%%); worst:%s\n", check.exact, check.syllables,
                100.0 * check.exactShare(), worst.c_str());

    // Two separate demands: enough syllables must match exactly, and each one that does not must
    // still be legible, so a good average cannot hide a ruined syllable.
    EXPECT_GE(check.exactShare(), kMinExactShare);
    for (const SyllableMismatch& m : check.mismatches)
        EXPECT_TRUE(HanFontCheck::legible(m, kMaxWrongPixels))
            << utf8(m.syllable) << " " << m.wrongPixels << " wrong pixels, strokes " << m.drawnStrokes.strokes
            << " (reference " << m.referenceStrokes.strokes << "), specks " << m.drawnStrokes.specks
            << " (reference " << m.referenceStrokes.specks << ")";
}

TEST(GeneratedFonts, EnglishAndSpecialGlyphsAreDrawn)
{
    HangulFontSet fonts;
    ASSERT_TRUE(fonts.loadEnglish(dataDir + "/ENG.FNT"));
    ASSERT_TRUE(fonts.loadSpecial(dataDir + "/ISPC.FNT"));
    // Ink has red 0 and paper red 255, so counting pixels whose red byte is 0 counts the inked
    // ones. The loops step by 4 because a pixel is four bytes.
    const HangulColour ink{0, 0, 0, 255}, paper{255, 255, 255, 255};
    // Every printable ASCII glyph but the blank, and every special symbol, sets pixels.
    for (int c = 0x21; c < 0x7F; ++c) {
        char text[2] = {char(c), 0};
        HangulLineImage img = fonts.renderLine(text, ink, paper);
        int inked = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4)
            inked += img.rgba[i] == 0;
        EXPECT_GT(inked, 0) << "ASCII " << c;
    }
    for (int n = 0; n < 128; ++n) {
        // A special symbol is a two-byte code: lead byte 0xD4, then 0x80 to 0xFF for symbols 0 to
        // 127. The final 0 ends the string.
        char text[3] = {char(0xD4), char(0x80 + n), 0};
        HangulLineImage img = fonts.renderLine(text, ink, paper);
        int inked = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4)
            inked += img.rgba[i] == 0;
        EXPECT_GT(inked, 0) << "special symbol " << n;
    }
}
