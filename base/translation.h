#pragma once
// The listener's language for the texts people read (window texts, status
// lines, --help, error messages), through the gettext catalogs of the
// "chorlet" domain. Texts that programs read (--info keys, lyric sheets,
// playlists, kept state) are never passed through here. A text with no
// translation, and any text under the C locale, stays the English source.

#include <string>

// The catalogs' domain: <folder>/<language>/LC_MESSAGES/chorlet.mo.
extern const char* const TextDomain;

// Reads the messages locale from the environment (LC_ALL, LC_MESSAGES,
// LANG; the other categories are left alone, so numbers and the output
// that programs read keep their form) and reads the catalogs from folder,
// in UTF-8 whatever the locale's character set. Call once, early, on the
// main thread. False when the messages locale is C or POSIX, or one the
// system does not have: then gettext translates nothing.
bool startTranslations(const std::string& folder);

// The text in the listener's language; the same pointer when there is no
// translation. Any thread, once startTranslations has run.
const char* translated(const char* text);

// A printf format in the listener's language filled in with args (a
// translation may reorder them with %1$s, %2$s...).
std::string translatedFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A printf format for a count in the listener's language, in the form the
// language gives that count (one song, 2 songs; ngettext's choice), filled in
// with args: pass the count among them too.
std::string translatedCount(const char* singular, const char* plural, unsigned long count, ...)
    __attribute__((format(printf, 2, 4)));
