/*
 * Checks the converters between KS (EUC-KR) and Johab Hangul codes, first pair by pair and then
 * over whole strings. The pair tests take glibc's iconv as the reference, going through UTF-8, for
 * the syllables and letters both codes share and for the Johab codes KS lacks. The pair converters
 * overwrite their two arguments and give two spaces where there is no counterpart. The string
 * tests use written-out cases for lone lead bytes, symbols, long text and conversion in place.
 */
#include "hangul/hangul_code.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// Converts bytes with glibc iconv; empty when the converter rejects them.
std::string iconvBytes(const char* to, const char* from, const std::string& bytes)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = bytes;
    // Room enough for the single characters converted here; a result that did not fit would make
    // iconv fail and give an empty string.
    char out[64];
    char* inPtr = in.data();
    char* outPtr = out;
    size_t inLeft = in.size(), outLeft = sizeof out;
    const size_t status = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (status == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, outPtr - out);
}

std::string pair(int lead, int trail)
{
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

// The Johab pair glibc gives for an EUC-KR pair, through Unicode.
std::string glibcJohabOf(const std::string& ks)
{
    return iconvBytes("JOHAB", "UTF-8", iconvBytes("UTF-8", "EUC-KR", ks));
}

// The EUC-KR pair glibc gives for a Johab pair, through Unicode.
std::string glibcKsOf(const std::string& johab)
{
    return iconvBytes("EUC-KR", "UTF-8", iconvBytes("UTF-8", "JOHAB", johab));
}

struct Pair {
    std::string ks;
    std::string name;
};

// Every KS X 1001 syllable and compatibility letter.
std::vector<Pair> allKsHangul()
{
    std::vector<Pair> pairs;
    // Each lead byte has 94 trails from A1h: syllable 94 is B1h A1h, and the last, 2349 = 24 * 94
    // + 93, is C8h FEh.
    for (int s = 0; s < 2350; ++s)
        pairs.push_back({pair(0xB0 + s / 94, 0xA1 + s % 94), "syllable " + std::to_string(s)});
    for (int j = 0; j < 51; ++j)
        pairs.push_back({pair(0xA4, 0xA1 + j), "letter " + std::to_string(j)});
    return pairs;
}

std::string convert(HangulDirection direction, const std::string& text)
{
    // Conversion keeps the length, so one extra byte for the terminator is enough. The 7Fh fill
    // lets the check below notice a terminator that was not written.
    std::vector<char> out(text.size() + 1, '\x7f');
    convertHangul(direction, text.c_str(), out.data());
    EXPECT_EQ(out[text.size()], '\0') << "result is not NUL-terminated at the source's length";
    return std::string(out.data(), text.size());
}

}  // namespace

TEST(HangulCode, KsToJohabMatchesGlibcForEverySyllableAndLetter)
{
    for (const auto& p : allKsHangul()) {
        const std::string expected = glibcJohabOf(p.ks);
        ASSERT_EQ(expected.size(), 2u) << p.name << ": glibc has no Johab code for it";
        unsigned char lead = p.ks[0], trail = p.ks[1];
        ksPairToJohab(lead, trail);
        EXPECT_EQ(pair(lead, trail), expected) << p.name;
    }
}

TEST(HangulCode, JohabToKsMatchesGlibcForEverySyllableAndLetter)
{
    for (const auto& p : allKsHangul()) {
        const std::string johab = glibcJohabOf(p.ks);
        ASSERT_EQ(johab.size(), 2u) << p.name;
        // Tests the reference itself first, so that a mismatch further down points at the
        // converter.
        ASSERT_EQ(glibcKsOf(johab), p.ks) << p.name << ": glibc does not round-trip it";
        unsigned char lead = johab[0], trail = johab[1];
        johabPairToKs(lead, trail);
        EXPECT_EQ(pair(lead, trail), p.ks) << p.name;
    }
}

TEST(HangulCode, JohabHangulOutsideKsBecomesTwoSpaces)
{
    // Every Johab syllable or letter code glibc knows but KS X 1001 lacks.
    int checked = 0;
    for (int lead = 0x84; lead <= 0xD3; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            const std::string johab = pair(lead, trail);
            const std::string viaUnicode = iconvBytes("UTF-8", "JOHAB", johab);
            // Leaves out codes glibc does not know and those KS X 1001 has, which the tests above
            // cover.
            if (viaUnicode.empty() || !iconvBytes("EUC-KR", "UTF-8", viaUnicode).empty())
                continue;
            // Copies, because the converter overwrites them while the loops and the message still
            // need the originals.
            unsigned char l = lead, t = trail;
            johabPairToKs(l, t);
            EXPECT_EQ(pair(l, t), "  ") << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    // 11172 modern syllables less KS X 1001's 2350, plus jamo-only codes.
    EXPECT_GT(checked, 8000);
}

// Most cases sit just outside the valid ranges: trails A0h and FFh around A1h..FEh, and A4h D4h,
// one past the last letter. A1h A1h is a symbol, not Hangul.
TEST(HangulCode, KsPairsOutsideHangulBecomeTwoSpaces)
{
    struct Case {
        int lead, trail;
    } cases[] = {
        {0xB0, 0x41}, {0xB0, 0xA0}, {0xC8, 0xFF}, {0xA4, 0xD4}, {0xA4, 0xA0}, {0xA4, 0xFE}, {0xA1, 0xA1},
    };
    for (const auto& c : cases) {
        unsigned char lead = c.lead, trail = c.trail;
        ksPairToJohab(lead, trail);
        EXPECT_EQ(pair(lead, trail), "  ") << std::hex << c.lead << " " << c.trail;
    }
}

// KS A1h is no Hangul lead, so it is copied alone and the next byte is looked at afresh, while B0h
// takes 41h with it and yields two spaces. A lead byte at the very end is copied unchanged. The
// mixed case splits its literals because B and C are hex digits and would join the escape before
// them.
TEST(HangulCode, StringConversionCases)
{
    struct Case {
        HangulDirection direction;
        std::string source;
        std::string expected;
        const char* what;
    } cases[] = {
        {JohabToKs, "\x88\x61", "\xB0\xA1", "ga"},
        {KsToJohab, "\xB0\xA1", "\x88\x61", "ga back"},
        {JohabToKs, "\xD3\xB7", "\xC8\xFE", "last syllable"},
        {JohabToKs, "\x88\x41", "\xA4\xA1", "letter kiyeok"},
        {KsToJohab, "\xA4\xA1", "\x88\x41", "letter kiyeok back"},
        {JohabToKs, "\x84\x44", "\xA4\xA3", "final-only cluster"},
        {JohabToKs, "\x87\xA1", "\xA4\xD3", "vowel i"},
        {KsToJohab, "\xB1\xA8", "\x89\xF3", "gwaep"},
        {JohabToKs, "\x89\xF3", "\xB1\xA8", "gwaep back"},
        {JohabToKs, "\x99\xB1", "  ", "syllable KS lacks"},
        {JohabToKs, "Hello, world!", "Hello, world!", "ASCII"},
        {KsToJohab, "Hello, world!", "Hello, world!", "ASCII back"},
        {JohabToKs, "", "", "empty"},
        {KsToJohab, "", "", "empty back"},
        {JohabToKs, "ab\xB0", "ab\xB0", "trailing lead byte"},
        {KsToJohab, "\xB0\xA1\xB0", "\x88\x61\xB0", "trailing lead byte back"},
        {KsToJohab, "\xA1\xA1", "\xA1\xA1", "KS symbol passes byte by byte"},
        {KsToJohab, "\xA1\xB0\xA1", "\xA1\x88\x61", "symbol byte then a syllable"},
        {KsToJohab, "\xB0\x41", "  ", "trail below A1h"},
        // A Johab trail may be ASCII: it is still consumed by its lead.
        {JohabToKs,
         "A\x88\x61"
         "B\x88\x41"
         "C",
         "A\xB0\xA1"
         "B\xA4\xA1"
         "C",
         "mixed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.direction, c.source), c.expected) << c.what;
}

// 300 pairs are 600 bytes, well past the point where a one-byte length or index would wrap.
TEST(HangulCode, ConvertsTextLongerThan255BytesWithinItsBuffer)
{
    std::string johab, ks;
    for (int i = 0; i < 300; ++i) {
        johab += "\x88\x61";
        ks += "\xB0\xA1";
    }
    EXPECT_EQ(convert(JohabToKs, johab), ks);
    EXPECT_EQ(convert(KsToJohab, ks), johab);
}

// Source and target may be the same buffer, since two bytes in give two bytes out and writing does
// not run ahead of reading.
TEST(HangulCode, ConvertsInPlace)
{
    char text[] = "x\x88\x62y";
    convertHangul(JohabToKs, text, text);
    EXPECT_STREQ(text, "x\xB0\xA2y");
}
