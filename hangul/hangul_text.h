#pragma once
// Johab-coded texts of song and lyrics files (titles, singers) as UTF-8.

#include <cstddef>
#include <string>

// Decodes bytes up to the first NUL or maxBytes, whichever comes first:
// Johab -> KS X 1001 (Hangul outside KS X 1001 becomes two spaces) -> EUC-KR
// decoding. A byte that does not decode (a lead byte cut off by the end of the
// text) is dropped. Safe to call from any thread.
std::string johabToUtf8(const unsigned char* bytes, size_t maxBytes);
