// chorlet-fontshot: draws text with the player's own HangulFontSet into a PNG
// for checking the generated fonts by eye: the first verse of Arirang, the
// special symbols and the English glyphs.

#include "hangul/hangul_font_set.h"
#include "tools/fontgen/hangul_syllables.h"
#include "tools/fontgen/png_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// UTF-8 text to the Johab bytes the player draws: precomposed syllables
// become their two-byte codes, ASCII stays, anything else becomes '?'.
std::string toJohab(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        // The lead byte gives the number of continuation bytes, and the mask keeps only its
        // payload bits. For EC 95 84, extra is 2 and the mask is 0x0F, so cp starts as 0x0C,
        // becomes 0x315 and ends as 0xC544.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        cp = c & (0x3F >> extra);
        // The size test stops a sequence cut off at the end of the text from reading past the
        // string; i then lands beyond the end and the outer loop finishes.
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if (cp >= kFirstSyllable && cp < kFirstSyllable + kSyllableCount) {
            uint16_t code = johabCodeOf(cp);
            // High byte first, the order in which the player reads a pair. johabCodeOf sets bit
            // 15, so this byte is at least 0x80 and can't be taken for ASCII.
            out += char(code >> 8);
            out += char(code & 0xFF);
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR OUTPUT.png\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    HangulFontSet fonts;
    bool loaded = fonts.loadHangul(dir + "/HAN.FNT", Layout8x4x4);
    // The load call stands left of && so that it runs even when an earlier font failed; swapped, a
    // failure would skip the remaining loads.
    loaded = fonts.loadEnglish(dir + "/ENG.FNT") && loaded;
    loaded = fonts.loadSpecial(dir + "/ISPC.FNT") && loaded;
    if (!loaded) {
        std::fprintf(stderr, "chorlet-fontshot: cannot read the fonts in %s\n", dir.c_str());
        return 1;
    }

    std::vector<std::string> lines = {
        toJohab("\xEC\x95\x84\xEB\xA6\xAC\xEB\x9E\x91 \xEC\x95\x84\xEB\xA6\xAC\xEB\x9E\x91 "
                "\xEC\x95\x84\xEB\x9D\xBC\xEB\xA6\xAC\xEC\x9A\x94"),  // 아리랑 아리랑 아라리요
        toJohab("\xEC\x95\x84\xEB\xA6\xAC\xEB\x9E\x91 \xEA\xB3\xA0\xEA\xB0\x9C\xEB\xA1\x9C "
                "\xEB\x84\x98\xEC\x96\xB4\xEA\xB0\x84\xEB\x8B\xA4"),  // 아리랑 고개로 넘어간다
        "",
    };
    for (int row = 0; row < 4; ++row) {
        std::string symbols;
        // Trail bytes 0x80 to 0xFF under the one lead byte 0xD4, 32 two-byte codes to a line.
        for (int n = row * 32; n < row * 32 + 32; ++n) {
            symbols += char(0xD4);
            symbols += char(0x80 + n);
        }
        lines.push_back(symbols);
    }
    lines.push_back("");
    for (int row = 0; row < 2; ++row) {
        std::string ascii;
        // The first line holds codes 32 to 79, the second 80 to 126: the extra test drops 127,
        // which is a control code.
        for (int c = 32 + row * 48; c < 32 + row * 48 + 48 && c < 127; ++c)
            ascii += char(c);
        lines.push_back(ascii);
    }
    lines.push_back("Chorlet: ENG.FNT, HAN.FNT and ISPC.FNT");

    // Dark blue on the lyric bar's light blue, each pixel drawn 2 x 2.
    const HangulColour ink{0x0F, 0x63, 0x9C, 255};
    const HangulColour paper{0xA8, 0xE5, 0xF6, 255};
    const int scale = 2, margin = 8;
    int width = 0;
    std::vector<HangulLineImage> images;
    for (const std::string& line : lines) {
        images.push_back(fonts.renderLine(line.c_str(), ink, paper));
        // Lines differ in length, so the picture takes the width of the widest one.
        width = std::max(width, images.back().width);
    }
    int imageWidth = (width + 2 * margin) * scale;
    // Each line takes 18 pixels, blank ones included, since they have an entry in images too. The
    // 11 lines above give (11 * 18 + 16) * 2 = 428 pixels.
    int imageHeight = (int(images.size()) * 18 + 2 * margin) * scale;
    // Starts out white, which stays visible in the margins and wherever no line image covers the
    // picture.
    std::vector<uint8_t> rgb(size_t(imageWidth) * size_t(imageHeight) * 3, 0xFF);
    for (size_t l = 0; l < images.size(); ++l) {
        const HangulLineImage& img = images[l];
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        size_t px = size_t((margin + x) * scale + sx);
                        size_t py = size_t((margin + int(l) * 18 + y) * scale + sy);
                        uint8_t* q = &rgb[(py * size_t(imageWidth) + px) * 3];
                        q[0] = p[0], q[1] = p[1], q[2] = p[2];
                    }
            }
        }
    }
    if (!writePng(argv[2], imageWidth, imageHeight, rgb)) {
        std::fprintf(stderr, "chorlet-fontshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
