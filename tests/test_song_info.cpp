/*
 * Checks the texts and numbers shown for a song: its duration, the bank and lyrics files belonging
 * to it, and the names of instruments the bank lacks. The small helpers for text and paths are
 * tested first, then the call that combines them for a whole song file. The files are written to a
 * fixture folder, and where the standard bank matters the working directory is moved there,
 * because that bank is looked up by its bare name.
 */
#include "engine/song_info.h"

#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A bank entry with the same plain operator twice. The tests here look at names and counts, so the
// sound does not matter.
BankInstrumentEntry instrument(const std::string& name)
{
    OperatorSpec op{.mult = 1, .attack = 15, .level = 10};
    return {name, timbreValues(op, op)};
}

}  // namespace

TEST(SongInfo, DurationShowsMinutesAndSecondsWithoutHours)
{
    // Whole hours are dropped: 3725 seconds are 1:02:05 and show as 02:05, and 3600 shows as zero.
    // A negative duration also shows as zero.
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},    {9, "00:09"},    {60, "01:00"},   {599, "09:59"},
        {3599, "59:59"}, {3600, "00:00"}, {3725, "02:05"}, {-5, "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

TEST(SongInfo, ExtensionIsTheTextAfterTheLastDotOfTheFileName)
{
    // Only the last extension is replaced, a dot that begins the file name does not start one, and
    // a trailing dot counts as an empty one.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/music/rain.ims", "/music/rain.bnk"},
        {"RAIN.IMS", "RAIN.bnk"},
        {"a.b/song", "a.b/song.bnk"},  // a dot in the folder is no extension
        {"song.ims.bak", "song.ims.bnk"},
        {"dir/.hidden", "dir/.hidden.bnk"},
        {"song.", "song.bnk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceExtension(c.path, "bnk"), c.expected) << c.path;
    EXPECT_EQ(lyricsPathFor("/music/rain.ims"), "/music/rain.iss");
    EXPECT_EQ(fileNameOf("/music/rain.ims"), "rain.ims");
    EXPECT_EQ(fileNameOf("rain.ims"), "rain.ims");
}

TEST(SongInfo, BankBesideTheSongWinsOverTheStandardBank)
{
    FixtureFolder folder;
    folder.writeBank("STANDARD.BNK", {instrument("PIANO1")});
    const std::string withBank = folder.path("rain.ims");
    folder.writeBank("rain.bnk", {instrument("PIANO1"), instrument("FLUTE")});
    fs::create_directories(folder.path("snow.bnk"));  // a folder is no bank

    WorkingDirectory cd(folder.folder());
    BankChoice beside = chooseBank(withBank);
    EXPECT_EQ(beside.path, folder.path("rain.bnk"));
    EXPECT_FALSE(beside.standard);
    // The number is passed in by the caller and not counted from the file, which holds two
    // instruments.
    EXPECT_EQ(bankStatusText(beside, 12), "rain.bnk (12)");

    // snow has a folder in place of its bank and wind has nothing; both must fall back to the
    // standard bank.
    for (const std::string& song : {folder.path("snow.ims"), folder.path("wind.ims")}) {
        BankChoice standard = chooseBank(song);
        EXPECT_TRUE(standard.standard) << song;
        EXPECT_EQ(standard.path, "STANDARD.BNK") << song;
        EXPECT_EQ(bankStatusText(standard, 130), "STANDARD.BNK (130)");
    }
}

TEST(SongInfo, LyricsTextIsTheFileNameOrNoLyrics)
{
    FixtureFolder folder;
    // Lyrics without any lines still count, since the text depends on the file being there.
    folder.writeLyrics("a.iss", IssContent{});
    fs::create_directories(folder.path("b.iss"));
    EXPECT_EQ(lyricsStatusText(folder.path("a.iss")), "a.iss");
    EXPECT_EQ(lyricsStatusText(folder.path("b.iss")), "No Lyrics.");
    EXPECT_EQ(lyricsStatusText(folder.path("c.iss")), "No Lyrics.");
}

TEST(SongInfo, GathersTheSongBankAndLyricsTexts)
{
    FixtureFolder folder;
    ImsHeaderFields header;
    header.title = johabText({0xD065, 0x8B69, ' ', 'A', 'b'});  // "한글 Ab"
    header.ticksPerBeat = 48;
    header.totalTicks = 960;  // 10 s at tempo 120, which the song never plays at
    header.basicTempo = 90;
    header.soundMode = 1;
    ImsEventBuilder events;
    // 48 ticks a beat at tempo 90 make 48 * 90 / 60 = 72 ticks a second. The duration comes from
    // the events and not from the header's 960 ticks, which stay visible in totalTicks.
    events.noteOn(0, 60, 100).wait(5040).noteOff(0, 60);  // 5040 ticks at 72 a second: 70 s
    const std::string song =
        folder.writeSong("rain.ims", header, events.finish(), {"piano1", "DRUM", "flute", "DRUM"});
    folder.writeBank("rain.bnk", {instrument("PIANO1"), instrument("FLUTE")});
    IssContent lyrics;
    lyrics.singer = johabText({0x91A1, 0x9C81});  // "노래"
    lyrics.lines = {"x"};
    folder.writeLyrics("rain.iss", lyrics);

    SongInfo info = readSongInfo(song);
    ASSERT_TRUE(info.loaded);
    EXPECT_EQ(info.title, "한글 Ab");
    EXPECT_EQ(info.duration, "01:10");
    // Rounded up to whole blocks of 512: 70 * 22050 = 1543500 samples fill 3014 blocks and part of
    // another, so 3015 * 512 = 1543680.
    EXPECT_EQ(info.lengthSamples, (70 * 22050 / 512 + 1) * 512);
    EXPECT_EQ(info.totalTicks, 960);
    EXPECT_EQ(info.ticksPerBeat, 48);
    EXPECT_EQ(info.basicTempo, 90);
    EXPECT_TRUE(info.percussive);
    EXPECT_EQ(info.bank, "rain.bnk (2)");
    EXPECT_EQ(info.lyrics, "rain.iss");
    EXPECT_EQ(info.singer, "노래");
    EXPECT_EQ(info.instrumentCount, 4);
    // A name used by two instruments is listed twice, in the song's order. piano1 and flute are
    // found despite their letter case.
    EXPECT_EQ(info.missing, (std::vector<std::string>{"DRUM", "DRUM"}));

    // Another bank named on the command line replaces the one beside the song.
    const std::string other = folder.writeBank("other.bnk", {instrument("DRUM")});
    SongInfo overridden = readSongInfo(song, other);
    EXPECT_EQ(overridden.bank, "other.bnk (1)");
    // The missing names are spelled as in the song, not as in a bank.
    EXPECT_EQ(overridden.missing, (std::vector<std::string>{"piano1", "flute"}));
}

TEST(SongInfo, SongWithoutLyricsOrBankAndAFileThatIsNoSong)
{
    FixtureFolder folder;
    WorkingDirectory cd(folder.folder());  // no STANDARD.BNK here; the standard bank lacks NOSUCH1
    ImsHeaderFields header;
    // Zero ticks per beat would make the tick rate zero; the duration must come out as 00:00 and
    // not fail on a division.
    header.ticksPerBeat = 0;
    header.totalTicks = 500;
    const std::string song = folder.writeSong("plain.ims", header, {}, {"NOSUCH1"});
    SongInfo info = readSongInfo(song);
    ASSERT_TRUE(info.loaded);
    EXPECT_EQ(info.duration, "00:00");
    EXPECT_FALSE(info.percussive);
    EXPECT_EQ(info.lyrics, "No Lyrics.");
    EXPECT_EQ(info.singer, "");
    EXPECT_EQ(info.missing, (std::vector<std::string>{"NOSUCH1"}));

    std::vector<uint8_t> bytes(80, 0);
    // Offset 42 holds the length of the event data, and 5000 bytes cannot fit in an 80-byte file.
    patchU32(bytes, 42, 5000);  // event data said to run past the end
    const std::string broken = folder.writeBytes("broken.ims", bytes);
    EXPECT_FALSE(readSongInfo(broken).loaded);
    EXPECT_FALSE(readSongInfo(folder.path("absent.ims")).loaded);
}

TEST(SongInfo, TextsShowBytesThatDoNotDecodeWhereTheWindowDropsThem)
{
    FixtureFolder folder;
    ImsHeaderFields header;
    header.title = "Rain\xB4";  // a lead byte without its trail
    const std::string path = folder.writeSong("cut.ims", header, {}, {});
    IssContent lyrics;
    // FFh alone is no EUC-KR character (9Ch would be: a C1 control).
    lyrics.singer = johabText({0x91A1}) + "\xFF";
    folder.writeLyrics("cut.iss", lyrics);

    const SongInfo info = readSongInfo(path);
    // The undecodable byte becomes U+FFFD here, whereas the song's own title, checked last, leaves
    // it out.
    EXPECT_EQ(info.title, "Rain\uFFFD");
    EXPECT_EQ(info.singer, "노\uFFFD");
    ImsSong song;
    ASSERT_TRUE(song.load(path));
    EXPECT_EQ(song.title(), "Rain");
}
