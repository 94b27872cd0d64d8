/*
 * Checks the player that loads a song with its bank and lyrics, renders it in blocks into a ring,
 * and runs a playback device until the song ends or is stopped. A fake device pulls blocks on a
 * thread of its own, as a sound callback would, and counts them. Ring, play values and voice
 * driver are handed to the player from outside and outlive it, so the tests can look at them after
 * it is gone. The last test gives each thread its own set and compares the rendered samples.
 */
#include "engine/song_player.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Keeps each report as a separate entry, so that one report of three names can be told from three
// reports of one.
struct NameLog : LoadReporter {
    void missingInstruments(const std::vector<std::string>& names) override { calls.push_back(names); }
    std::vector<std::vector<std::string>> calls;
};

// Stands in for the sound device: while resumed, a thread plays blocks the
// way the device's callback does.
class FakeDevice : public PlaybackDevice {
public:
    explicit FakeDevice(SongPlayer& player) : player(player) {}
    // The thread has to be joined before its std::thread is destroyed, or the program terminates.
    // It also uses the player, so a device must be declared after its player in order to be
    // destroyed first.
    ~FakeDevice() override { pause(); }
    void resume() override
    {
        ++resumes;
        // Set before the thread starts, since its loop would otherwise end at the first check.
        running = true;
        thread = std::thread([this] {
            const PlayingSong song = player.playing();
            while (running.load()) {
                const CallbackBlock block = pullBlock(player.ring, song, BlockBytes);
                // Pulls that bring no samples are not counted, and neither is the last block. The
                // loop keeps pulling after the last block until pause is called.
                if (block.samples && !block.last)
                    ++callbacks;
                std::this_thread::yield();
            }
        });
    }
    void pause() override
    {
        // A pause without a running thread changes nothing, so pauses counts real stops, and the
        // one from the destructor does no harm after Play has paused.
        if (!thread.joinable())
            return;
        ++pauses;
        // Cleared before the join, which would otherwise wait for a loop that never ends.
        running = false;
        thread.join();
    }

    SongPlayer& player;
    // running and callbacks are shared with the pulling thread and so are atomic; the counts of
    // resumes and pauses are changed outside it.
    std::atomic<bool> running{false};
    std::atomic<int> callbacks{0};
    int resumes = 0, pauses = 0;
    std::thread thread;
};

BankInstrumentEntry instrument(const std::string& name)
{
    OperatorSpec op{.mult = 1, .attack = 15, .sustaining = 1, .level = 0};
    return {name, timbreValues(op, op)};
}

// Every player of a test plays with the test's ring, playback values and
// voice driver, as the window's players share theirs.
class SongPlayerTest : public ::testing::Test {
protected:
    // Writes a song at tempo 100 in which each beat sets the instrument, strikes the same note and
    // waits 48 ticks. beats sets its length, and names become its instrument list.
    std::string song(const std::string& name, int soundMode, const std::vector<std::string>& names,
                     int beats = 1)
    {
        ImsHeaderFields header;
        header.soundMode = soundMode;
        header.basicTempo = 100;
        ImsEventBuilder events;
        for (int i = 0; i < beats; ++i)
            events.program(0, 0).noteOn(0, 60, 127).wait(48);
        return folder.writeSong(name, header, events.finish(), names);
    }

    FixtureFolder folder;
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
};

TEST_F(SongPlayerTest, LoadsBankSongAndLyricsAndResetsTheSongForPlay)
{
    const std::string bank = folder.writeBank("a.bnk", {instrument("PIANO1")});
    const std::string path = song("a.ims", 1, {"piano1"});
    IssContent content;
    content.lines = {"x"};
    content.cues = {{0, 0}};
    const std::string lyrics = folder.writeLyrics("a.iss", content);

    NameLog names;
    SongPlayer player(ring, control, driver);
    ASSERT_NE(player.chip, nullptr);
    // The player makes the chip and hands it to the shared driver, which merely points to it.
    EXPECT_EQ(driver.chip, player.chip.get());
    EXPECT_TRUE(player.load(bank, path, lyrics, &names));
    EXPECT_TRUE(player.playable());
    EXPECT_TRUE(names.calls.empty());
    EXPECT_EQ(player.bank->instrumentCount(), 1);
    // The song's piano1 is bound to PIANO1, the first record of the bank.
    EXPECT_EQ(player.song->instrumentBankIndex(0), 0);
    EXPECT_TRUE(player.lyrics->isLoaded());
    // Reset: the driver took the song's percussive mode, the song was rewound
    // to its basic tempo.
    EXPECT_EQ(driver.percussive, 1);
    // tempo is reached through the concrete song type, because the player holds its song by a more
    // general one.
    EXPECT_EQ(static_cast<ImsSong&>(*player.song).tempo(), 100);
}

TEST_F(SongPlayerTest, MissingBankReportsEveryNameOnceAndTheSongStillPlays)
{
    const std::string path = song("b.ims", 0, {"PIANO1", "GUITAR", "PIANO1"}, 3);
    NameLog names;
    SongPlayer player(ring, control, driver);
    EXPECT_TRUE(player.load(folder.path("absent.bnk"), path, folder.path("absent.iss"), &names));
    // One report carries all the names, with the repeated PIANO1 kept.
    ASSERT_EQ(names.calls.size(), 1u);
    EXPECT_EQ(names.calls[0], (std::vector<std::string>{"PIANO1", "GUITAR", "PIANO1"}));
    EXPECT_EQ(player.bank->instrumentCount(), 0);
    EXPECT_FALSE(player.lyrics->isLoaded());
    EXPECT_TRUE(player.startRendering());
    // 48 ticks are the wait of one beat, which shows that the sequencer ran although no instrument
    // was bound.
    EXPECT_EQ(player.ring.BlockTicks[0][1], 48);
}

TEST_F(SongPlayerTest, SongThatFailsToLoadNeverRunsTheSequencer)
{
    std::vector<uint8_t> bytes(100, 0);
    // Unlike the missing file and the folder, this one can be opened and read; it has to be
    // refused for its contents.
    patchU32(bytes, 42, -5);  // negative event length
    const std::string broken = folder.writeBytes("broken.ims", bytes);
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", folder.path("absent.ims")},
        {"broken", broken},
        {"folder", folder.folder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the state at Stopping, so it is set back or the final check would
        // prove nothing.
        control.state.store(Playing);
        SongPlayer player(ring, control, driver);
        EXPECT_FALSE(player.load(folder.path("absent.bnk"), c.path, "", nullptr));
        EXPECT_FALSE(player.playable());
        // Attached after load, so the log covers what startRendering writes.
        RegisterLog log;
        log.attach(driver);
        EXPECT_FALSE(player.startRendering());
        EXPECT_TRUE(log.writes.empty());
        EXPECT_EQ(player.song->elapsedTicks(), 0);
        EXPECT_EQ(control.state.load(), Stopping);
        // The driver belongs to the fixture and lives on, while log ends with this round and is
        // destroyed before the player. The observer must be removed first, or a later write would
        // reach a log that no longer exists.
        driver.setWriteObserver(nullptr, nullptr);
    }
}

TEST_F(SongPlayerTest, DestructionReleasesTheChipAndEveryBlock)
{
    const std::string path = song("c.ims", 0, {});
    {
        SongPlayer player(ring, control, driver);
        ASSERT_TRUE(player.load("", path, "", nullptr));
        ASSERT_TRUE(player.startRendering());
        // Both banks are filled before any device asks for a block.
        EXPECT_TRUE(bankReady(ring, 0));
        EXPECT_TRUE(bankReady(ring, 1));
    }
    // The ring outlives the player, so block pointers left in it would dangle; the same goes for
    // the driver's chip.
    for (int bank = 0; bank < RingBanks; ++bank)
        for (const int16_t* block : ring.Blocks[bank])
            EXPECT_EQ(block, nullptr);
    EXPECT_EQ(driver.chip, nullptr);
}

TEST_F(SongPlayerTest, PlayRunsUntilTheLastBlockIsMixedThenPausesTheDevice)
{
    // Three beats at tempo 100: the end marker is met at 2 x 13230 samples, in block 51.
    const std::string path = song("d.ims", 0, {}, 3);
    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load("", path, "", nullptr));
    FakeDevice device(player);
    // Returns only when the song is over, so the counts below are final.
    player.Play(device);
    EXPECT_EQ(control.state.load(), Stopping);
    EXPECT_EQ(device.resumes, 1);
    // The device still exists here, so this pause came from Play and not from the device's
    // destructor.
    EXPECT_EQ(device.pauses, 1);
    EXPECT_EQ(device.callbacks.load(), 51);  // blocks before the last one
    EXPECT_EQ(player.ring.EndBank, 0);
    // Block 51, counted from 0, lies at index 11 of bank 0: 51 - 11 = 40 blocks had gone by when
    // the ring came back to its start.
    EXPECT_EQ(player.ring.EndIndex, 11);
}

TEST_F(SongPlayerTest, StopRequestEndsAnEndlessSong)
{
    // Makes the one-beat song start over without end, which leaves Stop as the way out of Play.
    control.repeatMode.store(RepeatThis);
    const std::string path = song("e.ims", 0, {});
    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load("", path, "", nullptr));
    FakeDevice device(player);
    // Play holds this thread until it ends, so the request has to come from another one. Waiting
    // for 100 blocks lets the song repeat first.
    std::thread stopper([&] {
        while (device.callbacks.load() < 100)
            std::this_thread::yield();
        player.Stop();
    });
    player.Play(device);
    stopper.join();
    EXPECT_EQ(control.state.load(), Stopping);
    EXPECT_EQ(device.pauses, 1);
    EXPECT_GE(device.callbacks.load(), 100);
}

TEST_F(SongPlayerTest, PlayDoesNotStartTheDeviceForASongThatFailedToLoad)
{
    SongPlayer player(ring, control, driver);
    EXPECT_FALSE(player.load("", folder.path("absent.ims"), "", nullptr));
    FakeDevice device(player);
    player.Play(device);
    EXPECT_EQ(device.resumes, 0);
    EXPECT_EQ(control.state.load(), Stopping);
}

// Everything one song renders with, apart from the process-wide set.
struct OwnPlayback {
    BlockRing ring;
    PlayControl control;
    AdlibDriver driver;
};

// Plays the song to its end with a set of its own and returns the samples.
std::vector<int16_t> playAlone(OwnPlayback& own, const std::string& bank, const std::string& path)
{
    // Sets the set's own state and repeat mode, not the process-wide ones.
    own.control.state = Playing;
    own.control.repeatMode = NoRepeat;
    std::vector<int16_t> samples;
    SongPlayer player(own.ring, own.control, own.driver);
    // A song that cannot be loaded or started gives no samples, which the size check in the test
    // below catches.
    if (!player.load(bank, path, "", nullptr) || !player.startRendering())
        return samples;
    const PlayingSong song = player.playing();
    for (;;) {
        const CallbackBlock block = pullBlock(own.ring, song, BlockBytes);
        if (!block.samples)
            break;
        // The samples are copied before the next pull and before the player releases its blocks on
        // return. The last block is included, as the check for it follows.
        samples.insert(samples.end(), block.samples, block.samples + BlockFrames);
        if (block.last)
            break;
    }
    return samples;
}

TEST_F(SongPlayerTest, PlayersOnSeveralThreadsRenderWhatEachRendersAlone)
{
    const std::string bank = folder.writeBank("m.bnk", {instrument("PIANO1")});
    std::vector<std::string> songs;
    for (int i = 0; i < 4; ++i)
        songs.push_back(song("m" + std::to_string(i) + ".ims", i % 2, {"PIANO1"}, 20 + 7 * i));
    std::vector<std::vector<int16_t>> alone;
    for (const std::string& path : songs) {
        auto own = std::make_unique<OwnPlayback>();
        alone.push_back(playAlone(*own, bank, path));
        ASSERT_GT(alone.back().size(), size_t(BlockFrames));
    }

    // Each thread makes and unmakes its players while the others render, and
    // nothing process-wide is touched: the window's values stay as they were.
    const int state = PlayState.load(), repeatMode = RepeatMode.load(), status = RunningStatus.load();
    // Sized beforehand, so that each thread writes to its own slot and the vector never moves.
    std::vector<std::vector<int16_t>> together(songs.size());
    std::vector<std::thread> threads;
    // i is captured by value, because the loop changes it while the threads are running.
    for (size_t i = 0; i < songs.size(); ++i)
        threads.emplace_back([&, i] {
            // Each round replaces the thread's earlier result, so the comparison sees the third
            // one.
            for (int round = 0; round < 3; ++round) {
                auto own = std::make_unique<OwnPlayback>();
                together[i] = playAlone(*own, bank, songs[i]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Sample for sample: any state shared between players would be likely to show as a difference
    // here.
    EXPECT_EQ(together, alone);
    EXPECT_EQ(PlayState.load(), state);
    EXPECT_EQ(RepeatMode.load(), repeatMode);
    EXPECT_EQ(RunningStatus.load(), status);
}

}  // namespace
