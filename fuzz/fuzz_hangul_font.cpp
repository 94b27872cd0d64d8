// Hangul bitmap fonts and line images from arbitrary bytes: font files of any
// size and content in any layout number, then syllable composition and the
// line image of an arbitrary text.
//
// Input: text length u8, the text, layout s8, HAN.FNT size u16 and fill byte,
// ENG.FNT size u16, ISPC.FNT size u16 (0xFFFF: not loaded), foreground and
// background RGBA, then the font bytes in file order. A file is as long as its
// size says: the font bytes given first, the fill byte after them.

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "hangul/hangul_font_set.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool writeFont(const FuzzInputFile& file, ByteReader& in, size_t size, uint8_t fill)
{
    std::vector<uint8_t> bytes = in.bytes(size);
    bytes.resize(size, fill);
    return file.write(bytes.data(), bytes.size());
}

HangulColour readColour(ByteReader& in)
{
    HangulColour colour;
    colour.red = in.u8();
    colour.green = in.u8();
    colour.blue = in.u8();
    colour.alpha = in.u8();
    return colour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile hanFile("han.fnt");
    static const FuzzInputFile engFile("eng.fnt");
    static const FuzzInputFile specialFile("ispc.fnt");

    ByteReader in(data, size);
    std::vector<uint8_t> textBytes = in.bytes(in.u8());
    const std::string text(textBytes.begin(), textBytes.end());  // stops at a NUL when drawn
    const int layout = in.s8();
    const size_t hanSize = in.u16();
    const uint8_t fill = in.u8();
    const size_t engSize = in.u16();
    const uint16_t specialSize = in.u16();
    const HangulColour foreground = readColour(in);
    const HangulColour background = readColour(in);

    if (!writeFont(hanFile, in, hanSize, fill) || !writeFont(engFile, in, engSize, fill))
        return 0;
    const bool special = specialSize != 0xFFFF;
    if (special && !writeFont(specialFile, in, specialSize, fill))
        return 0;

    HangulFontSet fonts;
    const HangulFontLayout guessed = HangulFontSet::layoutForFileSize(hanFile.path());
    if (guessed < Layout8x4x4 || guessed > Layout2x1x2)
        std::abort();
    fonts.loadHangul(hanFile.path(), layout);
    fonts.loadEnglish(engFile.path());
    if (special)
        fonts.loadSpecial(specialFile.path());
    if (fonts.layout() < Layout8x4x4 || fonts.layout() > Layout2x1x2)
        std::abort();

    volatile int sink = 0;
    for (size_t i = 0; i + 1 < textBytes.size(); ++i) {
        const HangulGlyph glyph = fonts.composeGlyph(textBytes[i], textBytes[i + 1]);
        sink = sink + glyph[0] + glyph[31];
    }

    const HangulLineImage image = fonts.renderLine(text.c_str(), foreground, background);
    const size_t length = std::strlen(text.c_str());
    const int expectedWidth = static_cast<int>(8 * length);
    if (image.width != expectedWidth)
        std::abort();
    if (image.width > 0 && image.height != 16)
        std::abort();
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        std::abort();
    // Premultiplied: no colour channel above its alpha.
    for (size_t p = 0; p < image.rgba.size(); p += 4)
        if (image.rgba[p] > image.rgba[p + 3] || image.rgba[p + 1] > image.rgba[p + 3] ||
            image.rgba[p + 2] > image.rgba[p + 3])
            std::abort();
    return 0;
}
