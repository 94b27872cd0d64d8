#pragma once
// A picture of glyphs for looking at by eye: rows of cells, written as a binary
// PPM (ImageMagick's convert turns it into a PNG).

#include "tools/fontgen/unifont_hex.h"

#include <cstdint>
#include <string>
#include <vector>

class GlyphSheet {
public:
    // cellsPerRow cells of 16 x 16 pixels, each drawn scale x scale, with a gap.
    GlyphSheet(int cellsPerRow, int scale);

    // One cell: set pixels black on white.
    void add(const Glyph16& glyph);
    // One cell showing how drawn differs from wanted: common pixels black,
    // missing ones red, extra ones blue.
    void addComparison(const Glyph16& wanted, const Glyph16& drawn);
    // Leaves the rest of the current row empty.
    void newRow();

    bool writePpm(const std::string& path) const;

private:
    struct Cell {
        Glyph16 wanted{};
        Glyph16 drawn{};
    };
    int cellsPerRow;
    int scale;
    std::vector<std::vector<Cell>> rows;
};
