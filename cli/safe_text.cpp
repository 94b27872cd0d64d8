/*
 * Makes text fit to print and turns sample counts into readable times. visibleText walks the bytes
 * once: ASCII is settled on its own, anything higher goes to sequenceLength, whose answer decides
 * whether a whole sequence or a single byte is copied or escaped. The two time functions take
 * counts at SampleRate and show negative ones as zero.
 */
#include "cli/safe_text.h"

#include "engine/block_renderer.h"

#include <cstdio>

namespace {

void appendEscape(std::string& out, unsigned char byte)
{
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

// The length of the well-formed UTF-8 sequence at text[i], 0 when the byte
// does not start one.
size_t sequenceLength(std::string_view text, size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned least = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward would pass U+10FFFF, so none of
    // them counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // Keeps the lead's payload bits: for C2 85, C2 & 1F is 2, and 2 << 6 | 5 gives U+0085.
    unsigned code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // least turns away overlong forms: E0 80 80 decodes to 0, under 0x800. Surrogates are not
    // valid in UTF-8 either.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string visibleText(std::string_view text, Tabs tabs)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const bool control = byte < 0x20 || byte == 0x7F;
            if (control && !(byte == '\t' && tabs == Tabs::Keep))
                appendEscape(out, byte);
            else
                out += char(byte);
            ++i;
            continue;
        }
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Not UTF-8: the byte stays, unless a terminal could read it as C1.
            if (byte <= 0x9F)
                appendEscape(out, byte);
            else
                out += char(byte);
            // Steps over one byte only, so a valid sequence right after a broken one is still
            // found.
            ++i;
            continue;
        }
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        for (size_t k = 0; k < length; ++k) {
            if (c1)
                appendEscape(out, static_cast<unsigned char>(text[i + k]));
            else
                out += text[i + k];
        }
        i += length;
    }
    return out;
}

std::string clockText(int64_t samples)
{
    const int64_t seconds = samples > 0 ? samples / SampleRate : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string lyricTimeText(int64_t sample)
{
    // Multiplies before dividing to keep the fraction: 33075 samples at 22050 Hz give 150, shown
    // as 00:01.50.
    const long long hundredths = sample > 0 ? static_cast<long long>(sample * 100 / SampleRate) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}
