/*
 * Saves a byte buffer through C stdio in one call.
 */
#include "tools/writers/save_file.h"

#include <cstdio>

bool saveFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes buffered bytes, so a full disk may surface only here.
    const bool closed = std::fclose(file) == 0;
    return closed && written == bytes.size();
}
