#pragma once
// Writes an 8-bit RGB image as a PNG file (zlib does the compression).

#include <cstdint>
#include <string>
#include <vector>

// rgb holds width * height * 3 bytes, rows top to bottom. False when the
// sizes don't agree or the file can't be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
