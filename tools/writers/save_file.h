#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to the path, replacing the file. False when the file can't
// be created or written completely.
bool saveFile(const std::string& path, const std::vector<uint8_t>& bytes);
