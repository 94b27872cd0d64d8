/*
 * Turns a PCF bitmap font into per-glyph metrics, images in one bit order, and a map from two-byte
 * encodings to glyph numbers. load unpacks the file and hands it to parse, which reads the metrics
 * first, because the bitmap table is checked against their count, and fills the encoding map last.
 * A parse that fails earlier therefore leaves a font that reports itself empty. glyph and advance
 * look an encoding up in the map and use the number to index the parallel per-glyph vectors.
 */
#include "tools/fontgen/pcf_font.h"

#include <zlib.h>

namespace {

constexpr uint32_t kAccelerators = 1 << 1;
constexpr uint32_t kMetrics = 1 << 2;
constexpr uint32_t kBitmaps = 1 << 3;
constexpr uint32_t kEncodings = 1 << 5;
constexpr uint32_t kBdfAccelerators = 1 << 8;

constexpr uint32_t kByteMsbFirst = 1 << 2;
constexpr uint32_t kBitMsbFirst = 1 << 3;
constexpr uint32_t kCompressedMetrics = 0x100;

// Reads integers of one table, in the table's byte order, never past the end.
class TableReader {
public:
    TableReader(const std::vector<uint8_t>& bytes, size_t offset, size_t size)
        : bytes(bytes), pos(offset), end(offset + size > bytes.size() ? bytes.size() : offset + size)
    {
        format = readLe32();
    }

    bool ok() const { return good; }
    uint32_t tableFormat() const { return format; }
    size_t position() const { return pos; }

    uint32_t read32()
    {
        if (format & kByteMsbFirst)
            return uint32_t(read8()) << 24 | uint32_t(read8()) << 16 | uint32_t(read8()) << 8 | read8();
        return readLe32();
    }
    int16_t read16()
    {
        uint16_t a = read8(), b = read8();
        return int16_t(format & kByteMsbFirst ? a << 8 | b : b << 8 | a);
    }
    uint8_t read8()
    {
        // Running out sets a lasting flag and yields 0, so callers can read a batch of fields and
        // test ok() once afterwards.
        if (pos >= end) {
            good = false;
            return 0;
        }
        return bytes[pos++];
    }

private:
    uint32_t readLe32()
    {
        uint32_t a = read8(), b = read8(), c = read8(), d = read8();
        return a | b << 8 | c << 16 | d << 24;
    }

    const std::vector<uint8_t>& bytes;
    size_t pos;
    size_t end;
    uint32_t format = 0;
    bool good = true;
};

}  // namespace

bool PcfFont::load(const std::string& path)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        *this = PcfFont();
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    int n;
    // gzread passes a file without a gzip header through unchanged, so one path serves both kinds.
    while ((n = gzread(f, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    gzclose(f);
    return parse(bytes);
}

bool PcfFont::parse(const std::vector<uint8_t>& bytes)
{
    *this = PcfFont();
    if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] != 'f' || bytes[2] != 'c' || bytes[3] != 'p')
        return false;
    auto le32 = [&](size_t at) {
        return at + 4 > bytes.size() ? 0u
                                     : uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                           uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    struct Table {
        uint32_t offset = 0, size = 0;
        bool present = false;
    };
    std::map<uint32_t, Table> tables;
    uint32_t count = le32(4);
    // Stopping at the last entry that fits keeps a damaged, huge count harmless: 40 bytes hold
    // entries 0 and 1, since entry 1 ends at 8 + 16 + 16 = 40.
    for (uint32_t i = 0; i < count && 8 + i * 16 + 16 <= bytes.size(); ++i) {
        size_t at = 8 + i * 16;
        // type, format, size, offset
        tables[le32(at)] = {le32(at + 12), le32(at + 8), true};
    }
    if (!tables[kMetrics].present || !tables[kBitmaps].present || !tables[kEncodings].present)
        return false;

    // The BDF accelerators win when both tables exist; with neither, the ascent stays 0.
    Table accel = tables[kBdfAccelerators].present ? tables[kBdfAccelerators] : tables[kAccelerators];
    if (accel.present) {
        TableReader r(bytes, accel.offset, accel.size);
        for (int i = 0; i < 8; ++i)
            r.read8();
        fontAscent = int(r.read32());
    }

    {
        TableReader r(bytes, tables[kMetrics].offset, tables[kMetrics].size);
        bool compressed = r.tableFormat() & kCompressedMetrics;
        // The compressed count is 16 bits wide; the cast keeps counts from 0x8000 up from being
        // sign-extended into huge ones.
        uint32_t glyphs = compressed ? uint16_t(r.read16()) : r.read32();
        for (uint32_t i = 0; i < glyphs && r.ok(); ++i) {
            Metrics m;
            if (compressed) {
                // Compressed values are stored with 0x80 added, so 0x85 means 5 and 0x7E means -2.
                m.left = r.read8() - 0x80;
                m.right = r.read8() - 0x80;
                m.width = r.read8() - 0x80;
                m.ascent = r.read8() - 0x80;
                m.descent = r.read8() - 0x80;
            } else {
                m.left = r.read16();
                m.right = r.read16();
                m.width = r.read16();
                m.ascent = r.read16();
                m.descent = r.read16();
                r.read16();
            }
            metrics.push_back(m);
        }
        // When the table ends early the last entry is partly zeros, so no metrics are kept at all.
        if (!r.ok())
            metrics.clear();
    }

    {
        TableReader r(bytes, tables[kBitmaps].offset, tables[kBitmaps].size);
        uint32_t format = r.tableFormat();
        uint32_t glyphs = r.read32();
        // Equal counts make metrics[g] valid below and bound the offsets allocation by what the
        // metrics table really held.
        if (glyphs != metrics.size())
            return false;
        std::vector<uint32_t> offsets(glyphs);
        for (uint32_t& o : offsets)
            o = r.read32();
        // The table gives the image data size for each of four row paddings; the low two format
        // bits pick the one in use, 1, 2, 4 or 8 bytes.
        uint32_t sizes[4];
        for (uint32_t& s : sizes)
            s = r.read32();
        size_t dataStart = r.position();
        uint32_t dataSize = sizes[format & 3];
        int pad = 1 << (format & 3);
        int unit = 1 << ((format >> 4) & 3);
        if (!r.ok() || dataStart + dataSize > bytes.size())
            return false;
        for (uint32_t g = 0; g < glyphs; ++g) {
            Metrics& m = metrics[g];
            // A bitmap font's glyphs are small; a damaged table must not make us
            // allocate gigabytes, so anything larger than 256 pixels stays empty.
            if (m.right - m.left > 256 || m.ascent + m.descent > 256)
                m.right = m.left, m.ascent = m.descent = 0;
            int w = m.right - m.left, h = m.ascent + m.descent;
            // Rows are rounded up to whole padding units: 33 pixels with 4-byte padding take (33 +
            // 31) / 32 = 2 units, 8 bytes.
            int stride = w <= 0 ? 0 : ((w + pad * 8 - 1) / (pad * 8)) * pad;
            std::vector<uint8_t> image(size_t(stride > 0 && h > 0 ? stride * h : 0));
            for (int y = 0; y < h && stride > 0; ++y) {
                for (int b = 0; b < stride; ++b) {
                    // Bytes come in scan units; a least-significant-byte-first font
                    // stores each unit reversed.
                    int inUnit = b % unit;
                    int src = (format & kByteMsbFirst) ? b : b - inUnit + (unit - 1 - inUnit);
                    size_t at = dataStart + offsets[g] + size_t(y * stride + src);
                    // A glyph offset that points outside the image data gives blank pixels instead
                    // of a read past the buffer.
                    uint8_t v = at < dataStart + dataSize ? bytes[at] : 0;
                    if (!(format & kBitMsbFirst)) {
                        // The leftmost pixel has to end up in bit 7, where glyph() looks for it:
                        // 0x01 becomes 0x80.
                        uint8_t rev = 0;
                        for (int k = 0; k < 8; ++k)
                            rev |= uint8_t(((v >> k) & 1) << (7 - k));
                        v = rev;
                    }
                    image[size_t(y * stride + b)] = v;
                }
            }
            bitmaps.push_back(std::move(image));
            rowBytes.push_back(stride);
        }
    }

    {
        TableReader r(bytes, tables[kEncodings].offset, tables[kEncodings].size);
        int min2 = r.read16(), max2 = r.read16(), min1 = r.read16(), max1 = r.read16();
        r.read16();  // default character
        minByte1 = min1;
        for (int b1 = min1; b1 <= max1 && r.ok(); ++b1) {
            for (int b2 = min2; b2 <= max2 && r.ok(); ++b2) {
                // 0xFFFF marks an encoding without a glyph. Indexes beyond the bitmaps are
                // dropped, which lets glyph() index the vectors unchecked, and the last ok() test
                // keeps the 0 returned at the table's end from mapping to glyph 0.
                uint16_t index = uint16_t(r.read16());
                if (index != 0xFFFF && index < bitmaps.size() && r.ok())
                    glyphIndex[uint16_t(b1 << 8 | b2)] = index;
            }
        }
    }
    return !glyphIndex.empty();
}

bool PcfFont::glyph(uint16_t encoding, Glyph16& out) const
{
    out = Glyph16{};
    auto it = glyphIndex.find(encoding);
    if (it == glyphIndex.end())
        return false;
    const Metrics& m = metrics[it->second];
    const std::vector<uint8_t>& image = bitmaps[it->second];
    int stride = rowBytes[it->second];
    // With a font ascent of 14 and a glyph ascent of 12 the image starts on row 2, which puts the
    // glyphs on a common baseline.
    int top = fontAscent - m.ascent;
    for (int y = 0; y < m.ascent + m.descent; ++y) {
        for (int x = 0; x < m.right - m.left; ++x) {
            if (!((image[size_t(y * stride + x / 8)] >> (7 - x % 8)) & 1))
                continue;
            int cx = m.left + x, cy = top + y;
            // setGlyphPixel checks no bounds, so pixels outside the cell must be dropped here.
            if (cx >= 0 && cx < 16 && cy >= 0 && cy < 16)
                setGlyphPixel(out, cx, cy, true);
        }
    }
    return true;
}

int PcfFont::advance(uint16_t encoding) const
{
    auto it = glyphIndex.find(encoding);
    return it == glyphIndex.end() ? 0 : metrics[it->second].width;
}
