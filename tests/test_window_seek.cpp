// Seeking in the window: the seek keys and MainFrame::SeekTo/SeekBy through
// the real play thread and sound callback (SDL's dummy driver plays at the
// device's pace). After a seek the slider and the lyric bar show what playing
// the song from its start shows at that sample.
#include "app/main_frame.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "fixture_builder.h"
#include "formats/iss_lyrics.h"
#include "gui_test_support.h"
#include "hangul/g_han_label.h"
#include "hangul/iss_viewer.h"
#include "process_values.h"

#include <wx/event.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const int64_t Second = SampleRate;

// A song of `beats` half-second beats whose lyric bar shows "beat N" from
// beat N on (a cue is 8 ticks, a beat 48).
struct LyricSong {
    std::string song;
    std::string lyrics;
};

LyricSong writeLyricSong(const FixtureFolder& files, const std::string& name, int beats)
{
    LyricSong written;
    written.song = writeBeatSong(files, name + ".ims", beats);
    IssContent content;
    for (int beat = 0; beat < beats; ++beat) {
        content.lines.push_back("beat " + std::to_string(beat));
        content.cues.push_back({beat * 6, beat});
    }
    written.lyrics = files.writeLyrics(name + ".iss", content);
    return written;
}

// What the displays show while the block starting at `sample` is heard, when
// the song plays from its start: the block's ticks and the line last handed
// over up to it.
struct Shown {
    int ticks = -1;
    std::string line;
};

Shown straightPlayAt(const LyricSong& song, int64_t sample)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    Shown shown;
    if (!player.load("", song.song, song.lyrics, nullptr) || !player.startRendering())
        return shown;
    const PlayingSong playing = player.playing();
    for (int n = 0; n < 1000000; ++n) {
        const CallbackBlock block = pullBlock(ring, playing, BlockBytes);
        if (block.samples == nullptr)
            break;
        if (block.lyricLine >= 0)
            shown.line.assign(reinterpret_cast<const char*>(block.lyricText),
                              strnlen(reinterpret_cast<const char*>(block.lyricText), IssLyrics::LineSize));
        if (block.position >= sample) {
            shown.ticks = block.ticks;
            return shown;
        }
        if (block.last)
            break;
    }
    return shown;
}

std::string barText(MainFrame* frame)
{
    return frame->issViewer->label() ? frame->issViewer->label()->text() : "";
}

bool pressKey(MainFrame* frame, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(frame);
    // Not handled (skipped) means the key went on to the focused control.
    return frame->ProcessWindowEvent(event) && !event.GetSkipped();
}

class WindowSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        RepeatMode = NoRepeat;
        frame = openMainFrame();
        ASSERT_NE(frame->timer, nullptr) << "the dummy sound device did not open";
        frame->seekListener = [this](int64_t position) { sought.push_back(position); };
    }
    void TearDown() override { closeMainFrame(frame); }
    // Plays row and waits until the device has taken its first block.
    void playUntilHeard(int row)
    {
        frame->PlayItem(row);
        ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() > 0; }));
    }

    KeptProcessValues kept;
    FixtureFolder files;
    MainFrame* frame = nullptr;
    std::vector<int64_t> sought;
};

}  // namespace

TEST_F(WindowSeek, TheDisplaysShowAtOnceWhatIsHeardAtTheSampleSought)
{
    const LyricSong song = writeLyricSong(files, "verse", 80);
    frame->AddSong(song.song);
    playUntilHeard(0);
    // Forward, back, to the start and near the end; on the block grid, where
    // the blocks after a seek are the straight play's own.
    for (int64_t sample : {20 * Second, 5 * Second, int64_t{0}, 38 * Second}) {
        sample -= sample % BlockFrames;
        SCOPED_TRACE(sample);
        const Shown expected = straightPlayAt(song, sample);
        ASSERT_GE(expected.ticks, 0);
        ASSERT_EQ(frame->SeekTo(sample), SeekOutcome::Moved);
        EXPECT_EQ(frame->sliderPanel->GetValue(), static_cast<float>(expected.ticks));
        EXPECT_EQ(barText(frame), expected.line.empty() ? " " : expected.line);
        EXPECT_EQ(sought.back(), sample);
        EXPECT_EQ(PlayState.load(), Playing);
        // The song plays on from there, not from where it was.
        EXPECT_TRUE(waitFor([&] { return frame->HeardPosition() >= sample; }));
        EXPECT_LT(frame->HeardPosition(), sample + 10 * Second);
    }
}

TEST_F(WindowSeek, TheKeysMoveByFiveAndThirtySecondsAndHomeGoesToTheStart)
{
    const LyricSong song = writeLyricSong(files, "keys", 200);
    frame->AddSong(song.song);
    playUntilHeard(0);
    struct Case {
        int key;
        int64_t offset;
    };
    const std::vector<Case> cases = {
        {WXK_RIGHT, 5 * Second},        {WXK_LEFT, -5 * Second},        {WXK_PAGEDOWN, 30 * Second},
        {WXK_PAGEUP, -30 * Second},     {WXK_NUMPAD_RIGHT, 5 * Second}, {WXK_NUMPAD_PAGEDOWN, 30 * Second},
        {WXK_NUMPAD_LEFT, -5 * Second},
    };
    const int64_t from = 40 * Second;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(frame->SeekTo(from), SeekOutcome::Moved);
        ASSERT_TRUE(pressKey(frame, c.key));
        // From the block heard next, which the device may have moved on by
        // a few blocks since the first seek.
        EXPECT_GE(sought.back(), from + c.offset);
        EXPECT_LT(sought.back(), from + c.offset + Second);
    }
    ASSERT_TRUE(pressKey(frame, WXK_HOME));
    EXPECT_EQ(sought.back(), 0);
    EXPECT_EQ(barText(frame), "beat 0");
}

TEST_F(WindowSeek, PastTheEndTheNextRowPlaysAndAfterTheLastTheSongStops)
{
    const LyricSong first = writeLyricSong(files, "first", 40);
    const LyricSong second = writeLyricSong(files, "second", 40);
    frame->AddSong(first.song);
    frame->AddSong(second.song);
    playUntilHeard(0);
    ASSERT_TRUE(pressKey(frame, WXK_PAGEDOWN));
    EXPECT_EQ(CurrentItem, 1);
    EXPECT_NE(PlayState.load(), Idle);
    ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() > 0; }));
    EXPECT_EQ(frame->SeekTo(60 * Second), SeekOutcome::PastEnd);
    EXPECT_EQ(PlayState.load(), Idle);
    EXPECT_EQ(CurrentItem, 1);
    EXPECT_EQ(frame->sliderPanel->GetValue(), 0.0f);
}

TEST_F(WindowSeek, WithNothingPlayingTheKeysAreTheListsAndSeekingDoesNothing)
{
    const LyricSong song = writeLyricSong(files, "idle", 10);
    frame->AddSong(song.song);
    for (int key : {WXK_LEFT, WXK_RIGHT, WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME})
        EXPECT_FALSE(pressKey(frame, key)) << key;
    EXPECT_EQ(frame->SeekTo(Second), SeekOutcome::NotPlaying);
    EXPECT_EQ(frame->SeekBy(Second), SeekOutcome::NotPlaying);
    EXPECT_TRUE(sought.empty());
    // With a modifier the key is not a seek key either.
    playUntilHeard(0);
    wxKeyEvent shifted(wxEVT_CHAR_HOOK);
    shifted.m_keyCode = WXK_RIGHT;
    shifted.m_shiftDown = true;
    frame->ProcessWindowEvent(shifted);
    EXPECT_TRUE(shifted.GetSkipped());
    EXPECT_TRUE(sought.empty());
}
