#pragma once
// The loaders read from a path, so each fuzz input is written to a file in
// memory-backed /dev/shm (falling back to /tmp) once per run of the harness.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

class FuzzInputFile {
public:
    // name tells the files of one process apart, e.g. "song.ims".
    explicit FuzzInputFile(const std::string& name)
    {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        filePath = std::string(folder) + "/chorlet-fuzz-" + std::to_string(getpid()) + "-" + name;
    }
    ~FuzzInputFile() { std::remove(filePath.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's contents; false when it cannot be written.
    bool write(const uint8_t* data, size_t size) const
    {
        FILE* file = std::fopen(filePath.c_str(), "wb");
        if (!file)
            return false;
        bool whole = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && whole;
    }
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
};
