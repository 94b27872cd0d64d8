#pragma once
// UTF-8 <-> Johab through the C library's converter, for the texts that song and
// lyrics files store.

#include <string>

// False when the text holds a character that Johab can't represent.
bool utf8ToJohab(const std::string& utf8, std::string& johab);
bool johabToUtf8Text(const std::string& johab, std::string& utf8);
