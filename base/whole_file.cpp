#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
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
        check.problem = FileProblem::Missing;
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

bool readWholeFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Opening a directory succeeds on Linux and its "size" is meaningless.
    if (!regularFileExists(path))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;

    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const int64_t size = ok ? static_cast<int64_t>(std::ftell(file)) : -1;
    ok = size >= 0 && (maxBytes < 0 || size <= maxBytes) && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        } catch (const std::length_error&) {
            ok = false;
        }
    }
    if (ok && size > 0)
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

bool readFileStart(const std::string& path, size_t headBytes, int64_t maxBytes, std::vector<uint8_t>& bytes,
                   int64_t& fileSize)
{
    bytes.clear();
    fileSize = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (maxBytes < 0 || info.st_size <= maxBytes);
    if (ok) {
        fileSize = info.st_size;
        bytes.resize(std::min<size_t>(headBytes, static_cast<size_t>(info.st_size)));
        size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            got += ok ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        fileSize = 0;
    }
    return ok;
}
