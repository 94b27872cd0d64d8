/*
 * Composes Hangul glyphs from part bitmaps and renders a line of mixed one-byte and two-byte text
 * into an RGBA image. Choosing a layout sizes the part buffers and fills the set-selection tables,
 * and loading then copies the file into those buffers. Rendering walks the bytes, picks or
 * composes a glyph for each character and paints it at the pen, and premultiplies the colours as a
 * last pass. Rendering only reads the loaded state, so fonts are loaded first; whatever was not
 * loaded draws as blank cells.
 */
#include "hangul/hangul_font_set.h"

#include "base/whole_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

struct LayoutShape {
    int initialSets;
    int medialSets;
    int finalSets;
};

const LayoutShape Shapes[4] = {{8, 4, 4}, {6, 2, 1}, {10, 4, 4}, {2, 1, 2}};

// Initial-set selection. The vowels fall into 11 groups by the room they leave
// the initial (m = 0, 1-8, 9, 10-12, 13, 14, 15-17, 18, 19, 20, 21); each
// group has a set without and a set with a final.
const uint8_t VowelGroup[22] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3, 4, 5, 6, 6, 6, 7, 8, 9, 10};
// Indexed by layout, vowel group and whether there is a final. In layout 0, medial 9 is in group
// 2, so it takes initial set 1 without a final and set 6 with one.
const uint8_t InitialSetByGroup[4][11][2] = {
    {{0, 0}, {0, 5}, {1, 6}, {3, 7}, {1, 6}, {2, 6}, {4, 7}, {2, 6}, {1, 6}, {3, 7}, {0, 5}},
    {{0, 0}, {0, 1}, {2, 3}, {4, 5}, {2, 3}, {3, 3}, {4, 5}, {3, 3}, {2, 3}, {4, 5}, {0, 1}},
    {{0, 0}, {0, 5}, {1, 6}, {3, 8}, {1, 6}, {2, 7}, {4, 9}, {2, 7}, {1, 6}, {3, 8}, {0, 5}},
    {{0, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {0, 0}},
};

// Medial-set selection: ㄱ (1) and ㅋ (16) reach down beside the vowel and
// get their own sets; every other initial shares the second pair.
const uint8_t MedialSetNarrow[4][2] = {{0, 2}, {0, 1}, {0, 2}, {0, 0}};
const uint8_t MedialSetOther[4][2] = {{1, 3}, {0, 1}, {1, 3}, {0, 0}};

// The row for layout 1 is all zeros because that layout has a single final set.
const uint8_t FinalSetByMedial[4][22] = {
    {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1},
    {0},
    {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1},
};

// Johab field value -> component index (0 = none).
struct FieldMaps {
    // Field values not assigned in the constructor keep 0, so they contribute no part to the
    // glyph.
    uint8_t initial[32] = {};
    uint8_t medial[32] = {};
    uint8_t final[32] = {};

    FieldMaps()
    {
        for (int v = 2; v <= 20; ++v)
            initial[v] = static_cast<uint8_t>(v - 1);
        // The medial field values have gaps, but the component indices do not: 7 maps to 5 and the
        // next value, 10, maps to 6.
        const int medialFields[21] = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                      18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
        for (int k = 0; k < 21; ++k)
            medial[medialFields[k]] = static_cast<uint8_t>(k + 1);
        for (int v = 2; v <= 17; ++v)
            final[v] = static_cast<uint8_t>(v - 1);
        // Value 18 is skipped, hence the different offset: 17 maps to 16 and 19 to 17. The last,
        // 29, maps to 27, the highest glyph index in a final set.
        for (int v = 19; v <= 29; ++v)
            final[v] = static_cast<uint8_t>(v - 2);
    }
};

const FieldMaps Maps;

// Reads up to bytes.size() bytes from the start of the file; what is not in
// the file stays as it was (zero). True only when every byte was read. Only
// a regular file is read, and opening never waits on a FIFO.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    return readFileStart(path, bytes);
}

uint8_t premultiply(uint8_t channel, uint8_t alpha)
{
    // The product is computed as int, so it does not overflow, and the division rounds down: 200
    // at alpha 128 becomes 100.
    return static_cast<uint8_t>(channel * alpha / 255);
}

// A value outside the four layouts has no sets at all.
const LayoutShape& shapeOf(HangulFontLayout layout)
{
    // Static, because the function returns a reference that must outlive the call.
    static const LayoutShape None{0, 0, 0};
    return layout >= Layout8x4x4 && layout <= Layout2x1x2 ? Shapes[layout] : None;
}

}  // namespace

HangulFontSet::HangulFontSet() : englishGlyphs(EnglishFontBytes, 0), specialGlyphs(SpecialFontBytes, 0)
{
    setLayout(Layout8x4x4);
}

int HangulFontSet::initialSets(HangulFontLayout layout)
{
    return shapeOf(layout).initialSets;
}
int HangulFontSet::medialSets(HangulFontLayout layout)
{
    return shapeOf(layout).medialSets;
}
int HangulFontSet::finalSets(HangulFontLayout layout)
{
    return shapeOf(layout).finalSets;
}

size_t HangulFontSet::fileBytes(HangulFontLayout layout)
{
    const LayoutShape& s = shapeOf(layout);
    // Layout 0 takes (8 * 20 + 4 * 22 + 4 * 28) * 32 = 11520 bytes; layouts 1, 2 and 3 take 6144,
    // 12800 and 3776.
    return static_cast<size_t>(s.initialSets * InitialGlyphsPerSet + s.medialSets * MedialGlyphsPerSet +
                               s.finalSets * FinalGlyphsPerSet) *
           GlyphBytes;
}

HangulFontLayout HangulFontSet::layoutForFileSize(const std::string& path)
{
    // The error_code overload reports failure without throwing; size 0 then falls into the first
    // range and yields Layout2x1x2.
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        size = 0;
    if (size <= 3999)
        return Layout2x1x2;
    if (size <= 4999)
        return Layout8x4x4;
    if (size <= 7999)
        return Layout6x2x1;
    if (size <= 11999)
        return Layout8x4x4;
    return Layout10x4x4;
}

// Blanks all Hangul part glyphs as well as switching tables, so it has to run before glyphs are
// copied in. It indexes the tables directly, so the layout must already be known to lie in 0..3.
void HangulFontSet::setLayout(HangulFontLayout layout)
{
    fontLayout = layout;
    const LayoutShape& s = Shapes[layout];
    initialGlyphs.assign(static_cast<size_t>(s.initialSets) * InitialGlyphsPerSet * GlyphBytes, 0);
    medialGlyphs.assign(static_cast<size_t>(s.medialSets) * MedialGlyphsPerSet * GlyphBytes, 0);
    finalGlyphs.assign(static_cast<size_t>(s.finalSets) * FinalGlyphsPerSet * GlyphBytes, 0);
    for (int m = 0; m < 22; ++m) {
        for (int h = 0; h < 2; ++h)
            initialSet[m][h] = InitialSetByGroup[layout][VowelGroup[m]][h];
        finalSet[m] = FinalSetByMedial[layout][m];
    }
    // Index 0 is included because a code without an initial still needs a medial set.
    for (int i = 0; i < 20; ++i)
        for (int h = 0; h < 2; ++h)
            medialSet[i][h] = (i == 1 || i == 16) ? MedialSetNarrow[layout][h] : MedialSetOther[layout][h];
}

bool HangulFontSet::loadHangul(const std::string& path, int layout)
{
    // The range is checked while the value is still an int, before it is cast and used as an
    // index.
    if (layout < Layout8x4x4 || layout > Layout2x1x2) {
        setLayout(Layout8x4x4);
        return false;
    }
    setLayout(static_cast<HangulFontLayout>(layout));
    std::vector<uint8_t> file(fileBytes(fontLayout), 0);
    const bool whole = readFile(path, file);
    auto part = file.begin();
    // The file buffer is exactly as long as the three parts together, so the copies consume it
    // completely. They run even after a short read, which keeps the glyphs that did arrive.
    for (auto* glyphs : {&initialGlyphs, &medialGlyphs, &finalGlyphs}) {
        std::copy(part, part + glyphs->size(), glyphs->begin());
        part += glyphs->size();
    }
    return whole;
}

bool HangulFontSet::loadEnglish(const std::string& path)
{
    // Clearing first keeps glyphs of a previously loaded font from surviving a short or failed
    // read.
    englishGlyphs.assign(EnglishFontBytes, 0);
    return readFile(path, englishGlyphs);
}

bool HangulFontSet::loadSpecial(const std::string& path)
{
    specialGlyphs.assign(SpecialFontBytes, 0);
    specialSymbols = true;
    return readFile(path, specialGlyphs);
}

HangulGlyph HangulFontSet::composeGlyph(unsigned char lead, unsigned char trail) const
{
    const int code = lead * 256 + trail;
    // Below the top bit, the code holds three 5-bit fields: initial, medial, final. 0x8862 has
    // fields 2, 3 and 2, which map to i = 1, m = 1, f = 1. In layout 0 that selects initial glyph
    // 5 * 20 + 1 = 101, medial glyph 2 * 22 + 1 = 45 and final glyph 1.
    const int i = Maps.initial[(code >> 10) & 31];
    const int m = Maps.medial[(code >> 5) & 31];
    const int f = Maps.final[code & 31];
    const int h = f != 0 ? 1 : 0;

    HangulGlyph glyph{};
    auto add = [&glyph](const std::vector<uint8_t>& part, size_t index) {
        const uint8_t* source = part.data() + index * GlyphBytes;
        for (int k = 0; k < GlyphBytes; ++k)
            glyph[k] |= source[k];
    };
    // Each part is optional, so a lone consonant or vowel also composes; index 0 means the part is
    // absent.
    if (i != 0)
        add(initialGlyphs, static_cast<size_t>(initialSet[m][h]) * InitialGlyphsPerSet + i);
    if (m != 0)
        add(medialGlyphs, static_cast<size_t>(medialSet[i][h]) * MedialGlyphsPerSet + m);
    if (f != 0)
        add(finalGlyphs, static_cast<size_t>(finalSet[m]) * FinalGlyphsPerSet + f);
    return glyph;
}

void HangulFontSet::paintGlyph(HangulLineImage& image, int penX, const uint8_t* glyph, int bytesPerRow,
                               HangulColour foreground, HangulColour background) const
{
    const int columns = bytesPerRow * 8;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int x = penX + column;
            // Clipping is done per pixel, so a glyph that crosses the right edge keeps its visible
            // columns.
            if (x < 0 || x >= image.width)
                continue;
            // The leftmost pixel is the top bit: column 10 of a 16-wide glyph is bit 5 of the
            // row's second byte.
            const bool set = (glyph[row * bytesPerRow + column / 8] >> (7 - column % 8)) & 1;
            const HangulColour& c = set ? foreground : background;
            uint8_t* pixel = &image.rgba[(static_cast<size_t>(row) * image.width + x) * 4];
            pixel[0] = c.red;
            pixel[1] = c.green;
            pixel[2] = c.blue;
            pixel[3] = c.alpha;
        }
    }
}

HangulLineImage HangulFontSet::renderLine(const char* text, HangulColour foreground,
                                          HangulColour background) const
{
    HangulLineImage image;
    if (text == nullptr || text[0] == '\0')
        return image;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);

    // Eight pixels per byte suits both widths, since a two-byte character is 16 pixels wide.
    image.width = static_cast<int>(8 * length);
    image.height = 16;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (size_t p = 0; p < image.rgba.size(); p += 4) {
        image.rgba[p] = background.red;
        image.rgba[p + 1] = background.green;
        image.rgba[p + 2] = background.blue;
        image.rgba[p + 3] = background.alpha;
    }

    // The pen may run past the image (tabs, a lead byte at the end); such
    // glyphs are clipped. It only grows, by at most 64 per byte, so it cannot
    // overflow for any text that fits in memory as an image.
    long long penX = 0;
    size_t p = 0;
    while (p < length) {
        const unsigned char byte = bytes[p];
        // Limiting the pen to the image width before narrowing it to int keeps the value in range,
        // and a glyph placed there is clipped entirely.
        const int x = penX > image.width ? image.width : static_cast<int>(penX);
        if (byte == 0x09) {
            // Moves to the next multiple of 64 pixels: from 24 it adds 40, and from 64 it adds a
            // full 64. The skipped area keeps the background fill.
            penX += 8 * (8 - ((penX / 8) % 8));
            p += 1;
        } else if (byte < 0x80) {
            paintGlyph(image, x, &englishGlyphs[static_cast<size_t>(byte) * EnglishGlyphBytes], 1, foreground,
                       background);
            penX += 8;
            p += 1;
        } else {
            // A lead byte at the end pairs with the terminating NUL.
            const unsigned char next = bytes[p + 1];
            // With special symbols enabled, this lead byte no longer reaches syllable composition.
            // A trail below 0x80 has no symbol and draws a blank cell.
            if (specialSymbols && byte == 0xD4) {
                static const HangulGlyph Empty{};
                const uint8_t* glyph = next >= 0x80
                                           ? &specialGlyphs[static_cast<size_t>(next - 0x80) * GlyphBytes]
                                           : Empty.data();
                paintGlyph(image, x, glyph, 2, foreground, background);
            } else {
                const HangulGlyph glyph = composeGlyph(byte, next);
                paintGlyph(image, x, glyph.data(), 2, foreground, background);
            }
            penX += 16;
            // After a lead byte at the very end, p is length + 1, which the loop's less-than test
            // still stops.
            p += 2;
        }
    }

    // Premultiplying waits until here because paintGlyph overwrites pixels with plain colours;
    // this way each pixel is scaled exactly once.
    for (size_t q = 0; q < image.rgba.size(); q += 4) {
        const uint8_t alpha = image.rgba[q + 3];
        for (int k = 0; k < 3; ++k)
            image.rgba[q + k] = premultiply(image.rgba[q + k], alpha);
    }
    return image;
}
