/*
 * Converts text between UTF-8 and Johab with iconv, as a whole or not at all: both directions
 * share one helper, which leaves the result empty when it fails.
 */
#include "tools/scorec/johab_text.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

bool convert(const char* to, const char* from, const std::string& in, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::vector<char> source(in.begin(), in.end());
    // Four bytes for each input byte leave ample room; should it run out, iconv reports an error
    // and the text is refused, not cut short.
    std::vector<char> target(in.size() * 4 + 16);
    char* inPtr = source.data();
    size_t inLeft = source.size();
    char* outPtr = target.data();
    size_t outLeft = target.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    out.assign(target.data(), static_cast<size_t>(outPtr - target.data()));
    return true;
}

}  // namespace

bool utf8ToJohab(const std::string& utf8, std::string& johab)
{
    return convert("JOHAB", "UTF-8", utf8, johab);
}

bool johabToUtf8Text(const std::string& johab, std::string& utf8)
{
    return convert("UTF-8", "JOHAB", johab, utf8);
}
