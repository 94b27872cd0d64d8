// The driver and the sequencer held against the plain model of their rules
// on many generated songs and call sequences: every register write, every
// returned delay, the tempo, the elapsed ticks and the play state must agree.
// Also the file layout's field widths and signs.

#include "sequencer_model.h"

namespace {

// For each case and seed, one generator state yields a bank, a song and its settings, and both
// sides are built from the same parts. They are compared after init, after reset and after each
// tick, so a failure names the first step at which they part. The song under test goes through
// real files and loaders, while the model is handed the plain values.
TEST_F(SequencerModel, GeneratedSongsDriveTheChipAsTheModelDoes)
{
    // One kind of song. With endMarker false the event data just stops, and mode goes into the
    // header as it stands, so 5 tries a nonzero mode other than 1.
    struct Case {
        const char* what;
        int repeatMode;
        bool endMarker;
        int mode;
    } cases[] = {
        {"melodic, played once", NoRepeat, true, 0},
        {"percussive, played once", NoRepeat, true, 1},
        {"percussive under RepeatThis", RepeatThis, true, 5},
        {"melodic under RepeatThis", RepeatThis, true, 0},
        {"data cut off without an end marker", RepeatAll, false, 1},
    };
    const std::vector<std::string> bankNames = {"PIANO1", "Brass", "snare", "TOM", "LastOne"};
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            // Cases of equal mode start from the same generator state for the same seed, so the
            // two melodic ones differ in their repeat mode alone. Seed 2 with mode 5 gives 2 *
            // 7919 + 5 = 15843.
            std::mt19937 rng(seed * 7919 + static_cast<unsigned>(c.mode));
            FixtureFolder folder;

            ModelDriver model;
            std::vector<std::array<int, 30>> records;
            std::vector<int> nameIndex;
            InstrumentBank bank;
            // records and nameIndex go in empty and are filled while the bank's bytes are made.
            // The model takes its timbres and name indexes from them below, not from the loaded
            // bank, so a loader fault shows up as a difference.
            ASSERT_TRUE(
                bank.load(folder.writeBytes("b.bnk", randomBank(rng, bankNames, records, nameIndex))));

            // Song instruments: bank names in other letter cases, a missing one,
            // a duplicate, and one whose name points outside the table.
            const std::vector<std::string> songNames = {
                caseSwapped("Brass"), "piano1", "NOSUCH", "brass", "lastone", "tom"};
            ModelSong song(model);
            song.bankIndex = modelBankIndex(songNames, bankNames, nameIndex);
            song.records = records;
            song.data = randomEvents(rng, 60 + static_cast<int>(rng() % 60), c.endMarker);
            // 40 to 239. It is drawn after the events, and moving any draw changes every later
            // value of that seed.
            song.basicTempo = 40 + static_cast<int>(rng() % 200);
            song.mode = c.mode;

            ImsHeaderFields header;
            header.basicTempo = song.basicTempo;
            header.soundMode = c.mode;
            ImsSong real;
            AdlibDriver driver;
            RegisterLog log;
            log.attach(driver);
            real.setDriver(&driver);
            // Makes the song run on the process-wide play values, so the PlayState, RepeatMode and
            // RunningStatus set below are the ones it sees.
            real.setControl(ProcessPlay);
            ASSERT_TRUE(real.load(folder.writeSong("s.ims", header, song.data, songNames)));
            // Comes after load because the instrument names to be bound are read from the song
            // file.
            real.bindInstruments(bank, nullptr);

            driver.init();
            model.init();
            // Compared before the logs are cleared for reset, so a difference in the start-up
            // writes is not blamed on the song.
            ASSERT_EQ(log.writes, model.writes);

            PlayState = Playing;
            RepeatMode = c.repeatMode;
            // The running status is process-wide and still holds what the previous seed left. Both
            // sides have to start from 0 or the first events could be read differently.
            RunningStatus = 0;
            int modelStatus = 0;
            log.clear();
            model.writes.clear();
            ASSERT_TRUE(real.reset());
            song.reset();
            ASSERT_EQ(log.writes, model.writes);

            for (int t = 0; t < 400; ++t) {
                log.clear();
                model.writes.clear();
                // Both sides report the end of a song through the same global. It is set to
                // Playing before each of them, and the real result is saved in between, so that
                // neither sees the state the other left.
                PlayState = Playing;
                const int realDelay = real.tick();
                const int realState = PlayState.load();
                PlayState = Playing;
                const int modelDelay = song.tick(modelStatus);
                ASSERT_EQ(realDelay, modelDelay) << "tick " << t;
                ASSERT_EQ(log.writes, model.writes) << "tick " << t;
                ASSERT_EQ(real.tempo(), song.tempo) << "tick " << t;
                ASSERT_EQ(real.elapsedTicks(), song.elapsed) << "tick " << t;
                ASSERT_EQ(RunningStatus.load(), modelStatus) << "tick " << t;
                // By now PlayState holds the model's result, and realState the one saved before
                // the model ran.
                ASSERT_EQ(realState, PlayState.load()) << "tick " << t;
            }
        }
    }
}

// Random driver calls with values inside and far outside their ranges.
TEST(DriverModel, RandomCallsWriteWhatTheModelWrites)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        AdlibDriver driver;
        RegisterLog log;
        // Attached before init, but the writes of init are dropped by the clear in the first step.
        // What is compared here starts with the random calls.
        log.attach(driver);
        ModelDriver model;
        driver.init();
        model.init();
        // Four draws in six lie in 0 to small - 1, one in -299 to 0 and one in -35000 to 34999.
        // Ordinary values thus prevail, while negative and far too large ones still turn up in
        // each long run.
        auto value = [&](int small) {
            switch (rng() % 6) {
            case 0:
                return static_cast<int>(rng() % 70000) - 35000;
            case 1:
                return -static_cast<int>(rng() % 300);
            default:
                return static_cast<int>(rng() % static_cast<unsigned>(small));
            }
        };
        for (int step = 0; step < 600; ++step) {
            log.clear();
            model.writes.clear();
            // -1 to 11, so some calls name a voice outside the nine whose state is compared below.
            // Driver and model must agree on what such a call does, too.
            const int voice = static_cast<int>(rng() % 13) - 1;
            switch (rng() % 10) {
            case 0: {
                // Two draws in three give mode 0 outright and the third picks 0, 1 or 2, so 7 in 9
                // calls ask for mode 0.
                const int p = rng() % 3 == 0 ? static_cast<int>(rng() % 3) : 0;
                driver.setMode(p);
                model.setMode(p);
                break;
            }
            case 1: {
                Timbre timbre;
                int values[28];
                // The byte is made signed before it is stored on both sides: 200 becomes -56 in
                // the timbre and in the model's array. Values beyond an operator field's width are
                // therefore common.
                for (int i = 0; i < 28; ++i)
                    values[i] = timbre.values[i] = static_cast<int8_t>(rng() % 256);
                driver.setTimbre(voice, timbre);
                model.setTimbre(voice, values);
                break;
            }
            case 2: {
                // Ordinary draws reach 139, past the MIDI top of 127.
                const int v = value(140);
                driver.setVolume(voice, v);
                model.setVolume(voice, v);
                break;
            }
            case 3: {
                // Ordinary draws reach 16999, past 16383, the top of a 14-bit bend.
                const int b = value(17000);
                driver.setPitchBend(voice, b);
                model.setPitchBend(voice, b);
                break;
            }
            case 4:
            case 5: {
                // Three notes in four are in 0 to 127; the rest go through the wider draw. Notes
                // take two of the ten branches, so that the other settings often have a sounding
                // voice to act on.
                const int n = rng() % 4 == 0 ? value(300) : static_cast<int>(rng() % 128);
                driver.noteOn(voice, n);
                model.noteOn(voice, n);
                break;
            }
            case 6:
                driver.noteOff(voice);
                model.noteOff(voice);
                break;
            case 7: {
                const int r = value(16);
                driver.setPitchRange(r);
                model.setPitchRange(r);
                break;
            }
            case 8: {
                const int t = static_cast<int>(rng() % 2), v = static_cast<int>(rng() % 2),
                          n = static_cast<int>(rng() % 2);
                driver.setGlobalParams(t, v, n);
                model.setGlobalParams(t, v, n);
                break;
            }
            default: {
                const int e = static_cast<int>(rng() % 2);
                driver.setWaveSelect(e);
                model.setWaveSelect(e);
                break;
            }
            }
            ASSERT_EQ(log.writes, model.writes) << "step " << step;
            // The kept state is compared along with the writes. A wrong value stored by a call
            // that writes nothing would otherwise surface many steps later, under another call.
            ASSERT_EQ(driver.pitchRange, model.pitchRange);
            for (int v = 0; v < 9; ++v) {
                ASSERT_EQ(driver.voiceB0[v], model.voiceB0[v]) << "voice " << v;
                ASSERT_EQ(driver.voiceNote[v], model.voiceNote[v]) << "voice " << v;
                ASSERT_EQ(driver.voiceBend[v], model.voiceBend[v]) << "voice " << v;
            }
        }
    }
}

// Header fields read with the width and signedness of their file layout, from
// bytes patched after writing so that no writer rounds them first.
TEST(FileLayout, SongHeaderFieldsKeepTheirWidthAndSign)
{
    // bytes overwrite the finished file from offset at on, low byte first; the numbers after them
    // are what the song must report. 50 C3 is 0xC350 = 50000, which a signed 16-bit read would
    // turn into -15536.
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        int ticksPerBeat, totalTicks, basicTempo, mode, seconds;
    } cases[] = {
        // 200 ticks per beat: 120 * 200 / 60 = 400 ticks a second, 960 / 400 = 2.
        {"ticks per beat above 127 is unsigned", 36, {200}, 200, 960, 120, 0, 2},
        // -960 / 96 truncates toward zero.
        {"total ticks are signed", 38, {0x40, 0xFC, 0xFF, 0xFF}, 48, -960, 120, 0, -10},
        {"basic tempo above 32767 is unsigned", 60, {0x50, 0xC3}, 48, 960, 50000, 0, 10},
        {"any nonzero mode byte is percussive", 58, {0x80}, 48, 960, 120, 0x80, 10},
        {"the byte beside the mode is not read", 59, {0xFF}, 48, 960, 120, 0, 10},
    };
    // The unpatched header gives 48 * 120 / 60 = 96 ticks a second and 960 / 96 = 10 seconds. The
    // basic tempo of 50000 leaves those 10 seconds as they are, because the duration is reckoned
    // at 120 whatever the header's tempo.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        ImsHeaderFields fields;
        fields.ticksPerBeat = 48;
        fields.totalTicks = 960;
        fields.basicTempo = 120;
        auto bytes = writeIms(fields, {0xA0, 1, 5, 0xFC}, {});
        for (size_t i = 0; i < c.bytes.size(); ++i)
            bytes[c.at + i] = c.bytes[i];
        ImsSong song;
        song.setDriver(nullptr);
        ASSERT_TRUE(song.load(folder.writeBytes("h.ims", bytes)));
        EXPECT_EQ(song.ticksPerBeat(), c.ticksPerBeat);
        EXPECT_EQ(song.totalTicks(), c.totalTicks);
        EXPECT_EQ(song.basicTempo(), c.basicTempo);
        // The mode byte is reported unchanged, 80h as 128 and not as -128 or 1, while isPercussive
        // reduces it to zero or not.
        EXPECT_EQ(song.soundMode(), c.mode);
        EXPECT_EQ(song.isPercussive(), c.mode != 0);
        EXPECT_EQ(song.durationSeconds(), c.seconds);
        // The playing tempo is taken from the header on rewind and must hold 50000 without
        // wrapping as well.
        song.rewind();
        EXPECT_EQ(song.tempo(), c.basicTempo);
    }
}

TEST(FileLayout, UnsignedIndexesAndPositionsStayPositive)
{
    FixtureFolder folder;

    // A bank name whose record index has its top bit set: read as 32769, so
    // the song binds to it and its instrument changes do nothing.
    auto bank = writeBank({{"HIGH", timbreValues({.attack = 1}, {}), {}}});
    // The first name record follows the bank header and begins with its 16-bit index. Read as
    // signed, 8001h would be -32767.
    patchU16(bank, BankHeaderSize, 0x8001);
    InstrumentBank loaded;
    ASSERT_TRUE(loaded.load(folder.writeBytes("u.bnk", bank)));
    ASSERT_EQ(loaded.nameRecords().size(), 1u);
    EXPECT_EQ(loaded.nameRecords()[0].index, 0x8001);
    // The name exists but no timbre stands at that index, so the lookup yields null instead of
    // reading past the table.
    EXPECT_EQ(loaded.timbreRecord(0x8001), nullptr);
    ImsSong song;
    song.setDriver(nullptr);
    ASSERT_TRUE(song.load(folder.writeSong("u.ims", {}, {0xC0, 0, 1, 0xFC}, {"high"})));
    EXPECT_TRUE(song.bindInstruments(loaded, nullptr));
    EXPECT_EQ(song.instrumentBankIndex(0), 0x8001);

    // Cue positions above 32767 are due until far into the song; a line index
    // of 80h is -128 and shows nothing.
    IssContent content;
    content.cues = {{40000, 0}, {0xFFFF, 1}};
    content.lines = {"one", "two"};
    auto lyricsBytes = writeIss(content);
    // A cue begins with its two-byte position, so offset 2 of the first cue is its line index.
    lyricsBytes[IssHeaderSize + 2] = 0x80;
    IssLyrics lyrics;
    ASSERT_TRUE(lyrics.load(folder.writeBytes("u.iss", lyricsBytes)));
    EXPECT_EQ(lyrics.cue(0).position, 40000);
    EXPECT_EQ(lyrics.cue(0).line, -128);
    EXPECT_FALSE(lyrics.showsLine(lyrics.cue(0)));
    // Cue positions count units of eight ticks, and a cue stays due through the last tick of its
    // unit. 40000 * 8 + 7 still divides down to 40000 and finds cue 0; one tick later the quotient
    // is 40001 and cue 1 is next. Past FFFFh * 8 + 7 no cue remains, which gives -1.
    struct Due {
        int elapsed, cue;
    } due[] = {{0, 0}, {40000 * 8 + 7, 0}, {40001 * 8, 1}, {0xFFFF * 8 + 7, 1}, {0x10000 * 8, -1}};
    for (const auto& d : due)
        EXPECT_EQ(lyrics.findCue(0, d.elapsed), d.cue) << d.elapsed;
}

}  // namespace
