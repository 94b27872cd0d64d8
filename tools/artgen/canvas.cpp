/*
 * Rasterises shapes into a grid of float RGB pixels and turns the grid into BMP bytes. A Shape
 * tells whether a point is inside and a Paint gives the colour at a point; both are closures that
 * hold their parameters by value, so they can be nested and outlive their arguments. Canvas::draw
 * samples them for each pixel and mixes the colour into what is already there, so later draws lie
 * over earlier ones. Rounding to whole bytes waits until bmp().
 */
#include "tools/artgen/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Rgb hexColour(const char* hex)
{
    // Steps over the first character unread, so hex must not be empty; "#FF8000" gives 255, 128,
    // 0.
    unsigned long v = std::strtoul(hex + 1, nullptr, 16);
    return {static_cast<float>((v >> 16) & 0xFF), static_cast<float>((v >> 8) & 0xFF),
            static_cast<float>(v & 0xFF)};
}

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Canvas::Canvas(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width) * height) {}

void Canvas::draw(const Shape& shape, const Paint& paint, float opacity)
{
    constexpr int grid = 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Counts which of the 16 sample points, at offsets .125, .375, .625 and .875 each way,
            // fall inside; 8 hits at opacity 0.5 give a cover of 0.25.
            int hits = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                    hits += shape(x + (sx + 0.5f) / grid, y + (sy + 0.5f) / grid);
            if (hits == 0)
                continue;
            float cover = opacity * static_cast<float>(hits) / (grid * grid);
            set(x, y, mix(at(x, y), paint(x + 0.5f, y + 0.5f), cover));
        }
    }
}

void Canvas::draw(const Shape& shape, Rgb colour, float opacity)
{
    draw(
        shape, [colour](float, float) { return colour; }, opacity);
}

void Canvas::blit(const Canvas& from, int dx, int dy)
{
    for (int y = 0; y < from.h; ++y)
        for (int x = 0; x < from.w; ++x)
            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                set(x + dx, y + dy, from.at(x, y));
}

static void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

static void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<uint8_t> Canvas::bmp() const
{
    // BMP rows are padded to a multiple of four bytes: w = 5 needs 15, and (15 + 3) & ~3 gives 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageBytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, static_cast<uint32_t>(w));
    put32(out, static_cast<uint32_t>(h));  // positive: rows stored bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // uncompressed
    put32(out, imageBytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Rgb c = at(x, y);
            out.push_back(channel(c.b));
            out.push_back(channel(c.g));
            out.push_back(channel(c.r));
        }
        for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

Shape circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape roundRect(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        // The nearest point of the rectangle shrunk by radius on each side; only near a corner do
        // both coordinates differ from it, which rounds the corner. Both sides must measure at
        // least 2 * radius, since clamp needs low <= high.
        float cx = std::clamp(x, x0 + radius, x1 - radius);
        float cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Shape polygon(std::vector<std::pair<float, float>> points)
{
    return [points = std::move(points)](float x, float y) {
        bool inside = false;
        // Even-odd rule: each edge that the ray towards greater x crosses flips inside. j starts
        // at the last point, which closes the outline. The division can't be by zero, as the first
        // test holds only when yi and yj differ.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            auto [xi, yi] = points[i];
            auto [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

Shape unite(Shape a, Shape b)
{
    return [=](float x, float y) { return a(x, y) || b(x, y); };
}

Shape intersect(Shape a, Shape b)
{
    return [=](float x, float y) { return a(x, y) && b(x, y); };
}

Shape subtract(Shape a, Shape b)
{
    return [=](float x, float y) { return a(x, y) && !b(x, y); };
}

Shape offset(Shape s, float dx, float dy)
{
    return [=](float x, float y) { return s(x - dx, y - dy); };
}

Paint vertical(float y0, Rgb top, float y1, Rgb bottom)
{
    return [=](float, float y) {
        // Beyond y0 and y1 the end colours continue; equal ends give top everywhere instead of
        // dividing by zero.
        float t = y1 == y0 ? 0.0f : std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f);
        return mix(top, bottom, t);
    };
}
