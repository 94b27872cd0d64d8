#pragma once
// Texts of song and lyrics files as UTF-8: Johab-coded titles and singers,
// EUC-KR instrument names.

#include <cstddef>
#include <string>

// Decodes bytes up to the first NUL or maxBytes, whichever comes first:
// Johab -> KS X 1001 (Hangul outside KS X 1001 becomes two spaces) -> EUC-KR
// decoding. A byte that does not decode (a lead byte cut off by the end of the
// text) is dropped. Safe to call from any thread.
std::string johabToUtf8(const unsigned char* bytes, size_t maxBytes);

// Decodes length bytes of EUC-KR text. A byte that does not decode is
// dropped; without the system's decoder only ASCII is kept. Safe to call from
// any thread.
std::string eucKrToUtf8(const unsigned char* bytes, size_t length);

// A file name (or any bytes from the file system) as text to show: the bytes
// themselves when they are valid UTF-8, else their CP949 (EUC-KR and its
// extension) decoding when every byte decodes, else UTF-8 with each byte that
// is not part of a valid sequence shown as U+FFFD. Only for showing: never
// turn the result back into a path. Safe to call from any thread.
std::string displayText(const std::string& bytes);
