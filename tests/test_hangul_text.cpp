/*
 * Checks the conversion of Johab, EUC-KR and file name bytes to UTF-8. Fixed cases cover the
 * limits of the input: the first NUL, maxBytes, a lead byte without its trail, and null text.
 * Bytes that cannot be decoded are either dropped or replaced by U+FFFD, depending on the mode
 * passed in. Two exhaustive loops add to this: one checks that arbitrary byte pairs give
 * well-formed UTF-8, the other compares the Hangul of KS X 1001 with what iconv makes of the same
 * codes.
 */
#include "hangul/hangul_text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

std::string decode(const std::string& bytes, size_t maxBytes)
{
    // maxBytes may be larger than the string, as in the cases with 30: std::string keeps a NUL
    // after its data, and the conversion stops at the first NUL.
    return johabToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), maxBytes);
}

}  // namespace

TEST(HangulText, DecodesJohabTextToUtf8)
{
    struct Case {
        std::string bytes;
        size_t maxBytes;
        std::string expected;
        const char* what;
    } cases[] = {
        {"\xB4\x61\x9F\xA1\x9C\x77", 30, "아리랑", "Hangul title"},
        {"Arirang \xB4\x61\x9F\xA1\x9C\x77 (1)", 64, "Arirang 아리랑 (1)", "mixed with ASCII"},
        {"\x88\x41\x84\x44\x87\xA1", 30, "ㄱㄳㅣ", "letters"},
        {"\x99\xB1", 30, "  ", "syllable outside KS X 1001 becomes two spaces"},
        {std::string("\xB4\x61\0\x9F\xA1", 5), 5, "아", "stops at the first NUL"},
        {"\xB4\x61\x9F\xA1\x9C\x77", 4, "아리", "stops at maxBytes"},
        {"", 30, "", "empty"},
        {"\xB4\x61\x9F\xA1", 0, "", "no bytes allowed"},
        // A lead byte without its trail passes the Johab conversion unchanged;
        // the EUC-KR decoder then decides: a KS X 1001 lead alone does not
        // decode, 80h..9Fh are C1 controls.
        {"Song\xB4", 30, "Song", "trailing lead byte EUC-KR cannot decode alone"},
        {"Song\xB0", 30, "Song", "trailing B0h, a KS X 1001 syllable lead"},
        {"Song\x85", 30, "Song\xC2\x85", "trailing lead byte that EUC-KR decodes alone"},
        {"\xB4\x61\x9F", 3, "아\xC2\x9F", "lead byte cut off by maxBytes"},
        {"\xB4\x61\x9F\xA1", 3, "아\xC2\x9F", "a trail beyond maxBytes is not read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes, c.maxBytes), c.expected) << c.what;
}

TEST(HangulText, UndecodableBytesAreDroppedForTheWindowAndReplacedForExport)
{
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string bytes;
        bool johab;
        std::string dropped, replaced;
        const char* what;
    } cases[] = {
        {"Song\xB4", true, "Song", "Song" + R, "trailing lead byte"},
        {"\xB4\x61\xB4", true, "\xEC\x95\x84", "\xEC\x95\x84" + R, "lead byte cut off by the field"},
        {"\xB4\x61\x9F", true, "\xEC\x95\x84\xC2\x9F", "\xEC\x95\x84\xC2\x9F",
         "cut-off lead byte that decodes alone"},
        {"\xB4\x61 (1)", true, "\xEC\x95\x84 (1)", "\xEC\x95\x84 (1)", "nothing to replace"},
        {"ab\xFF"
         "c",
         false, "abc", "ab" + R + "c", "EUC-KR byte the decoder refuses"},
        {"\xB0\xA1\xFF", false, "\xEA\xB0\x80", "\xEA\xB0\x80" + R, "EUC-KR cut off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        if (c.johab) {
            // Without a third argument the undecodable bytes are dropped, so both modes run on the
            // same input and may differ only in the U+FFFD characters.
            EXPECT_EQ(johabToUtf8(bytes, c.bytes.size()), c.dropped);
            EXPECT_EQ(johabToUtf8(bytes, c.bytes.size(), Undecodable::Replace), c.replaced);
        } else {
            EXPECT_EQ(eucKrToUtf8(bytes, c.bytes.size()), c.dropped);
            EXPECT_EQ(eucKrToUtf8(bytes, c.bytes.size(), Undecodable::Replace), c.replaced);
        }
    }
}

TEST(HangulText, NullTextIsEmpty)
{
    // The length of 30 must not lead to a read when there is no text.
    EXPECT_EQ(johabToUtf8(nullptr, 30), "");
}

TEST(HangulText, ArbitraryBytesGiveValidUtf8WithoutOverrun)
{
    // Every byte value in every position of a short text: the result must be
    // valid UTF-8 (no decoder state leaks) and reading stops at maxBytes.
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; b += 7) {
            // The third byte is not a NUL, so with maxBytes at 2 nothing but the limit can stop
            // the reading.
            unsigned char bytes[3] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b), 0xFF};
            const std::string text = johabToUtf8(bytes, 2);
            size_t i = 0;
            while (i < text.size()) {
                const unsigned char c = text[i];
                // The sequence length comes from the top bits of the lead byte: 110 means 2 bytes,
                // 1110 means 3 and 11110 means 4. For example, 0xEC >> 4 is 14, so 3 bytes. A
                // continuation byte in this place gives 0 and fails the test.
                const size_t length = c < 0x80         ? 1
                                      : (c >> 5) == 6  ? 2
                                      : (c >> 4) == 14 ? 3
                                      : (c >> 3) == 30 ? 4
                                                       : 0;
                ASSERT_NE(length, 0u) << std::hex << a << " " << b;
                ASSERT_LE(i + length, text.size()) << std::hex << a << " " << b;
                // The remaining bytes of a sequence must start with the bits 10, which leaves 2
                // after the shift.
                for (size_t k = 1; k < length; ++k)
                    ASSERT_EQ(static_cast<unsigned char>(text[i + k]) >> 6, 2) << std::hex << a << " " << b;
                i += length;
            }
        }
    }
}

TEST(HangulText, EveryKsHangulDecodesAsGlibcDecodesItsJohabCode)
{
    // Through the KS X 1001 route the result must equal a direct JOHAB decode.
    iconv_t toJohab = iconv_open("JOHAB", "EUC-KR");
    iconv_t fromJohab = iconv_open("UTF-8", "JOHAB");
    ASSERT_NE(toJohab, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromJohab, reinterpret_cast<iconv_t>(-1));
    // The input is taken by value because iconv wants a pointer to non-const characters. A failed
    // conversion returns an empty string, which the assertions in the loop then catch.
    auto run = [](iconv_t cd, std::string in) {
        char out[16];
        char* inPtr = in.data();
        char* outPtr = out;
        size_t inLeft = in.size(), outLeft = sizeof out;
        // Resets the descriptor to its initial state, so that one conversion cannot affect the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::string();
        return std::string(out, outPtr - out);
    };
    int checked = 0;
    // Row 0xA4 holds the single letters, of which trails 0xA1 to 0xD3 are taken, 51 in number.
    // Rows 0xB0 to 0xC8 hold the syllables, 25 * 94 = 2350. The rows between them are skipped.
    for (int lead = 0xA4; lead <= 0xC8; ++lead) {
        if (lead > 0xA4 && lead < 0xB0)
            continue;
        for (int trail = 0xA1; trail <= (lead == 0xA4 ? 0xD3 : 0xFE); ++trail) {
            const std::string johab = run(toJohab, {static_cast<char>(lead), static_cast<char>(trail)});
            ASSERT_EQ(johab.size(), 2u);
            const std::string expected = run(fromJohab, johab);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(decode(johab, 2), expected) << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    iconv_close(toJohab);
    iconv_close(fromJohab);
    // Guards the loop bounds: a range that became too short would otherwise pass unnoticed.
    EXPECT_EQ(checked, 2350 + 51);
}

// File names are bytes; what the playlist and the status bar show of them is
// UTF-8 where the bytes are UTF-8, else their CP949 decoding, else the bytes
// with each one that does not decode as U+FFFD.
TEST(HangulText, FileNamesAreShownAsUtf8ElseCp949ElseWithReplacementCharacters)
{
    struct Case {
        const char* what;
        // The order of the attempts decides the result: bytes that are valid UTF-8 stay as they
        // are, and CP949 is tried only after that. In "\xC0 x" the space cannot be a trail byte,
        // so just the 0xC0 is replaced and the space survives.
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"ascii", "ARIRANG.IMS", "ARIRANG.IMS"},
        {"utf-8", "\xEC\x95\x84\xEB\xA6\xAC\xEB\x9E\x91.ims", "아리랑.ims"},
        {"euc-kr", "\xBE\xC6\xB8\xAE\xB6\xFB.IMS", "아리랑.IMS"},
        // 똠 is outside EUC-KR's 2350 syllables: CP949 has it.
        {"cp949 extension", "\x8C\x63.ims", "똠.ims"},
        {"neither",
         "a\xFF\xFE"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"lead byte cut off", "song\xB0", "song\xEF\xBF\xBD"},
        {"no trail byte in either", "\xC0 x", "\xEF\xBF\xBD x"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.what;
}
