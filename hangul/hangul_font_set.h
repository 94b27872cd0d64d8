#pragma once
// Hangul bitmap fonts: syllables composed from initial, medial and final part
// glyphs (HAN.FNT), 8 x 16 ASCII glyphs (ENG.FNT) and 16 x 16 special symbols
// (ISPC.FNT), and the 16-pixel-high RGBA image of one Johab-coded text line.
//
// Everything but drawText is GUI-free (target chorlet_hangul); drawText, which
// paints the line image on a wx device context, lives in chorlet_hangul_wx.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxDC;
class wxColour;

// How many glyph sets each part of a HAN.FNT file holds.
enum HangulFontLayout {
    Layout8x4x4 = 0,
    Layout6x2x1 = 1,
    Layout10x4x4 = 2,
    Layout2x1x2 = 3,
};

// One colour of a text line; alpha 255 is opaque.
struct HangulColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

// A rendered line: width x height pixels, 4 bytes each (red, green, blue,
// alpha), rows top to bottom, colour channels premultiplied by alpha.
struct HangulLineImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Where the three files of a font set are read from; the owner decides where
// the program's data lies.
struct HangulFontFiles {
    std::string han;      // HAN.FNT
    std::string english;  // ENG.FNT
    std::string special;  // ISPC.FNT
};

// A 16 x 16 glyph: 16 rows of two bytes, most significant bit leftmost.
using HangulGlyph = std::array<uint8_t, 32>;

class HangulFontSet {
public:
    static constexpr int GlyphBytes = 32;
    static constexpr int EnglishGlyphBytes = 16;
    static constexpr int EnglishFontBytes = 4096;
    static constexpr int SpecialFontBytes = 4096;
    static constexpr int InitialGlyphsPerSet = 20;
    static constexpr int MedialGlyphsPerSet = 22;
    static constexpr int FinalGlyphsPerSet = 28;

    // Starts as an empty layout-0 set: every glyph blank, special symbols off.
    HangulFontSet();

    // The layout a HAN.FNT file of this size is taken to have; a missing file
    // counts as size 0.
    static HangulFontLayout layoutForFileSize(const std::string& path);

    // Number of sets of each part in a layout, and the bytes they take.
    static int initialSets(HangulFontLayout layout);
    static int medialSets(HangulFontLayout layout);
    static int finalSets(HangulFontLayout layout);
    static size_t fileBytes(HangulFontLayout layout);

    // Reads the initial, medial and final parts in that order and selects the
    // layout's set tables. Glyphs the file is too short for stay blank; false
    // when the file could not be read whole (a layout outside 0..3 loads an
    // empty layout-0 set and returns false).
    bool loadHangul(const std::string& path, int layout);

    // Reads 256 glyphs of 8 x 16; false when the file is missing or short
    // (unread glyphs stay blank).
    bool loadEnglish(const std::string& path);

    // Reads 128 symbols of 16 x 16 and enables them (0xD4, 0x80 + n draws
    // symbol n), even when the file is missing or short.
    bool loadSpecial(const std::string& path);

    HangulFontLayout layout() const { return fontLayout; }
    bool specialEnabled() const { return specialSymbols; }

    // The syllable glyph of a two-byte Johab code: the OR of its initial,
    // medial and final part glyphs, each from the set its neighbours select.
    HangulGlyph composeGlyph(unsigned char lead, unsigned char trail) const;

    // Builds the image of a NUL-terminated Johab line: 8 x length by 16 pixels
    // filled with background, set glyph bits in foreground. An empty text
    // gives an image of width 0.
    HangulLineImage renderLine(const char* text, HangulColour foreground, HangulColour background) const;

    // Paints renderLine's image on dc with its top-left corner at (x, y),
    // blending by alpha. GUI thread only; defined in chorlet_hangul_wx.
    void drawText(wxDC& dc, int x, int y, const char* text, const wxColour& foreground,
                  const wxColour& background) const;

private:
    void setLayout(HangulFontLayout layout);
    void paintGlyph(HangulLineImage& image, int penX, const uint8_t* glyph, int bytesPerRow,
                    HangulColour foreground, HangulColour background) const;

    HangulFontLayout fontLayout = Layout8x4x4;
    std::vector<uint8_t> initialGlyphs;
    std::vector<uint8_t> medialGlyphs;
    std::vector<uint8_t> finalGlyphs;
    std::vector<uint8_t> englishGlyphs;
    std::vector<uint8_t> specialGlyphs;
    bool specialSymbols = false;

    // Set selection of the current layout: initial set by [medial][has final],
    // medial set by [initial][has final], final set by [medial].
    uint8_t initialSet[22][2] = {};
    uint8_t medialSet[20][2] = {};
    uint8_t finalSet[22] = {};
};
