// chorlet-oplscript [--clock HZ] [--rate HZ] SCRIPT OUT.raw
// Drives one chip from a text script and writes its samples as raw signed
// 16-bit little-endian mono.

#include "opl/opl_chip.h"
#include "tools/oplscript/opl_script.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

static int usage()
{
    std::fprintf(stderr, "usage: chorlet-oplscript [--clock HZ] [--rate HZ] SCRIPT OUT.raw\n");
    return 2;
}

// Takes a whole decimal number that fills the text. strtol alone would stop quietly at a stray
// letter, so 22050x is refused by the look at *end, and an empty text by end == text. On failure
// value keeps what it held.
static bool parseHz(const char* text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (errno || end == text || *end || n < INT32_MIN || n > INT32_MAX)
        return false;
    value = static_cast<int32_t>(n);
    return true;
}

int main(int argc, char** argv)
{
    int32_t clock = 3579545;
    int32_t rate = 22050;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--clock" || arg == "--rate") {
            if (i + 1 >= argc)
                return usage();
            // The reference picks the variable to fill, and ++i below steps over the number so
            // that it isn't taken for a path.
            int32_t& target = arg == "--clock" ? clock : rate;
            if (!parseHz(argv[++i], target)) {
                std::fprintf(stderr, "chorlet-oplscript: %s wants a whole number of hertz, not '%s'\n",
                             arg.c_str(), argv[i]);
                return 2;
            }
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2)
        return usage();

    std::ifstream script(paths[0]);
    if (!script) {
        std::fprintf(stderr, "chorlet-oplscript: cannot read %s\n", paths[0]);
        return 1;
    }
    std::FILE* out = std::fopen(paths[1], "wb");
    if (!out) {
        std::fprintf(stderr, "chorlet-oplscript: cannot write %s: %s\n", paths[1], std::strerror(errno));
        return 1;
    }
    OplChip* chip = OplChip::create(clock, rate);
    if (!chip) {
        std::fprintf(stderr, "chorlet-oplscript: out of memory\n");
        std::fclose(out);
        return 1;
    }

    bool written = true;
    std::vector<unsigned char> bytes;
    // Writes the low byte first whatever the host's byte order: -2 becomes 0xFFFE and goes out as
    // FE FF.
    auto sink = [&](const int16_t* samples, int count) {
        bytes.resize(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            const auto v = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        // A failed write is remembered and the script runs on; the message comes after the file is
        // closed.
        if (count > 0 && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            written = false;
    };

    int status = 0;
    int line = 0;
    std::string message;
    // A large sample count can exhaust memory in run. Catching that here still lets the chip be
    // destroyed and the file closed below.
    try {
        if (!OplScript::run(script, chip, sink, line, message)) {
            std::fprintf(stderr, "chorlet-oplscript: %s:%d: %s\n", paths[0], line, message.c_str());
            status = 2;
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "chorlet-oplscript: out of memory\n");
        status = 1;
    }
    OplChip::destroy(chip);
    // Buffered samples may reach the disk only now, so closing can be the first call to fail.
    if (std::fclose(out) != 0)
        written = false;
    // An error reported earlier keeps its own message and exit status.
    if (!written && status == 0) {
        std::fprintf(stderr, "chorlet-oplscript: writing %s failed\n", paths[1]);
        status = 1;
    }
    return status;
}
