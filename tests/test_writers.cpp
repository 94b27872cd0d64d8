// Field-by-field checks of the BNK, IMS and ISS writers against the file layouts.

#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/save_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian value: bytes 0x34, 0x12 give 0x1234. at() throws when the output is too
// short, so the test fails instead of reading past the end.
int u16(const Bytes& b, size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8);
}
int64_t u32(const Bytes& b, size_t at)
{
    // Each byte is widened before the shift; in a 32-bit int, a top byte of 0x80 or more would run
    // into the sign bit.
    return int64_t(b.at(at)) | (int64_t(b.at(at + 1)) << 8) | (int64_t(b.at(at + 2)) << 16) |
           (int64_t(b.at(at + 3)) << 24);
}
// The range at to at + n must lie inside b.
Bytes slice(const Bytes& b, size_t at, size_t n)
{
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}
// Builds the expected bytes of a fixed-width field: short text is padded with zeros, and text of
// the full width or more fills the field with no terminator.
Bytes text(const std::string& s, size_t width)
{
    Bytes out(width, 0);
    for (size_t i = 0; i < s.size() && i < width; ++i)
        out[i] = static_cast<uint8_t>(s[i]);
    return out;
}

// Consecutive timbre values make a shifted or swapped byte show up. Base 100 gives 100 to 127,
// with leading values 50 and 7.
BankInstrumentEntry instrument(const std::string& name, int base)
{
    BankInstrumentEntry e;
    e.name = name;
    for (int k = 0; k < 28; ++k)
        e.timbre[static_cast<size_t>(k)] = base + k;
    e.leading = {base / 2, 7};
    return e;
}

}  // namespace

TEST(BankWriter, HeaderCarriesSignatureCountAndTableOffsets)
{
    const Bytes b = writeBank({instrument("PIANO1", 1), instrument("BASS1", 40)}, {{"PIANO", 0}});
    // Two instruments and one alias make three entries, and each entry takes a 12-byte name record
    // and a 30-byte instrument record: 36 + 90 bytes after the header.
    const size_t n = 3;
    ASSERT_EQ(b.size(), BankHeaderSize + n * 12 + n * 30);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 8), "ADLIB-");
    EXPECT_EQ(u16(b, 10), 3);
    EXPECT_EQ(u32(b, 12), int64_t(BankHeaderSize));
    EXPECT_EQ(u32(b, 16), int64_t(BankHeaderSize + n * 12));
}

TEST(BankWriter, NameRecordsHoldRecordIndexAndTerminatedName)
{
    const Bytes b =
        writeBank({instrument("PIANO1", 1), instrument("LONGNAME9", 2)}, {{"PIANO", 0}, {"GHOST", 9}});
    // The name table is found through the offset in the header, as a reader would find it.
    // Instruments come first, then aliases in the order given.
    const size_t names = static_cast<size_t>(u32(b, 12));
    struct Case {
        size_t record;
        int index;
        std::string name;
    };
    const Case cases[] = {
        {0, 0, "PIANO1"},
        {1, 1, "LONGNAME"},  // cut to 8 characters so the NUL still fits
        {2, 0, "PIANO"},     // alias points at its target
        {3, 9, "GHOST"},     // an out-of-range index is written as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name record holds the index in bytes 0 and 1 and a 9-byte name from byte 3; byte 2 is
        // not compared here.
        const size_t at = names + c.record * 12;
        EXPECT_EQ(u16(b, at), c.index);
        EXPECT_EQ(slice(b, at + 3, 9), text(c.name, 9));
        EXPECT_EQ(b[at + 3 + 8], 0);
    }
}

TEST(BankWriter, InstrumentRecordsHoldLeadingBytesThenTimbreBytes)
{
    // With base 0 each timbre value equals its position, apart from the two replaced below.
    BankInstrumentEntry negative = instrument("NEG", 0);
    negative.timbre[8] = -1;  // widened back to -1 by a reader
    // A record stores one byte per value, so 259 keeps only its low byte, 3.
    negative.timbre[27] = 256 + 3;
    // The records follow in the order PIANO1, NEG, ALIAS, NONE, at 0, 30, 60 and 90 bytes into the
    // table.
    const Bytes b = writeBank({instrument("PIANO1", 100), negative}, {{"ALIAS", 0}, {"NONE", 5}});
    const size_t records = static_cast<size_t>(u32(b, 16));

    Bytes first = {50, 7};
    for (int k = 0; k < 28; ++k)
        first.push_back(static_cast<uint8_t>(100 + k));
    EXPECT_EQ(slice(b, records, 30), first);

    // Two leading bytes come before the timbre, so timbre[8] sits at byte 10 and timbre[27] at
    // byte 29, the last one.
    const Bytes second = slice(b, records + 30, 30);
    EXPECT_EQ(second[2 + 8], 0xFF);
    EXPECT_EQ(second[29], 3);
    EXPECT_EQ(second[2 + 13], 13);  // first carrier value sits right after the modulator's 13

    // The alias's own record repeats its target; one with a bad target is zeros.
    EXPECT_EQ(slice(b, records + 60, 30), first);
    EXPECT_EQ(slice(b, records + 90, 30), Bytes(30, 0));
}

TEST(BankWriter, EmptyBankIsAHeaderWithZeroCount)
{
    // With no entries both tables are empty, and their offsets both point just past the header.
    const Bytes b = writeBank({});
    ASSERT_EQ(b.size(), BankHeaderSize);
    EXPECT_EQ(u16(b, 10), 0);
    EXPECT_EQ(u32(b, 12), int64_t(BankHeaderSize));
    EXPECT_EQ(u32(b, 16), int64_t(BankHeaderSize));
}

TEST(ImsWriter, HeaderFieldsSitAtTheirOffsets)
{
    ImsHeaderFields h;
    // The first byte is above 0x7F, so this also shows that title bytes are written unchanged.
    h.title = "\x88\x61 song";
    h.ticksPerBeat = 96;
    // This value needs more than 16 bits, and the tempo of 300 needs more than 8, so a field
    // written too narrow would fail.
    h.totalTicks = 0x12345;
    h.soundMode = 1;
    h.basicTempo = 300;
    const Bytes events = {0x90, 60, 100, 0, 0xFC};
    const Bytes b = writeIms(h, events, {"PIANO1", "SNARE"});

    // With 5 event bytes and two 9-byte names this comes to 97. Events start at 71, the name count
    // is at 77, and the names are at 79 and 88.
    ASSERT_EQ(b.size(), 70u + 1 + events.size() + 1 + 2 + 2 * 9);
    EXPECT_EQ(slice(b, 6, 30), text(h.title, 30));
    EXPECT_EQ(b[36], 96);
    EXPECT_EQ(u32(b, 38), 0x12345);
    EXPECT_EQ(u32(b, 42), int64_t(events.size()));
    EXPECT_EQ(b[58], 1);
    EXPECT_EQ(u16(b, 60), 300);
    EXPECT_EQ(slice(b, 71, events.size()), events);
    const size_t l = events.size();
    EXPECT_EQ(u16(b, 72 + l), 2);
    EXPECT_EQ(slice(b, 74 + l, 9), text("PIANO1", 9));
    EXPECT_EQ(slice(b, 74 + l + 9, 9), text("SNARE", 9));
}

TEST(ImsWriter, TitleOfThirtyBytesHasNoTerminatorAndLongerIsCut)
{
    ImsHeaderFields h;
    h.title = std::string(34, 'A');
    const Bytes b = writeIms(h, {}, {});
    EXPECT_EQ(slice(b, 6, 30), Bytes(30, 'A'));
    // 48 is the default for ticksPerBeat, which this test leaves unset. It would be 'A' if the
    // title ran over its 30 bytes.
    EXPECT_EQ(b[36], 48);  // the next field is untouched by the title
}

TEST(ImsWriter, EmptySongIsSeventyFourBytes)
{
    // The fixed parts add up to 70 + 1 + 1 + 2, which puts the name count at 72, right after the
    // empty event data.
    const Bytes b = writeIms(ImsHeaderFields{}, {}, {});
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(u32(b, 42), 0);
    EXPECT_EQ(u16(b, 72), 0);
}

// A unit is a status byte, its data and a delay; the delay is 0 when no wait follows, and finish()
// closes the stream with 0xFC. A status equal to the one before is left out, so a second noteOn on
// voice 0 adds only 62, 100 and its delay.
TEST(ImsEventBuilder, EncodesEachKindOfUnit)
{
    struct Case {
        const char* what;
        ImsEventBuilder events;
        Bytes expected;
    };
    // A bend is split into value % 128, doubled, and value / 128: 16383 gives 127 * 2 = 0xFE and
    // 0x7F, while 8256 gives 64 * 2 = 0x80 and 0x40. A wait with no event before it needs a unit
    // to carry it, so a filler with the bytes of tempo(1, 0) is written first; an empty builder
    // produces the same filler with delay 0.
    Case cases[] = {
        {"note on then delay", ImsEventBuilder().noteOn(0, 60, 100).wait(12), {0x90, 60, 100, 12, 0xFC}},
        {"two notes in one tick",
         ImsEventBuilder().noteOn(0, 60, 100).noteOn(1, 64, 100).wait(12),
         {0x90, 60, 100, 0, 0x91, 64, 100, 12, 0xFC}},
        {"running status",
         ImsEventBuilder().noteOn(0, 60, 100).noteOn(0, 62, 100).wait(5),
         {0x90, 60, 100, 0, 62, 100, 5, 0xFC}},
        {"running status off",
         ImsEventBuilder(false).noteOn(0, 60, 100).noteOn(0, 62, 100),
         {0x90, 60, 100, 0, 0x90, 62, 100, 0, 0xFC}},
        {"note off is a zero volume", ImsEventBuilder().noteOff(3, 60), {0x93, 60, 0, 0, 0xFC}},
        {"restrike", ImsEventBuilder().restrike(2, 61, 90), {0x82, 61, 90, 0, 0xFC}},
        {"volume", ImsEventBuilder().volume(10, 127), {0xAA, 127, 0, 0xFC}},
        {"program", ImsEventBuilder().program(6, 3), {0xC6, 3, 0, 0xFC}},
        {"centre bend", ImsEventBuilder().pitchBend(1, 8192), {0xE1, 0x00, 0x40, 0, 0xFC}},
        {"top bend", ImsEventBuilder().pitchBend(1, 16383), {0xE1, 0xFE, 0x7F, 0, 0xFC}},
        {"tempo", ImsEventBuilder().tempo(1, 64), {0xF0, 0x7F, 0x00, 1, 64, 0xF7, 0, 0xFC}},
        {"long delay", ImsEventBuilder().volume(0, 1).wait(496), {0xA0, 1, 0xF8, 0xF8, 16, 0xFC}},
        {"waits add up", ImsEventBuilder().volume(0, 1).wait(200).wait(48), {0xA0, 1, 0xF8, 8, 0xFC}},
        {"leading wait",
         ImsEventBuilder().wait(10).volume(0, 1),
         {0xF0, 0x7F, 0x00, 1, 0, 0xF7, 10, 0xA0, 1, 0, 0xFC}},
        {"nothing at all", ImsEventBuilder(), {0xF0, 0x7F, 0x00, 1, 0, 0xF7, 0, 0xFC}},
        {"raw", ImsEventBuilder().raw(0xB5, {}).raw(0xB5, {7}), {0xB5, 0, 7, 0, 0xFC}},
        // A data byte with bit 7 set would be read as a status: the status stays.
        {"bend low byte above 0x7F",
         ImsEventBuilder().pitchBend(2, 8192).pitchBend(2, 8256),
         {0xE2, 0x00, 0x40, 0, 0xE2, 0x80, 0x40, 0, 0xFC}},
        {"bend low byte below 0x80",
         ImsEventBuilder().pitchBend(2, 8192).pitchBend(2, 8193),
         {0xE2, 0x00, 0x40, 0, 0x02, 0x40, 0, 0xFC}},
        // Without data the next byte read would be the delay.
        {"no data bytes", ImsEventBuilder().raw(0xB5, {}).raw(0xB5, {}), {0xB5, 0, 0xB5, 0, 0xFC}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.events.finish(), c.expected);
    }
}

// A delay is one 0xF8 for each full 240 ticks, then a byte for the rest, which is always below
// 240. The rest is written even when it is 0, because it marks where the delay ends: 480 becomes
// 0xF8, 0xF8, 0. Negative ticks count as 0.
TEST(ImsEventBuilder, DelayBytesNeverEndOnTheLongUnit)
{
    struct Case {
        int ticks;
        Bytes expected;
    };
    const Case cases[] = {
        {0, {0}},
        {239, {239}},
        {240, {0xF8, 0}},
        {248, {0xF8, 8}},  // a final 0xF8 would be read as 240 more ticks
        {480, {0xF8, 0xF8, 0}},
        {-5, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(ImsEventBuilder::delayBytes(c.ticks), c.expected);
    }
}

TEST(ImsEventBuilder, FirstEventCarriesStatusAndTotalTicksCountWaits)
{
    ImsEventBuilder events;
    // A wait of 0 at the start adds no filler, so the stream begins with the note's own status.
    // The 300 ticks become 0xF8 and 60. The noteOff has the same status 0x94 and leaves it out,
    // adding only 60, 0 and its delay of 20.
    events.wait(0).noteOn(4, 60, 1).wait(300).noteOff(4, 60).wait(20);
    EXPECT_EQ(events.totalTicks(), 320);
    const Bytes b = events.finish();
    // Fatal, because b[0] and b.back() need at least one byte.
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], 0x94);
    EXPECT_EQ(b.back(), 0xFC);
    EXPECT_EQ(b, (Bytes{0x94, 60, 1, 0xF8, 60, 60, 0, 20, 0xFC}));
}

TEST(IssWriter, FieldsCuesAndLinesSitAtTheirOffsets)
{
    IssContent c;
    c.singer = "\xB4\x61\x9F\xA1";
    // 0x1234 shows the byte order of the cue's time, and -1 shows how a negative line number is
    // stored.
    c.cues = {{10, 0}, {0x1234, 1}, {40, -1}};
    // One line is shorter than the 64-byte field, one fills it exactly, and one is cut from 70 to
    // 64.
    c.lines = {"line one", std::string(64, 'x'), std::string(70, 'y')};
    const Bytes b = writeIss(c);

    ASSERT_EQ(b.size(), 154u + 3 * 5 + 3 * 64);
    // Only the singer, cues and lines are set, so everything ahead of the singer's field is zero.
    EXPECT_EQ(slice(b, 0, 90), Bytes(90, 0));
    EXPECT_EQ(slice(b, 90, 30), text(c.singer, 30));
    EXPECT_EQ(u16(b, 150), 3);
    EXPECT_EQ(u16(b, 152), 3);

    struct CueCase {
        size_t index;
        Bytes bytes;
    };
    // A cue takes five bytes: the time in two, low byte first, then the line in one, where -1
    // becomes 0xFF. The last two are zero in these cases.
    const CueCase cues[] = {
        {0, {10, 0, 0, 0, 0}},
        {1, {0x34, 0x12, 1, 0, 0}},
        {2, {40, 0, 0xFF, 0, 0}},
    };
    for (const CueCase& cue : cues) {
        SCOPED_TRACE(cue.index);
        EXPECT_EQ(slice(b, 154 + cue.index * 5, 5), cue.bytes);
    }

    // The lines start after the three cues, at byte 169, and each takes 64 bytes.
    const size_t lines = 154 + 15;
    EXPECT_EQ(slice(b, lines, 64), text("line one", 64));
    EXPECT_EQ(slice(b, lines + 64, 64), Bytes(64, 'x'));
    EXPECT_EQ(slice(b, lines + 128, 64), Bytes(64, 'y'));
}

TEST(IssWriter, EmptyLyricsAreTheHeaderAlone)
{
    const Bytes b = writeIss(IssContent{});
    ASSERT_EQ(b.size(), 154u);
    EXPECT_EQ(u16(b, 150), 0);
    EXPECT_EQ(u16(b, 152), 0);
}

TEST(SaveFile, WritesTheBytesAndReportsAnUnwritablePath)
{
    const std::string path = ::testing::TempDir() + "chorlet_writers_save.bin";
    const Bytes bytes = writeBank({instrument("PIANO1", 1)});
    ASSERT_TRUE(saveFile(path, bytes));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    std::remove(path.c_str());

    // The folders in this path do not exist, and saveFile is expected to return false, not to
    // create them.
    EXPECT_FALSE(saveFile(::testing::TempDir() + "no/such/folder/x.bnk", bytes));
}
