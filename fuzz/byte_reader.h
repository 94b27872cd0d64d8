#pragma once
// Reads a fuzz input front to back as a little program of operations, so that
// a seed written by hand (or by chorlet-fuzzseed) means what it says. Past the
// end every read gives 0.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool done() const { return at >= size; }
    size_t remaining() const { return at < size ? size - at : 0; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t u16()
    {
        const uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(u8()) << (8 * i);
        return static_cast<int32_t>(value);
    }
    // Up to count bytes, fewer when the input ends first.
    std::vector<uint8_t> bytes(size_t count)
    {
        const size_t n = count < remaining() ? count : remaining();
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};
