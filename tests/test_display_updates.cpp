// The window's displays follow the block being heard: the lyric line, the
// position slider and the meter, through the real play thread and sound
// callback (SDL's dummy driver plays at the device's pace).
#include "app/main_frame.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "controls/peak_meter.h"
#include "fixture_builder.h"
#include "gui_test_support.h"
#include "hangul/g_han_label.h"
#include "hangul/iss_viewer.h"

#include <gtest/gtest.h>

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

}  // namespace

TEST(DisplayUpdates, LyricLinesSliderAndMeterFollowTheSong)
{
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
    RepeatMode = RepeatAll;
}

TEST(DisplayUpdates, ASongWithoutLyricsNeverShowsALine)
{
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
    RepeatMode = RepeatAll;
}
