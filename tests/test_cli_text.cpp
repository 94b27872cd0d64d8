// What chorlet-render prints from song texts and file names: escaped so that
// nothing acts on a terminal and a record stays one line; lyric times and
// the LRC form of a play's lyric changes.

#include "cli/lyric_sheet.h"
#include "cli/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A byte from 80h to 9Fh is escaped when it stands alone or encodes a C1 control, but passes as
// part of a valid longer character: the first Hangul syllable is EC 95 84 and stays whole. E0 9B
// is no valid start, so there E0 passes and the two bytes after it are escaped.
TEST(SafeText, ControlCharactersBecomeVisibleEscapes)
{
    // Texts are std::string so that the NUL row can give its length. Some literals are split in
    // two because a hex escape takes in every hex digit that follows, and the 2 of "2J" is one.
    struct Case {
        std::string text;
        Tabs tabs;
        std::string expected;
        const char* what;
    } cases[] = {
        {"plain text", Tabs::Keep, "plain text", "nothing to escape"},
        {"\x1b]0;owned\x07", Tabs::Keep, "\\x1b]0;owned\\x07", "terminal title sequence"},
        {"\x1b[2J\x1b[H", Tabs::Keep, "\\x1b[2J\\x1b[H", "clear screen"},
        {"one\ntwo\rthree", Tabs::Keep, "one\\x0atwo\\x0dthree", "line breaks"},
        {"a\tb", Tabs::Keep, "a\tb", "tab kept"},
        {"a\tb", Tabs::Escape, "a\\x09b", "tab inside a tab-separated field"},
        {std::string("a\0b", 3), Tabs::Keep, "a\\x00b", "NUL"},
        {"del\x7f", Tabs::Keep, "del\\x7f", "DEL"},
        {"\xc2\x9b"
         "2J",
         Tabs::Keep, "\\xc2\\x9b2J", "C1 CSI in UTF-8"},
        {"\xc2\x85", Tabs::Keep, "\\xc2\\x85", "C1 NEL in UTF-8"},
        {"\x9b"
         "2J",
         Tabs::Keep, "\\x9b2J", "a lone 9Bh, CSI to an 8-bit terminal"},
        {"\xc2\xa0\xc3\xa9", Tabs::Keep, "\xc2\xa0\xc3\xa9", "U+00A0 and é pass"},
        {"아리랑 \xef\xbf\xbd", Tabs::Keep, "아리랑 \xef\xbf\xbd", "Hangul and U+FFFD pass"},
        {"\xb0\xa1\xb3\xaa.ims", Tabs::Keep, "\xb0\xa1\xb3\xaa.ims", "EUC-KR file name keeps its bytes"},
        {"\xe0\x9b\x80", Tabs::Keep, "\xe0\\x9b\\x80", "a broken sequence shows its C1 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visibleText(c.text, c.tabs), c.expected) << c.what;
}

TEST(SafeText, TimesForMessagesAndLyrics)
{
    EXPECT_EQ(clockText(0), "0:00:00");
    EXPECT_EQ(clockText(22050 * 10800), "3:00:00");
    // 22050 * 110520 is 2,436,966,000, too large for a 32-bit int, hence the cast before
    // multiplying. The 22049 samples on top are one short of a second and are dropped.
    EXPECT_EQ(clockText(int64_t(22050) * 110520 + 22049), "30:42:00");
    EXPECT_EQ(lyricTimeText(0), "00:00.00");
    EXPECT_EQ(lyricTimeText(5632), "00:00.25");  // 0.2554 s, truncated
    // Minutes run on past 59 and may take three digits: 6001 seconds are 100 minutes and 1 second.
    EXPECT_EQ(lyricTimeText(int64_t(22050) * 6001), "100:01.00");
}

TEST(LyricSheet, PlainAndLrcCarryTheSameChangesAtTheSameTimes)
{
    LyricSheet sheet;
    sheet.title = "Rain\x1b[2J";
    sheet.singer = "별";
    // Each change holds its start sample, line number and text. The empty text takes the line
    // before it off.
    sheet.changes = {{0, 0, "first\tline"}, {5632, 2, ""}, {22050 * 61, 1, "two\nlines"}};
    sheet.endSample = 22050 * 62 + 11025;

    // Tabs separate the fields here, so the one inside the first text is escaped, while LRC below
    // keeps it.
    EXPECT_EQ(plainLyrics(sheet), "00:00.00\t0\tfirst\\x09line\n"
                                  "00:00.25\t2\t\n"
                                  "01:01.00\t1\ttwo\\x0alines\n");
    // LRC drops the line numbers and adds an empty line at endSample, 62.5 seconds, to clear the
    // last text.
    EXPECT_EQ(lrcLyrics(sheet), "[ti:Rain\\x1b[2J]\n"
                                "[ar:별]\n"
                                "[00:00.00]first\tline\n"
                                "[00:00.25]\n"
                                "[01:01.00]two\\x0alines\n"
                                "[01:02.50]\n");
}

TEST(LyricSheet, EmptyTextsAreLeftOutAndNoChangesNeedNoClearing)
{
    LyricSheet sheet;
    // A length alone brings no closing time stamp, since no line was ever shown.
    sheet.endSample = 22050;
    EXPECT_EQ(plainLyrics(sheet), "");
    EXPECT_EQ(lrcLyrics(sheet), "");
    sheet.singer = "Singer";
    EXPECT_EQ(lrcLyrics(sheet), "[ar:Singer]\n");
}

}  // namespace
