#pragma once
// A tiny RGB drawing surface for the program's art: shapes are given as
// inside-tests and drawn with 4 x 4 supersampling, colours as functions of the
// pixel position, and the result is written as a 24-bit Windows BMP file.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// "#RRGGBB".
Rgb hexColour(const char* hex);
Rgb mix(Rgb a, Rgb b, float t);  // t = 0 gives a, 1 gives b

using Shape = std::function<bool(float x, float y)>;  // pixel centres sit at .5
using Paint = std::function<Rgb(float x, float y)>;

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return w; }
    int height() const { return h; }
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
    void set(int x, int y, Rgb c) { pixels[static_cast<size_t>(y) * w + x] = c; }

    // Blends paint over the pixels by the share of each pixel the shape covers.
    void draw(const Shape& shape, const Paint& paint, float opacity = 1.0f);
    void draw(const Shape& shape, Rgb colour, float opacity = 1.0f);
    // Copies another canvas with its top-left corner at (dx, dy), clipped.
    void blit(const Canvas& from, int dx, int dy);

    // The bytes of a 24-bit bottom-up BMP file with a 54-byte header.
    std::vector<uint8_t> bmp() const;

private:
    int w, h;
    std::vector<Rgb> pixels;
};

Shape circle(float cx, float cy, float r);
Shape roundRect(float x0, float y0, float x1, float y1, float radius);
Shape polygon(std::vector<std::pair<float, float>> points);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape offset(Shape s, float dx, float dy);
Paint vertical(float y0, Rgb top, float y1, Rgb bottom);  // a linear gradient
