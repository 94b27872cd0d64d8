// The play thread through the real sound-device thread (SDL's dummy driver):
// the playback states, stopping, freeing, failing songs, and the callback.

#include "gui_test_support.h"

#include "app/main_frame.h"
#include "app/play_thread.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "counted_new.h"
#include "driver/adlib_driver.h"
#include "driver/voice_set.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "fixture_builder.h"
#include "hangul/g_han_label.h"
#include "hangul/iss_viewer.h"
#include "process_values.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace {

// The thread SDL plays the device from ("SDLAudioP<n>"), 0 when there is none.
pid_t soundDeviceThread()
{
    pid_t found = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name.rfind("SDLAudioP", 0) == 0)
                found = static_cast<pid_t>(std::atoi(entry->d_name));
        }
        closedir(tasks);
    }
    return found;
}

class PlayThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurrentItem = -1;
        RepeatMode = NoRepeat;
        MixVolume = 128;
        frame = openMainFrame();
        ASSERT_NE(frame->timer, nullptr) << "the dummy sound device did not open";
    }

    void TearDown() override { closeMainFrame(frame); }

    int addSong(const std::string& path)
    {
        frame->AddSong(path);
        return frame->listCtrl->GetItemCount() - 1;
    }
    bool positionMoved()
    {
        return waitFor([&] { return frame->sliderPanel->GetValue() > 0; });
    }
    // Everything a song holds while it plays has been given back.
    void expectReleased()
    {
        for (int bank = 0; bank < RingBanks; ++bank)
            for (int block = 0; block < BankBlocks; ++block)
                EXPECT_EQ(PlaybackRing.Blocks[bank][block], nullptr) << bank << "/" << block;
        EXPECT_EQ(PlaybackDriver.chip, nullptr);
    }

    KeptProcessValues kept;
    FixtureFolder files;
    MainFrame* frame = nullptr;
};

TEST_F(PlayThreadTest, AShortSongPassesThroughEveryStateBackToIdle)
{
    // Two seconds: long enough for every state to be seen however busy the machine.
    int row = addSong(writeBeatSong(files, "short.ims", 4));
    StateRecorder recorder;
    frame->PlayItem(row);
    ASSERT_TRUE(waitFor([&] {
        std::vector<int> states = recorder.states();
        return states.size() >= 4 && states.back() == Idle;
    }));
    EXPECT_EQ(recorder.statesWithoutFinalStops(), (std::vector<int>{Idle, Playing, SongEnded, Idle}));
    expectReleased();
}

TEST_F(PlayThreadTest, RepeatThisRewindsTheSongAndKeepsPlaying)
{
    RepeatMode = RepeatThis;
    int row = addSong(writeBeatSong(files, "short.ims", 1));
    StateRecorder recorder;
    frame->PlayItem(row);
    // The position climbs through the song, then falls back to its start.
    float highest = 0;
    bool rewound = waitFor([&] {
        float now = frame->sliderPanel->GetValue();
        if (now > highest)
            highest = now;
        return highest >= 24 && now < highest;
    });
    EXPECT_TRUE(rewound);
    EXPECT_EQ(PlayState, Playing);
    frame->StopSong();
    waitFor([&] { return recorder.states().back() == Idle; });
    EXPECT_EQ(recorder.statesWithoutFinalStops(), (std::vector<int>{Idle, Playing, Idle}));
}

TEST_F(PlayThreadTest, StopDuringPlaybackEndsTheThreadAndReleasesChipAndBlocks)
{
    int row = addSong(writeBeatSong(files, "long.ims", 40));
    frame->PlayItem(row);
    ASSERT_TRUE(positionMoved());
    EXPECT_NE(PlaybackDriver.chip, nullptr);
    EXPECT_TRUE(frame->timer->IsRunning());

    EXPECT_TRUE(frame->StopSong());
    EXPECT_EQ(PlayState, Idle);
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_EQ(frame->sliderPanel->GetValue(), 0);
    expectReleased();
    // A position the device reported just before the stop does not move the
    // slider off its start afterwards.
    handlePendingEvents();
    EXPECT_EQ(frame->sliderPanel->GetValue(), 0);
}

TEST_F(PlayThreadTest, ASongThatFailsToLoadEndsItsThreadWithoutPlaying)
{
    std::vector<uint8_t> tooBig(1048577, 0);
    std::vector<uint8_t> truncated = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", files.path("absent.ims")},
        {"over 1 MiB", files.writeBytes("big.ims", tooBig)},
        {"shorter than its header", files.writeBytes("cut.ims", truncated)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int row = addSong(c.path);
        StateRecorder recorder;
        ErrorBoxRecorder boxes;
        frame->PlayItem(row);
        ASSERT_TRUE(waitFor([] { return PlayState == Idle; }));
        // The sequencer never ran: it would have met the empty song's end
        // marker at once, and SongEnded would have lasted at least the block
        // the device plays out; the device would have moved the position.
        std::vector<int> states = recorder.states();
        EXPECT_EQ(std::count(states.begin(), states.end(), SongEnded), 0);
        handlePendingEvents();
        EXPECT_EQ(frame->sliderPanel->GetValue(), 0);
        EXPECT_TRUE(boxes.texts.empty());
        expectReleased();
    }
}

TEST_F(PlayThreadTest, TwoHundredStartsAndStopsLeaveNothingBehind)
{
    int first = addSong(writeBeatSong(files, "a.ims", 40));
    int second = addSong(writeBeatSong(files, "b.ims", 1));
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Stops land at different moments: before the thread has started its
        // loop, while the device plays, and while a short song ends.
        frame->PlayItem(cycle % 3 == 2 ? second : first);
        if (cycle % 10 == 5) {
            ASSERT_TRUE(positionMoved()) << "cycle " << cycle;
        }
        if (cycle % 3 == 1)
            handlePendingEvents();
        ASSERT_TRUE(frame->StopSong());
        ASSERT_EQ(PlayState, Idle) << "cycle " << cycle;
    }
    expectReleased();
}

TEST_F(PlayThreadTest, TheSoundDeviceThreadAllocatesNothingWhileASongPlaysToItsEnd)
{
    // Lines that change every beat, so that the callback hands lines over as
    // well as positions; the song plays out to its last block on its own.
    std::string song = writeBeatSong(files, "sung.ims", 6);
    IssContent lyrics;
    lyrics.lines = {"one", "two", "three"};
    for (int beat = 0; beat < 6; ++beat)
        lyrics.cues.push_back({6 * beat, beat % 3});
    files.writeLyrics("sung.iss", lyrics);
    const int row = addSong(song);

    // SDL names its device thread from inside that thread, which may not
    // have run yet when the device has just opened on a busy machine.
    pid_t soundThread = 0;
    ASSERT_TRUE(waitFor([&] { return (soundThread = soundDeviceThread()) != 0; }))
        << "SDL's device thread was not found";
    CountedAllocations = 0;
    CountedThread = soundThread;
    std::vector<std::string> shown;
    frame->PlayItem(row);
    const bool ended = waitFor([&] {
        const std::string& line = frame->issViewer->label()->text();
        if (shown.empty() || shown.back() != line)
            shown.push_back(line);
        return PlayState == Idle && !frame->timer->IsRunning();
    });
    CountedThread = 0;

    ASSERT_TRUE(ended);
    EXPECT_EQ(CountedAllocations.load(), 0);
    // The hand-over really ran: the lines reached the bar through it.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "three"), shown.end());
    EXPECT_GT(frame->sliderPanel->GetValue(), 200.0f);
}

TEST_F(PlayThreadTest, TheSoundDeviceThreadAllocatesNothingWithTheVoicesWatchedAndMutesChanging)
{
    const int row = addSong(writeBeatSong(files, "watched.ims", 6));
    frame->ShowVoicePane(true);
    const pid_t soundThread = soundDeviceThread();
    ASSERT_NE(soundThread, 0) << "SDL's device thread was not found";
    CountedAllocations = 0;
    CountedThread = soundThread;
    frame->PlayItem(row);
    // Muted and soloed while it plays: the blocks are rendered again each time.
    const bool changed = waitFor([&] { return frame->HeardPosition() > SampleRate / 2; });
    frame->SetVoiceMutes(VoiceSet().with(0), VoiceSet());
    frame->SetVoiceMutes(VoiceSet(), VoiceSet().with(1));
    const bool ended = waitFor([&] { return PlayState == Idle && !frame->timer->IsRunning(); });
    CountedThread = 0;

    ASSERT_TRUE(changed);
    ASSERT_TRUE(ended);
    EXPECT_EQ(CountedAllocations.load(), 0);
    EXPECT_EQ(ProcessPlay.muteMask.load(), muteMaskFor(VoiceSet(), VoiceSet().with(1)));
}

TEST(PlayThreadStop, AStopRequestNeverTurnsIdleIntoStopping)
{
    // A request that arrives just after the song ended by itself must not
    // strand the state at Stopping with no thread left to end it.
    struct Case {
        int before, after;
    } cases[] = {
        {Playing, Stopping},
        {SongEnded, Stopping},
        {Stopping, Stopping},
        {Idle, Idle},
    };
    KeptProcessValues kept;
    for (const auto& c : cases) {
        PlayState = c.before;
        PlayThread::Stop();
        EXPECT_EQ(PlayState, c.after) << c.before;
    }
}

TEST_F(PlayThreadTest, CallbackClearsTheStreamWhenNoSongPlays)
{
    for (int len : {1024, 512, 2}) {
        std::vector<Uint8> stream(len, 0x7F);
        MainFrame::AudioCallback(frame, stream.data(), len);
        EXPECT_EQ(stream, std::vector<Uint8>(len, 0)) << len;
    }
}

TEST_F(PlayThreadTest, CallbackMixesEachBlockInTurnAtMixVolume)
{
    // The device stays paused: the test is the only caller of the callback.
    int row = addSong(writeBeatSong(files, "a.ims", 4));
    const std::string path = frame->ItemPath(row);
    PlayThread* thread =
        new PlayThread(frame, frame->peakMeter, files.path("none.bnk"), path, files.path("none.iss"));
    frame->playThread = thread;
    PlayState = Playing;
    ASSERT_TRUE(thread->player->startRendering());

    struct Case {
        int volume;
    } cases[] = {{128}, {64}, {0}, {128}};
    bool heardSomething = false;
    for (const auto& c : cases) {
        MixVolume = c.volume;
        for (int call = 0; call < 10; ++call) {
            const int16_t* block = PlaybackRing.Blocks[PlaybackRing.PlayBank][PlaybackRing.PlayIndex];
            ASSERT_NE(block, nullptr);
            std::vector<int16_t> taken(block, block + BlockFrames);
            std::vector<int16_t> expected(BlockFrames, 0);
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(expected.data()),
                               reinterpret_cast<const Uint8*>(taken.data()), AUDIO_S16LSB, BlockBytes,
                               c.volume);
            if (c.volume == 128) {
                EXPECT_EQ(expected, taken);
            }
            for (int16_t s : taken)
                heardSomething = heardSomething || s != 0;

            std::vector<int16_t> stream(BlockFrames, 0x1234);
            MainFrame::AudioCallback(frame, reinterpret_cast<Uint8*>(stream.data()), BlockBytes);
            ASSERT_EQ(stream, expected) << "volume " << c.volume << " call " << call;
        }
    }
    EXPECT_TRUE(heardSomething) << "the song rendered only silence; the comparison proves little";

    frame->playThread = nullptr;
    delete thread;
    PlayState = Idle;
    expectReleased();
}

#ifdef CHORLET_RENDER_PATH
std::vector<int16_t> readSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

size_t firstSound(const std::vector<int16_t>& samples)
{
    return std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
}

TEST(SoundDeviceStream, IsWhatChorletRenderWritesMixedAtMixVolume)
{
    FixtureFolder files;
    std::string song = writeBeatSong(files, "a.ims", 3);
    std::string rendered = files.path("a.raw");
    std::string command =
        std::string(CHORLET_RENDER_PATH) + " --raw -o '" + rendered + "' '" + song + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<int16_t> full = readSamples(rendered);
    ASSERT_GT(full.size(), 0u);
    ASSERT_EQ(full.size() % BlockFrames, 0u) << "the renderer writes whole blocks";

    KeptProcessValues kept;
    for (int volume : {128, 64}) {
        SCOPED_TRACE(volume);
        // SDL's disk driver writes every buffer it hands to the callback, and
        // silence while the device is paused, at the device's pace.
        std::string stream = files.path("device" + std::to_string(volume) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", stream.c_str(), 1);
        MixVolume = volume;
        RepeatMode = NoRepeat;
        CurrentItem = -1;
        MainFrame* frame = openMainFrame();
        ASSERT_NE(frame->timer, nullptr);
        frame->AddSong(song);
        frame->PlayItem(0);
        EXPECT_TRUE(waitFor([] { return PlayState == Idle; }));
        closeMainFrame(frame);
        setenv("SDL_AUDIODRIVER", "dummy", 1);

        std::vector<int16_t> expected(full.size(), 0);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(expected.data()),
                           reinterpret_cast<const Uint8*>(full.data()), AUDIO_S16LSB,
                           static_cast<Uint32>(full.size() * 2), volume);
        std::vector<int16_t> heard = readSamples(stream);
        const size_t songSound = firstSound(expected);
        const size_t streamSound = firstSound(heard);
        ASSERT_LT(songSound, expected.size()) << "the song is silent";
        ASSERT_GE(streamSound, songSound);
        // The song starts where the device took a block: after whole buffers of
        // paused silence.
        const size_t start = streamSound - songSound;
        EXPECT_EQ(start % BlockFrames, 0u);
        ASSERT_GE(heard.size(), start + expected.size());
        std::vector<int16_t> played(heard.begin() + start, heard.begin() + start + expected.size());
        EXPECT_TRUE(played == expected) << "the device stream differs from the rendered blocks";
        // After the last block nothing but silence.
        EXPECT_EQ(firstSound(std::vector<int16_t>(heard.begin() + start + expected.size(), heard.end())),
                  heard.size() - start - expected.size());
    }
}
#endif

}  // namespace
