// ROL songs through the engine that plays IMS songs: the renderer, the
// player, the seeker, the song texts and the playlist's rows.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/companion_files.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "engine/song_rows.h"
#include "engine/song_seeker.h"
#include "fixture_builder.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"
#include "formats/rol_song.h"
#include "opl/opl_chip.h"
#include "rol_hostile_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// A voice that sounds at once and holds, so that any shift of a note in time
// changes the samples.
std::vector<BankInstrumentEntry> organBank()
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 4, .level = 40};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 4, .level = 0};
    return {{"ORGAN", timbreValues(modulator, carrier)}};
}

// Two voices at 120 beats a minute, 4 ticks a beat (2756.25 samples a tick):
// steps at ticks 0, 4, 6 and 9, the last three ticks at 1.5 times the tempo.
//   ticks 0..4: 4 x 1323000 / 480 = 11025 samples
//   ticks 4..6: 2 x 1323000 / 480 = 5512.5, rounded up to 5513
//   ticks 6..9: 3 x 1323000 / 720 = 5512.5, rounded up to 5513
// 22051 samples in all: the end falls in block 43, the player plays 44 blocks.
RolSongFields tune()
{
    RolSongFields song;
    song.ticksPerBeat = 4;
    song.basicTempo = 120;
    song.tempoEvents = {{6, 1.5f}};
    song.voices.resize(2);
    song.voices[0].timbres = {{0, "organ"}};
    song.voices[0].notes = {{60, 4}, {0, 2}, {62, 3}};
    song.voices[1].timbres = {{0, "ORGAN"}};
    song.voices[1].volumes = {{0, 0.75f}};
    song.voices[1].notes = {{67, 9}};
    return song;
}
const std::vector<int64_t> TuneDelays = {11025, 5513, 5513};
constexpr int64_t TuneSamples = 22051;
constexpr int64_t TuneBlocks = 44;

struct Heard {
    std::vector<int16_t> samples;  // the song's samples of each block
    std::vector<int> ticks;
    std::vector<int64_t> positions;
    bool ended = false;
};

// What the callback hands over, block by block, at most `blocks` of them.
Heard pullAll(SongPlayer& player, int blocks = 1 << 20)
{
    Heard heard;
    const PlayingSong song = player.playing();
    for (int n = 0; n < blocks; ++n) {
        const CallbackBlock block = pullBlock(player.ring, song, BlockBytes);
        if (!block.samples)
            break;
        heard.samples.insert(heard.samples.end(), block.samples, block.samples + block.frames);
        heard.ticks.push_back(block.ticks);
        heard.positions.push_back(block.position);
        if (block.last) {
            heard.ended = true;
            break;
        }
    }
    return heard;
}

struct OwnPlayer {
    BlockRing ring;
    PlayControl control;
    AdlibDriver driver;
    std::unique_ptr<SongPlayer> player;

    OwnPlayer(const std::string& bank, const std::string& song, int repeatMode = NoRepeat)
    {
        control.state = Playing;
        control.repeatMode = repeatMode;
        player = std::make_unique<SongPlayer>(ring, control, driver);
        EXPECT_TRUE(player->load(bank, song, lyricsPathFor(song), nullptr)) << player->loadError();
    }
};

bool silent(const std::vector<int16_t>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

class RolPlaying : public testing::Test {
protected:
    void SetUp() override
    {
        bank = folder.writeBank("tune.bnk", organBank());
        song = folder.writeRolSong("tune.rol", tune());
    }

    FixtureFolder folder;
    std::string bank, song;
};

TEST_F(RolPlaying, TheRendererPlaysTheStepsForTheSamplesWorkedOutByHand)
{
    OwnPlayer own(bank, song);
    ASSERT_TRUE(own.player->startRendering());
    const Heard heard = pullAll(*own.player);
    ASSERT_TRUE(heard.ended);
    ASSERT_EQ(heard.samples.size(), size_t(TuneBlocks * BlockFrames));
    ASSERT_FALSE(silent(heard.samples)) << "the fixture must sound for the comparison to mean anything";

    // The same song stepped by hand on a chip of its own: a step, then the
    // chip for the samples above, and after the end the chip alone.
    OplChipPointer chip(OplChip::create(3579545, 22050));
    ASSERT_NE(chip, nullptr);
    AdlibDriver driver;
    driver.chip = chip.get();
    driver.init();
    PlayControl control{Playing, NoRepeat};
    InstrumentBank instruments;
    ASSERT_TRUE(instruments.load(bank));
    RolSong rol;
    rol.setDriver(&driver);
    rol.setControl(control);
    ASSERT_TRUE(rol.load(song));
    rol.bindInstruments(instruments, nullptr);
    ASSERT_TRUE(rol.reset());
    std::vector<int16_t> expected(heard.samples.size());
    size_t at = 0;
    for (int64_t delay : TuneDelays) {
        ASSERT_EQ(rol.step(), delay);
        chip->render(expected.data() + at, int(delay));
        at += size_t(delay);
    }
    EXPECT_EQ(rol.step(), 0);
    EXPECT_EQ(control.state.load(), SongEnded);
    chip->render(expected.data() + at, int(expected.size() - at));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard.samples[i], expected[i]) << "sample " << i;

    // The slider follows the ticks the next step plays.
    EXPECT_EQ(heard.ticks.front(), 0);
    EXPECT_EQ(heard.ticks[11025 / BlockFrames + 1], 6);
    EXPECT_EQ(heard.ticks.back(), 9);
}

// The length the player plays (whole blocks up to the one the end tick falls
// in) and the Duration shown (the samples to the end tick, whole seconds).
TEST_F(RolPlaying, LengthAndDurationCountToTheEndTick)
{
    RolSongFields onBoundary;
    // 1323000 / 2583.984375 = 512 samples a tick exactly.
    onBoundary.basicTempo = 2583.984375f;
    onBoundary.ticksPerBeat = 1;
    onBoundary.voices.resize(1);
    onBoundary.voices[0].timbres = {{0, "ORGAN"}};
    onBoundary.voices[0].notes = {{60, 2}};
    RolSongFields longSong = onBoundary;
    // One tick a second; the last note runs past the voice's end tick.
    longSong.basicTempo = 60;
    longSong.voices[0].notes = {{60, 90}, {62, 35}};
    longSong.voices[0].endTick = 100;
    RolSongFields percussive = onBoundary;
    percussive.mode = 0;
    percussive.voices.resize(11);
    percussive.voices[10].notes = {{60, 3}};
    RolSongFields melodic = percussive;
    melodic.mode = 1;

    struct Case {
        const char* name;
        RolSongFields fields;
        int64_t toEndTick;
        int64_t played;
        const char* duration;
    } cases[] = {
        {"tune", tune(), TuneSamples, TuneBlocks * BlockFrames, "00:01"},
        // An end tick exactly on a block boundary still gives the next block.
        {"boundary", onBoundary, 1024, 1536, "00:00"},
        {"long", longSong, 125 * 22050, (125 * 22050 / BlockFrames + 1) * BlockFrames, "02:05"},
        // Voice 10 plays in percussive mode only.
        {"percussive", percussive, 1536, 2048, "00:00"},
        {"melodic", melodic, 1024, 1536, "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeBank(std::string(c.name) + ".bnk", organBank());
        const std::string path = folder.writeRolSong(std::string(c.name) + ".rol", c.fields);

        const SongRow row = readSongRow(path);
        ASSERT_TRUE(row.loaded) << row.problem;
        EXPECT_EQ(row.lengthSamples, c.played);
        EXPECT_EQ(row.durationSamples, c.toEndTick);
        const SongInfo info = readSongInfo(path);
        ASSERT_TRUE(info.loaded);
        EXPECT_EQ(info.lengthSamples, c.played);
        EXPECT_EQ(info.duration, c.duration);

        OwnPlayer own(folder.path(std::string(c.name) + ".bnk"), path);
        ASSERT_TRUE(own.player->startRendering());
        const Heard heard = pullAll(*own.player);
        EXPECT_TRUE(heard.ended);
        EXPECT_EQ(int64_t(heard.samples.size()), c.played);
    }
}

TEST_F(RolPlaying, RepeatThisStartsAgainFromTickZeroAtTheEndTick)
{
    OwnPlayer once(bank, song);
    ASSERT_TRUE(once.player->startRendering());
    const Heard single = pullAll(*once.player);

    OwnPlayer own(bank, song, RepeatThis);
    ASSERT_TRUE(own.player->startRendering());
    const Heard heard = pullAll(*own.player, 3 * TuneBlocks);
    EXPECT_FALSE(heard.ended);
    ASSERT_EQ(heard.samples.size(), size_t(3 * TuneBlocks * BlockFrames));
    // The first pass is the song played once, up to its end tick.
    EXPECT_TRUE(
        std::equal(heard.samples.begin(), heard.samples.begin() + TuneSamples, single.samples.begin()));
    // The first block after the rewind is heard in the second pass, and its
    // position counts from the sample where the song started again.
    const size_t first = TuneSamples / BlockFrames + 1;
    EXPECT_EQ(heard.positions[first], int64_t(first * BlockFrames) - TuneSamples);
    EXPECT_EQ(heard.ticks[first], 4);
    // The third pass begins where two passes end.
    const size_t third = 2 * TuneSamples / BlockFrames + 1;
    EXPECT_EQ(heard.positions[third], int64_t(third * BlockFrames) - 2 * TuneSamples);
}

// A seek gives the straight render's samples from the sample sought on,
// whether it starts from the song's start or from a checkpoint the worker
// kept of a song played ahead.
TEST_F(RolPlaying, SeeksGiveTheStraightRendersSamples)
{
    RolSongFields fields = tune();
    // About three seconds, with tempo changes on the way.
    for (int i = 0; i < 12; ++i)
        fields.voices[0].notes.push_back({60 + i % 5, 1 + i % 3});
    fields.tempoEvents.push_back({14, 0.75f});
    song = folder.writeRolSong("tune.rol", fields);
    OwnPlayer straight(bank, song);
    ASSERT_TRUE(straight.player->startRendering());
    const Heard whole = pullAll(*straight.player);
    ASSERT_TRUE(whole.ended);
    ASSERT_GT(whole.samples.size(), size_t(50000));

    for (bool ahead : {false, true}) {
        for (int64_t target : {int64_t(0), int64_t(777), int64_t(11025), int64_t(30000), int64_t(50000)}) {
            SCOPED_TRACE(std::string(ahead ? "from a checkpoint" : "from the start") + " to " +
                         std::to_string(target));
            OwnPlayer own(bank, song);
            SongPlayer& player = *own.player;
            SongSeeker::Settings settings;
            settings.playAhead = ahead;
            settings.interval = 8 * BlockFrames;
            player.seeker = std::make_unique<SongSeeker>(own.ring, player.playing(), settings);
            if (ahead) {
                ASSERT_TRUE(
                    player.seeker->waitForWorker(int64_t(whole.samples.size()), std::chrono::minutes(1)));
            }
            ASSERT_TRUE(player.startRendering());
            const SeekResult sought = player.seeker->seek(target);
            ASSERT_EQ(sought.outcome, SeekOutcome::Moved);
            EXPECT_EQ(sought.position, target);
            const Heard heard = pullAll(player);
            EXPECT_TRUE(heard.ended);
            ASSERT_EQ(heard.samples.size(), whole.samples.size() - size_t(target));
            EXPECT_TRUE(
                std::equal(heard.samples.begin(), heard.samples.end(), whole.samples.begin() + target));
        }
    }

    OwnPlayer own(bank, song);
    ASSERT_TRUE(own.player->enableSeeking(false));
    ASSERT_TRUE(own.player->startRendering());
    EXPECT_EQ(own.player->seeker->seek(int64_t(whole.samples.size())).outcome, SeekOutcome::PastEnd);
}

TEST(RolFiles, SongsAreListedBesideImsSongsInAnyLetterCase)
{
    FixtureFolder folder;
    folder.writeRolSong("a.rol", playableRol());
    folder.writeRolSong("B.ROL", playableRol());
    folder.writeRolSong("c.Rol", playableRol());
    folder.writeSong("d.ims", {}, ImsEventBuilder().wait(1).finish());
    folder.writeBytes("e.rolx", {0});
    folder.writeBytes("rol", {0});
    std::vector<std::string> found;
    collectSongs({folder.folder()}, [&](const std::string& path) {
        found.push_back(fileNameOf(path));
        return true;
    });
    EXPECT_EQ(found, (std::vector<std::string>{"B.ROL", "a.rol", "c.Rol", "d.ims"}));
}

TEST(RolFiles, TheBankBesideInAnotherLetterCaseIsPlayedAndNoLyricsAreRead)
{
    FixtureFolder folder;
    RolSongFields fields = playableRol();
    fields.voices[0].timbres.push_back({4, "FLUTE"});
    fields.voices[0].timbres.push_back({6, "flute"});
    const std::string path = folder.writeRolSong("Tune.ROL", fields);
    // Neither the lower-case spelling nor the one cased like the song's own extension.
    const std::string bank = folder.writeBank("Tune.Bnk", organBank());
    // Lyrics named like the song belong to no ROL song.
    folder.writeLyrics("Tune.iss", IssContent{});
    folder.writeLyrics("Tune.ISS", IssContent{});

    const BankChoice choice = chooseBank(path);
    EXPECT_EQ(choice.path, bank);
    EXPECT_FALSE(choice.standard);
    EXPECT_EQ(lyricsPathFor(path), "");

    const SongInfo info = readSongInfo(path);
    ASSERT_TRUE(info.loaded);
    EXPECT_EQ(info.title, "Tune");
    EXPECT_EQ(info.bank, "Tune.Bnk (1)");
    EXPECT_EQ(info.lyrics, "No Lyrics.");
    EXPECT_EQ(info.singer, "");
    EXPECT_EQ(info.basicTempo, 120);
    EXPECT_FALSE(info.percussive);
    EXPECT_EQ(info.instrumentCount, 2);
    // Each name the bank lacks once, in its first spelling.
    EXPECT_EQ(info.missing, (std::vector<std::string>{"FLUTE"}));

    const SongRow row = readSongRow(path);
    ASSERT_TRUE(row.loaded);
    EXPECT_EQ(row.title, "Tune");
    EXPECT_EQ(row.singer, "");

    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    MissingNames reporter;
    ASSERT_TRUE(player.load(choice.path, path, folder.path("Tune.iss"), &reporter));
    EXPECT_EQ(reporter.missing, (std::vector<std::string>{"FLUTE"}));
    EXPECT_EQ(player.song->instrumentBankIndex(0), 0);
    EXPECT_FALSE(player.lyrics->isLoaded());
    EXPECT_EQ(songTitle(*player.song, Undecodable::Replace), "Tune");
}

TEST(RolFiles, BadFilesSayWhyWhereverTheyAreMet)
{
    FixtureFolder folder;
    folder.writeBank("STANDARD.BNK", organBank());
    for (const HostileRol& bad : hostileRols()) {
        SCOPED_TRACE(bad.name);
        const std::string path = folder.writeBytes(bad.name, bad.bytes);
        const SongRow row = readSongRow(path);
        EXPECT_FALSE(row.loaded);
        EXPECT_EQ(row.problem, bad.reason);
        const SongInfo info = readSongInfo(path);
        EXPECT_FALSE(info.loaded);

        BlockRing ring;
        PlayControl control{Playing, NoRepeat};
        AdlibDriver driver;
        SongPlayer player(ring, control, driver);
        EXPECT_FALSE(player.load(folder.path("STANDARD.BNK"), path, "", nullptr));
        EXPECT_FALSE(player.playable());
        // Too large is found before the reader is asked.
        if (songFileProblem(path).empty()) {
            EXPECT_EQ(player.loadError(), bad.reason);
        }
        EXPECT_FALSE(player.startRendering());
        EXPECT_EQ(control.state.load(), Stopping);
    }
}

}  // namespace
