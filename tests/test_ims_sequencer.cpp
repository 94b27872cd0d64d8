#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "process_values.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A song loaded from event bytes, bound to a driver of its own whose writes
// are logged, reset and ready to tick.
class SequencerTest : public testing::Test {
protected:
    void SetUp() override
    {
        log.attach(driver);
        driver.init();
    }

    void loadEvents(const std::vector<uint8_t>& events, ImsHeaderFields header = {},
                    const std::vector<std::string>& instruments = {})
    {
        song.setDriver(&driver);
        song.setControl(control);
        ASSERT_TRUE(song.load(folder.writeSong("song.ims", header, events, instruments)));
        song.bindInstruments(bank, nullptr);
        ASSERT_TRUE(song.reset());
        log.clear();
    }

    FixtureFolder folder;
    AdlibDriver driver;
    RegisterLog log;
    InstrumentBank bank;
    // The song's own playback values: playing, repeating all, status 0.
    PlayControl control{Playing, RepeatAll, 0};
    ImsSong song;
};

TEST_F(SequencerTest, EventsWithoutDelayBetweenThemShareOneTick)
{
    loadEvents({0x90, 60, 100, 0, 0x91, 64, 100, 12, 0x92, 67, 100, 3, 0xFC});
    EXPECT_EQ(song.tick(), 12);
    EXPECT_EQ(driver.voiceKey[0], 0x20);
    EXPECT_EQ(driver.voiceKey[1], 0x20);
    EXPECT_EQ(driver.voiceKey[2], 0);
    EXPECT_EQ(driver.voiceNote[0], 48);
    EXPECT_EQ(driver.voiceNote[1], 52);
    EXPECT_EQ(driver.voiceVolume[1], 100);
    EXPECT_EQ(song.elapsedTicks(), 12);
    EXPECT_EQ(song.position(), 8);
}

TEST_F(SequencerTest, RunningStatusReusesThePreviousStatusByte)
{
    loadEvents({0x90, 60, 100, 0, 62, 90, 5, 64, 80, 7, 0xFC});
    EXPECT_EQ(song.tick(), 5);
    EXPECT_EQ(driver.voiceNote[0], 50);
    EXPECT_EQ(driver.voiceVolume[0], 90);
    EXPECT_EQ(control.runningStatus.load(), 0x90);
}

TEST_F(SequencerTest, RunningStatusCarriesOverToTheNextSong)
{
    loadEvents({0x93, 60, 100, 1, 0xFC});
    song.tick();
    // The next song opens with a data byte: status 93h of the last song applies.
    ImsSong next;
    next.setDriver(&driver);
    next.setControl(control);
    ASSERT_TRUE(next.load(folder.writeSong("next.ims", {}, {65, 70, 4, 0xFC})));
    ASSERT_TRUE(next.reset());
    EXPECT_EQ(next.tick(), 4);
    EXPECT_EQ(driver.voiceNote[3], 53);
    EXPECT_EQ(driver.voiceVolume[3], 70);
    EXPECT_EQ(driver.voiceKey[3], 0x20);
}

TEST_F(SequencerTest, NoteEventsCallTheDriverAsTheirKindSays)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> events;
        int key, note, volume;  // voice 0 afterwards
    } cases[] = {
        // Volume 0 is a plain note off; the volume set before stays.
        {"9n with volume 0", {0xA0, 80, 0, 0x90, 60, 100, 0, 0x90, 60, 0, 1, 0xFC}, 0, 48, 100},
        {"9n with a volume", {0x90, 72, 33, 1, 0xFC}, 0x20, 60, 33},
        // 8n strikes again at its volume, whatever the volume is.
        {"8n", {0x80, 60, 100, 1, 0xFC}, 0x20, 48, 100},
        {"8n with volume 0", {0x80, 60, 0, 1, 0xFC}, 0x20, 48, 0},
        {"An", {0xA0, 45, 1, 0xFC}, 0, 0, 45},
        {"An above 127", {0xA0, 200, 1, 0xFC}, 0, 0, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.init();
        loadEvents(c.events);
        while (control.state.load() != SongEnded)
            song.tick();
        EXPECT_EQ(driver.voiceKey[0], c.key);
        EXPECT_EQ(driver.voiceNote[0], c.note);
        EXPECT_EQ(driver.voiceVolume[0], c.volume);
        control.state = Playing;
    }
}

TEST_F(SequencerTest, NoteOffByEightNIsNotAPlainNoteOff)
{
    loadEvents({0x80, 60, 100, 1, 0xFC});
    song.tick();
    // noteOff (B0h without key), setVolume (both levels), noteOn (A0h, B0h with key).
    EXPECT_EQ(log.registers(), (std::vector<int>{0xB0, 0x40, 0x43, 0xA0, 0xB0}));
    EXPECT_EQ(log.last(0xB0), 0x2E);
}

TEST_F(SequencerTest, DelaysAddLongDelayBytes)
{
    struct Case {
        std::vector<uint8_t> delay;
        int ticks;
    } cases[] = {
        {{0x10}, 16},        {{0xF8, 0x10}, 256}, {{0xF8, 0xF8, 0x10}, 496},
        {{0xF8, 0x00}, 240}, {{0xFF}, 255},       {{0xFD}, 253},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> events = {0xA0, 1};
        for (uint8_t byte : c.delay)
            events.push_back(byte);
        for (uint8_t byte : {0xA1, 2, 7, 0xFC})
            events.push_back(byte);
        loadEvents(events);
        EXPECT_EQ(song.tick(), c.ticks);
        EXPECT_EQ(song.tick(), 7);
        EXPECT_EQ(song.elapsedTicks(), c.ticks + 7);
    }
}

TEST_F(SequencerTest, TempoEventsMultiplyTheBasicTempo)
{
    ImsHeaderFields header;
    header.basicTempo = 120;
    loadEvents({0xF0, 0x7F, 0x00, 1, 64, 0xF7, 10, 0xF0, 0x7F, 0x00, 2, 0, 0xF7, 10,
                // The skipped bytes are ignored whatever they hold; the voice nibble too.
                0xF5, 0x12, 0x34, 1, 32, 0x56, 10, 0xFC},
               header);
    EXPECT_EQ(song.tempo(), 120);
    song.tick();
    EXPECT_EQ(song.tempo(), 180);
    song.tick();
    EXPECT_EQ(song.tempo(), 240);  // not 360: tempo changes do not accumulate
    song.tick();
    EXPECT_EQ(song.tempo(), 150);
}

TEST_F(SequencerTest, PitchBendWordIsHalvedAndCapped)
{
    struct Case {
        uint8_t low, high;
        int bend;
    } cases[] = {{0x00, 0x40, 0x2000}, {0xFF, 0xFF, 0x3FFF}, {0x00, 0x00, 0}, {0x01, 0x00, 0}};
    for (const auto& c : cases) {
        loadEvents({0xE4, c.low, c.high, 1, 0xFC});
        song.tick();
        EXPECT_EQ(driver.voiceBend[4], c.bend) << int(c.high) << " " << int(c.low);
    }
}

TEST_F(SequencerTest, EndMarkerUnderRepeatThisRewindsWithoutAGap)
{
    control.repeatMode = RepeatThis;
    ImsHeaderFields header;
    header.basicTempo = 100;
    loadEvents({0x90, 60, 100, 0, 0xF0, 0x7F, 0, 2, 0, 0xF7, 0xF8, 0x20, 0xFC}, header);
    EXPECT_EQ(song.tick(), 240 + 0x20);
    EXPECT_EQ(song.position(), 0);
    EXPECT_EQ(song.elapsedTicks(), 0);
    EXPECT_EQ(song.tempo(), 100);
    EXPECT_EQ(control.state.load(), Playing);
    // Nothing else is reset: the note still sounds and the song goes on.
    EXPECT_EQ(driver.voiceKey[0], 0x20);
    EXPECT_EQ(song.tick(), 240 + 0x20);
    EXPECT_EQ(song.position(), 0);
}

TEST_F(SequencerTest, EndMarkerWithoutRepeatEndsTheSong)
{
    for (int mode : {NoRepeat, RepeatAll}) {
        control.repeatMode = mode;
        control.state = Playing;
        loadEvents({0xA0, 1, 5, 0xA0, 2, 0xF8, 0x20, 0xFC});
        EXPECT_EQ(song.tick(), 5);
        EXPECT_EQ(song.tick(), 240 + 0x20);
        EXPECT_EQ(control.state.load(), SongEnded);
        EXPECT_EQ(song.elapsedTicks(), 5 + 240 + 0x20);
        EXPECT_EQ(song.position(), 7);  // on the end marker
    }
}

TEST_F(SequencerTest, EndMarkerKeepsAStopRequestMadeWhilePlaying)
{
    // The GUI may ask to stop while the callback is inside a render; the end
    // marker must not turn that request back into a song that plays out.
    control.repeatMode = NoRepeat;
    loadEvents({0xA0, 1, 5, 0xFC});
    control.state = Stopping;
    song.tick();
    EXPECT_EQ(control.state.load(), Stopping);
}

TEST_F(SequencerTest, LongDelayByteRightBeforeTheEndCountsAsItsValue)
{
    loadEvents({0xA0, 1, 0xF8, 0xFC});
    EXPECT_EQ(song.tick(), 0xF8);
    EXPECT_EQ(control.state.load(), SongEnded);

    control.repeatMode = RepeatThis;
    control.state = Playing;
    loadEvents({0xA0, 1, 0xF8, 0xF8, 0xFC});
    EXPECT_EQ(song.tick(), 240 + 0xF8);
    EXPECT_EQ(song.position(), 0);
}

TEST_F(SequencerTest, EndMarkerAfterAZeroDelayReturnsZero)
{
    loadEvents({0x90, 60, 100, 0, 0xFC});
    EXPECT_EQ(song.tick(), 0);
    EXPECT_EQ(control.state.load(), SongEnded);
}

TEST_F(SequencerTest, TicksPastTheEndPerformNothingAndReturnOne)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> events;
        int ticksBefore;  // ticks that still perform events
    } cases[] = {
        {"after the end marker", {0x90, 60, 100, 4, 0xFC}, 1},
        {"data end without an end marker", {0x90, 60, 100, 4}, 1},
        // The second tick performs An, finds no more data and returns 1.
        {"data end after a zero delay", {0x90, 60, 100, 4, 0xA0, 9, 0}, 2},
        {"event cut off in its data", {0x90, 60, 100, 4, 0x91, 62}, 1},
        // The second tick performs 91h, then its delay runs out of data.
        {"delay cut off in its long bytes", {0x90, 60, 100, 4, 0x91, 62, 100, 0xF8}, 2},
        {"status byte alone", {0xE0}, 0},
        {"tempo event cut off", {0xF0, 0x7F, 0x00, 3}, 0},
        {"no event data at all", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control.state = Playing;
        loadEvents(c.events);
        for (int i = 0; i < c.ticksBefore; ++i)
            EXPECT_GE(song.tick(), 1);
        const int tempo = song.tempo();
        const int position = song.position();
        for (int i = 0; i < 3; ++i) {
            const int elapsed = song.elapsedTicks();
            log.clear();
            EXPECT_EQ(song.tick(), 1);
            EXPECT_TRUE(log.writes.empty());
            EXPECT_EQ(song.elapsedTicks(), elapsed + 1);
        }
        EXPECT_EQ(song.tempo(), tempo);
        EXPECT_LE(song.position(), song.eventLength());
        if (control.state.load() == SongEnded) {
            EXPECT_EQ(song.position(), position);
        }
    }
}

TEST_F(SequencerTest, KindsWithoutDataReadTheirBytesAsDelays)
{
    // Bn and Dn take no data bytes: 05 is the delay, 40 the next unit's data byte.
    loadEvents({0xB0, 5, 0xD1, 0x40, 0xFC});
    EXPECT_EQ(song.tick(), 5);
    EXPECT_EQ(song.tick(), 0x40);
    EXPECT_EQ(control.state.load(), SongEnded);
}

TEST_F(SequencerTest, VoicesTheModeLacksAreIgnored)
{
    loadEvents({0x9F, 60, 100, 0, 0xAB, 50, 0, 0xEA, 0, 0, 3, 0xFC});
    EXPECT_EQ(song.tick(), 3);
    EXPECT_TRUE(log.writes.empty());
}

class InstrumentChangeTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        BankInstrumentEntry piano{"PIANO1", timbreValues({.attack = 3, .level = 7}, {.attack = 12}), {}};
        BankInstrumentEntry organ{"ORGAN", timbreValues({.attack = 5}, {.attack = 9, .level = 1}), {}};
        // "ghost" names record 7 of a 3-record bank: found by name, unusable.
        ASSERT_TRUE(bank.load(folder.writeBank("test.bnk", {piano, organ}, {{"GHOST", 7}})));
    }
};

TEST_F(InstrumentChangeTest, OnlyInstrumentsBoundToARecordChangeTheTimbre)
{
    struct Case {
        const char* what;
        int instrument;
        int modulatorAttack;  // slot 0 afterwards
    } cases[] = {
        {"bound to record 0", 0, 3},           {"bound to record 1", 1, 5},
        {"name missing from the bank", 2, 15}, {"record index outside the bank", 3, 15},
        {"instrument number at M", 4, 15},     {"instrument number far above M", 127, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.init();  // default modulator: attack 15
        loadEvents({0xC0, static_cast<uint8_t>(c.instrument), 1, 0xFC}, {},
                   {"piano1", "Organ", "MISSING", "ghost"});
        song.tick();
        EXPECT_EQ(driver.slotValues[0][3], c.modulatorAttack);
        if (c.modulatorAttack == 15) {
            EXPECT_TRUE(log.writes.empty());
        }
    }
    EXPECT_EQ(song.instrumentBankIndex(3), 7);
}

TEST_F(InstrumentChangeTest, TimbreComesFromTheRecordsThirdIntegerOn)
{
    loadEvents({0xC0, 0, 1, 0xFC}, {}, {"PIANO1"});
    song.tick();
    EXPECT_EQ(driver.slotValues[0][8], 7);   // modulator level
    EXPECT_EQ(driver.slotValues[3][3], 12);  // carrier attack
}

TEST_F(SequencerTest, ResetSelectsTheModeAndSilencesEveryVoice)
{
    ImsHeaderFields header;
    header.soundMode = 1;
    header.basicTempo = 90;
    song.setDriver(&driver);
    ASSERT_TRUE(song.load(folder.writeSong("drums.ims", header, {0xA0, 1, 1, 0xFC})));
    driver.setVolume(3, 99);
    log.clear();
    ASSERT_TRUE(song.reset());
    ASSERT_FALSE(log.writes.empty());
    EXPECT_EQ(log.writes.front(), std::make_pair(0x01, 0x20));
    EXPECT_EQ(driver.percussive, 1);
    EXPECT_EQ(driver.voiceCount, 11);
    for (int v = 0; v < 11; ++v)
        EXPECT_EQ(driver.voiceVolume[v], 0) << v;
    EXPECT_EQ(song.tempo(), 90);
    EXPECT_EQ(song.position(), 0);
}

TEST_F(SequencerTest, ResetOfANeverLoadedSongDoesNothing)
{
    ImsSong never;
    never.setDriver(&driver);
    never.setControl(control);
    log.clear();
    EXPECT_FALSE(never.reset());
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(never.tempo(), 120);
}

TEST_F(SequencerTest, ResetOfAFailedSongSelectsMelodicModeAndTempoZero)
{
    driver.setMode(1);
    ImsSong failed;
    failed.setDriver(&driver);
    failed.setControl(control);
    EXPECT_FALSE(failed.load(folder.path("missing.ims")));
    log.clear();
    EXPECT_TRUE(failed.reset());
    EXPECT_FALSE(log.writes.empty());
    EXPECT_EQ(driver.percussive, 0);
    EXPECT_EQ(failed.tempo(), 0);
    EXPECT_EQ(failed.tick(), 1);
}

TEST_F(SequencerTest, ElapsedTicksSumTheDelaysSinceTheRewind)
{
    loadEvents({0xA0, 1, 10, 0xA0, 2, 0xF8, 20, 0xA0, 3, 30, 0xFC});
    EXPECT_EQ(song.tick(), 10);
    EXPECT_EQ(song.tick(), 260);
    EXPECT_EQ(song.elapsedTicks(), 270);
    song.rewind();
    EXPECT_EQ(song.elapsedTicks(), 0);
    EXPECT_EQ(song.tick(), 10);
}

TEST_F(SequencerTest, ArbitraryEventBytesNeverLeadOutsideTheData)
{
    // Under ASan any read past the event data stops the test.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 64);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> events(static_cast<size_t>(length(random)));
        for (auto& b : events)
            b = static_cast<uint8_t>(byte(random));
        control.repeatMode = round % 3;
        control.state = Playing;
        control.runningStatus = byte(random) | 0x80;
        loadEvents(events, {}, {"A", "B"});
        for (int i = 0; i < 200 && control.state.load() != SongEnded; ++i) {
            ASSERT_GE(song.tick(), 0);
            ASSERT_LE(song.position(), song.eventLength());
        }
        // Once the data is used up every tick gives the renderer one tick to render.
        if (control.state.load() != SongEnded && song.position() == song.eventLength()) {
            EXPECT_EQ(song.tick(), 1);
        }
    }
}

TEST_F(SequencerTest, ASavedCursorPutsACopyOfTheSongWhereTheOriginalStood)
{
    // A tempo event, a long delay, running status, and ticks past the end
    // marker; the cursor is saved before every tick in turn.
    ImsHeaderFields header;
    header.basicTempo = 90;
    control.repeatMode = NoRepeat;
    loadEvents({0x90, 60, 100, 3, 0xF0, 0x7F, 0, 2, 64, 0xF7, 0xF8, 5, 62, 90, 7, 0xA1, 80, 2, 0xFC}, header);
    const ImsSong start = song;
    struct Step {
        int delay, elapsed, position, tempo;
        bool operator==(const Step&) const = default;
    };
    auto run = [](ImsSong& s, int ticks) {
        std::vector<Step> steps;
        for (int i = 0; i < ticks; ++i) {
            const int delay = s.tick();
            steps.push_back({delay, s.elapsedTicks(), s.position(), s.tempo()});
        }
        return steps;
    };
    const int total = 8;  // the end marker is met by the fourth tick
    for (int at = 0; at <= total; ++at) {
        SCOPED_TRACE(at);
        ImsSong original = start;
        control.state = Playing;
        control.runningStatus = 0;
        run(original, at);
        const ImsSong::Cursor saved = original.saveCursor();
        const int savedStatus = control.runningStatus.load();
        const int savedState = control.state.load();
        const std::vector<Step> expected = run(original, total - at);

        ImsSong copy = start;
        copy.restoreCursor(saved);
        EXPECT_EQ(copy.saveCursor(), saved);
        control.runningStatus = savedStatus;
        control.state = savedState;
        EXPECT_EQ(run(copy, total - at), expected);
    }
    EXPECT_EQ(control.state.load(), SongEnded);
}

// A song read only for its header, rows or length is bound to nothing: its
// reset only rewinds, and a tick performs nothing, leaves every process-wide
// playback value alone and takes the song past its end at once.
TEST(UnboundSong, TouchesNoDriverAndNoPlaybackValues)
{
    FixtureFolder folder;
    ImsSong song;
    ASSERT_TRUE(song.load(folder.writeSong("alone.ims", {}, {0x90, 60, 100, 5, 0xA0, 50, 7, 0xFC})));
    KeptProcessValues kept;
    PlayState = Playing;
    RepeatMode = RepeatThis;
    RunningStatus = 0x85;
    EXPECT_TRUE(song.reset());
    EXPECT_EQ(song.tick(), 1);
    EXPECT_EQ(song.position(), song.eventLength());
    EXPECT_EQ(PlayState.load(), Playing);
    EXPECT_EQ(RepeatMode.load(), RepeatThis);
    EXPECT_EQ(RunningStatus.load(), 0x85);
}

}  // namespace
