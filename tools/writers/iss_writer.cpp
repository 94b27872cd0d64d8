/*
 * Fills one zeroed buffer, sized for header, cues and lines, at fixed offsets; bytes left
 * unwritten, such as the last two of each cue, stay zero.
 */
#include "tools/writers/iss_writer.h"

#include "tools/writers/byte_put.h"

std::vector<uint8_t> writeIss(const IssContent& content)
{
    // Three cues put the lines at 154 + 15 = 169.
    const size_t linesAt = IssHeaderSize + content.cues.size() * IssCueSize;
    std::vector<uint8_t> out(linesAt + content.lines.size() * IssLineSize, 0);

    putText(out, 90, 30, content.singer);
    putU16(out, 150, static_cast<int>(content.cues.size()));
    putU16(out, 152, static_cast<int>(content.lines.size()));
    for (size_t i = 0; i < content.cues.size(); ++i) {
        const size_t at = IssHeaderSize + i * IssCueSize;
        putU16(out, at, content.cues[i].position);
        // A line of -1 is stored as 0xFF.
        putU8(out, at + 2, content.cues[i].line);
    }
    for (size_t i = 0; i < content.lines.size(); ++i)
        putText(out, linesAt + i * IssLineSize, IssLineSize, content.lines[i]);
    return out;
}
