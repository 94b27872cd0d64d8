// The readable timbre table behind STANDARD.BNK: its checks, and the content
// that the project's table must have.

#include "tools/bankgen/timbre_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string header()
{
    std::string text;
    for (const std::string& column : TimbreTable::columns())
        text += column + "\t";
    return text + "\n";
}

// A valid row whose values are small and distinct enough to trace.
std::string row(const std::string& name, const std::string& kind = "struck",
                const std::string& replaceColumn = "", const std::string& value = "")
{
    std::string text = name + "\t" + kind;
    for (size_t k = 0; k < 28; ++k) {
        const std::string& column = TimbreTable::columns()[2 + k];
        text += "\t" + (column == replaceColumn ? value : std::to_string(k % 2));
    }
    return text + "\n";
}

const std::string aliasHeader = "alias\tinstrument\n";

}  // namespace

TEST(TimbreTable, ReadsRowsInDriverOrderAndResolvesAliases)
{
    TimbreTable table;
    const std::string text = "# comment\n\n" + header() + row("PIANO1", "struck", "c_level", "63") +
                             "# between rows\n" + row("SNARE1", "drum", "m_wave", "3");
    ASSERT_TRUE(table.parseInstruments(text, "t.tsv")) << table.error();
    ASSERT_TRUE(table.parseAliases(aliasHeader + "SNARE\tSNARE1\nPIANO\t\tPIANO1\n", "a.tsv"))
        << table.error();

    ASSERT_EQ(table.instruments().size(), 2u);
    EXPECT_EQ(table.instruments()[0].timbre[13 + 8], 63);  // carrier level
    EXPECT_EQ(table.instruments()[1].timbre[26], 3);       // modulator wave
    EXPECT_EQ(table.instruments()[0].timbre[1], 1);
    EXPECT_EQ(table.instruments()[1].line, 6);

    const auto aliases = table.bankAliases();
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[0].name, "SNARE");
    EXPECT_EQ(aliases[0].record, 1);
    EXPECT_EQ(aliases[1].record, 0);
    EXPECT_EQ(table.find("snare"), 1);
    EXPECT_EQ(table.find("NOSUCH"), -1);
}

TEST(TimbreTable, RejectsMistakesWithTheirLine)
{
    struct Case {
        const char* what;
        std::string instruments;
        std::string aliases;
        std::string message;  // expected part of the error
    };
    const Case cases[] = {
        {"misspelt column", "name\tkind\tm_ksl\n", aliasHeader, "t.tsv:1:"},
        {"missing value", header() + "PIANO1\tstruck\t1\t2\n", aliasHeader, "t.tsv:2: expected 30 columns"},
        {"level above 63", header() + row("PIANO1", "struck", "m_level", "64"), aliasHeader, "m_level"},
        {"feedback above 7", header() + row("PIANO1", "struck", "m_feedback", "8"), aliasHeader,
         "m_feedback"},
        {"wave above 3", header() + row("PIANO1", "struck", "c_wave", "4"), aliasHeader, "c_wave"},
        {"flag above 1", header() + row("PIANO1", "struck", "c_vib", "2"), aliasHeader, "c_vib"},
        {"negative", header() + row("PIANO1", "struck", "m_mult", "-1"), aliasHeader, "m_mult"},
        {"not a number", header() + row("PIANO1", "struck", "m_mult", "1x"), aliasHeader, "m_mult"},
        {"long name", header() + row("PIANOFORT"), aliasHeader, "t.tsv:2: name"},
        {"lower-case name", header() + row("Piano1"), aliasHeader, "name"},
        {"unknown kind", header() + row("PIANO1", "plucked"), aliasHeader, "kind"},
        {"same name twice", header() + row("PIANO1") + row("PIANO1"), aliasHeader,
         "t.tsv:3: name 'PIANO1' appears twice"},
        {"alias to nothing", header() + row("PIANO1"), aliasHeader + "PIANO\tPIANO2\n",
         "a.tsv:2: no instrument"},
        {"alias hides an instrument", header() + row("PIANO1"), aliasHeader + "PIANO1\tPIANO1\n",
         "appears twice"},
        {"alias header", header() + row("PIANO1"), "name\ttarget\n", "a.tsv:1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimbreTable table;
        const bool ok =
            table.parseInstruments(c.instruments, "t.tsv") && table.parseAliases(c.aliases, "a.tsv");
        EXPECT_FALSE(ok);
        EXPECT_NE(table.error().find(c.message), std::string::npos) << table.error();
    }
}

class StandardTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(table.load(ASSET_SOURCE_DIR "/bank/standard_bnk.tsv",
                               ASSET_SOURCE_DIR "/bank/standard_aliases.tsv"))
            << table.error();
    }
    TimbreTable table;
};

TEST_F(StandardTable, CoversTheFamiliesAndRhythmSoundsUnderTheirUsualNames)
{
    EXPECT_GE(table.instruments().size(), 40u);
    const char* names[] = {"PIANO1", "ELPIANO1", "HARPSI1", "GLOCK1", "XYLO1",    "ORGAN1", "GUITAR1",
                           "BASS1",  "STRINGS1", "VIOLIN1", "CHOIR1", "TRUMPET1", "BRASS1", "SAX1",
                           "FLUTE1", "SYNLEAD1", "SYNPAD1", "BDRUM1", "SNARE1",   "TOM1",   "CYMBAL1",
                           "HIHAT1", "PIANO",    "SNARE",   "HIHAT",  "BDRUM",    "TOM",    "CYMBAL"};
    for (const char* name : names)
        EXPECT_GE(table.find(name), 0) << name;
    const char* drums[] = {"BDRUM1", "SNARE1", "TOM1", "CYMBAL1", "HIHAT1"};
    for (const char* name : drums)
        EXPECT_EQ(table.instruments()[static_cast<size_t>(table.find(name))].kind, "drum") << name;
}

// A pitched sound must have its fundamental at the note: a carrier at half the
// frequency, or on a wave whose period is half the note's (absolute sine,
// quarter pulses), or a modulator at half the carrier's frequency would move it.
TEST_F(StandardTable, PitchedInstrumentsKeepTheirFundamentalAtTheNote)
{
    for (const TimbreRow& r : table.instruments()) {
        if (r.kind == "drum")
            continue;
        SCOPED_TRACE(r.name);
        const bool frequencyModulation = r.timbre[12] != 0;
        EXPECT_NE(r.timbre[13 + 1], 0) << "carrier at half frequency";
        EXPECT_LE(r.timbre[27], 1) << "carrier wave doubles the period's pitch";
        if (frequencyModulation) {
            EXPECT_NE(r.timbre[1], 0) << "modulator at half frequency adds a subharmonic";
        } else {
            // Both operators are heard: neither may sit below the note.
            EXPECT_NE(r.timbre[1], 0);
            EXPECT_LE(r.timbre[26], 1);
        }
    }
}

// A struck sound must fade while the key is held, a sustained one must not fall
// silent while held. Heard are the carrier and, in additive connection, the
// modulator too.
TEST_F(StandardTable, EnvelopesMatchTheKindOfSound)
{
    const auto holds = [](const TimbreRow& r, int op) {
        return r.timbre[op + 5] != 0 && r.timbre[op + 4] <= 4;
    };
    const auto fades = [](const TimbreRow& r, int op) {
        return (r.timbre[op + 5] == 0 || r.timbre[op + 4] == 15) && r.timbre[op + 6] >= 2;
    };
    for (const TimbreRow& r : table.instruments()) {
        SCOPED_TRACE(r.name);
        const bool additive = r.timbre[12] == 0;
        if (r.kind == "struck") {
            EXPECT_TRUE(fades(r, 13)) << "the carrier holds a level or decays too slowly";
            if (additive) {
                EXPECT_TRUE(fades(r, 0)) << "the heard modulator holds a level";
            }
        } else if (r.kind == "sustained") {
            EXPECT_TRUE(holds(r, 13) || (additive && holds(r, 0)))
                << "nothing heard holds while the key is down";
        } else {
            // Drums ring out on their own, also when a song keys them briefly.
            EXPECT_EQ(r.timbre[5], 0);
            EXPECT_GE(r.timbre[3], 13) << "a drum needs a sharp attack";
        }
    }
}
