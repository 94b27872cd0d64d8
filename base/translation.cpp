/*
 * Looks texts up in the gettext catalogs and fills translated printf formats through one shared
 * formatter, once startTranslations has set the locale and bound the domain.
 */
#include "base/translation.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <vector>

const char* const TextDomain = "chorlet";

bool startTranslations(const std::string& folder)
{
    const char* locale = std::setlocale(LC_MESSAGES, "");
    if (!folder.empty())
        bindtextdomain(TextDomain, folder.c_str());
    // The program's texts are UTF-8 throughout (the window decodes them as
    // such, the terminal of a Korean desktop reads them as such).
    bind_textdomain_codeset(TextDomain, "UTF-8");
    return locale != nullptr && std::strcmp(locale, "C") != 0 && std::strcmp(locale, "POSIX") != 0;
}

const char* translated(const char* text)
{
    return dgettext(TextDomain, text);
}

namespace {

std::string formatted(const char* shown, va_list args)
{
    va_list again;
    // The measuring pass uses up args, so the writing pass needs a copy taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, shown, args);
    std::string text;
    // A formatting error (negative length) or an empty result leaves text empty.
    if (length > 0) {
        // One extra byte for vsnprintf's terminating zero: "2 songs" measures 7 and needs 8.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), shown, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace

std::string translatedFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatted(translated(format), args);
    va_end(args);
    return text;
}

std::string translatedCount(const char* singular, const char* plural, unsigned long count, ...)
{
    va_list args;
    va_start(args, count);
    // Here count only picks the form; args start after it, so the format cannot print it unless it
    // is passed again.
    std::string text = formatted(dngettext(TextDomain, singular, plural, count), args);
    va_end(args);
    return text;
}
