#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "fixture_builder.h"
#include "formats/instrument_bank.h"
#include "formats/load_reporter.h"
#include "formats/rol_song.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

struct RecordingReporter : LoadReporter {
    std::vector<std::vector<std::string>> calls;
    void missingInstruments(const std::vector<std::string>& names) override { calls.push_back(names); }
};

// A melodic song whose voice 0 plays one note of each duration in turn.
RolSongFields noteRun(std::vector<int> durations, float basicTempo = 120, int ticksPerBeat = 4)
{
    RolSongFields song;
    song.basicTempo = basicTempo;
    song.ticksPerBeat = ticksPerBeat;
    song.voices.resize(1);
    for (int duration : durations)
        song.voices[0].notes.push_back({60, duration});
    return song;
}

// One step as the renderer sees it: the tick it played and the samples it
// returned.
struct Played {
    int tick = 0;
    int64_t samples = 0;
    bool operator==(const Played&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Played& played)
{
    return out << "{" << played.tick << ", " << played.samples << "}";
}

// A driver call as a test expects it, typed out by hand.
struct Call {
    enum Kind { Timbre, Volume, Bend, Off, On } kind;
    int voice;
    int value = 0;  // bank record, volume, bend or note
};

// A bank of three instruments whose timbres differ in every slot they load.
std::vector<BankInstrumentEntry> threeInstruments()
{
    return {
        {"PIANO1", timbreValues({.mult = 1, .attack = 3, .level = 7}, {.attack = 12, .release = 2}), {}},
        {"organ", timbreValues({.mult = 2, .attack = 5}, {.attack = 9, .level = 1}, 1, 2), {}},
        {"SNARE", timbreValues({.mult = 4, .attack = 15, .decay = 6}, {.attack = 1}), {}},
    };
}

// A song read from a fixture, played through a driver of its own whose
// writes are logged, with playback values of its own.
class RolSequencerTest : public testing::Test {
protected:
    void SetUp() override
    {
        control.state = Playing;
        control.repeatMode = NoRepeat;
        log.attach(driver);
        driver.init();
        referenceLog.attach(reference);
        ASSERT_TRUE(bank.load(folder.writeBank("test.bnk", threeInstruments())));
    }

    void load(const RolSongFields& fields)
    {
        song.setDriver(&driver);
        song.setControl(control);
        ASSERT_TRUE(song.load(folder.writeRolSong("song.rol", fields))) << song.loadError();
        song.bindInstruments(bank, nullptr);
        ASSERT_TRUE(song.reset());
        log.clear();
        control.state = Playing;
    }

    // Steps until the song ends, at most limit times.
    std::vector<Played> playToEnd(int limit = 1000)
    {
        std::vector<Played> played;
        while (control.state.load() == Playing && limit-- > 0) {
            const int tick = song.elapsedTicks();
            played.push_back({tick, song.step()});
        }
        return played;
    }

    std::vector<int> stepTicks()
    {
        std::vector<int> ticks;
        for (const Played& played : playToEnd())
            ticks.push_back(played.tick);
        return ticks;
    }

    void perform(const Call& call)
    {
        switch (call.kind) {
        case Call::Timbre:
            reference.setTimbre(call.voice, InstrumentBank::timbreOf(*bank.timbreRecord(call.value)));
            break;
        case Call::Volume:
            reference.setVolume(call.voice, call.value);
            break;
        case Call::Bend:
            reference.setPitchBend(call.voice, call.value);
            break;
        case Call::Off:
            reference.noteOff(call.voice);
            break;
        case Call::On:
            reference.noteOn(call.voice, call.value);
            break;
        }
    }

    // Plays the song's steps one by one and holds each step's register
    // writes against those of the calls expected at its tick, made on a
    // second driver that started where the song's driver stands.
    void expectSteps(const std::vector<std::pair<int, std::vector<Call>>>& steps)
    {
        reference.restoreState(driver.state());
        for (const auto& [tick, calls] : steps) {
            SCOPED_TRACE("tick " + std::to_string(tick));
            ASSERT_EQ(song.elapsedTicks(), tick);
            log.clear();
            referenceLog.clear();
            song.step();
            for (const Call& call : calls)
                perform(call);
            EXPECT_EQ(log.writes, referenceLog.writes);
        }
        EXPECT_EQ(control.state.load(), SongEnded);
    }

    FixtureFolder folder;
    PlayControl control;
    AdlibDriver driver;
    RegisterLog log;
    AdlibDriver reference;
    RegisterLog referenceLog;
    InstrumentBank bank;
    RolSong song;
};

TEST_F(RolSequencerTest, DelaysBecomeSamplesAtTheTempoOfTheirFirstTick)
{
    struct Case {
        const char* what;
        float basicTempo;
        int ticksPerBeat;
        std::vector<RolValueChange> tempoEvents;
        std::vector<int> durations;  // voice 0's notes
        std::vector<Played> steps;
        int64_t length;
        int seconds;
    } cases[] = {
        // 1323000 / (120 x 4) = 2756.25 samples a tick; two ticks are 5512.5,
        // rounded up. Each delay is rounded on its own: 16537, not 6 x 2756.25.
        {"halves round up, each delay on its own",
         120,
         4,
         {},
         {1, 1, 1, 1, 2},
         {{0, 2756}, {1, 2756}, {2, 2756}, {3, 2756}, {4, 5513}, {6, 0}},
         16537,
         0},
        // 1323000 / (92.5 x 3) = 4767.5676 a tick: 1, 2 and 5 ticks are
        // 4767.57, 9535.14 and 23837.84.
        {"a basic tempo that is not a whole number",
         92.5f,
         3,
         {},
         {1, 2, 5},
         {{0, 4768}, {1, 9535}, {3, 23838}, {8, 0}},
         38141,
         1},
        // 2205 a tick at 100 x 6; from tick 2 at 200 (1102.5 a tick, 3 ticks
        // 3307.5); from tick 5 at 100 x 0.5 = 50 (4410 a tick), not 200 x 0.5.
        {"events multiply the basic tempo from their own tick on",
         100,
         6,
         {{2, 2}, {5, 0.5f}},
         {8},
         {{0, 4410}, {2, 3308}, {5, 13230}, {8, 0}},
         20948,
         0},
        // Sorted by tick; of the two at tick 1 the later one (0.75) holds:
        // 69.375 bpm from tick 1 (6356.76 a tick), 115.625 from tick 4
        // (3814.05 a tick). Ticks 1 and 4 are steps of their own.
        {"tempo events out of order, the last at a tick in force",
         92.5f,
         3,
         {{4, 1.25f}, {1, 3}, {1, 0.75f}},
         {2, 4},
         {{0, 4768}, {1, 6357}, {2, 12714}, {4, 7628}, {6, 0}},
         31467,
         1},
        // 65000 x 4767.5676 = 309891891.89: single precision would be far off.
        {"a long delay in double precision",
         92.5f,
         3,
         {},
         {65000},
         {{0, 309891892}, {65000, 0}},
         309891892,
         14054},
        // The float 1.1 is 1.10000002384..., so the tempo is 66.0000014305 and
        // 1000 ticks are 20045454.11 samples; 66 exactly would give 20045454.55.
        {"floats widened to double before they multiply",
         60,
         1,
         {{0, 1.1f}},
         {1000},
         {{0, 20045454}, {1000, 0}},
         20045454,
         909},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RolSongFields fields = noteRun(c.durations, c.basicTempo, c.ticksPerBeat);
        fields.tempoEvents = c.tempoEvents;
        load(fields);
        EXPECT_EQ(song.lengthSamples(), c.length);
        EXPECT_EQ(song.durationSeconds(), c.seconds);
        EXPECT_EQ(playToEnd(), c.steps);
        EXPECT_EQ(control.state.load(), SongEnded);
    }
}

TEST_F(RolSequencerTest, TempoFollowsTheEventsAndComesBackWithTheRewind)
{
    RolSongFields fields = noteRun({2, 2}, 92.5f, 3);
    fields.tempoEvents = {{2, 2}};
    load(fields);
    EXPECT_EQ(song.tempo(), 92.5);
    song.step();
    EXPECT_EQ(song.tempo(), 92.5);
    song.step();
    EXPECT_EQ(song.tempo(), 185.0);
    song.rewind();
    EXPECT_EQ(song.tempo(), 92.5);
    EXPECT_EQ(song.elapsedTicks(), 0);
}

TEST_F(RolSequencerTest, OneTickPlaysTempoThenEachVoiceInItsOwnOrder)
{
    RolSongFields fields;
    fields.tempoEvents = {{2, 1.5f}};
    fields.voices.resize(3);
    // Voice 0: every kind at tick 2, a note ending and one starting there.
    fields.voices[0].notes = {{60, 2}, {62, 2}};
    fields.voices[0].timbres = {{2, "piano1"}};
    fields.voices[0].volumes = {{2, 0.5f}};
    fields.voices[0].pitches = {{2, 1.5f}};
    // Voice 1: a rest ends at tick 2 (no note off), two volumes at tick 2 in
    // file order around one for tick 0.
    fields.voices[1].notes = {{0, 2}, {64, 2}};
    fields.voices[1].timbres = {{2, "ORGAN"}};
    fields.voices[1].volumes = {{2, 0.25f}, {0, 1}, {2, 0.75f}};
    // Voice 2: a note ends at tick 2 and a rest starts (only a note off).
    fields.voices[2].notes = {{67, 2}, {0, 2}};
    fields.voices[2].pitches = {{2, 0.75f}};
    load(fields);

    // Volumes: 127 x 0.5 = 63.5 -> 64, x 0.25 = 31.75 -> 32, x 0.75 = 95.25
    // -> 95. Bends: 8192 x 1.5 = 12288, x 0.75 = 6144.
    expectSteps({
        {0, {{Call::On, 0, 60}, {Call::Volume, 1, 127}, {Call::On, 2, 67}}},
        {2,
         {{Call::Timbre, 0, 0},
          {Call::Volume, 0, 64},
          {Call::Bend, 0, 12288},
          {Call::Off, 0},
          {Call::On, 0, 62},
          {Call::Timbre, 1, 1},
          {Call::Volume, 1, 32},
          {Call::Volume, 1, 95},
          {Call::On, 1, 64},
          {Call::Bend, 2, 6144},
          {Call::Off, 2}}},
        {4, {{Call::Off, 0}, {Call::Off, 1}}},
    });
}

TEST_F(RolSequencerTest, MelodicModeIgnoresVoicesNineAndTen)
{
    struct Case {
        const char* what;
        int mode;
        std::vector<int> ticks;
        int drumBits;  // percussionBits after tick 2
    } cases[] = {
        {"melodic", 1, {0, 4}, 0},
        // Top cymbal (voice 9, 02h) from tick 2 to 12, hi-hat (voice 10, 01h) to tick 3.
        {"percussive", 0, {0, 1, 2, 3, 4, 6, 7, 12}, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RolSongFields fields = noteRun({4});
        fields.mode = c.mode;
        fields.voices.resize(11);
        fields.voices[9].notes = {{0, 2}, {50, 10}};
        fields.voices[9].volumes = {{6, 0.5f}};
        fields.voices[9].timbres = {{1, "SNARE"}};
        fields.voices[10].notes = {{55, 3}};
        fields.voices[10].pitches = {{7, 1.2f}};
        driver.init();
        load(fields);
        EXPECT_EQ(song.isPercussive(), c.mode == 0);
        EXPECT_EQ(song.totalTicks(), c.ticks.back());
        // Read either way: the instrument is the song's.
        EXPECT_EQ(song.instrumentName(0), "SNARE");
        song.step();
        song.step();
        if (c.mode == 0)
            song.step();
        EXPECT_EQ(driver.percussionBits, c.drumBits);
        song.rewind();
        control.state = Playing;
        EXPECT_EQ(stepTicks(), c.ticks);
    }
}

TEST_F(RolSequencerTest, PercussiveModePlaysTheDrumVoices)
{
    RolSongFields fields;
    fields.mode = 0;
    fields.voices.resize(11);
    fields.voices[6].notes = {{36, 2}};                   // bass drum
    fields.voices[7].notes = {{38, 1}};                   // snare drum
    fields.voices[7].timbres = {{0, "snare"}};            // the first half of the timbre
    fields.voices[8].notes = {{0, 1}, {48, 2}};           // tom-tom
    fields.voices[8].pitches = {{1, 1.5f}};               // ignored by the driver, still a tick
    fields.voices[10].notes = {{0, 2}, {42, 1}, {0, 7}};  // hi-hat; E = 10 ends the song
    load(fields);
    EXPECT_EQ(driver.percussive, 1);
    expectSteps({
        {0, {{Call::On, 6, 36}, {Call::Timbre, 7, 2}, {Call::On, 7, 38}}},
        {1, {{Call::Off, 7}, {Call::Bend, 8, 12288}, {Call::On, 8, 48}}},
        {2, {{Call::Off, 6}, {Call::On, 10, 42}}},
        {3, {{Call::Off, 8}, {Call::Off, 10}}},
        {10, {}},
    });
}

TEST_F(RolSequencerTest, SongEndsAtTheLargestEndTick)
{
    struct Case {
        const char* what;
        std::function<void(RolSongFields&)> change;
        std::vector<int> ticks;  // the last is the end tick
    } cases[] = {
        {"one note", [](RolSongFields&) {}, {0, 4}},
        // A rest's end is no tick of its own, only E makes it the end.
        {"the largest E of the voices",
         [](RolSongFields& f) {
             f.voices.resize(4);
             f.voices[0].notes.push_back({0, 5});
             f.voices[3].notes = {{62, 6}};
         },
         {0, 4, 6, 9}},
        {"a last note running past E",
         [](RolSongFields& f) {
             f.voices[0].endTick = 5;
             f.voices[0].notes.push_back({62, 4});
         },
         {0, 4, 8}},
        {"an event after every note",
         [](RolSongFields& f) {
             f.voices[0].volumes = {{20, 0.5f}};
         },
         {0, 4, 20}},
        {"a tempo event after every note",
         [](RolSongFields& f) {
             f.tempoEvents = {{30, 2}};
         },
         {0, 4, 30}},
        {"an unplayed voice's E",
         [](RolSongFields& f) {
             f.voices.resize(11);
             f.voices[10].notes = {{60, 50}};
         },
         {0, 4}},
        {"nothing at all", [](RolSongFields& f) { f.voices.clear(); }, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RolSongFields fields = noteRun({4});
        c.change(fields);
        load(fields);
        EXPECT_EQ(song.totalTicks(), c.ticks.back());
        EXPECT_EQ(song.stepCount(), static_cast<int>(c.ticks.size()));
        const std::vector<Played> played = playToEnd();
        std::vector<int> ticks;
        int64_t samples = 0;
        for (const Played& step : played) {
            ticks.push_back(step.tick);
            samples += step.samples;
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(played.back().samples, 0);
        EXPECT_EQ(samples, song.lengthSamples());
        EXPECT_EQ(control.state.load(), SongEnded);
        EXPECT_EQ(song.elapsedTicks(), c.ticks.back());
        // Every note has ended with the song.
        EXPECT_EQ(driver.voiceKey[0], 0);
    }
}

TEST_F(RolSequencerTest, PastTheEndNothingIsPlayedAndEachStepIsOneSample)
{
    load(noteRun({4, 4}));
    playToEnd();
    const RolSong::Cursor ended = song.saveCursor();
    EXPECT_TRUE(ended.endMet);
    for (int i = 0; i < 3; ++i) {
        log.clear();
        control.state = Playing;
        EXPECT_EQ(song.step(), 1);
        EXPECT_TRUE(log.writes.empty());
        EXPECT_EQ(control.state.load(), Playing);
        EXPECT_EQ(song.elapsedTicks(), 8);
    }
    EXPECT_EQ(song.saveCursor(), ended);
}

TEST_F(RolSequencerTest, EndKeepsAStopRequestMadeWhilePlaying)
{
    load(noteRun({4}));
    song.step();
    control.state = Stopping;
    EXPECT_EQ(song.step(), 0);
    EXPECT_EQ(control.state.load(), Stopping);
    EXPECT_TRUE(song.saveCursor().endMet);
}

TEST_F(RolSequencerTest, RepeatThisStartsAgainFromTickZeroAtOnce)
{
    RolSongFields fields = noteRun({2, 2});
    fields.voices[0].volumes = {{0, 0.5f}};
    fields.tempoEvents = {{2, 2}};
    load(fields);
    control.repeatMode = RepeatThis;
    // 2756.25 a tick at 120 x 4; from tick 2 at 240 x 4, 1378.125.
    const std::vector<Played> pass = {{0, 5513}, {2, 2756}, {4, 0}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("pass " + std::to_string(round));
        for (const Played& expected : pass) {
            EXPECT_EQ(song.elapsedTicks(), expected.tick);
            EXPECT_EQ(song.step(), expected.samples);
        }
        EXPECT_EQ(control.state.load(), Playing);
        EXPECT_EQ(song.elapsedTicks(), 0);
        EXPECT_EQ(song.tempo(), 120.0);
        EXPECT_FALSE(song.saveCursor().endMet);
        // The end tick's note off was played; nothing else was reset.
        EXPECT_EQ(driver.voiceKey[0], 0);
        EXPECT_EQ(driver.voiceVolume[0], 64);
    }
}

TEST_F(RolSequencerTest, NotesOfNoDurationAreSkipped)
{
    RolSongFields fields;
    fields.voices.resize(1);
    fields.voices[0].notes = {{60, 0}, {62, 3}, {0, 0}, {64, 0}, {65, 2}};
    load(fields);
    expectSteps({
        {0, {{Call::On, 0, 62}}},
        {3, {{Call::Off, 0}, {Call::On, 0, 65}}},
        {5, {{Call::Off, 0}}},
    });
}

TEST_F(RolSequencerTest, TracksOutOfOrderArePlayedByTick)
{
    RolSongFields fields = noteRun({8});
    fields.voices[0].timbres = {{6, "ORGAN"}, {0, "Piano1"}, {6, "piano1"}};
    fields.voices[0].volumes = {{4, 0.5f}, {1, 0.25f}};
    fields.voices[0].pitches = {{7, 0.5f}, {4, 1.5f}, {7, 1}};
    load(fields);
    expectSteps({
        {0, {{Call::Timbre, 0, 0}, {Call::On, 0, 60}}},
        {1, {{Call::Volume, 0, 32}}},
        {4, {{Call::Volume, 0, 64}, {Call::Bend, 0, 12288}}},
        {6, {{Call::Timbre, 0, 1}, {Call::Timbre, 0, 0}}},
        {7, {{Call::Bend, 0, 4096}, {Call::Bend, 0, 8192}}},
        {8, {{Call::Off, 0}}},
    });
}

TEST_F(RolSequencerTest, VolumeAndPitchAreRoundedAndLimited)
{
    struct Case {
        float value;
        int volume;  // floor(127 x value + 0.5) in 0..127
        int bend;    // floor(8192 x value + 0.5) in 0..16383
    } cases[] = {
        {NaN, 0, 0},
        {0.5f, 64, 4096},
        {0.25f, 32, 2048},
        {1, 127, 8192},
        {1.5f, 127, 12288},
        {16383.0f / 8192, 127, 16383},
        {2.5f, 127, 16383},
        {-0.5f, 0, 0},
        {Inf, 127, 16383},
        {-Inf, 0, 0},
        // 0.0039 x 127 = 0.4953, x 8192 = 31.95; 0.004 x 127 = 0.508, x 8192 = 32.77.
        {0.0039f, 0, 32},
        {0.004f, 1, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RolSongFields fields = noteRun({4});
        fields.voices[0].volumes = {{0, c.value}};
        fields.voices[0].pitches = {{0, c.value}};
        driver.init();
        load(fields);
        song.step();
        EXPECT_EQ(driver.voiceVolume[0], c.volume);
        EXPECT_EQ(driver.voiceBend[0], c.bend);
    }
}

TEST_F(RolSequencerTest, ResetSelectsPercussionFromAZeroModeByte)
{
    struct Case {
        int mode;
        int percussive;
    } cases[] = {{0, 1}, {1, 0}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RolSongFields fields = noteRun({4});
        fields.mode = c.mode;
        song.setDriver(&driver);
        ASSERT_TRUE(song.load(folder.writeRolSong("mode.rol", fields)));
        driver.setMode(1 - c.percussive);
        driver.setVolume(3, 99);
        log.clear();
        ASSERT_TRUE(song.reset());
        ASSERT_FALSE(log.writes.empty());
        EXPECT_EQ(log.writes.front(), std::make_pair(0x01, 0x20));
        EXPECT_EQ(driver.percussive, c.percussive);
        for (int v = 0; v < 11; ++v)
            EXPECT_EQ(driver.voiceVolume[v], 0) << v;
        EXPECT_EQ(song.elapsedTicks(), 0);
    }
}

TEST_F(RolSequencerTest, ResetOfASongNeverLoadedOrRefusedDoesNothing)
{
    RolSong never;
    never.setDriver(&driver);
    RolSong refused;
    refused.setDriver(&driver);
    EXPECT_FALSE(refused.load(folder.path("missing.rol")));
    log.clear();
    EXPECT_FALSE(never.reset());
    EXPECT_FALSE(refused.reset());
    EXPECT_TRUE(log.writes.empty());
    // Stepped anyway, an empty song is over at once.
    refused.setControl(control);
    EXPECT_EQ(refused.step(), 0);
    EXPECT_EQ(control.state.load(), SongEnded);
    EXPECT_EQ(refused.step(), 1);
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(RolSequencerTest, SavedCursorPlaysOnAsTheSongDid)
{
    RolSongFields fields = noteRun({3, 1, 4, 1, 5}, 92.5f, 3);
    fields.voices[0].volumes = {{2, 0.5f}, {8, 0.9f}};
    fields.tempoEvents = {{4, 1.5f}};
    load(fields);
    song.step();
    song.step();
    const RolSong::Cursor cursor = song.saveCursor();
    const AdlibDriverState state = driver.state();
    log.clear();
    const std::vector<Played> first = playToEnd();
    const auto firstWrites = log.writes;
    ASSERT_GT(first.size(), 3u);

    // Another copy of the song, put where the first stood.
    RolSong copy = song;
    copy.restoreCursor(cursor);
    driver.restoreState(state);
    control.state = Playing;
    log.clear();
    std::vector<Played> again;
    while (control.state.load() == Playing) {
        const int tick = copy.elapsedTicks();
        again.push_back({tick, copy.step()});
    }
    EXPECT_EQ(again, first);
    EXPECT_EQ(log.writes, firstWrites);

    // A cursor from elsewhere stays inside the song's steps.
    copy.restoreCursor({1000000, false});
    EXPECT_EQ(copy.elapsedTicks(), copy.totalTicks());
    copy.restoreCursor({-5, false});
    EXPECT_EQ(copy.elapsedTicks(), 0);
}

TEST(RolSong, InstrumentsAreTheDistinctTimbreNamesInFileOrder)
{
    FixtureFolder folder;
    RolSongFields fields = noteRun({4});
    fields.voices.resize(11);
    // File order, not tick order; the first spelling of a name is kept.
    fields.voices[0].timbres = {{4, "Piano1"}, {0, "BASS"}};
    fields.voices[2].timbres = {{0, "PIANO1"}, {1, "Organ"}, {2, "bass"}};
    // A voice the melodic mode never plays still names its instrument.
    fields.voices[10].timbres = {{0, "Cymbal"}, {3, "cymbal"}};
    RolSong song;
    ASSERT_TRUE(song.load(folder.writeRolSong("names.rol", fields)));
    ASSERT_EQ(song.instrumentCount(), 4);
    const std::vector<std::string> names = {song.instrumentName(0), song.instrumentName(1),
                                            song.instrumentName(2), song.instrumentName(3)};
    EXPECT_EQ(names, (std::vector<std::string>{"Piano1", "BASS", "Organ", "Cymbal"}));
    EXPECT_EQ(song.instrumentName(4), "");
    EXPECT_EQ(song.title(), "");

    InstrumentBank bank;
    ASSERT_TRUE(bank.load(folder.writeBank("names.bnk", threeInstruments())));
    RecordingReporter reporter;
    EXPECT_FALSE(song.bindInstruments(bank, &reporter));
    ASSERT_EQ(reporter.calls.size(), 1u);
    EXPECT_EQ(reporter.calls[0], (std::vector<std::string>{"BASS", "Cymbal"}));
    EXPECT_EQ(song.instrumentBankIndex(0), 0);
    EXPECT_EQ(song.instrumentBankIndex(1), -1);
    EXPECT_EQ(song.instrumentBankIndex(2), 1);
}

TEST_F(RolSequencerTest, TimbreEventOfAMissingNameDoesNothingAtItsOwnTick)
{
    RolSongFields fields = noteRun({8});
    fields.voices[0].timbres = {{3, "NOSUCH"}, {5, "organ"}};
    load(fields);
    expectSteps({
        {0, {{Call::On, 0, 60}}},
        {3, {}},
        {5, {{Call::Timbre, 0, 1}}},
        {8, {{Call::Off, 0}}},
    });
}

// A small valid song for the refusal table: one note on voice 0, a tempo event.
RolSongFields validSong()
{
    RolSongFields fields = noteRun({4, 4});
    fields.tempoEvents = {{4, 1.5f}};
    return fields;
}

TEST(RolSong, RefusesBadFilesWithAReason)
{
    const std::string notFinite = " is not a finite positive number";
    const std::string eventTempo = ") gives a tempo that is not a finite positive number";
    struct Case {
        const char* what;
        std::function<void(RolSongFields&)> change;
        std::string reason;
    } cases[] = {
        {"version 1.0",
         [](RolSongFields& f) {
             f.majorVersion = 1;
             f.minorVersion = 0;
         },
         "wrong version 1.0 (ROL songs are 0.4)"},
        {"version 0.5", [](RolSongFields& f) { f.minorVersion = 5; },
         "wrong version 0.5 (ROL songs are 0.4)"},
        {"zero ticks per beat", [](RolSongFields& f) { f.ticksPerBeat = 0; }, "zero ticks per beat"},
        {"basic tempo 0", [](RolSongFields& f) { f.basicTempo = 0; }, "basic tempo 0" + notFinite},
        {"basic tempo NaN", [](RolSongFields& f) { f.basicTempo = NaN; }, "basic tempo nan" + notFinite},
        {"negative basic tempo", [](RolSongFields& f) { f.basicTempo = -120; },
         "basic tempo -120" + notFinite},
        {"infinite basic tempo", [](RolSongFields& f) { f.basicTempo = Inf; }, "basic tempo inf" + notFinite},
        {"tempo multiplier 0",
         [](RolSongFields& f) {
             f.tempoEvents = {{8, 0}};
         },
         "the tempo event at tick 8 (multiplier 0" + eventTempo},
        {"tempo multiplier NaN",
         [](RolSongFields& f) {
             f.tempoEvents = {{2, 1}, {9, NaN}};
         },
         "the tempo event at tick 9 (multiplier nan" + eventTempo},
        {"negative tempo multiplier",
         [](RolSongFields& f) {
             f.tempoEvents = {{3, -1}};
         },
         "the tempo event at tick 3 (multiplier -1" + eventTempo},
        {"infinite tempo multiplier",
         [](RolSongFields& f) {
             f.tempoEvents = {{3, Inf}};
         },
         "the tempo event at tick 3 (multiplier inf" + eventTempo},
        {"a bad multiplier that a later one at its tick overrides",
         [](RolSongFields& f) {
             f.tempoEvents = {{4, -2}, {4, 1}};
         },
         "the tempo event at tick 4 (multiplier -2" + eventTempo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        RolSongFields fields = validSong();
        c.change(fields);
        RolSong song;
        EXPECT_FALSE(song.load(folder.writeRolSong("bad.rol", fields)));
        EXPECT_EQ(song.loadError(), c.reason);
        EXPECT_EQ(song.stepCount(), 0);
        EXPECT_EQ(song.totalTicks(), 0);
        EXPECT_EQ(song.lengthSamples(), 0);
        EXPECT_FALSE(song.reset());
        // The same object loads a good file afterwards, and forgets the reason.
        EXPECT_TRUE(song.load(folder.writeRolSong("good.rol", validSong())));
        EXPECT_EQ(song.loadError(), "");
    }
}

// The bytes of the song up to the end of the last field of part.
std::vector<uint8_t> bytesUpToTheEndOf(const RolSongFields& fields, const std::string& part)
{
    std::vector<RolField> layout;
    std::vector<uint8_t> bytes = writeRol(fields, &layout);
    size_t end = 0;
    for (const RolField& field : layout)
        if (field.part == part)
            end = field.offset + field.width;
    bytes.resize(end);
    return bytes;
}

TEST(RolSong, NoteTrackThatEndsBeforeItsEndTickIsRefused)
{
    struct Case {
        const char* what;
        std::vector<RolNote> notes;
        std::string reason;
    } cases[] = {
        {"notes short of E",
         {{60, 2}, {62, 4}},
         "truncated in voice 10's note track (its notes reach tick 6 of 10)"},
        // Read one by one to the end of the file, never looped on.
        {"empty notes only", std::vector<RolNote>(5000, {60, 0}),
         "truncated in voice 10's note track (its notes reach tick 0 of 10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        RolSongFields fields = validSong();
        fields.voices.resize(11);
        fields.voices[10].notes = c.notes;
        fields.voices[10].endTick = 10;
        RolSong song;
        EXPECT_FALSE(
            song.load(folder.writeBytes("short.rol", bytesUpToTheEndOf(fields, "voice 10's note track"))));
        EXPECT_EQ(song.loadError(), c.reason);
    }
}

TEST(RolSong, AcceptsTemposThatOnlyDoublePrecisionHolds)
{
    // The largest float times itself overflows single precision, not double.
    FixtureFolder folder;
    RolSongFields fields = validSong();
    fields.basicTempo = std::numeric_limits<float>::max();
    fields.tempoEvents = {{4, std::numeric_limits<float>::max()}};
    RolSong song;
    EXPECT_TRUE(song.load(folder.writeRolSong("fast.rol", fields))) << song.loadError();
    // So fast that no delay lasts a sample, yet the song still ends.
    EXPECT_EQ(song.lengthSamples(), 0);

    // The slowest tempo two floats state runs into the longest delay there is.
    fields.basicTempo = std::numeric_limits<float>::denorm_min();
    fields.tempoEvents = {{4, std::numeric_limits<float>::denorm_min()}};
    ASSERT_TRUE(song.load(folder.writeRolSong("slow.rol", fields))) << song.loadError();
    EXPECT_EQ(song.lengthSamples(), 2 * RolSong::MaxDelaySamples);
}

TEST(RolSong, FileCutShortAtAnyFieldIsRefusedNamingThePart)
{
    FixtureFolder folder;
    RolSongFields fields = validSong();
    fields.voices.resize(11);
    fields.voices[4].timbres = {{0, "PIANO1"}, {2, "ORGAN"}};
    fields.voices[7].volumes = {{1, 0.5f}};
    fields.voices[10].pitches = {{3, 1.25f}};
    fields.voices[10].notes = {{60, 2}};
    std::vector<RolField> layout;
    const std::vector<uint8_t> whole = writeRol(fields, &layout);
    ASSERT_FALSE(layout.empty());

    RolSong song;
    ASSERT_TRUE(song.load(folder.writeBytes("whole.rol", whole)));
    int cuts = 0;
    for (const RolField& field : layout) {
        // Cut right before the field, and inside it when it has room.
        std::vector<size_t> cutsAt = {field.offset};
        if (field.width > 1)
            cutsAt.push_back(field.offset + field.width / 2);
        for (size_t at : cutsAt) {
            SCOPED_TRACE(std::to_string(at) + " in " + field.part);
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(at));
            EXPECT_FALSE(song.load(folder.writeBytes("cut.rol", cut)));
            EXPECT_EQ(song.loadError().rfind("truncated in " + field.part, 0), 0u) << song.loadError();
            ++cuts;
        }
    }
    EXPECT_GT(cuts, 100);
}

TEST(RolSong, SizeLimitIsOneMebibyte)
{
    struct Case {
        size_t size;
        std::string reason;
    } cases[] = {{1048576, ""}, {1048577, "larger than 1 MiB, not a ROL song"}};
    for (const auto& c : cases) {
        FixtureFolder folder;
        std::vector<uint8_t> bytes = writeRol(validSong());
        // Anything after the last track is ignored.
        bytes.resize(c.size, 0xFF);
        RolSong song;
        EXPECT_EQ(song.load(folder.writeBytes("big.rol", bytes)), c.reason.empty()) << c.size;
        EXPECT_EQ(song.loadError(), c.reason);
        EXPECT_EQ(song.totalTicks(), c.reason.empty() ? 8 : 0);
    }
}

TEST(RolSong, OnlyRegularFilesAreRead)
{
    FixtureFolder folder;
    const std::string fifo = folder.path("pipe.rol");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.path("folder.rol").c_str(), 0755), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.path("missing.rol"), "no such file"},
        {folder.path("folder.rol"), "is a folder, not a song"},
        {fifo, "is not a regular file"},
    };
    for (const auto& c : cases) {
        RolSong song;
        EXPECT_FALSE(song.load(c.path));
        EXPECT_EQ(song.loadError(), c.reason);
        EXPECT_EQ(song.path(), c.path);
    }
}

}  // namespace
