/*
 * Turns a sheet's lyric changes into text, one line per change in the order they are stored, as a
 * tab-separated listing or as LRC.
 */
#include "cli/lyric_sheet.h"

#include "cli/safe_text.h"

std::string plainLyrics(const LyricSheet& sheet)
{
    std::string out;
    for (const LyricChange& change : sheet.changes)
        out += lyricTimeText(change.sample) + "\t" + std::to_string(change.line) + "\t" +
               visibleText(change.text, Tabs::Escape) + "\n";
    return out;
}

std::string lrcLyrics(const LyricSheet& sheet)
{
    std::string out;
    if (!sheet.title.empty())
        out += "[ti:" + visibleText(sheet.title) + "]\n";
    if (!sheet.singer.empty())
        out += "[ar:" + visibleText(sheet.singer) + "]\n";
    for (const LyricChange& change : sheet.changes)
        out += "[" + lyricTimeText(change.sample) + "]" + visibleText(change.text) + "\n";
    // The closing timestamp clears the last lyric, so a sheet without changes gets none.
    if (!sheet.changes.empty())
        out += "[" + lyricTimeText(sheet.endSample) + "]\n";
    return out;
}
