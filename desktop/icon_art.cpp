// Draws the application icon: writes the scalable SVG and the PNG renderings
// at the sizes the hicolor theme wants, all from one list of shapes, so the
// bitmaps always match the vector picture and every build makes the same bytes.
// Usage: chorlet-iconart OUTPUT_FOLDER SIZE...

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The picture is drawn on a 256 x 256 canvas; the bitmaps scale it down.
constexpr double Canvas = 256.0;

struct Colour {
    uint8_t r, g, b;
};

struct Point {
    double x, y;
};

enum class Kind { RoundRect, Ellipse, Polygon };

// The kind decides how a to e are read, so inside() and svg() must agree on it. For a RoundRect c
// and d are the right and bottom edges, not a size; a Polygon leaves all five at 0.
struct Shape {
    Kind kind;
    Colour colour;
    // RoundRect: x0 y0 x1 y1 radius; Ellipse: cx cy rx ry angle (degrees).
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    std::vector<Point> points;  // Polygon corners, in order
};

// A skin-dark tile with a gold quaver over the green bars of a level meter:
// the player's own window in one picture.
std::vector<Shape> picture()
{
    const Colour tile{0x1d, 0x24, 0x33}, rim{0x3a, 0x46, 0x60};
    const Colour gold{0xf2, 0xc1, 0x4e}, green{0x3c, 0xcf, 0x6e}, dimGreen{0x1f, 0x6b, 0x3a};
    std::vector<Shape> shapes;
    // List order is painting order, later shapes covering earlier ones, so the rim has to precede
    // the tile. The tile is inset by 10 units on each side, which leaves that much rim showing.
    shapes.push_back({Kind::RoundRect, rim, 12, 12, 244, 244, 44, {}});
    shapes.push_back({Kind::RoundRect, tile, 22, 22, 234, 234, 36, {}});
    const double barLeft[] = {148, 176, 204};
    const double barTop[] = {150, 112, 168};
    for (int i = 0; i < 3; ++i) {
        shapes.push_back({Kind::RoundRect, dimGreen, barLeft[i], 96, barLeft[i] + 20, 210, 4, {}});
        shapes.push_back({Kind::RoundRect, green, barLeft[i], barTop[i], barLeft[i] + 20, 210, 4, {}});
    }
    shapes.push_back({Kind::Ellipse, gold, 92, 176, 36, 26, -22, {}});
    shapes.push_back({Kind::RoundRect, gold, 112, 52, 126, 178, 3, {}});
    shapes.push_back({Kind::Polygon, gold, 0, 0, 0, 0, 0, {{118, 52}, {170, 82}, {170, 110}, {118, 82}}});
    return shapes;
}

bool inside(const Shape& s, double x, double y)
{
    switch (s.kind) {
    case Kind::RoundRect: {
        if (x < s.a || x > s.c || y < s.b || y > s.d)
            return false;
        // Distance to the inner rectangle shrunk by the radius.
        double dx = std::max({s.a + s.e - x, 0.0, x - (s.c - s.e)});
        double dy = std::max({s.b + s.e - y, 0.0, y - (s.d - s.e)});
        // Beside a straight edge one of dx and dy is 0, so just the corners are cut. For the rim,
        // (15, 128) gives 41 and 0, inside as 1681 <= 1936, while (15, 15) gives 41 twice and 3362
        // is outside.
        return dx * dx + dy * dy <= s.e * s.e;
    }
    case Kind::Ellipse: {
        double t = s.e * M_PI / 180.0;
        double px = x - s.a, py = y - s.b;
        // Turns the point back by the angle into the ellipse's own axes, where the plain
        // axis-aligned equation holds. The right tip of the note head's long axis comes out as u =
        // 36, v = 0.
        double u = px * std::cos(t) + py * std::sin(t);
        double v = -px * std::sin(t) + py * std::cos(t);
        return (u * u) / (s.c * s.c) + (v * v) / (s.d * s.d) <= 1.0;
    }
    case Kind::Polygon: {
        bool in = false;
        // Even-odd rule: each edge crossed to the right of the point flips the answer. j trails i
        // and starts at the last corner, which brings in the closing edge.
        for (size_t i = 0, j = s.points.size() - 1; i < s.points.size(); j = i++) {
            const Point& p = s.points[i];
            const Point& q = s.points[j];
            // The first test passes only edges with ends on different sides of y, so the division
            // never meets a horizontal edge. Inside the flag, (140, 80) crosses just the upper
            // edge, at x about 166.5, and one flip means inside.
            if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x)
                in = !in;
        }
        return in;
    }
    }
    return false;
}

std::string hex(Colour c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string number(double v)
{
    char text[32];
    // %g drops trailing zeros and keeps six significant digits. The decimal sign follows the C
    // locale, which this program leaves at its default, giving the point that SVG needs.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string svg(const std::vector<Shape>& shapes)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                      "viewBox=\"0 0 256 256\">\n";
    for (const Shape& s : shapes) {
        const std::string fill = "fill=\"" + hex(s.colour) + "\"";
        switch (s.kind) {
        case Kind::RoundRect:
            out += "  <rect x=\"" + number(s.a) + "\" y=\"" + number(s.b) + "\" width=\"" +
                   number(s.c - s.a) + "\" height=\"" + number(s.d - s.b) + "\" rx=\"" + number(s.e) + "\" " +
                   fill + "/>\n";
            break;
        case Kind::Ellipse: {
            // Two half arcs with the arc's own axis rotation: simpler renderers
            // ignore a transform on an ellipse element.
            double t = s.e * M_PI / 180.0;
            double dx = s.c * std::cos(t), dy = s.c * std::sin(t);
            // An SVG arc with equal end points draws nothing, so a full ellipse needs two. Both
            // use sweep flag 0, which makes the second go round the other half instead of
            // retracing the first.
            const std::string arc = " A " + number(s.c) + " " + number(s.d) + " " + number(s.e) + " 1 0 ";
            out += "  <path d=\"M " + number(s.a + dx) + " " + number(s.b + dy) + arc + number(s.a - dx) +
                   " " + number(s.b - dy) + arc + number(s.a + dx) + " " + number(s.b + dy) + " Z\" " + fill +
                   "/>\n";
            break;
        }
        case Kind::Polygon: {
            out += "  <polygon points=\"";
            for (size_t i = 0; i < s.points.size(); ++i)
                out += (i ? " " : "") + number(s.points[i].x) + "," + number(s.points[i].y);
            out += "\" " + fill + "/>\n";
            break;
        }
        }
    }
    return out + "</svg>\n";
}

// RGBA rows with straight alpha; every pixel averages 8 x 8 samples, each
// taking the colour of the topmost shape under it.
std::vector<uint8_t> render(const std::vector<Shape>& shapes, int size)
{
    constexpr int Grid = 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    const double scale = Canvas / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < Grid; ++sy) {
                for (int sx = 0; sx < Grid; ++sx) {
                    double x = (px + (sx + 0.5) / Grid) * scale;
                    double y = (py + (sy + 0.5) / Grid) * scale;
                    // Searches from the end of the list, where the topmost shape is, and stops at
                    // the first hit; this makes the bitmap agree with the SVG's painting order.
                    for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
                        if (inside(*s, x, y)) {
                            r += s->colour.r;
                            g += s->colour.g;
                            b += s->colour.b;
                            covered += 1;
                            break;
                        }
                    }
                }
            }
            uint8_t* p = &pixels[(static_cast<size_t>(py) * size + px) * 4];
            // Straight alpha needs the mean over the covered samples, not over all 64, or edges
            // would darken. With 16 samples on the rim, red stays 58 and alpha becomes 64; a pixel
            // with none keeps its zeros and avoids dividing by 0.
            if (covered > 0) {
                p[0] = static_cast<uint8_t>(std::lround(r / covered));
                p[1] = static_cast<uint8_t>(std::lround(g / covered));
                p[2] = static_cast<uint8_t>(std::lround(b / covered));
            }
            p[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (Grid * Grid)));
        }
    }
    return pixels;
}

void putBig32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// type must have at least four characters.
void chunk(std::string& out, const char* type, const std::string& data)
{
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBig32(out, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

bool png(const std::vector<uint8_t>& pixels, int size, std::string& out)
{
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // no row filter
        raw.append(reinterpret_cast<const char*>(&pixels[static_cast<size_t>(y) * size * 4]),
                   static_cast<size_t>(size) * 4);
    }
    // packedSize goes in as the buffer's capacity and comes back as the length used, so the string
    // has to be cut to it afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    putBig32(header, static_cast<uint32_t>(size));
    putBig32(header, static_cast<uint32_t>(size));
    // The explicit length is needed because the literal contains zero bytes, which would otherwise
    // end the string.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
    out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return true;
}

// The folder must exist already. A failed open leaves the stream in an error state, so the test
// after the write reports it too.
bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

// Returns 2 for bad arguments and 1 for a failed write. Sizes are checked one at a time, so files
// made before a bad one stay on disk.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: chorlet-iconart OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<Shape> shapes = picture();
    if (!writeFile(folder + "/chorlet.svg", svg(shapes))) {
        std::fprintf(stderr, "chorlet-iconart: cannot write %s/chorlet.svg\n", folder.c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "chorlet-iconart: bad size '%s'\n", argv[i]);
            return 2;
        }
        std::string bytes;
        const std::string path = folder + "/chorlet-" + std::to_string(size) + ".png";
        if (!png(render(shapes, size), size, bytes) || !writeFile(path, bytes)) {
            std::fprintf(stderr, "chorlet-iconart: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
