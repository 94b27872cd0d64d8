// The built STANDARD.BNK and demo songs, read back through the player's own
// loaders: the writers and the loaders come from the same file layouts
// independently, so agreement here is a check of both.

#include "base/play_state.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"
#include "tools/bankgen/timbre_table.h"
#include "tools/scorec/johab_text.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

namespace {

// Records what bindInstruments reports. The call count tells "not called" apart from "called with
// an empty list", and a second call replaces the names of the first.
class RecordingReporter : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override
    {
        ++calls;
        missing = names;
    }
    int calls = 0;
    std::vector<std::string> missing;
};

// BUILT_DATA_DIR has to be a string literal, because it is joined to its neighbour at compile
// time.
const std::string bankPath = BUILT_DATA_DIR "/STANDARD.BNK";

// A name that fills its whole field has no terminating zero, so the length is bounded by the field
// size. This works only while `name` is an array; for a pointer, sizeof would give the pointer's
// size.
std::string recordName(const BankNameRecord& record)
{
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

}  // namespace

TEST(StandardBank, LoaderSeesEveryTableRowWithItsValues)
{
    TimbreTable table;
    ASSERT_TRUE(
        table.load(ASSET_SOURCE_DIR "/bank/standard_bnk.tsv", ASSET_SOURCE_DIR "/bank/standard_aliases.tsv"))
        << table.error();
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(bankPath));
    // Aliases have name records of their own: 40 instruments with 6 aliases must give 46.
    EXPECT_EQ(bank.instrumentCount(), static_cast<int>(table.instruments().size() + table.aliases().size()));

    // Ignores case and returns the timbre index stored in the first matching name record, not that
    // record's position in the list; -1 if no name matches.
    const auto recordFor = [&](const std::string& name) {
        for (const BankNameRecord& record : bank.nameRecords())
            if (strcasecmp(recordName(record).c_str(), name.c_str()) == 0)
                return static_cast<int>(record.index);
        return -1;
    };
    for (const TimbreRow& row : table.instruments()) {
        SCOPED_TRACE(row.name);
        const TimbreRecord* record = bank.timbreRecord(recordFor(row.name));
        ASSERT_NE(record, nullptr);
        // Both offsets of 2 skip leading entries: the table's first two columns are name and kind,
        // and the record's first two values are not compared. So k = 0 checks values[2] against
        // timbre[0] and reports column 2.
        for (size_t k = 0; k < 28; ++k)
            EXPECT_EQ(record->values[2 + k], row.timbre[k]) << TimbreTable::columns()[2 + k];
    }
    // An alias carries no timbre of its own; it must lead to the same timbre index as its
    // instrument.
    for (const AliasRow& alias : table.aliases())
        EXPECT_EQ(recordFor(alias.name), recordFor(alias.instrument)) << alias.name;
}

// Expected texts are UTF-8. `base` is the path stem of both the .ims and the .iss file and also
// the test name's suffix, so it must be unique and hold only letters, digits and underscores.
struct DemoCase {
    const char* base;
    const char* title;
    const char* singer;
    bool percussive;
    std::vector<std::string> lines;
};

class DemoSong : public ::testing::TestWithParam<DemoCase> {};

TEST_P(DemoSong, LoadsBindsEveryInstrumentAndShowsItsKoreanTexts)
{
    const DemoCase& c = GetParam();
    const std::string base = std::string(BUILT_DATA_DIR "/demo/") + c.base;

    InstrumentBank bank;
    ASSERT_TRUE(bank.load(bankPath));
    ImsSong song;
    song.setDriver(nullptr);
    ASSERT_TRUE(song.load(base + ".ims"));
    RecordingReporter reporter;
    EXPECT_TRUE(song.bindInstruments(bank, &reporter));
    EXPECT_EQ(reporter.calls, 0);
    EXPECT_TRUE(reporter.missing.empty());
    // Checked one by one as well, so that a failure names the unbound instrument.
    for (int i = 0; i < song.instrumentCount(); ++i)
        EXPECT_GE(song.instrumentBankIndex(i), 0) << song.instrumentName(i);
    EXPECT_EQ(song.title(), c.title);
    EXPECT_EQ(song.isPercussive(), c.percussive);

    IssLyrics lyrics;
    ASSERT_TRUE(lyrics.load(base + ".iss"));
    EXPECT_EQ(lyrics.singer(), c.singer);
    // Must stop the test on a mismatch, since the loop below uses one index for the expected
    // lines, the lyric lines and the cues.
    ASSERT_EQ(lyrics.lineCount(), static_cast<int>(c.lines.size()));
    ASSERT_EQ(lyrics.cueCount(), lyrics.lineCount());
    for (int i = 0; i < lyrics.lineCount(); ++i) {
        std::string text;
        // Lyric lines come back as Johab bytes and need converting, while title and singer are
        // compared with UTF-8 directly.
        ASSERT_TRUE(johabToUtf8Text(std::string(lyrics.lineText(i)), text));
        EXPECT_EQ(text, c.lines[static_cast<size_t>(i)]);
        EXPECT_EQ(lyrics.cue(i).line, i);
        if (i > 0) {
            EXPECT_GT(lyrics.cue(i).position, lyrics.cue(i - 1).position);
        }
    }
    // The last line is due before the song ends.
    EXPECT_LE(lyrics.cue(lyrics.cueCount() - 1).position * 8, song.totalTicks());
}

// Played through without a driver, the sequencer meets the end marker exactly
// when the header's total ticks have passed.
TEST_P(DemoSong, EventsRunToTheEndMarkerAtTheTotalTicks)
{
    const std::string base = std::string(BUILT_DATA_DIR "/demo/") + GetParam().base;
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(bankPath));
    // The loop below watches this object for the state the song sets, so it is declared before the
    // song and outlives it.
    PlayControl control{Playing, NoRepeat};
    ImsSong song;
    song.setControl(control);
    ASSERT_TRUE(song.load(base + ".ims"));
    song.bindInstruments(bank, nullptr);
    ASSERT_TRUE(song.reset());

    int ticks = 0;
    // Adds up tick()'s return values instead of counting calls. The guard ends the loop after
    // 100000 calls, so a song that misses its end marker fails the state check instead of hanging.
    for (int guard = 0; guard < 100000 && control.state != SongEnded; ++guard)
        ticks += song.tick();
    EXPECT_EQ(control.state.load(), static_cast<int>(SongEnded));
    EXPECT_EQ(ticks, song.totalTicks());
    EXPECT_EQ(song.elapsedTicks(), song.totalTicks());
    EXPECT_GT(song.durationSeconds(), 20);
}

// Each case runs through both DemoSong tests, and the two cover a melodic and a percussive song.
INSTANTIATE_TEST_SUITE_P(Demos, DemoSong,
                         ::testing::Values(DemoCase{"arirang",
                                                    "아리랑",
                                                    "경기 민요",
                                                    false,
                                                    {"아리랑 아리랑 아라리요", "아리랑 고개로 넘어간다",
                                                     "나를 버리고 가시는 님은", "십리도 못가서 발병난다"}},
                                           DemoCase{"starlight",
                                                    "별빛 행진",
                                                    "코를렛 악단",
                                                    true,
                                                    {"전주", "첫째 마당", "둘째 마당 - 조금 빠르게",
                                                     "마무리 - 점점 느리게"}}),
                         [](const auto& info) { return std::string(info.param.base); });
