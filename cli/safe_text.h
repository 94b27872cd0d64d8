#pragma once
// Text that chorlet-render prints or writes from what a song's author chose
// and from file names: nothing in it may act on a terminal or split a record.

#include <cstdint>
#include <string>
#include <string_view>

// Tabs in a text: kept where they are harmless, escaped inside a
// tab-separated field.
enum class Tabs { Keep, Escape };

// text with every control character written as \xHH (lower-case hex), byte
// by byte: C0 controls (TAB as tabs says), DEL, C1 controls in UTF-8
// (U+0080..U+009F) and the bytes 80h..9Fh standing outside a UTF-8 sequence,
// which 8-bit terminals take as C1. Every other byte passes as it is, so file
// names that are not UTF-8 keep their bytes.
std::string visibleText(std::string_view text, Tabs tabs = Tabs::Keep);

// A duration for messages: H:MM:SS, seconds rounded down.
std::string clockText(int64_t samples);

// A lyric time: MM:SS.CC of the sample, truncated to hundredths; minutes go
// past 99 rather than wrap.
std::string lyricTimeText(int64_t sample);
