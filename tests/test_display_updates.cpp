// The window's displays follow the block being heard: the lyric line, the
// position slider and the meter, through the real play thread and sound
// callback (SDL's dummy driver plays at the device's pace).
#include "app/main_frame.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "controls/peak_meter.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "fixture_builder.h"
#include "formats/iss_lyrics.h"
#include "gui_test_support.h"
#include "hangul/g_han_label.h"
#include "hangul/iss_viewer.h"
#include "process_values.h"

#include <wx/timer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Observed {
    std::vector<std::string> lines;  // the label's text each time it changed
    float lastSliderValue = -1;
    int maxLevelSeen = 0;
};

// Starts row 0 and watches the displays until the song's thread has ended.
Observed playAndWatch(MainFrame* frame)
{
    Observed seen;
    frame->PlayItem(0);
    std::string shown = frame->issViewer->label() ? frame->issViewer->label()->text() : "";
    const bool ended = waitFor(
        [&] {
            if (GHanLabel* label = frame->issViewer->label()) {
                if (label->text() != shown) {
                    shown = label->text();
                    seen.lines.push_back(shown);
                }
            }
            seen.lastSliderValue = frame->sliderPanel->GetValue();
            for (int i = 0; i < frame->peakMeter->Bands().bandCount(); ++i)
                seen.maxLevelSeen = std::max(seen.maxLevelSeen, frame->peakMeter->Bands().band(i).level);
            return PlayState.load() == Idle && frame->timer != nullptr && !frame->timer->IsRunning();
        },
        30000);
    EXPECT_TRUE(ended);
    return seen;
}

// What the song's last block carries to the displays, found by playing the
// song through the engine alone, with a ring, values and driver of its own.
struct LastBlock {
    int ticks = -1;
    std::string line;      // the line last handed over, up to its NUL
    bool newLine = false;  // handed over with the last block itself
};

LastBlock lastBlockOf(const std::string& song, const std::string& lyrics)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    LastBlock last;
    if (!player.load("", song, lyrics, nullptr) || !player.startRendering())
        return last;
    const PlayingSong playing = player.playing();
    for (int n = 0; n < 100000; ++n) {
        const CallbackBlock block = pullBlock(ring, playing, BlockBytes);
        if (block.samples == nullptr)
            break;
        last.ticks = block.ticks;
        last.newLine = block.lyricLine >= 0;
        if (last.newLine)
            last.line.assign(reinterpret_cast<const char*>(block.lyricText),
                             strnlen(reinterpret_cast<const char*>(block.lyricText), IssLyrics::LineSize));
        if (block.last)
            break;
    }
    return last;
}

}  // namespace

TEST(DisplayUpdates, LyricLinesSliderAndMeterFollowTheSong)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    FixtureFolder files;
    // A note every 8 ticks at 120 bpm: cue positions (units of 8 ticks) fall a
    // fifth of a second apart.
    ImsEventBuilder events;
    for (int i = 0; i < 12; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    ImsHeaderFields header;
    header.title = "Sing";
    header.totalTicks = events.totalTicks();
    const std::string song = files.writeSong("sing.ims", header, events.finish(), {"ORGAN"});
    IssContent lyrics;
    lyrics.lines = {"line zero", "line one", "line two"};
    lyrics.cues = {{0, 0}, {1, 0}, {2, 5}, {3, -1}, {4, 2}, {5, 1}};
    files.writeLyrics("sing.iss", lyrics);

    ErrorBoxRecorder boxes;  // no bank here: ORGAN is reported missing
    MainFrame* frame = openMainFrame();
    ASSERT_NE(frame->timer, nullptr) << "the dummy sound device did not open";
    frame->AddSong(song);
    const Observed seen = playAndWatch(frame);

    // Same line twice is shown once, a missing or negative line never; the
    // bar is cleared once the song is over.
    const std::vector<std::string> expected{"line zero", "line two", "line one", " "};
    EXPECT_EQ(seen.lines, expected);
    // Ended by itself: the slider stays near the song's end.
    EXPECT_GT(seen.lastSliderValue, 48.0f);
    EXPECT_GT(seen.maxLevelSeen, 0);
    EXPECT_TRUE(frame->peakMeter->IsTimerRunning());
    EXPECT_EQ(frame->peakMeter->TimerInterval(), 30);
    closeMainFrame(frame);
}

TEST(DisplayUpdates, ASongWithoutLyricsNeverShowsALine)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    FixtureFolder files;
    ImsEventBuilder events;
    for (int i = 0; i < 4; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    ImsHeaderFields header;
    header.totalTicks = events.totalTicks();
    const std::string song = files.writeSong("quiet.ims", header, events.finish(), {"ORGAN"});

    ErrorBoxRecorder boxes;
    MainFrame* frame = openMainFrame();
    frame->AddSong(song);
    const Observed seen = playAndWatch(frame);
    // Only the end-of-song clearing touches the bar.
    for (const std::string& line : seen.lines)
        EXPECT_EQ(line, " ");
    frame->StopSong();
    EXPECT_EQ(frame->sliderPanel->GetValue(), 0.0f);
    EXPECT_EQ(frame->issViewer->label()->text(), " ");
    closeMainFrame(frame);
}

TEST(DisplayUpdates, TheLastBlockHeardLeavesItsPositionAndItsLine)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    FixtureFolder files;
    // Notes 8 ticks apart, off the multiples of 8 by one, and the last one 2
    // ticks after the one before: the song's last block is the first to start
    // past tick 96, so it carries a new position and, with a cue for every 8
    // ticks, a new line.
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(7);
    for (int i = 1; i < 14; ++i)
        events.noteOn(0, 60 + i, 127).wait(i == 12 ? 2 : 8);
    ImsHeaderFields header;
    header.totalTicks = events.totalTicks();
    const std::string song = files.writeSong("end.ims", header, events.finish());
    IssContent lyrics;
    for (int i = 0; i <= 14; ++i) {
        lyrics.lines.push_back("line " + std::to_string(i));
        lyrics.cues.push_back({i, i});
    }
    const std::string lyricsPath = files.writeLyrics("end.iss", lyrics);
    const LastBlock last = lastBlockOf(song, lyricsPath);
    ASSERT_TRUE(last.newLine) << "the fixture no longer ends on a block with a line of its own";

    MainFrame* frame = openMainFrame();
    frame->AddSong(song);
    frame->PlayItem(0);
    // Without the end-of-song timer nothing clears the bar after the song:
    // what it shows is what the display updates left.
    frame->timer->Stop();
    EXPECT_TRUE(waitFor([&] {
        return PlayState.load() == Idle && frame->sliderPanel->GetValue() == static_cast<float>(last.ticks) &&
               frame->issViewer->label() && frame->issViewer->label()->text() == last.line;
    })) << "slider "
        << frame->sliderPanel->GetValue() << ", expected " << last.ticks << "; line '"
        << (frame->issViewer->label() ? frame->issViewer->label()->text() : "") << "', expected '"
        << last.line << "'";
    closeMainFrame(frame);
}
