/*
 * Turns three 16 x 16 character maps into complete BMP files in memory. Each public function
 * passes its map and palette to EncodeBmp, which resolves every character through Lookup and
 * writes the header numbers with Put16 and Put32. The bytes sit in a function-local static, so
 * encoding happens on the first call only and later calls return a reference to the same vector.
 */
#include "app/main_frame_art.h"

#include <cstdint>
#include <cstring>

// Pixel maps, top row first. Each character picks a colour from the palette of
// its image; a colour with alpha 0 is see-through (the icon only: the row marks
// are 24-bit and paint their background).
struct Colour {
    char key;
    uint8_t r, g, b, a;
};

static const char* const IconRows[16] = {
    "................", "......oooo......", "....oo####oo....", "...o###..###o...",
    "..o##......##o..", "..o#...##...#o..", ".o#...#..#...#o.", ".o#..#....#..#o.",
    ".o#..#....#..#o.", ".o#...#..#...#o.", "..o#...##...#o..", "..o##......##o..",
    "...o###..###o...", "....oo####oo....", "......oooo......", "................",
};
static const Colour IconPalette[] = {
    {'.', 0, 0, 0, 0},
    {'o', 24, 40, 72, 255},
    {'#', 250, 170, 40, 255},
};

static const char* const IdleRows[16] = {
    "................", "................", "................", "................",
    "................", "................", "......++++......", "......+--+......",
    "......+--+......", "......++++......", "................", "................",
    "................", "................", "................", "................",
};
static const char* const PlayingRows[16] = {
    "................", "................", "....#...........", "....##..........",
    "....###.........", "....####........", "....#####.......", "....######......",
    "....######......", "....#####.......", "....####........", "....###.........",
    "....##..........", "....#...........", "................", "................",
};
// Alpha has no effect here: both marks are encoded at 24 bits, where EncodeBmp leaves that byte
// out.
static const Colour MarkPalette[] = {
    {'.', 255, 255, 255, 255},
    {'+', 150, 150, 150, 255},
    {'-', 215, 215, 215, 255},
    {'#', 30, 150, 60, 255},
};

template <size_t N>
static Colour Lookup(const Colour (&palette)[N], char key)
{
    for (const Colour& c : palette)
        if (c.key == key)
            return c;
    // A key missing from the palette gets the first entry, so the background '.' stays first in
    // both palettes.
    return palette[0];
}

static void Put16(std::vector<unsigned char>& out, uint16_t v)
{
    // Low byte first, as BMP requires, whatever the byte order of the machine.
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}

static void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xFF);
}

// A bottom-up BI_RGB Windows bitmap; 24-bit rows are padded to 4 bytes.
template <size_t N>
static std::vector<unsigned char> EncodeBmp(const char* const (&rows)[16], const Colour (&palette)[N],
                                            int bitsPerPixel)
{
    const int width = 16, height = 16;
    const int bytesPerPixel = bitsPerPixel / 8;
    // Rounds up to a multiple of 4: 16 pixels give 48 bytes at 24 bits and 64 at 32, so this width
    // needs no padding.
    const int stride = (width * bytesPerPixel + 3) & ~3;
    const uint32_t pixelBytes = stride * height;
    // File header plus info header; pixels follow at once, as there is no colour table. A 24-bit
    // mark takes 54 + 768 = 822 bytes.
    const uint32_t offset = 14 + 40;

    std::vector<unsigned char> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + pixelBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, width);
    // A positive height declares the bottom row first, so the loop below must run from the last
    // row up or the image would be flipped.
    Put32(out, height);
    Put16(out, 1);
    Put16(out, bitsPerPixel);
    Put32(out, 0);  // BI_RGB
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            Colour c = Lookup(palette, rows[y][x]);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            if (bytesPerPixel == 4)
                out.push_back(c.a);
        }
        // Measured from the row's start, because the 54 header bytes are not a multiple of 4.
        while (out.size() - rowStart < static_cast<size_t>(stride))
            out.push_back(0);
    }
    return out;
}

const std::vector<unsigned char>& windowIconBmp()
{
    static const std::vector<unsigned char> bmp = EncodeBmp(IconRows, IconPalette, 32);
    return bmp;
}

const std::vector<unsigned char>& idleMarkBmp()
{
    static const std::vector<unsigned char> bmp = EncodeBmp(IdleRows, MarkPalette, 24);
    return bmp;
}

const std::vector<unsigned char>& playingMarkBmp()
{
    static const std::vector<unsigned char> bmp = EncodeBmp(PlayingRows, MarkPalette, 24);
    return bmp;
}
