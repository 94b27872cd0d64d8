#pragma once
// An ISS lyrics file: the singer, the cues that say from which point of the
// song which line is due, and the Johab-coded text lines.

#include "hangul/hangul_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LyricCue {
    uint16_t position = 0;  // in units of 8 song ticks
    int8_t line = 0;        // index of the line to show; outside 0..T-1 shows none
    int8_t extra[2] = {};   // not interpreted
};

class IssLyrics {
public:
    static constexpr int HeaderSize = 154;
    static constexpr int LineSize = 64;
    // No lyrics file is larger: 65535 cues and lines fit in under 5 MiB, but
    // real files hold a few hundred lines; the limit keeps any file beside a
    // song from making the player allocate its size.
    static constexpr int64_t MaxFileSize = 1048576;

    // Reads the file whole. False when no regular file is there (the object
    // is then untouched), when it cannot be read, when it is larger than
    // MaxFileSize, or when it is shorter than its header or than its declared
    // cues and lines.
    bool load(const std::string& path);

    // The singer of the lyrics file at path, read from its header alone, when
    // load() would accept the file (same size checks); false otherwise.
    static bool readSinger(const std::string& path, std::string& singer);
    bool isLoaded() const { return loaded; }
    const std::string& path() const { return lyricsPath; }

    // UTF-8; undecodable bytes are dropped as the window shows it, or replaced.
    std::string singer(Undecodable undecodable = Undecodable::Drop) const;

    int cueCount() const { return static_cast<int>(cues.size()); }
    // A zero cue when index is out of range.
    LyricCue cue(int index) const;
    // Stable until the object is destroyed; null when index is out of range.
    const LyricCue* cueAt(int index) const;

    int lineCount() const { return static_cast<int>(lines.size() / LineSize); }
    // The line's 64-byte Johab field (NUL-terminated or filling all 64);
    // null out of range. Stays valid until the object is destroyed.
    const unsigned char* line(int index) const;
    // The same text up to its NUL, at most 64 bytes; empty out of range.
    std::string_view lineText(int index) const;
    // True when the cue names a line that exists.
    bool showsLine(const LyricCue& cue) const { return cue.line >= 0 && cue.line < lineCount(); }

    // The first cue at or after index `from` whose position is at least
    // elapsedTicks / 8: the one due while the song is at elapsedTicks.
    // -1 when none is left.
    int findCue(int from, int elapsedTicks) const;

private:
    std::string lyricsPath;
    int size = 0;
    bool loaded = false;
    uint8_t header[HeaderSize] = {};
    std::vector<LyricCue> cues;
    std::vector<uint8_t> lines;  // lineCount() x 64 bytes
};
