#pragma once
// Texts of song and lyrics files as UTF-8: Johab-coded titles and singers,
// EUC-KR instrument names.

#include <cstddef>
#include <string>

// What becomes of a byte that does not decode: the window drops it, as the
// player always has; exported text shows it as U+FFFD, so that nothing of a
// title or line is lost without a trace.
enum class Undecodable { Drop, Replace };

// Decodes bytes up to the first NUL or maxBytes, whichever comes first:
// Johab -> KS X 1001 (Hangul outside KS X 1001 becomes two spaces) -> EUC-KR
// decoding. A lead byte cut off by the end of the text passes the conversion
// unchanged and is decoded as EUC-KR decodes it alone; a byte that does not
// decode (one the EUC-KR decoder refuses) is dropped or replaced.
// Safe to call from any thread.
std::string johabToUtf8(const unsigned char* bytes, size_t maxBytes,
                        Undecodable undecodable = Undecodable::Drop);

// Decodes length bytes of EUC-KR text. A byte that does not decode is
// dropped or replaced; without the system's decoder only ASCII decodes. Safe
// to call from any thread.
std::string eucKrToUtf8(const unsigned char* bytes, size_t length,
                        Undecodable undecodable = Undecodable::Drop);

// A file name (or any bytes from the file system) as text to show: the bytes
// themselves when they are valid UTF-8, else their CP949 (EUC-KR and its
// extension) decoding when every byte decodes, else UTF-8 with each byte that
// is not part of a valid sequence shown as U+FFFD. Only for showing: never
// turn the result back into a path. Safe to call from any thread.
std::string displayText(const std::string& bytes);
