// chorlet-fontgen: writes HAN.FNT (layout 0), ENG.FNT and ISPC.FNT from GNU
// Unifont's .hex file, a 16-pixel Korean PCF font and the special-symbol table.

#include "tools/fontgen/font_files.h"
#include "tools/fontgen/han_font_builder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Closing before the test flushes the buffer, so a write that fails late still shows in the stream
// state, as does a failed open.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

}  // namespace

// Checks the inputs and the special glyphs before writing, so bad input leaves the output folder
// untouched. Returns 2 for wrong usage and 1 for other failures.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s UNIFONT_HEX KOREAN_PCF SYMBOL_TABLE OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string hexPath = argv[1], pcfPath = argv[2], tablePath = argv[3], outDir = argv[4];

    UnifontHex unifont;
    if (!unifont.load(hexPath)) {
        std::fprintf(stderr, "chorlet-fontgen: cannot read %s\n", hexPath.c_str());
        return 1;
    }
    PcfFont korean;
    if (!korean.load(pcfPath)) {
        std::fprintf(stderr, "chorlet-fontgen: cannot read %s\n", pcfPath.c_str());
        return 1;
    }
    std::ifstream tableFile(tablePath);
    std::ostringstream tableText;
    // Reading through rdbuf leaves tableFile's own state alone, so the test below still tells
    // whether the file opened.
    tableText << tableFile.rdbuf();
    std::string error;
    std::vector<uint32_t> symbols = parseSymbolTable(tableText.str(), &error);
    // The count must be exact, as buildSpecialFont ignores entries past 128 and leaves blanks when
    // there are fewer.
    if (!tableFile || !error.empty() || symbols.size() != size_t(kSpecialGlyphs)) {
        std::fprintf(stderr, "chorlet-fontgen: %s: %s (%zu symbols, want %d)\n", tablePath.c_str(),
                     error.empty() ? "wrong count" : error.c_str(), symbols.size(), kSpecialGlyphs);
        return 1;
    }

    HanFontParts parts = buildHanFont(unifont);
    std::vector<SymbolSource> sources;
    std::vector<uint8_t> special = buildSpecialFont(symbols, korean, unifont, &sources);
    // A missing symbol would be a blank in the font, so it stops the run. n can index symbols too,
    // because both lists have kSpecialGlyphs entries by now.
    for (size_t n = 0; n < sources.size(); ++n)
        if (sources[n] == SymbolSource::Missing) {
            std::fprintf(stderr, "chorlet-fontgen: no glyph for U+%04X (symbol %zu)\n", symbols[n], n);
            return 1;
        }

    // The first failure skips the remaining files but leaves those already written in place.
    if (!writeFile(outDir + "/HAN.FNT", parts.fileBytes()) ||
        !writeFile(outDir + "/ENG.FNT", buildEnglishFont(unifont)) ||
        !writeFile(outDir + "/ISPC.FNT", special)) {
        std::fprintf(stderr, "chorlet-fontgen: cannot write into %s\n", outDir.c_str());
        return 1;
    }
    int fromKorean = 0;
    for (SymbolSource s : sources)
        fromKorean += s == SymbolSource::Baekmuk;
    std::printf("chorlet-fontgen: HAN.FNT, ENG.FNT, ISPC.FNT (%d of %d symbols from %s)\n", fromKorean,
                kSpecialGlyphs, pcfPath.c_str());
    return 0;
}
