// The position strip inside the main window: at rest, fed a song's position
// (also from another thread), centred, and deaf to the user's drags.

#include "gui_test_support.h"

#include "app/main_frame.h"
#include "app/slider_panel.h"
#include "controls/g_slider.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Opens the main window for one test and closes it at the end of the scope, also when an assertion
// returns early. Members are initialised in the order they are declared, so frame has to stay
// above panel, which is read from it.
struct Window {
    MainFrame* frame = openMainFrame();
    SliderPanel* panel = frame->sliderPanel;
    ~Window() { closeMainFrame(frame); }
};

TEST(SliderPanel, AtRestTheThumbStandsAtTheMinimumEnd)
{
    Window w;
    ASSERT_NE(w.panel, nullptr);
    GSlider* slider = w.panel->slider;
    EXPECT_EQ(w.panel->GetSize().y, 50);
    EXPECT_EQ(slider->GetSize(), wxSize(544, 15));
    EXPECT_EQ(slider->GetMin(), 0.0f);
    EXPECT_EQ(slider->GetMax(), 100.0f);
    EXPECT_EQ(w.panel->GetValue(), 0.0f);
    EXPECT_EQ(slider->GetThumb(0).width, 14);
    EXPECT_EQ(slider->GetThumb(0).height, 7);
    // The minimum is at the right: 544 - 14 - 3 = 527. Vertically, (15 - 7) / 2 = 4.
    EXPECT_EQ(wxPoint(slider->GetThumb(0).x, slider->GetThumb(0).y), wxPoint(527, 4));
}

TEST(SliderPanel, SliderIsCentredAndOverhangsOnTheLeftWhenNarrow)
{
    Window w;
    for (wxSize size : {wxSize(620, 50), wxSize(1000, 50), wxSize(500, 50), wxSize(300, 20)}) {
        SCOPED_TRACE(size.x);
        w.panel->SetSize(size);
        // Lets a resize that is still queued reach the layout before the position is read.
        handlePendingEvents();
        const wxPoint at = w.panel->slider->GetPosition();
        const int right = size.x - (at.x + 544);
        // An odd remainder cannot be halved: 50 - 15 = 35 splits into 17 and 18.
        EXPECT_LE(std::abs(at.x - right), 1);
        const int bottom = size.y - (at.y + 15);
        EXPECT_LE(std::abs(at.y - bottom), 1);
        // At 300 wide the slider starts near (300 - 544) / 2 = -122.
        if (size.x < 544) {
            EXPECT_LT(at.x, 0);
        }
    }
}

TEST(SliderPanel, PositionOfASongMovesTheThumbTowardsTheMaximum)
{
    Window w;
    w.panel->SetRange(0.0f, 960.0f);
    int last = w.panel->slider->GetThumb(0).x;
    for (float ticks : {0.0f, 240.0f, 480.0f, 960.0f}) {
        w.panel->SetValue(ticks);
        EXPECT_EQ(w.panel->GetValue(), ticks);
        // At 0 the thumb is already at its resting place, so a move is expected only of later
        // values.
        if (ticks > 0.0f) {
            EXPECT_LT(w.panel->slider->GetThumb(0).x, last);
        }
        last = w.panel->slider->GetThumb(0).x;
    }
    EXPECT_EQ(last, 2);
}

TEST(SliderPanel, ValueFromTheSoundThreadIsShownByTheGuiThread)
{
    Window w;
    w.panel->SetRange(0.0f, 960.0f);
    std::thread sound([&] {
        for (int ticks = 0; ticks <= 720; ticks += 48)
            w.panel->SetValue(static_cast<float>(ticks));
    });
    sound.join();
    // The value set by the other thread arrives once this thread handles its events, so it is
    // waited for and not read at once.
    ASSERT_TRUE(waitFor([&] { return w.panel->GetValue() == 720.0f; }));
    // ValueToPosition gives the thumb's centre; 7 is half its width.
    EXPECT_EQ(w.panel->slider->GetThumb(0).x, w.panel->slider->ValueToPosition(720.0f) - 7);
}

TEST(SliderPanel, DraggingTheThumbReachesNoHandler)
{
    Window w;
    GSlider* slider = w.panel->slider;
    w.panel->SetRange(0.0f, 960.0f);
    w.panel->SetValue(480.0f);
    const GSliderThumb& thumb = slider->GetThumb(0);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(thumb.x + 7, thumb.y + 3));
    press.SetLeftDown(true);
    slider->ProcessWindowEvent(press);

    // The change event is sent by hand, and false means that no handler took it.
    GSliderEvent changed(GSLIDER_CHANGED, slider->GetId());
    changed.SetEventObject(slider);
    EXPECT_FALSE(slider->ProcessWindowEvent(changed)) << "nothing seeks on a drag";

    // Ends the press, so that the slider is not left in mid-drag when the window closes.
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(press.GetPosition());
    slider->ProcessWindowEvent(release);
}

}  // namespace
