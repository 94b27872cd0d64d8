/*
 * Checks how InstrumentBank reads a bank file: its signature, its name table and its table of
 * timbre records, which the header locates by offset. Each test builds a bank with the fixture
 * writer, alters bytes where needed, and loads it from a FixtureFolder. Names refer to records by
 * index, and that index is not checked on loading, so timbreRecord has to return null for one
 * outside the table. A failed load leaves the bank empty.
 */
#include "fixture_builder.h"
#include "formats/instrument_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The extreme values are chosen for the sign check: 7Fh must stay 127, while -1 and -128 are
// stored as FFh and 80h and must come back negative.
const BankInstrumentEntry piano{
    "PIANO1",
    timbreValues({.mult = 1, .attack = 15, .level = 0x7F}, {.ksl = -1, .mult = 2, .release = -128}, 1, 3),
    {9, -2}};
const BankInstrumentEntry bass{"BASS", timbreValues({.attack = 4}, {.attack = 5}), {}};

std::vector<uint8_t> twoInstrumentBank()
{
    return writeBank({piano, bass});
}

// An empty bank has no record 0 either, so the lookup must give null rather than a pointer into an
// empty table.
void expectEmpty(const InstrumentBank& bank)
{
    EXPECT_EQ(bank.instrumentCount(), 0);
    EXPECT_TRUE(bank.nameRecords().empty());
    EXPECT_EQ(bank.timbreRecord(0), nullptr);
}

TEST(InstrumentBank, LoadsNamesAndWidensRecordsToSignedIntegers)
{
    FixtureFolder folder;
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(folder.writeBank("STANDARD.BNK", {piano, bass})));
    EXPECT_EQ(bank.instrumentCount(), 2);
    ASSERT_EQ(bank.nameRecords().size(), 2u);
    EXPECT_STREQ(bank.nameRecords()[0].name, "PIANO1");
    EXPECT_EQ(bank.nameRecords()[1].index, 1);
    EXPECT_STREQ(bank.nameRecords()[1].name, "BASS");

    // A record holds 30 integers: two leading values, 13 for the modulator, 13 for the carrier and
    // two more. Hence the 2 + and 2 + 13 in the indices below.
    const TimbreRecord* record = bank.timbreRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->values[0], 9);  // leading values are kept
    EXPECT_EQ(record->values[1], -2);
    EXPECT_EQ(record->values[2 + 8], 127);        // modulator level byte 7Fh
    EXPECT_EQ(record->values[2 + 13], -1);        // carrier ksl byte FFh
    EXPECT_EQ(record->values[2 + 13 + 7], -128);  // carrier release byte 80h

    // The driver gets integers 2..29: exactly the 28 timbre values.
    const Timbre timbre = InstrumentBank::timbreOf(*record);
    // The cast reads each source byte as signed, the same widening the loader must do: 80h
    // compares as -128, not 128.
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(timbre.values[i], static_cast<int8_t>(piano.timbre[i])) << i;
    // The bank has records 0 and 1, so 2 is the first index past the end; a negative index must
    // give null as well.
    EXPECT_EQ(bank.timbreRecord(2), nullptr);
    EXPECT_EQ(bank.timbreRecord(-1), nullptr);
}

TEST(InstrumentBank, SizeLimitIsOneMebibyte)
{
    struct Case {
        size_t size;
        bool loads;
    } cases[] = {{1048576, true}, {1048577, false}};
    for (const auto& c : cases) {
        FixtureFolder folder;
        std::vector<uint8_t> bytes = twoInstrumentBank();
        bytes.resize(c.size, 0);  // a valid bank with trailing padding
        InstrumentBank bank;
        EXPECT_EQ(bank.load(folder.writeBytes("big.bnk", bytes)), c.loads) << c.size;
        EXPECT_EQ(bank.instrumentCount(), c.loads ? 2 : 0);
    }
}

// Letter case is ignored, but all six characters count, including the final hyphen.
TEST(InstrumentBank, SignatureIsComparedWithoutCase)
{
    struct Case {
        const char* signature;
        bool loads;
    } cases[] = {
        {"ADLIB-", true},  {"adlib-", true},  {"AdLiB-", true},   {"ADLIB ", false},
        {"ADLIBX", false}, {"BDLIB-", false}, {"\0DLIB-", false},
    };
    for (const auto& c : cases) {
        FixtureFolder folder;
        std::vector<uint8_t> bytes = twoInstrumentBank();
        // The signature starts at byte 2. Copying a fixed six bytes carries over the case with a
        // leading NUL in full, where a string copy would stop at once.
        std::memcpy(bytes.data() + 2, c.signature, 6);
        InstrumentBank bank;
        EXPECT_EQ(bank.load(folder.writeBytes("sig.bnk", bytes)), c.loads) << c.signature;
    }
}

// Zero instruments is a valid bank. Its contents look like those of a failed load, so only the
// return value tells them apart.
TEST(InstrumentBank, EmptyBankLoads)
{
    FixtureFolder folder;
    InstrumentBank bank;
    EXPECT_TRUE(bank.load(folder.writeBank("empty.bnk", {})));
    expectEmpty(bank);
}

TEST(InstrumentBank, TruncatedFilesAndTablesPastTheEndFail)
{
    // Both writers' tables end exactly at the end of the file.
    const size_t instrumentTable = 28 + 2 * 12, end = instrumentTable + 2 * 30;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"shorter than the header", [](auto& b) { b.resize(19); }},
        {"header only", [](auto& b) { b.resize(20); }},
        {"instrument table one byte short", [](auto& b) { b.resize(b.size() - 1); }},
        {"name table past the end", [=](auto& b) { patchU32(b, 12, end - 2 * 12 + 1); }},
        {"instrument table past the end", [=](auto& b) { patchU32(b, 16, instrumentTable + 1); }},
        {"name table offset far outside", [](auto& b) { patchU32(b, 12, 0xFFFFFFFF); }},
        {"instrument table offset far outside", [](auto& b) { patchU32(b, 16, 0xFFFFFFF0); }},
        {"count larger than the tables", [](auto& b) { patchU16(b, 10, 3); }},
        {"count at its maximum", [](auto& b) { patchU16(b, 10, 0xFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        std::vector<uint8_t> bytes = twoInstrumentBank();
        // Guards the offsets above: if the writer's layout changed, the patches would hit other
        // fields and the cases would prove nothing.
        ASSERT_EQ(bytes.size(), end);
        c.change(bytes);
        InstrumentBank bank;
        EXPECT_FALSE(bank.load(folder.writeBytes("bad.bnk", bytes)));
        expectEmpty(bank);
    }
}

TEST(InstrumentBank, TablesMayLieAnywhereInsideTheFile)
{
    // Name table moved behind the instrument table, which starts right after the header.
    FixtureFolder folder;
    std::vector<uint8_t> original = twoInstrumentBank();
    // Only the first 20 bytes are kept as header. The 60 record bytes then fill 20 to 79, which
    // puts the names at 80, and both offsets are patched to match.
    std::vector<uint8_t> moved(original.begin(), original.begin() + 20);
    moved.insert(moved.end(), original.begin() + 52, original.end());         // instruments at 20
    moved.insert(moved.end(), original.begin() + 28, original.begin() + 52);  // names at 80
    patchU32(moved, 12, 80);
    patchU32(moved, 16, 20);
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(folder.writeBytes("moved.bnk", moved)));
    EXPECT_STREQ(bank.nameRecords()[1].name, "BASS");
    // Value 2 + 3 is the modulator attack; 4 belongs to BASS, so the moved record table was read
    // at its new offset.
    EXPECT_EQ(bank.timbreRecord(1)->values[2 + 3], 4);
}

// An index of 40 in a bank of two does not fail the load. The name is kept with its index, and
// whoever looks up the record must handle the null.
TEST(InstrumentBank, NameIndexOutsideTheTableIsAccepted)
{
    FixtureFolder folder;
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(folder.writeBank("alias.bnk", {piano}, {{"FAR", 40}})));
    EXPECT_EQ(bank.instrumentCount(), 2);
    EXPECT_EQ(bank.nameRecords()[1].index, 40);
    EXPECT_EQ(bank.timbreRecord(40), nullptr);
}

TEST(InstrumentBank, MissingFileOrFolderFailsAndLeavesTheBankEmpty)
{
    FixtureFolder folder;
    for (const std::string& path : {folder.path("NOPE.BNK"), folder.folder(), std::string()}) {
        InstrumentBank bank;
        EXPECT_FALSE(bank.load(path)) << path;
        expectEmpty(bank);
    }
}

}  // namespace
