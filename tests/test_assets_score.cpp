// The demo-score compiler: what each construct becomes in the event stream,
// the mistakes it refuses, the Johab texts, and the two demo scores.

#include "tools/bankgen/timbre_table.h"
#include "tools/scorec/johab_text.h"
#include "tools/scorec/score.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One event of a decoded stream, at the tick where it is performed.
struct Decoded {
    int tick;
    // The high four bits give the kind and the low four the voice. Running status is already
    // resolved here, so 0xC1 means a program change on voice 1 even if the stream left the byte
    // out.
    int status;
    std::vector<int> data;
};

// Walks an event stream the way the player reads it: status or running status,
// the data bytes of each kind, then the delay (0xF8 units and a final byte),
// until a delay byte is followed by the end marker 0xFC.
std::vector<Decoded> decode(const Bytes& stream, int* endTick = nullptr)
{
    std::vector<Decoded> out;
    size_t at = 0;
    int status = 0, tick = 0;
    while (at < stream.size()) {
        // A byte below 0x80 in this place is the first data byte of an event that repeats the last
        // status: after 0x90, 60, 100 and the delay 48, the bytes 62, 100 are a second note-on.
        if (stream[at] & 0x80)
            status = stream[at++];
        int count = 0;
        switch (status >> 4) {
        case 0x8:
        case 0x9:
        case 0xE:
            count = 2;
            break;
        case 0xA:
        case 0xC:
            count = 1;
            break;
        case 0xF:
            // Data is taken by count, not by looking for the next high bit, because the tempo
            // event 0xF0, 0x7F, 0, 1, 64, 0xF7 ends in a byte that would pass for a status.
            count = 5;
            break;
        default:
            count = 0;
        }
        Decoded e{tick, status, {}};
        for (int i = 0; i < count && at < stream.size(); ++i)
            e.data.push_back(stream[at++]);
        out.push_back(e);
        while (at < stream.size()) {
            const int d = stream[at++];
            // This test comes before the one for 0xF8, so the byte right before the end marker is
            // added as a plain number of ticks.
            if (at < stream.size() && stream[at] == 0xFC) {
                tick += d;
                if (endTick)
                    *endTick = tick;
                return out;
            }
            // 0xF8 adds its 240 ticks and asks for another delay byte: 0xF8, 144 makes 384 ticks,
            // two whole notes of 192.
            if (d == 0xF8) {
                tick += 240;
                continue;
            }
            tick += d;
            break;
        }
    }
    // Non-fatal, because GoogleTest's fatal assertions need a function returning void. The caller
    // gets the events read so far, and endTick keeps its old value.
    ADD_FAILURE() << "stream without end marker";
    return out;
}

// A failed parse is recorded as a test failure, but the Score is still returned and the test goes
// on. The name s.score is the prefix that the refusal tests expect in front of the line number.
Score parsed(const std::string& text)
{
    Score score;
    EXPECT_TRUE(score.parse(text, "s.score")) << score.error();
    return score;
}

std::string readFile(const std::string& path)
{
    // A file that can't be opened gives an empty string here, so it is left to the caller's checks
    // to notice.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int bendOf(const Decoded& e)
{
    // The low byte comes first and uses all eight bits; halving the 16-bit value drops its lowest
    // bit. Data 0, 0x60 is 24576, halved 12288, which is half a semitone up. The top value 16383
    // needs a low byte of 0xFE or 0xFF, one more reason to read data by count.
    return (e.data[0] | (e.data[1] << 8)) >> 1;
}

}  // namespace

TEST(ScoreCompiler, WritesNotesRestsAndTiesAsUnits)
{
    struct Case {
        const char* what;
        std::string score;
        Bytes events;
    };
    // The 100 comes back twice in the expected bytes: after 0xA0 as the voice's volume, and as the
    // second data byte of the note-on.
    const std::string piano = "voice 0 PIANO1 100\n";
    // A note without a length lasts one unit, 24 ticks unless a unit line changes it. In the first
    // case c4:2 is followed by the delay 48 and d4 by 24, then 62, 0 releases the last note, since
    // a note-on with volume 0 ends it. A tie adds its units to the same note: 24 + 48 gives the
    // delay 72. The tempo factor 1.5 is stored as 1 and 64, in 128ths.
    const Case cases[] = {
        // Program and volume first, then the note; a following note needs no note-off.
        {"two notes",
         piano + "0: c4:2 d4",
         {0xC0, 0, 0, 0xA0, 100, 0, 0x90, 60, 100, 48, 62, 100, 24, 62, 0, 0, 0xFC}},
        {"rest then note",
         piano + "0: r:2 c4",
         {0xC0, 0, 0, 0xA0, 100, 48, 0x90, 60, 100, 24, 60, 0, 0, 0xFC}},
        {"note then rest",
         piano + "0: c4 r:2",
         {0xC0, 0, 0, 0xA0, 100, 0, 0x90, 60, 100, 24, 60, 0, 48, 0xFC}},
        {"tie lengthens without a new attack",
         piano + "0: c4 -:2",
         {0xC0, 0, 0, 0xA0, 100, 0, 0x90, 60, 100, 72, 60, 0, 0, 0xFC}},
        {"sharp and flat",
         piano + "0: f#4 bb3",
         {0xC0, 0, 0, 0xA0, 100, 0, 0x90, 66, 100, 24, 58, 100, 24, 58, 0, 0, 0xFC}},
        {"volume token",
         piano + "0: vol:90 c4",
         {0xC0, 0, 0, 0xA0, 100, 0, 90, 0, 0x90, 60, 90, 24, 60, 0, 0, 0xFC}},
        {"drum names in percussive mode",
         "mode percussive\nvoice sd SNARE1 90\nsd: c4 c4",
         {0xC7, 0, 0, 0xA7, 90, 0, 0x97, 60, 90, 24, 60, 90, 24, 60, 0, 0, 0xFC}},
        {"tempo before everything else in its tick",
         piano + "0: tempo:1.5 c4",
         {0xF0, 0x7F, 0, 1, 64, 0xF7, 0, 0xC0, 0, 0, 0xA0, 100, 0, 0x90, 60, 100, 24, 60, 0, 0, 0xFC}},
        // Whole notes of 192 ticks: two of rest are 240 + 144.
        {"long delay",
         "unit 1/1\n" + piano + "0: r:2 c4",
         {0xC0, 0, 0, 0xA0, 100, 0xF8, 144, 0x90, 60, 100, 192, 60, 0, 0, 0xFC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole streams also pins the order of events within a tick and the use of
        // running status, so a stream that would sound the same but is coded differently fails.
        EXPECT_EQ(parsed(c.score).events(), c.events);
    }
}

TEST(ScoreCompiler, TotalTicksAndInstrumentsFollowTheScore)
{
    // Voice 0 stops after 3 units, so the total has to come from voice 1: 1 + 1 + 5 units,
    // trailing rest included. Voice 2 names PIANO1 a second time to show that the instrument list
    // holds no duplicates.
    const Score s =
        parsed("voice 0 PIANO1\nvoice 1 BASS1\nvoice 2 PIANO1\n0: c4:3\n1: c3 inst:FLUTE1 d3 r:5\n");
    EXPECT_EQ(s.totalTicks(), 7 * 24);
    EXPECT_EQ(s.instruments(), (std::vector<std::string>{"PIANO1", "BASS1", "FLUTE1"}));
    int end = 0;
    const auto events = decode(s.events(), &end);
    EXPECT_EQ(end, s.totalTicks());
    bool programAt24 = false;
    // FLUTE1 is entry 2 of the instrument list, and the switch must fall where the first one-unit
    // note of voice 1 ends, at tick 24.
    for (const Decoded& e : events)
        programAt24 = programAt24 || (e.status == 0xC1 && e.tick == 24 && e.data[0] == 2);
    EXPECT_TRUE(programAt24);
}

TEST(ScoreCompiler, BendsAndGlidesSetTheDriverBend)
{
    // With a unit of 48 ticks the four notes start at 0, 48, 96 and 144. At 96 two bends share the
    // tick: bend:1 first, then the first step of the glide.
    const Score s =
        parsed("unit 1/4\nvoice 3 SYNLEAD1\n3: bend:-1 c4 bend:0.5 c4 bend:1 c4(-1>0) bend:0 c4\n");
    std::vector<Decoded> bends;
    for (const Decoded& e : decode(s.events()))
        if (e.status == 0xE3)
            bends.push_back(e);
    // Full range is one semitone either way, 8192 the centre.
    ASSERT_GE(bends.size(), 4u);
    EXPECT_EQ(bendOf(bends[0]), 0);
    EXPECT_EQ(bends[0].tick, 0);
    EXPECT_EQ(bendOf(bends[1]), 8192 + 4096);
    EXPECT_EQ(bends[1].tick, 48);
    // One semitone up would be 8192 + 8192 = 16384, one more than 14 bits hold, so the top of the
    // range is 16383.
    EXPECT_EQ(bendOf(bends[2]), 16383);

    // The glide over the third note: a step every 6 ticks, from -1 up to the note.
    std::vector<Decoded> glide(bends.begin() + 3, bends.end() - 1);
    // The note's 48 ticks divided by 6 give eight steps, at 96, 102 and so on to 138. The check is
    // fatal because front() and back() below need a glide that isn't empty.
    ASSERT_EQ(glide.size(), 8u);
    EXPECT_EQ(glide.front().tick, 96);
    EXPECT_EQ(bendOf(glide.front()), 0);
    EXPECT_EQ(bendOf(glide.back()), 8192);
    for (size_t i = 1; i < glide.size(); ++i) {
        EXPECT_EQ(glide[i].tick - glide[i - 1].tick, 6);
        EXPECT_GT(bendOf(glide[i]), bendOf(glide[i - 1]));
    }
    // The glide has already reached the centre at tick 138, yet bend:0 still writes its own event
    // at the start of the fourth note.
    EXPECT_EQ(bends.back().tick, 144);
    EXPECT_EQ(bendOf(bends.back()), 8192);
}

TEST(ScoreCompiler, CuesEndTheirLyricLines)
{
    const Score s = parsed("lyric one\nlyric two\nvoice 0 FLUTE1\n0: c4:2 > c4 r:3 >\n");
    ASSERT_EQ(s.cues().size(), 2u);
    // Positions count in steps of 8 ticks. The second cue follows 2 + 1 + 3 units, 144 ticks, so a
    // rest written before the sign counts towards its place.
    EXPECT_EQ(s.cues()[0].position, 48 / 8);
    EXPECT_EQ(s.cues()[0].line, 0);
    EXPECT_EQ(s.cues()[1].position, 144 / 8);
    EXPECT_EQ(s.cues()[1].line, 1);
}

TEST(ScoreCompiler, RefusesMistakesWithTheirLine)
{
    struct Case {
        const char* what;
        std::string score;
        // A part of the error text is enough. Where it starts with s.score and a number, the
        // reported line is checked too.
        std::string message;
    };
    const std::string v0 = "voice 0 PIANO1\n";
    const Case cases[] = {
        {"unknown line", "tempi 120\n", "s.score:1: unknown line"},
        {"unknown token", v0 + "0: h4\n", "s.score:2: can't read 'h4'"},
        {"note too low", v0 + "0: b-1\n", "s.score:2: note"},
        {"short bar", "meter 3/4\n" + v0 + "0: c4:2 c4:3 |\n", "s.score:3: bar of 120 ticks"},
        {"voice ends early",
         "meter 1/4\n" + v0 + "voice 1 BASS1\n0: c4:2 |\n1: c3 r |\nlyric x\n0: >\n1: c3:2 |\n",
         "voice 0 ends at tick 48, the song at 96"},
        {"undeclared voice", v0 + "1: c4\n", "s.score:2: voice 1 plays before"},
        {"drum name in melodic mode", v0 + "sd: c4\n", "s.score:2: no voice 'sd:'"},
        {"voice out of range", "voice 9 PIANO1\n", "s.score:1: no voice '9'"},
        {"declared twice", v0 + v0, "s.score:2: voice 0 is declared twice"},
        {"volume too high", "voice 0 PIANO1 128\n", "volume"},
        {"drum bend", "mode percussive\nvoice hh HIHAT1\nhh: bend:0.5 c4\n",
         "s.score:3: drum voice 10 can't bend"},
        {"bend beyond range", v0 + "0: bend:1.5\n", "bend"},
        {"tie without note", v0 + "0: r -\n", "s.score:2: '-' continues a note"},
        {"mode after voices", v0 + "mode percussive\n", "s.score:2: 'mode' must come before"},
        {"unit not whole ticks", "unit 1/7\n", "s.score:1: unit"},
        {"cue count", "lyric a\nlyric b\n" + v0 + "0: c4 >\n", "2 lyric lines but 1 cues"},
        {"cue going back", "lyric a\nlyric b\n" + v0 + "voice 1 BASS1\n0: c4:4 >\n1: c3 >\n", "earlier"},
        {"tempo factor", v0 + "0: tempo:0\n", "tempo factor"},
        {"long instrument name", "voice 0 PIANOFORTE\n", "instrument name"},
        {"length beyond reason", v0 + "0: c4:12345678901\n", "s.score:2: can't read"},
        {"unit beyond reason", "unit 1/123456789012\n", "s.score:1: unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score score;
        EXPECT_FALSE(score.parse(c.score, "s.score"));
        EXPECT_NE(score.error().find(c.message), std::string::npos) << score.error();
    }
}

TEST(ScoreCompiler, WritesTextsInJohabAndRefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        std::string header;
        bool ok;
    };
    // Limits count Johab bytes, two for a syllable and one for an ASCII character, not UTF-8
    // bytes: 15 syllables make 30, 16 make 32. In the last case the run of spaces is replaced by
    // nothing, leaving 11 letters and 28 syllables, 11 + 56 = 67 bytes against 64.
    const Case cases[] = {
        {"fits", "title 아리랑\nsinger 경기 민요\nlyric 아리랑 고개로\n", true},
        {"title of 15 syllables fits 30 bytes",
         "title " + std::string("가나다라마바사아자차카타파하가") + "\n", true},
        {"title of 16 syllables is too long", "title 가나다라마바사아자차카타파하가나\n", false},
        {"singer too long", "singer 가나다라마바사아자차카타파하가나\n", false},
        {"character without a Johab code", "title \xF0\x9F\x98\x80\n", false},
        {"lyric over 64 bytes",
         "lyric " + std::string(33 * 3, ' ').replace(0, 99, "") + std::string(11, 'x') +
             "가나다라마바사아자차카타파하가나다라마바사아자차카타파하\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every lyric line needs its cue.
        const size_t lyricCount = c.header.find("lyric") == std::string::npos ? 0 : 1;
        Score score;
        // Parsing has to succeed even for the texts that don't fit: their length and characters
        // are judged by compileScore, and a parse error here would hide that.
        ASSERT_TRUE(score.parse(c.header + "voice 0 FLUTE1\n0: c4" + (lyricCount ? " >" : "") + "\n", "s"))
            << score.error();
        CompiledSong song;
        std::string error;
        EXPECT_EQ(compileScore(score, song, error), c.ok) << error;
        if (c.ok && (c.header.find("singer") != std::string::npos || lyricCount)) {
            EXPECT_FALSE(song.iss.empty());
        }
    }

    Score score = parsed("title 아리랑\nsinger 경기 민요\nvoice 0 FLUTE1\n0: c4\n");
    CompiledSong song;
    std::string error;
    // The title's first syllable, 0xB461, splits into 1, 01101, 00011, 00001: initial 13, medial
    // 3, final 1, the last being the code for no final. The range compared below has seven bytes
    // so that it takes in the zero after three syllables.
    ASSERT_TRUE(compileScore(score, song, error)) << error;
    // Johab: 1 bit, then 5 bits each of initial, medial and final.
    EXPECT_EQ(Bytes(song.ims.begin() + 6, song.ims.begin() + 13),
              (Bytes{0xB4, 0x61, 0x9F, 0xA1, 0x9C, 0x77, 0}));
    // The space stays a single byte, 0x20, between two pairs of syllables, which makes nine bytes
    // in all.
    EXPECT_EQ(Bytes(song.iss.begin() + 90, song.iss.begin() + 99),
              (Bytes{0x89, 0x77, 0x8B, 0xA1, 0x20, 0xA3, 0xA5, 0xB6, 0x61}));  // 경기 민요

    Score plain = parsed("voice 0 FLUTE1\n0: c4\n");
    // The same song object still holds the lyric bytes of the previous compile, so the empty
    // result also shows that compileScore clears what was there.
    ASSERT_TRUE(compileScore(plain, song, error));
    EXPECT_TRUE(song.iss.empty());
}

class DemoScore : public ::testing::Test {
protected:
    static Score load(const std::string& name)
    {
        Score score;
        const std::string path = ASSET_SOURCE_DIR "/demo/" + name;
        // The full path is passed as the score's name so that an error tells which demo file it
        // comes from.
        EXPECT_TRUE(score.parse(readFile(path), path)) << score.error();
        return score;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the lookups in bank don't
        // work on a table that failed to load.
        ASSERT_TRUE(bank.load(ASSET_SOURCE_DIR "/bank/standard_bnk.tsv",
                              ASSET_SOURCE_DIR "/bank/standard_aliases.tsv"))
            << bank.error();
    }
    TimbreTable bank;
};

TEST_F(DemoScore, ArirangCarriesItsLyricsLineByLineInMelodicMode)
{
    const Score s = load("arirang.score");
    EXPECT_FALSE(s.percussive());
    EXPECT_EQ(s.title(), "아리랑");
    const std::vector<std::string> lyrics = {"아리랑 아리랑 아라리요", "아리랑 고개로 넘어간다",
                                             "나를 버리고 가시는 님은", "십리도 못가서 발병난다"};
    EXPECT_EQ(s.lyrics(), lyrics);
    for (const std::string& name : s.instruments())
        EXPECT_GE(bank.find(name), 0) << name;

    // Four bars of intro, then a line every four bars of 3/4: each cue ends its line.
    ASSERT_EQ(s.cues().size(), 4u);
    const int bar = 3 * s.ticksPerBeat();
    for (int i = 0; i < 4; ++i) {
        // For i = 0 this is the end of bar 8: four bars of intro and four of the first line. With
        // 48 ticks to a beat, a bar is 144 ticks and the cue stands at 8 * 144 / 8 = 144.
        EXPECT_EQ(s.cues()[static_cast<size_t>(i)].position, (4 + 4 * (i + 1)) * bar / 8);
        EXPECT_EQ(s.cues()[static_cast<size_t>(i)].line, i);
    }

    CompiledSong song;
    std::string error;
    ASSERT_TRUE(compileScore(s, song, error)) << error;
    for (size_t i = 0; i < lyrics.size(); ++i) {
        const char* field = reinterpret_cast<const char*>(song.iss.data()) + 154 + 4 * 5 + 64 * i;
        std::string back;
        ASSERT_TRUE(johabToUtf8Text(std::string(field, strnlen(field, 64)), back));
        EXPECT_EQ(back, lyrics[i]);
    }
}

TEST_F(DemoScore, StarlightUsesEveryDrumTempoChangesAndBends)
{
    const Score s = load("starlight.score");
    EXPECT_TRUE(s.percussive());
    for (const std::string& name : s.instruments())
        EXPECT_GE(bank.find(name), 0) << name;

    std::set<int> drumsStruck, tempoFactors;
    int bendsAway = 0;
    for (const Decoded& e : decode(s.events())) {
        const int voice = e.status & 15;
        // The volume test leaves out releases, which are note-ons with volume 0. Voices from 6 up
        // are the drums in percussive mode.
        if ((e.status & 0xF0) == 0x90 && voice >= 6 && e.data[1] > 0)
            drumsStruck.insert(voice);
        // The factor is rebuilt in 128ths, so 1.5 becomes 1 * 128 + 64 = 192. The set keeps
        // distinct values, so repeating a tempo doesn't help to reach three.
        if (e.status == 0xF0)
            tempoFactors.insert(e.data[2] * 128 + e.data[3]);
        if ((e.status & 0xF0) == 0xE0 && voice <= 5 && bendOf(e) != 8192)
            ++bendsAway;
    }
    EXPECT_EQ(drumsStruck, (std::set<int>{6, 7, 8, 9, 10}));
    EXPECT_GE(tempoFactors.size(), 3u);
    EXPECT_GT(bendsAway, 10);
}
