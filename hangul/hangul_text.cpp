#include "hangul/hangul_text.h"

#include "hangul/hangul_code.h"

#include <iconv.h>

#include <cerrno>

#include <vector>

namespace {

const char ReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One EUC-KR decoder per thread: iconv descriptors carry shift state and may
// not be shared, and opening one per title would dominate listing a folder.
class EucKrDecoder {
public:
    EucKrDecoder() : cd(iconv_open("UTF-8", "EUC-KR")) {}
    ~EucKrDecoder()
    {
        if (valid())
            iconv_close(cd);
    }
    EucKrDecoder(const EucKrDecoder&) = delete;
    EucKrDecoder& operator=(const EucKrDecoder&) = delete;

    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }

    std::string decode(const unsigned char* text, size_t length, Undecodable undecodable)
    {
        std::string result;
        if (!valid()) {
            // Without a decoder only ASCII can be trusted.
            for (size_t i = 0; i < length; ++i) {
                if (text[i] < 0x80)
                    result += static_cast<char>(text[i]);
                else if (undecodable == Undecodable::Replace)
                    result += ReplacementCharacter;
            }
            return result;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(text));
        size_t inLeft = length;
        char out[256];
        while (inLeft > 0) {
            char* outPtr = out;
            size_t outLeft = sizeof out;
            const size_t status = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            result.append(out, outPtr - out);
            if (status == static_cast<size_t>(-1) && errno != E2BIG) {
                // EILSEQ or EINVAL: skip the byte that stopped the decoder so
                // the walk always moves forward.
                if (undecodable == Undecodable::Replace)
                    result += ReplacementCharacter;
                ++in;
                --inLeft;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return result;
    }

private:
    iconv_t cd;
};

}  // namespace

std::string johabToUtf8(const unsigned char* bytes, size_t maxBytes, Undecodable undecodable)
{
    if (bytes == nullptr)
        return {};
    size_t length = 0;
    while (length < maxBytes && bytes[length] != 0)
        ++length;

    // A lead byte with no trail (a field cut off mid-syllable) is dropped here:
    // left alone, the EUC-KR decoder would turn 80h..A0h into C1 controls.
    size_t p = 0;
    while (p < length)
        p += bytes[p] >= 0x80 ? 2 : 1;
    const bool cutOff = p > length;
    if (cutOff)
        --length;

    std::vector<unsigned char> text(bytes, bytes + length);
    text.push_back(0);
    convertHangul(JohabToKs, text.data(), text.data());
    text.pop_back();
    std::string result = eucKrToUtf8(text.data(), text.size(), undecodable);
    if (cutOff && undecodable == Undecodable::Replace)
        result += ReplacementCharacter;
    return result;
}

std::string eucKrToUtf8(const unsigned char* bytes, size_t length, Undecodable undecodable)
{
    if (bytes == nullptr)
        return {};
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = bytes[i] < 0x80;
    if (ascii)
        return std::string(reinterpret_cast<const char*>(bytes), length);
    thread_local EucKrDecoder decoder;
    return decoder.decode(bytes, length, undecodable);
}
