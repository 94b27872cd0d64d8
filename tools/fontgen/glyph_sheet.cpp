/*
 * Collects pairs of glyphs in rows and paints them into one colour-coded picture. A plain glyph is
 * stored as a pair with itself, so a single painting path serves both kinds of cell. Nothing is
 * drawn until writePpm, which sizes the picture from the rows held so far and leaves them
 * unchanged.
 */
#include "tools/fontgen/glyph_sheet.h"

#include <cstdio>

// Values below 1 are raised to 1, because writePpm divides by scale and needs room for a cell in
// each row.
GlyphSheet::GlyphSheet(int cellsPerRow, int scale)
    : cellsPerRow(cellsPerRow < 1 ? 1 : cellsPerRow), scale(scale < 1 ? 1 : scale)
{}

void GlyphSheet::add(const Glyph16& glyph)
{
    addComparison(glyph, glyph);
}

void GlyphSheet::addComparison(const Glyph16& wanted, const Glyph16& drawn)
{
    // Opens a row for the first cell and whenever the last one is full. No row therefore exceeds
    // cellsPerRow, which the buffer size in writePpm relies on.
    if (rows.empty() || int(rows.back().size()) >= cellsPerRow)
        rows.emplace_back();
    rows.back().push_back({wanted, drawn});
}

void GlyphSheet::newRow()
{
    rows.emplace_back();
}

bool GlyphSheet::writePpm(const std::string& path) const
{
    // Each cell carries the gap to its right and below; the extra gap is the left and top border.
    // At scale 2 with 10 cells, that is 4 + 10 * 36 = 364 pixels across.
    const int gap = 2 * scale;
    const int cell = 16 * scale + gap;
    const int width = gap + cellsPerRow * cell;
    const int height = gap + int(rows.size()) * cell;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0xE0);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cellGlyphs = rows[r][c];
            for (int y = 0; y < 16 * scale; ++y) {
                for (int x = 0; x < 16 * scale; ++x) {
                    bool want = glyphPixel(cellGlyphs.wanted, x / scale, y / scale);
                    bool draw = glyphPixel(cellGlyphs.drawn, x / scale, y / scale);
                    uint8_t colour[3] = {255, 255, 255};
                    if (want && draw)
                        colour[0] = colour[1] = colour[2] = 0;
                    else if (want)
                        colour[0] = 230, colour[1] = 30, colour[2] = 30;
                    else if (draw)
                        colour[0] = 30, colour[1] = 60, colour[2] = 230;
                    size_t px = size_t(gap + int(c) * cell + x);
                    size_t py = size_t(gap + int(r) * cell + y);
                    uint8_t* p = &rgb[(py * size_t(width) + px) * 3];
                    p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
                }
            }
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose comes first so the file is closed even after a short write; its result counts because
    // buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}
