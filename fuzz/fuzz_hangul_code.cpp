// Johab <-> KS X 1001 conversion of arbitrary byte strings in both directions,
// in place and between buffers, and the UTF-8 decoding of titles.

#include "hangul/hangul_code.h"
#include "hangul/hangul_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void convertBothWays(HangulDirection direction, const std::vector<unsigned char>& text)
{
    // Sized exactly: the conversion must stay inside source length plus NUL.
    std::vector<unsigned char> out(text.size());
    convertHangul(direction, text.data(), out.data());
    std::vector<unsigned char> inPlace(text);
    convertHangul(direction, inPlace.data(), inPlace.data());
    // The length in bytes is kept, and the text up to its NUL is the same
    // either way (what follows the NUL is never touched).
    const size_t length = std::strlen(reinterpret_cast<const char*>(text.data()));
    if (std::strlen(reinterpret_cast<const char*>(out.data())) != length)
        std::abort();
    if (std::memcmp(out.data(), inPlace.data(), length + 1) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> text(data, data + size);
    text.push_back(0);
    convertBothWays(JohabToKs, text);
    convertBothWays(KsToJohab, text);

    // Not NUL-terminated: the decoder must stop at maxBytes.
    std::vector<unsigned char> exact(data, data + size);
    volatile size_t sink = johabToUtf8(exact.data(), exact.size()).size();
    sink = sink + johabToUtf8(exact.data(), exact.size() / 2).size();
    sink = sink + johabToUtf8(exact.data(), 0).size();

    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned char lead = data[i], trail = data[i + 1];
        johabPairToKs(lead, trail);
        lead = data[i];
        trail = data[i + 1];
        ksPairToJohab(lead, trail);
    }
    return 0;
}
