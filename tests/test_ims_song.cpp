/*
 * Checks what ImsSong takes from a song file, when it refuses one, and how its instrument names
 * are matched to a bank. Tests build the file bytes with the fixture writers, patch or resize them
 * where a fault is wanted, write them to a FixtureFolder and load them back. The order load, then
 * bindInstruments or rewind matters: bank indices are -1 until binding, and the header's tempo is
 * unused until a rewind. A failed load must leave every getter in expectEmpty at zero or empty.
 */
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/load_reporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps a copy of the names from every call, so tests can check both the content of a report and
// that a bind reports at most once.
struct RecordingReporter : LoadReporter {
    std::vector<std::vector<std::string>> calls;
    void missingInstruments(const std::vector<std::string>& names) override { calls.push_back(names); }
};

// Three ints in a row are easy to swap: the order is ticks per beat, total ticks, basic tempo.
// Title and sound mode keep their defaults.
ImsHeaderFields header(int ticksPerBeat, int totalTicks, int basicTempo)
{
    ImsHeaderFields fields;
    fields.ticksPerBeat = ticksPerBeat;
    fields.totalTicks = totalTicks;
    fields.basicTempo = basicTempo;
    return fields;
}

// Tests derive file offsets from the size of this array (8 bytes), so it can change length without
// breaking them.
const std::vector<uint8_t> someEvents = {0x90, 60, 100, 48, 0x90, 60, 0, 0xFC};

// The state required after a failed load. Values read before the fault was found, such as the
// title, must not show through.
void expectEmpty(const ImsSong& song)
{
    EXPECT_EQ(song.eventLength(), 0);
    EXPECT_EQ(song.instrumentCount(), 0);
    EXPECT_EQ(song.totalTicks(), 0);
    EXPECT_EQ(song.ticksPerBeat(), 0);
    EXPECT_EQ(song.basicTempo(), 0);
    EXPECT_EQ(song.title(), "");
}

TEST(ImsSong, LoadsHeaderEventsAndInstrumentNames)
{
    FixtureFolder folder;
    ImsHeaderFields fields = header(96, 1234, 88);
    fields.title = "Arirang";
    fields.soundMode = 1;
    ImsSong song;
    ASSERT_TRUE(song.load(folder.writeSong("a.ims", fields, someEvents, {"PIANO1", "snare"})));
    EXPECT_EQ(song.title(), "Arirang");
    EXPECT_EQ(song.ticksPerBeat(), 96);
    // The total comes from the header as stored; it is not summed from the delays in the events,
    // which come nowhere near 1234.
    EXPECT_EQ(song.totalTicks(), 1234);
    EXPECT_EQ(song.basicTempo(), 88);
    EXPECT_TRUE(song.isPercussive());
    EXPECT_EQ(song.eventLength(), static_cast<int>(someEvents.size()));
    ASSERT_EQ(song.instrumentCount(), 2);
    EXPECT_EQ(song.instrumentName(1), "snare");
    // Loading only reads the names; -1 means not bound to a bank record, and bindInstruments has
    // not run yet.
    EXPECT_EQ(song.instrumentBankIndex(0), -1);
    // Loading leaves the sequencer alone: 120 until the first rewind.
    EXPECT_EQ(song.tempo(), 120);
}

// The stored title is Johab, the shown one UTF-8. One two-byte code such as 8861h becomes the
// three bytes EA B0 80, while ASCII passes through unchanged. The expected string is split before
// "B" because a C++ hex escape would otherwise take the B as another hex digit.
TEST(ImsSong, TitleIsDecodedFromJohab)
{
    struct Case {
        std::string stored;
        std::string shown;
    } cases[] = {
        {"Plain ASCII", "Plain ASCII"},
        {johabText({0x8861, 0x9061}), "\xEA\xB0\x80\xEB\x82\x98"},  // "ga na"
        {johabText({'A', 0x8861, 'B'}), "A\xEA\xB0\x80"
                                        "B"},
        // A syllable outside KS X 1001 ("ttom") shows as two spaces.
        {johabText({'A', 0x99B1, 'B'}), "A  B"},
        {"", ""},
        // 30 bytes and no NUL: all 30 are the title.
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123"},
    };
    for (const auto& c : cases) {
        FixtureFolder folder;
        ImsHeaderFields fields;
        fields.title = c.stored;
        ImsSong song;
        ASSERT_TRUE(song.load(folder.writeSong("t.ims", fields, someEvents)));
        EXPECT_EQ(song.title(), c.shown);
    }
}

// 1048576 is 1024 * 1024 and still loads; one byte more fails. The padding follows a complete
// song, so the first case also shows that bytes after the last name are tolerated, and the second
// can fail only because of its size.
TEST(ImsSong, SizeLimitIsOneMebibyte)
{
    struct Case {
        size_t size;
        bool loads;
    } cases[] = {{1048576, true}, {1048577, false}};
    for (const auto& c : cases) {
        FixtureFolder folder;
        std::vector<uint8_t> bytes = writeIms(header(48, 960, 120), someEvents, {"PIANO1"});
        bytes.resize(c.size, 0);
        ImsSong song;
        EXPECT_EQ(song.load(folder.writeBytes("big.ims", bytes)), c.loads) << c.size;
        EXPECT_EQ(song.instrumentCount(), c.loads ? 1 : 0);
    }
}

// With no events and no names, 74 bytes remain: 70 of header, one before the events, one after
// them and two for the instrument count. Such a song loads, so an event length of 0 alone does not
// mean failure.
TEST(ImsSong, SmallestSongHasNoEventsAndNoInstruments)
{
    FixtureFolder folder;
    const std::vector<uint8_t> bytes = writeIms(header(48, 0, 120), {}, {});
    ASSERT_EQ(bytes.size(), 74u);
    ImsSong song;
    EXPECT_TRUE(song.load(folder.writeBytes("empty.ims", bytes)));
    EXPECT_EQ(song.eventLength(), 0);
    EXPECT_EQ(song.instrumentCount(), 0);
    EXPECT_EQ(song.ticksPerBeat(), 48);
}

TEST(ImsSong, TruncatedFilesAndLengthsPastTheEndFail)
{
    // The event length sits at byte 42 and the events start at 71. With 8 event bytes the count is
    // at 71 + 8 + 1 = 80, the two 9-byte names start at 82, and the file ends at 100. The "one
    // past" case stores 100 - 71 - 2 = 27: the count would then start at 99 and need byte 100,
    // which does not exist. M = 3 needs 27 name bytes where 18 are present.
    const size_t lengthField = 42, countField = 71 + someEvents.size() + 1;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"shorter than the header", [](auto& b) { b.resize(69); }},
        {"header only", [](auto& b) { b.resize(70); }},
        {"last name one byte short", [](auto& b) { b.resize(b.size() - 1); }},
        {"count cut in half", [=](auto& b) { b.resize(countField + 1); }},
        {"L one past the end", [=](auto& b) { patchU32(b, lengthField, b.size() - 71 - 2); }},
        {"L far past the end", [=](auto& b) { patchU32(b, lengthField, 0x7FFFFFFF); }},
        {"negative L", [=](auto& b) { patchU32(b, lengthField, -1); }},
        {"most negative L", [=](auto& b) { patchU32(b, lengthField, INT32_MIN); }},
        {"M past the end", [=](auto& b) { patchU16(b, countField, 3); }},
        {"M at its maximum", [=](auto& b) { patchU16(b, countField, 0xFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        ImsHeaderFields fields = header(48, 960, 120);
        // A title that is intact in most of these files makes the empty title in expectEmpty a
        // real check.
        fields.title = "Truncated";
        std::vector<uint8_t> bytes = writeIms(fields, someEvents, {"PIANO1", "BASS"});
        c.change(bytes);
        ImsSong song;
        EXPECT_FALSE(song.load(folder.writeBytes("bad.ims", bytes)));
        expectEmpty(song);
        // Ticks per beat is 0 after a failed load, so the duration must give 0 instead of dividing
        // by zero.
        EXPECT_EQ(song.durationSeconds(), 0);
    }
}

TEST(ImsSong, MissingFileOrFolderFails)
{
    FixtureFolder folder;
    // A folder is tried too, because on some platforms it can be opened like a file and only
    // reading it fails.
    for (const std::string& path : {folder.path("none.ims"), folder.folder()}) {
        ImsSong song;
        EXPECT_FALSE(song.load(path));
        expectEmpty(song);
    }
}

// Ticks per second are d = tempo * ticksPerBeat / 60, and the duration is totalTicks / d, both in
// integers. At the loading tempo of 120 with 48 ticks per beat, d is 96: 960 ticks give 10 seconds
// and 959 give 9. Whenever d is 0 the result must be 0, not a division by zero.
TEST(ImsSong, DurationIsComputedAtTheCurrentTempo)
{
    struct Case {
        int ticksPerBeat, totalTicks, basicTempo;
        bool rewound;
        int seconds;
    } cases[] = {
        // Freshly loaded, as in the playlist: 120 beats per minute whatever the header says.
        {48, 960, 60, false, 10},
        {48, 960, 240, false, 10},
        {48, 959, 120, false, 9},
        // After a rewind the basic tempo counts: 60 * 48 / 60 = 48 ticks a second.
        {48, 960, 60, true, 20},
        {0, 960, 120, false, 0},
        {48, 960, 0, true, 0},
        // d = 120 * 1 / 60 = 2 ticks a second, truncated divisions.
        {1, 7, 120, false, 3},
        // d = 50 * 1 / 60 truncates to 0.
        {1, 1000, 50, true, 0},
    };
    for (const auto& c : cases) {
        FixtureFolder folder;
        ImsSong song;
        song.setDriver(nullptr);
        ASSERT_TRUE(song.load(
            folder.writeSong("d.ims", header(c.ticksPerBeat, c.totalTicks, c.basicTempo), someEvents)));
        // Rewinding is what replaces the tempo of 120 with the header's basic tempo; it has to
        // work with no driver set.
        if (c.rewound)
            song.rewind();
        EXPECT_EQ(song.durationSeconds(), c.seconds)
            << c.ticksPerBeat << " " << c.totalTicks << " " << c.basicTempo;
    }
}

// Binds songs to one bank whose names repeat in different case, so the tests can tell which of
// several matching entries was taken.
class BindingTest : public testing::Test {
protected:
    void SetUp() override
    {
        const BankInstrumentEntry piano{"PIANO1", timbreValues({.attack = 1}, {}), {}};
        const BankInstrumentEntry strings{"STRINGS", timbreValues({.attack = 2}, {}), {}};
        const BankInstrumentEntry other{"Piano1", timbreValues({.attack = 3}, {}), {}};
        // "Piano1" again as record 2 and "strings" as an alias of record 0:
        // the first name in file order wins.
        ASSERT_TRUE(bank.load(folder.writeBank("b.bnk", {piano, strings, other}, {{"strings", 0}})));
    }

    bool bind(const std::vector<std::string>& names)
    {
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function returning bool.
        EXPECT_TRUE(song.load(folder.writeSong("s.ims", {}, someEvents, names)));
        return song.bindInstruments(bank, &reporter);
    }

    FixtureFolder folder;
    InstrumentBank bank;
    ImsSong song;
    RecordingReporter reporter;
};

TEST_F(BindingTest, NamesMatchWithoutCaseAndTheFirstRecordWins)
{
    EXPECT_TRUE(bind({"piano1", "Strings", "PIANO1"}));
    EXPECT_TRUE(reporter.calls.empty());
    EXPECT_EQ(song.instrumentBankIndex(0), 0);
    // Index 1, not 0: "STRINGS" for record 1 comes before the alias "strings" for record 0.
    EXPECT_EQ(song.instrumentBankIndex(1), 1);
    EXPECT_EQ(song.instrumentBankIndex(2), 0);
}

TEST_F(BindingTest, MissingNamesAreReportedOnceInSongOrder)
{
    EXPECT_FALSE(bind({"ORGAN", "piano1", "FLUTE", "ORGAN"}));
    ASSERT_EQ(reporter.calls.size(), 1u);
    // One call carries the whole list. A name used twice in the song is listed twice, and the
    // bound "piano1" between them is left out.
    EXPECT_EQ(reporter.calls[0], (std::vector<std::string>{"ORGAN", "FLUTE", "ORGAN"}));
    EXPECT_EQ(missingInstrumentsMessage(reporter.calls[0]),
              "Not found instrument(s) in bank.\n\nORGAN\nFLUTE\nORGAN\n");
    EXPECT_EQ(song.instrumentBankIndex(0), -1);
    // A missing name does not stop the binding: names after it still get their record.
    EXPECT_EQ(song.instrumentBankIndex(1), 0);
}

// Both directions are tried: "PIANO" is shorter than the bank's "PIANO1", and "STRINGS1" is longer
// than its "STRINGS".
TEST_F(BindingTest, ANameIsNotAPrefixOfALongerOne)
{
    EXPECT_FALSE(bind({"PIANO", "STRINGS1"}));
    ASSERT_EQ(reporter.calls.size(), 1u);
    EXPECT_EQ(reporter.calls[0].size(), 2u);
}

TEST_F(BindingTest, EmptyBankReportsEveryName)
{
    // A bank whose load failed can still be bound against; it simply matches no name.
    InstrumentBank empty;
    EXPECT_FALSE(empty.load(folder.path("missing.bnk")));
    ASSERT_TRUE(song.load(folder.writeSong("s.ims", {}, someEvents, {"A", "B"})));
    EXPECT_FALSE(song.bindInstruments(empty, &reporter));
    ASSERT_EQ(reporter.calls.size(), 1u);
    EXPECT_EQ(reporter.calls[0], (std::vector<std::string>{"A", "B"}));
    // A reporter is optional.
    EXPECT_FALSE(song.bindInstruments(empty, nullptr));
}

// A song without names has nothing missing, so binding succeeds even after a failed load.
TEST_F(BindingTest, SongWithoutInstrumentsBindsQuietly)
{
    ImsSong failed;
    EXPECT_FALSE(failed.load(folder.path("missing.ims")));
    EXPECT_TRUE(failed.bindInstruments(bank, &reporter));
    EXPECT_TRUE(reporter.calls.empty());
}

TEST_F(BindingTest, NineCharacterNamesWithoutNulStillCompare)
{
    // Song name fields are 9 bytes; a name filling them has no NUL.
    std::vector<uint8_t> bytes = writeIms({}, someEvents, {"X"});
    // The first name follows the two count bytes: 71 + 8 + 1 + 2 = 82. All nine bytes are
    // overwritten, so no terminator is left, and reading the name must stop at the field's width.
    const size_t nameAt = 71 + someEvents.size() + 1 + 2;
    for (size_t i = 0; i < 9; ++i)
        bytes[nameAt + i] = static_cast<uint8_t>("STRINGSXY"[i]);
    ASSERT_TRUE(song.load(folder.writeBytes("long.ims", bytes)));
    EXPECT_EQ(song.instrumentName(0), "STRINGSXY");
    EXPECT_FALSE(song.bindInstruments(bank, &reporter));
    ASSERT_EQ(reporter.calls.size(), 1u);
    EXPECT_EQ(reporter.calls[0], (std::vector<std::string>{"STRINGSXY"}));
}

}  // namespace
