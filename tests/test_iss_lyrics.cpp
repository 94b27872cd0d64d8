/*
 * Checks how ISS lyrics files are read and how the cue due at a given time is found. Each test
 * writes its own file into a FixtureFolder, mostly from the content song() returns, loads it into
 * an IssLyrics and compares the outcome with what was written. Damaged files start as valid bytes
 * from writeIss and are altered before they reach the disk. Several tests run load and the static
 * readSinger on one path, since both must accept or refuse it alike.
 */
#include "fixture_builder.h"
#include "formats/iss_lyrics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string line64(64, 'x');  // fills its field, no NUL

IssContent song()
{
    IssContent content;
    content.singer = johabText({0x8861, ' ', 'K'});
    content.cues = {{10, 0}, {20, 1}, {30, -1}, {40, 2}, {50, 5}};
    content.lines = {johabText({0x9061, 0x8861}), "second line", line64};
    return content;
}

TEST(IssLyrics, LoadsSingerCuesAndLines)
{
    FixtureFolder folder;
    IssLyrics lyrics;
    EXPECT_FALSE(lyrics.isLoaded());
    ASSERT_TRUE(lyrics.load(folder.writeLyrics("song.iss", song())));
    EXPECT_TRUE(lyrics.isLoaded());
    // The singer comes back as UTF-8, so the Johab pair 88h 61h turns into three bytes; lineText
    // below still gives Johab.
    EXPECT_EQ(lyrics.singer(), "\xEA\xB0\x80 K");
    ASSERT_EQ(lyrics.cueCount(), 5);
    EXPECT_EQ(lyrics.cue(1).position, 20);
    EXPECT_EQ(lyrics.cue(1).line, 1);
    EXPECT_EQ(lyrics.cue(2).line, -1);  // stored as FFh
    EXPECT_EQ(lyrics.cueAt(5), nullptr);
    ASSERT_EQ(lyrics.lineCount(), 3);
    EXPECT_EQ(lyrics.lineText(0), johabText({0x9061, 0x8861}));
    EXPECT_EQ(lyrics.lineText(1), "second line");
    EXPECT_EQ(lyrics.lineText(2), line64);  // shown whole
    EXPECT_EQ(lyrics.line(3), nullptr);
    EXPECT_EQ(lyrics.lineText(-1), "");
}

TEST(IssLyrics, CuesShowOnlyLinesThatExist)
{
    FixtureFolder folder;
    IssLyrics lyrics;
    ASSERT_TRUE(lyrics.load(folder.writeLyrics("song.iss", song())));
    const bool shows[] = {true, true, false, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lyrics.showsLine(lyrics.cue(i)), shows[i]) << i;
}

TEST(IssLyrics, HeaderOnlyFileLoadsWithNothingToShow)
{
    FixtureFolder folder;
    IssLyrics lyrics;
    ASSERT_TRUE(lyrics.load(folder.writeLyrics("empty.iss", {})));
    EXPECT_EQ(lyrics.cueCount(), 0);
    EXPECT_EQ(lyrics.lineCount(), 0);
    EXPECT_EQ(lyrics.findCue(0, 0), -1);
    EXPECT_EQ(lyrics.singer(), "");
}

TEST(IssLyrics, SingerOfThirtyBytesWithoutNul)
{
    FixtureFolder folder;
    IssContent content;
    // 26 capitals and 4 small letters make 30 bytes, so no NUL ends the field and its width must
    // stop the reader.
    content.singer = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    IssLyrics lyrics;
    const std::string path = folder.writeLyrics("s.iss", content);
    ASSERT_TRUE(lyrics.load(path));
    EXPECT_EQ(lyrics.singer(), content.singer);
    std::string singer;
    EXPECT_TRUE(IssLyrics::readSinger(path, singer));
    EXPECT_EQ(singer, content.singer);
}

TEST(IssLyrics, FilesShorterThanTheirDeclaredTablesFail)
{
    // The valid bytes are a 154-byte header, then cues, then lines. The cue count lies at offset
    // 150 and the line count at 152; raising 5 to 6 or 3 to 4 asks for more than is stored, and a
    // cut to 154 leaves counts whose tables are gone.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"shorter than the header", [](auto& b) { b.resize(153); }},
        {"header only", [](auto& b) { b.resize(154); }},
        {"last line one byte short", [](auto& b) { b.resize(b.size() - 1); }},
        {"one cue more than stored", [](auto& b) { patchU16(b, 150, 6); }},
        {"one line more than stored", [](auto& b) { patchU16(b, 152, 4); }},
        {"counts at their maximum",
         [](auto& b) {
             // 65535 lines of 64 bytes come to 4,194,240 bytes, far past the end of this file.
             patchU16(b, 150, 0xFFFF);
             patchU16(b, 152, 0xFFFF);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        std::vector<uint8_t> bytes = writeIss(song());
        c.change(bytes);
        IssLyrics lyrics;
        const std::string path = folder.writeBytes("bad.iss", bytes);
        EXPECT_FALSE(lyrics.load(path));
        EXPECT_FALSE(lyrics.isLoaded());
        EXPECT_EQ(lyrics.cueCount(), 0);
        EXPECT_EQ(lyrics.lineCount(), 0);
        EXPECT_EQ(lyrics.singer(), "");
        // A playlist row, which reads only the header, refuses the same files.
        std::string singer = "left over";
        EXPECT_FALSE(IssLyrics::readSinger(path, singer));
        // The old text must be gone: a refusal empties the output.
        EXPECT_EQ(singer, "");
    }
}

// Any file may lie beside a song under a lyrics name: one larger than any
// lyrics file is refused before it is read, whole or for its singer.
TEST(IssLyrics, FilesLargerThanOneMebibyteAreRefused)
{
    FixtureFolder folder;
    // The limit is inclusive: exactly MaxFileSize bytes load, one more is refused.
    for (int64_t extra : {0, 1}) {
        std::vector<uint8_t> bytes = writeIss(song());
        bytes.resize(static_cast<size_t>(IssLyrics::MaxFileSize + extra), 0);
        const std::string path = folder.writeBytes("big.iss", bytes);
        IssLyrics lyrics;
        std::string singer;
        EXPECT_EQ(lyrics.load(path), extra == 0) << extra;
        EXPECT_EQ(IssLyrics::readSinger(path, singer), extra == 0) << extra;
        EXPECT_EQ(singer, extra == 0 ? "가 K" : "");
    }
}

TEST(IssLyrics, FewerTablesThanTheFileHoldsIsFine)
{
    // Trailing bytes after the lines are not looked at.
    FixtureFolder folder;
    std::vector<uint8_t> bytes = writeIss(song());
    bytes.resize(bytes.size() + 100, 0xAA);
    IssLyrics lyrics;
    EXPECT_TRUE(lyrics.load(folder.writeBytes("long.iss", bytes)));
    EXPECT_EQ(lyrics.lineCount(), 3);
}

TEST(IssLyrics, MissingFileOrFolderLeavesTheObjectUntouched)
{
    FixtureFolder folder;
    IssLyrics lyrics;
    const std::string good = folder.writeLyrics("good.iss", song());
    ASSERT_TRUE(lyrics.load(good));
    // One path does not exist and the other is a folder, so there are no bytes to judge and the
    // earlier song stays loaded.
    for (const std::string& path : {folder.path("none.iss"), folder.folder()}) {
        EXPECT_FALSE(lyrics.load(path)) << path;
        EXPECT_TRUE(lyrics.isLoaded());
        EXPECT_EQ(lyrics.path(), good);
        EXPECT_EQ(lyrics.cueCount(), 5);
    }
}

TEST(IssLyrics, TheCueDueIsTheFirstNotYetPassed)
{
    FixtureFolder folder;
    IssLyrics lyrics;
    ASSERT_TRUE(lyrics.load(folder.writeLyrics("song.iss", song())));
    // Ticks are divided by 8, rounding down, and the answer is the first cue at or after from
    // whose position is not below that: 167 / 8 = 20 keeps cue 1, 168 / 8 = 21 moves on to cue 2.
    // A negative from acts as 0; one past the last cue gives -1.
    struct Case {
        int from, elapsedTicks, cue;
    } cases[] = {
        {0, 0, 0},   {0, 87, 0},  // 87 / 8 = 10: the cue at position 10 is still due
        {0, 88, 1},               // 88 / 8 = 11: passed
        {0, 167, 1}, {0, 168, 2}, {0, 400, 4}, {0, 407, 4}, {0, 408, -1},  // every cue passed
        {3, 0, 3},                                                         // the search only moves forward
        {5, 0, -1},  {-2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics.findCue(c.from, c.elapsedTicks), c.cue) << c.from << " " << c.elapsedTicks;
}

}  // namespace
