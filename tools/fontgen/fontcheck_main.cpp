// chorlet-fontcheck: how well a HAN.FNT reproduces Unifont's Hangul syllables
// when composed by the player. Prints the share of exact syllables and the
// worst ones, optionally draws them, and fails below the bar.

#include "hangul/hangul_font_set.h"
#include "tools/fontgen/glyph_sheet.h"
#include "tools/fontgen/han_font_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(uint32_t cp)
{
    std::string s;
    s += char(0xE0 | cp >> 12);
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HAN.FNT UNIFONT_HEX [SHEET.ppm [COUNT]]\n", argv[0]);
        return 2;
    }
    HangulFontSet fonts;
    UnifontHex unifont;
    if (!fonts.loadHangul(argv[1], Layout8x4x4) || !unifont.load(argv[2])) {
        std::fprintf(stderr, "chorlet-fontcheck: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    HanFontCheck check = checkHanFont(fonts, unifont);
    int count = argc > 4 ? std::atoi(argv[4]) : 40;
    std::printf("exact: %d of %d (%.1f%%)\n", check.exact, check.syllables, 100.0 * check.exactShare());
    std::printf("illegible (letters run together, stray specks, or more than %d pixels off): %d\n",
                kMaxWrongPixels, check.illegibleCount(kMaxWrongPixels));
    std::printf("worst:");
    for (int i = 0; i < count && i < int(check.mismatches.size()); ++i) {
        const SyllableMismatch& m = check.mismatches[size_t(i)];
        std::printf(" %s(%04X) %d%s", utf8(m.syllable).c_str(), m.johab, m.wrongPixels,
                    HanFontCheck::legible(m, kMaxWrongPixels) ? "" : "!");
    }
    std::printf("\n");
    if (argc > 3) {
        // Three rows per row of syllables: Unifont's glyph, the composed one, and
        // the composed one with its wrong pixels marked.
        GlyphSheet sheet(20, 3);
        for (int row = 0; row * 20 < count && row * 20 < int(check.mismatches.size()); ++row) {
            int end = std::min(count, std::min(int(check.mismatches.size()), row * 20 + 20));
            for (int i = row * 20; i < end; ++i)
                sheet.add(check.mismatches[size_t(i)].wanted);
            sheet.newRow();
            for (int i = row * 20; i < end; ++i)
                sheet.add(check.mismatches[size_t(i)].drawn);
            sheet.newRow();
            for (int i = row * 20; i < end; ++i)
                sheet.addComparison(check.mismatches[size_t(i)].wanted, check.mismatches[size_t(i)].drawn);
            sheet.newRow();
        }
        if (!sheet.writePpm(argv[3]))
            std::fprintf(stderr, "chorlet-fontcheck: cannot write %s\n", argv[3]);
    }
    bool pass = check.exactShare() >= kMinExactShare && check.illegibleCount(kMaxWrongPixels) == 0;
    return pass ? 0 : 1;
}
