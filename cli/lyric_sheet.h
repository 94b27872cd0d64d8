#pragma once
// The lyric lines of one play of a song, as --lyrics prints them and as the
// LRC file beside the audio holds them.

#include <cstdint>
#include <string>
#include <vector>

// One change of the lyric bar: the line appears with the block that starts at
// sample, as the player shows it.
struct LyricChange {
    int64_t sample = 0;
    int line = 0;      // index in the lyrics file
    std::string text;  // UTF-8, undecodable bytes as U+FFFD, not yet made safe
};

struct LyricSheet {
    std::string title, singer;  // UTF-8, as in LyricChange::text
    std::vector<LyricChange> changes;
    int64_t endSample = 0;  // where the audio ends and the player clears the bar
};

// MM:SS.CC<TAB>LINE<TAB>TEXT per change, each ending in a newline; tabs and
// other control characters of the text escaped.
std::string plainLyrics(const LyricSheet& sheet);

// An LRC file: [ti:] and [ar:] (each left out when empty), [MM:SS.CC]TEXT per
// change, then an empty [MM:SS.CC] line at the end where the bar is cleared;
// control characters escaped so that every line stays one line.
std::string lrcLyrics(const LyricSheet& sheet);
