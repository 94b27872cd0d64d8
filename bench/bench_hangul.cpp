// The Hangul work done while the player runs: one lyric line image per paint,
// and titles decoded when songs are listed.

#include "hangul/hangul_code.h"
#include "hangul/hangul_font_set.h"
#include "hangul/hangul_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string writePatternFile(const std::string& name, size_t bytes)
{
    std::vector<unsigned char> data(bytes);
    for (size_t k = 0; k < bytes; ++k)
        data[k] = static_cast<unsigned char>(k * 37 + (k >> 5));
    const std::string path = (fs::temp_directory_path() / name).string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}

// 64 bytes of lyric line: 아리랑 아리랑 아라리요 ... with ASCII, a tab and a note symbol.
std::string lyricLine()
{
    const std::string arirang = "\xB4\x61\x9F\xA1\x9C\x77 ";
    std::string line = arirang + arirang + "\xB4\x61\x9C\x61\x9F\xA1\xB5\xA1 \xD4\x85\t(2)";
    while (line.size() < 64)
        line += "\xB4\x61";
    line.resize(64);
    return line;
}

// A font set loaded from patterned files, which are removed again.
void loadPatternFonts(HangulFontSet& fonts)
{
    const std::string han = writePatternFile("chorlet_bench_han.fnt", HangulFontSet::fileBytes(Layout8x4x4));
    const std::string eng = writePatternFile("chorlet_bench_eng.fnt", 4096);
    const std::string ispc = writePatternFile("chorlet_bench_ispc.fnt", 4096);
    fonts.loadHangul(han, Layout8x4x4);
    fonts.loadEnglish(eng);
    fonts.loadSpecial(ispc);
    for (const auto& path : {han, eng, ispc})
        fs::remove(path);
}

void BM_RenderLyricLine(benchmark::State& state)
{
    HangulFontSet fonts;
    loadPatternFonts(fonts);
    const std::string line = lyricLine();
    const HangulColour ink{0x20, 0x20, 0xA0, 0xFF};
    const HangulColour paper{0xA8, 0xE5, 0xF6, 0xFF};
    for (auto _ : state) {
        HangulLineImage image = fonts.renderLine(line.c_str(), ink, paper);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderLyricLine);

void BM_ComposeGlyph(benchmark::State& state)
{
    HangulFontSet fonts;
    loadPatternFonts(fonts);
    unsigned code = 0x8861;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fonts.composeGlyph(code >> 8, code & 0xFF));
        code = code >= 0xD3B7 ? 0x8861 : code + 1;
    }
}
BENCHMARK(BM_ComposeGlyph);

// A 30-byte title, the size of the song file's title field.
void BM_TitleToUtf8(benchmark::State& state)
{
    const std::string title = lyricLine().substr(0, 30);
    for (auto _ : state) {
        std::string text = johabToUtf8(reinterpret_cast<const unsigned char*>(title.data()), title.size());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_TitleToUtf8);

void BM_ConvertHangulToKs(benchmark::State& state)
{
    const std::string title = lyricLine().substr(0, 30);
    char out[31];
    for (auto _ : state) {
        convertHangul(JohabToKs, title.c_str(), out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ConvertHangulToKs);

}  // namespace
