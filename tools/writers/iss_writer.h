#pragma once
// Writes ISS lyrics files: singer, cues and 64-byte text lines.

#include <cstdint>
#include <string>
#include <vector>

struct IssCueEntry {
    int position = 0;  // in units of 8 song ticks; the line shows until the song passes it
    int line = 0;      // 0-based line index; -1 shows nothing
};

struct IssContent {
    std::string singer;              // Johab bytes, at most 30
    std::vector<IssCueEntry> cues;   // ascending positions
    std::vector<std::string> lines;  // Johab bytes, at most 64 each
};

constexpr size_t IssHeaderSize = 154;
constexpr size_t IssCueSize = 5;
constexpr size_t IssLineSize = 64;

// 154-byte header (singer at 90, cue count at 150, line count at 152), the cues
// of 5 bytes from 154 on, then the lines. Texts longer than their field are cut.
std::vector<uint8_t> writeIss(const IssContent& content);
