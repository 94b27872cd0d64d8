#pragma once
// Little-endian field writers shared by the file writers. Values are masked to
// their width, so a caller may pass any int and get the low bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline void putU8(std::vector<uint8_t>& out, size_t at, int value)
{
    out[at] = static_cast<uint8_t>(value & 0xFF);
}

inline void putU16(std::vector<uint8_t>& out, size_t at, int value)
{
    putU8(out, at, value);
    putU8(out, at + 1, value >> 8);
}

inline void putU32(std::vector<uint8_t>& out, size_t at, int64_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

// Copies at most width bytes of text into a zero-filled field; a text of exactly
// width bytes fills it with no terminating NUL.
inline void putText(std::vector<uint8_t>& out, size_t at, size_t width, const std::string& text)
{
    for (size_t i = 0; i < width; ++i)
        out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}
