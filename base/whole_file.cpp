#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

bool regularFileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileCheck checkFile(const std::string& path, int64_t maxBytes)
{
    FileCheck check;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // A link loop or a name too long is not a missing file: say why.
        check.error = errno;
        check.problem = errno == ENOENT || errno == ENOTDIR ? FileProblem::Missing : FileProblem::Unreadable;
        return check;
    }
    if (S_ISDIR(info.st_mode)) {
        check.problem = FileProblem::Folder;
        return check;
    }
    if (!S_ISREG(info.st_mode)) {
        check.problem = FileProblem::NotRegular;
        return check;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        check.problem = FileProblem::Unreadable;
        check.error = errno;
        return check;
    }
    ::close(fd);
    if (maxBytes >= 0 && info.st_size > maxBytes)
        check.problem = FileProblem::TooLarge;
    return check;
}

namespace {

// Opens path for reading without ever waiting. The type is looked at first,
// so a device is never opened (opening some has effects of its own); the
// open itself does not block, so a FIFO swapped in after that look returns
// at once, and the open file's own type decides. -1 unless a regular file
// was opened; size gets its size.
int openRegularFile(const std::string& path, int64_t& size)
{
    if (!regularFileExists(path))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<int64_t>(info.st_size);
    return fd;
}

// Reads up to count bytes; returns how many came before an error or the end
// of the file.
size_t readUpTo(int fd, uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

bool readWholeFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    int64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return false;
    bool ok = maxBytes < 0 || size <= maxBytes;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        } catch (const std::length_error&) {
            ok = false;
        }
    }
    if (ok)
        ok = readUpTo(fd, bytes.data(), bytes.size()) == bytes.size();
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

bool readFileStart(const std::string& path, std::vector<uint8_t>& bytes)
{
    int64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return false;
    const bool whole = readUpTo(fd, bytes.data(), bytes.size()) == bytes.size();
    ::close(fd);
    return whole;
}

bool readFileHeader(const std::string& path, size_t headBytes, int64_t maxBytes, std::vector<uint8_t>& bytes,
                    int64_t& fileSize)
{
    bytes.clear();
    fileSize = 0;
    int64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0)
        return false;
    bool ok = maxBytes < 0 || size <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(headBytes), size)));
        ok = readUpTo(fd, bytes.data(), bytes.size()) == bytes.size();
    }
    ::close(fd);
    if (ok)
        fileSize = size;
    else
        bytes.clear();
    return ok;
}
