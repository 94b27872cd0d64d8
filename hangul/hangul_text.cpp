#include "hangul/hangul_text.h"

#include "hangul/hangul_code.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

const char ReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One decoder per thread and charset: iconv descriptors carry shift state and
// may not be shared, and opening one per title would dominate listing a folder.
class Decoder {
public:
    explicit Decoder(const char* charset) : cd(iconv_open("UTF-8", charset)) {}
    ~Decoder()
    {
        if (valid())
            iconv_close(cd);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }

    // The whole text, or false when a byte does not decode.
    bool decodeStrict(const std::string& text, std::string& result)
    {
        result.clear();
        if (!valid())
            return false;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char out[256];
        while (inLeft > 0) {
            char* outPtr = out;
            size_t outLeft = sizeof out;
            const size_t status = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            result.append(out, static_cast<size_t>(outPtr - out));
            if (status == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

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

    // A lead byte with no trail (a field cut off mid-syllable) leaves the
    // conversion unchanged and goes to the EUC-KR decoder like any other byte:
    // a lead of KS X 1001 missing its trail does not decode, while 80h..9Fh
    // are C1 controls there.
    std::vector<unsigned char> text(bytes, bytes + length);
    text.push_back(0);
    convertHangul(JohabToKs, text.data(), text.data());
    text.pop_back();
    return eucKrToUtf8(text.data(), text.size(), undecodable);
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
    thread_local Decoder decoder("EUC-KR");
    return decoder.decode(bytes, length, undecodable);
}

namespace {

// Length of the valid UTF-8 sequence at text[at], 0 when none starts there
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80)
        return 1;
    size_t length;
    uint32_t lowest;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, lowest = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, lowest = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, lowest = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string displayText(const std::string& bytes)
{
    bool valid = true;
    for (size_t at = 0; at < bytes.size() && valid;) {
        const size_t length = utf8SequenceAt(bytes, at);
        valid = length > 0;
        at += length;
    }
    if (valid)
        return bytes;
    std::string text;
    thread_local Decoder cp949("CP949");
    if (cp949.decodeStrict(bytes, text))
        return text;
    text.clear();
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = utf8SequenceAt(bytes, at);
        if (length == 0) {
            text += ReplacementCharacter;
            ++at;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    return text;
}
