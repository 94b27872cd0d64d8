#pragma once
// Whole-file reads for the loaders: one open, one size, one read.

#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file at path into bytes. False, with bytes empty, when it
// cannot be opened or read whole, when it is not a regular file, when it is
// larger than maxBytes (a negative maxBytes means no limit) or when memory
// runs out. The file is opened without blocking and its type and size are
// taken from the open file before anything is read, so a FIFO, a device or a
// file swapped in after a check is refused at once, never waited on.
bool readWholeFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& bytes);

// Fills bytes (its size is the amount wanted) from the start of the regular
// file at path, opened as readWholeFile opens it. True only when every byte
// was read; bytes past the end of a shorter file keep their values.
bool readFileStart(const std::string& path, std::vector<uint8_t>& bytes);

// True when a regular file exists at path (directories do not count).
bool regularFileExists(const std::string& path);

// Why a file cannot be loaded, as far as its type, its permissions and its
// size tell before anything is read.
enum class FileProblem {
    None,
    Missing,  // nothing at path (or a dangling link)
    Folder,
    NotRegular,  // a FIFO, socket or device: never opened, so never waited on
    Unreadable,  // opening it for reading failed, or its type cannot be looked up (a link loop)
    TooLarge,    // larger than the limit given
};
struct FileCheck {
    FileProblem problem = FileProblem::None;
    int error = 0;  // the errno of the failed look-up or open (Unreadable)
};

// Looks at the type first, then opens the file for reading without blocking,
// then compares its size with maxBytes (negative: no limit).
FileCheck checkFile(const std::string& path, int64_t maxBytes);

inline int readU16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}
inline uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t readI32(const uint8_t* p)
{
    return static_cast<int32_t>(readU32(p));
}

// Reads the first headBytes of the regular file at path (fewer when the file
// is shorter) and tells its whole size, for callers that show what a header
// says without reading the rest. Opens without blocking and looks at the
// type of what it opened. False, with bytes empty, when it is not a regular
// file, cannot be read, or is larger than maxBytes (negative: no limit).
bool readFileHeader(const std::string& path, size_t headBytes, int64_t maxBytes, std::vector<uint8_t>& bytes,
                    int64_t& fileSize);
