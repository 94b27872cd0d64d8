/*
 * Checks that HangulFontSet::drawText paints a line of text onto a wxDC at the requested place and
 * in the requested colours. A global environment starts wxWidgets first, since bitmaps and device
 * contexts need a running toolkit. Tests that need visible glyphs write a small English font to a
 * temporary file, load it and delete it. They then draw on a canvas of one known colour and
 * compare single pixels of the resulting wxImage.
 */
#include "hangul/hangul_font_set.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The toolkit with a GUI application object, started once for the whole
// program (a bare wxInitializer would bring up only the console half).
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wxApp::SetInstance(new wxApp);
        int argc = 1;
        char name[] = "test_hangul_draw_text";
        char* argv[] = {name, nullptr};
        // A failed ASSERT returns from SetUp here, so started stays false and TearDown skips the
        // cleanup of a toolkit that did not come up.
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        started = true;
    }
    void TearDown() override
    {
        if (started)
            wxEntryCleanup();
    }
    bool started = false;
};

// Registered during static initialisation, before GoogleTest runs the tests. GoogleTest takes
// ownership of the object.
const auto* const Toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

const wxColour Fill(0x20, 0x40, 0x60);
const wxColour Ink(0xF0, 0x10, 0x10);
const wxColour Paper(0x10, 0xF0, 0x10);

// ENG.FNT where 'A' is inked in its left four columns and everything else blank.
std::string writeEnglishFont()
{
    // A glyph is 16 bytes, one per row with the leftmost pixel in the top bit, so 256 characters
    // fill 4096 bytes. 'A' is 65 and starts at byte 1040.
    std::vector<uint8_t> font(4096, 0);
    for (int row = 0; row < 16; ++row)
        font['A' * 16 + row] = 0xF0;
    const std::string path =
        (fs::temp_directory_path() / ("chorlet_draw_text_" + std::to_string(::getpid()) + ".fnt")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(font.data(), 1, font.size(), f);
        std::fclose(f);
    }
    return path;
}

// Draws text at (x, y) on a 40 x 20 canvas filled with Fill and returns it.
wxImage drawOnCanvas(const HangulFontSet& fonts, int x, int y, const char* text, const wxColour& foreground,
                     const wxColour& background)
{
    wxBitmap canvas(40, 20, 24);
    {
        // The inner scope ends the device context before the conversion, so the bitmap is no
        // longer selected into it when its pixels are read.
        wxMemoryDC dc(canvas);
        dc.SetBackground(wxBrush(Fill));
        dc.Clear();
        fonts.drawText(dc, x, y, text, foreground, background);
    }
    return canvas.ConvertToImage();
}

wxColour pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

}  // namespace

TEST(HangulDrawText, PaintsTheLineImageAtItsPosition)
{
    HangulFontSet fonts;
    const std::string path = writeEnglishFont();
    ASSERT_TRUE(fonts.loadEnglish(path));
    fs::remove(path);

    // Two 8-pixel glyphs at x 5 cover columns 5 to 20 and rows 2 to 17. Ink fills columns 5 to 8
    // and 13 to 16, and the four Fill points lie one pixel outside the edges.
    const wxImage image = drawOnCanvas(fonts, 5, 2, "AA", Ink, Paper);
    ASSERT_TRUE(image.IsOk());
    struct Case {
        int x, y;
        wxColour expected;
    } cases[] = {
        {5, 2, Ink},     {8, 17, Ink}, {9, 2, Paper}, {12, 10, Paper}, {13, 2, Ink},
        {20, 17, Paper}, {4, 2, Fill}, {21, 2, Fill}, {5, 1, Fill},    {5, 18, Fill},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixel(image, c.x, c.y), c.expected) << "at " << c.x << ", " << c.y;
}

TEST(HangulDrawText, TransparentBackgroundLeavesTheCanvas)
{
    HangulFontSet fonts;
    const std::string path = writeEnglishFont();
    ASSERT_TRUE(fonts.loadEnglish(path));
    fs::remove(path);

    const wxImage image = drawOnCanvas(fonts, 0, 0, "A", Ink, wxColour(0xFF, 0xFF, 0xFF, 0));
    EXPECT_EQ(pixel(image, 0, 0), Ink);
    EXPECT_EQ(pixel(image, 3, 15), Ink);
    EXPECT_EQ(pixel(image, 4, 0), Fill);
    EXPECT_EQ(pixel(image, 7, 15), Fill);
}

TEST(HangulDrawText, EmptyTextDrawsNothing)
{
    HangulFontSet fonts;
    // The cast gives both elements the type const char*, so that the braced list has a single
    // element type.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        const wxImage image = drawOnCanvas(fonts, 0, 0, text, Ink, Paper);
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int y = 0; y < image.GetHeight(); ++y)
                ASSERT_EQ(pixel(image, x, y), Fill);
    }
}

TEST(HangulDrawText, TranslucentColoursBlendOnceOverTheCanvas)
{
    HangulFontSet fonts;
    const std::string path = writeEnglishFont();
    ASSERT_TRUE(fonts.loadEnglish(path));
    fs::remove(path);

    struct Case {
        wxColour ink;
    } cases[] = {
        {wxColour(0xF0, 0x10, 0x10, 128)},
        {wxColour(0xFF, 0xFF, 0xFF, 64)},
        {wxColour(0x00, 0x80, 0xFF, 200)},
    };
    for (const auto& c : cases) {
        const wxImage image = drawOnCanvas(fonts, 0, 0, "A", c.ink, wxColour(0, 0, 0, 0));
        const wxColour got = pixel(image, 1, 1);
        // Source-over blending, rounded to nearest. For the first ink, red is 240 * 0.502 + 32 *
        // 0.498 + 0.5, cut to 136. Blending twice would give about 188, far outside the tolerance
        // of 3.
        const double a = c.ink.Alpha() / 255.0;
        const int expected[3] = {static_cast<int>(c.ink.Red() * a + Fill.Red() * (1 - a) + 0.5),
                                 static_cast<int>(c.ink.Green() * a + Fill.Green() * (1 - a) + 0.5),
                                 static_cast<int>(c.ink.Blue() * a + Fill.Blue() * (1 - a) + 0.5)};
        EXPECT_NEAR(got.Red(), expected[0], 3) << c.ink.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_NEAR(got.Green(), expected[1], 3) << c.ink.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_NEAR(got.Blue(), expected[2], 3) << c.ink.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_EQ(pixel(image, 5, 1), Fill);
    }
}
