#pragma once
// What the tests that run a built program read back: its exit status and
// output, the files it left, the samples it wrote.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

struct Outcome {
    int status = -1;
    std::string out, err;
};

// text in single quotes for the shell.
inline std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file's bytes; empty when it cannot be read.
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The names in a folder, hidden ones included.
inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The samples of an audio file as libsndfile reads them back, 16-bit or
// floats scaled to +-1, with what it tells of the file in info when given;
// empty when it cannot be read.
template <typename Sample>
std::vector<Sample> readSamples(const std::string& path, SF_INFO* info = nullptr)
{
    SF_INFO read{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read);
    if (info)
        *info = read;
    if (!file)
        return {};
    std::vector<Sample> samples(size_t(read.frames) * read.channels);
    if constexpr (std::is_same_v<Sample, float>)
        sf_read_float(file, samples.data(), sf_count_t(samples.size()));
    else
        sf_read_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return samples;
}

inline std::vector<int16_t> readShorts(const std::string& path)
{
    return readSamples<int16_t>(path);
}
