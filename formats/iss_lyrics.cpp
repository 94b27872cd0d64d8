/*
 * Reads a lyrics file into cues and fixed-size text lines, and finds the cue due at a point of the
 * song. load() checks the declared counts against the file size before it fills the tables, and
 * sets loaded last. An index from findCue() leads through cueAt() to a cue, whose line number goes
 * to line() or lineText().
 */
#include "formats/iss_lyrics.h"

#include "base/whole_file.h"
#include "hangul/hangul_text.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr int SingerOffset = 90;
constexpr int SingerSize = 30;
constexpr int CueCountOffset = 150;
constexpr int LineCountOffset = 152;
constexpr int CueSize = 5;

}  // namespace

bool IssLyrics::load(const std::string& path)
{
    // Tested before any member changes, so a missing file leaves earlier lyrics in place. Later
    // failures leave the object empty but for its path.
    if (!regularFileExists(path))
        return false;

    lyricsPath = path;
    size = 0;
    loaded = false;
    std::memset(header, 0, sizeof header);
    cues.clear();
    lines.clear();

    std::vector<uint8_t> image;
    if (!readWholeFile(path, MaxFileSize, image))
        return false;
    if (image.size() < HeaderSize)
        return false;
    const uint64_t cueCount = static_cast<uint64_t>(readU16(image.data() + CueCountOffset));
    const uint64_t lineCount = static_cast<uint64_t>(readU16(image.data() + LineCountOffset));
    // The lines follow the cues directly. With 2 cues and 3 lines they begin at 154 + 10 = 164,
    // and the file needs at least 164 + 192 = 356 bytes; a longer one passes.
    const uint64_t linesAt = HeaderSize + cueCount * CueSize;
    if (linesAt + lineCount * LineSize > image.size())
        return false;

    try {
        cues.resize(cueCount);
        lines.assign(image.begin() + static_cast<ptrdiff_t>(linesAt),
                     image.begin() + static_cast<ptrdiff_t>(linesAt + lineCount * LineSize));
    } catch (const std::bad_alloc&) {
        cues.clear();
        lines.clear();
        return false;
    }
    for (uint64_t i = 0; i < cueCount; ++i) {
        const uint8_t* record = image.data() + HeaderSize + i * CueSize;
        cues[i].position = static_cast<uint16_t>(readU16(record));
        // Signed, so a byte of 255 becomes -1, which showsLine() rejects.
        cues[i].line = static_cast<int8_t>(record[2]);
        cues[i].extra[0] = static_cast<int8_t>(record[3]);
        cues[i].extra[1] = static_cast<int8_t>(record[4]);
    }
    std::memcpy(header, image.data(), HeaderSize);
    size = static_cast<int>(image.size() > 0x7FFFFFFF ? 0x7FFFFFFF : image.size());
    loaded = true;
    return true;
}

bool IssLyrics::readSinger(const std::string& path, std::string& singer)
{
    singer.clear();
    std::vector<uint8_t> head;
    int64_t size = 0;
    if (!readFileHeader(path, HeaderSize, MaxFileSize, head, size) || head.size() < HeaderSize)
        return false;
    const int64_t cueCount = readU16(head.data() + CueCountOffset);
    const int64_t lineCount = readU16(head.data() + LineCountOffset);
    // Only the header is in memory, so the declared counts are held against the size
    // readFileHeader() gave. On refusal singer stays empty.
    if (HeaderSize + cueCount * CueSize + lineCount * LineSize > size)
        return false;
    singer = johabToUtf8(head.data() + SingerOffset, SingerSize);
    return true;
}

std::string IssLyrics::singer(Undecodable undecodable) const
{
    return johabToUtf8(header + SingerOffset, SingerSize, undecodable);
}

LyricCue IssLyrics::cue(int index) const
{
    const LyricCue* found = cueAt(index);
    return found ? *found : LyricCue{};
}

const LyricCue* IssLyrics::cueAt(int index) const
{
    if (index < 0 || index >= cueCount())
        return nullptr;
    return &cues[static_cast<size_t>(index)];
}

const unsigned char* IssLyrics::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return nullptr;
    return lines.data() + static_cast<size_t>(index) * LineSize;
}

// The view points into lines without copying, so it must not be kept across another load().
std::string_view IssLyrics::lineText(int index) const
{
    const char* text = reinterpret_cast<const char*>(line(index));
    if (!text)
        return {};
    size_t length = 0;
    // A line that fills its field has no NUL; the field size then ends the scan.
    while (length < LineSize && text[length] != '\0')
        ++length;
    return std::string_view(text, length);
}

int IssLyrics::findCue(int from, int elapsedTicks) const
{
    if (from < 0)
        from = 0;
    // The division drops the remainder: ticks 96 to 103 all give 12. With cues at 8, 12 and 20 and
    // from at 0, the scan returns index 1.
    const int due = elapsedTicks / 8;
    for (int j = from; j < cueCount(); ++j)
        if (cues[static_cast<size_t>(j)].position >= due)
            return j;
    return -1;
}
