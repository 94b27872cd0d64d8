// The window without a mouse: Tab and Shift+Tab visit the controls in
// reading order and come round again, whatever control has the focus (one
// that kept Tab would trap the focus for good); the keys each control takes;
// Ctrl+O and Ctrl+Q. The keys go through GTK as a keyboard's do, so the
// window's own key handling and each control's see them in their order.

#include "gui_test_support.h"

#include "app/button_panel.h"
#include "app/main_frame.h"
#include "base/play_state.h"
#include "controls/g_button.h"
#include "controls/g_slider.h"
#include "controls/peak_meter.h"
#include "process_values.h"

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One key pressed and released on the window, as the keyboard sends it.
void Press(wxWindow* frame, guint keyval, guint state = 0)
{
    GdkWindow* window = gtk_widget_get_window(frame->m_widget);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = state;
        event->key.keyval = keyval;
        if (count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
    handlePendingEvents();
}

class DialogCount : public wxModalDialogHook {
public:
    DialogCount() { Register(); }
    ~DialogCount() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxFileDialog*>(dialog) == nullptr)
            return wxID_NONE;
        ++shown;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = openMainFrame();
        ASSERT_TRUE(waitFor([&] { return frame->peakMeter->RepeatButton() != nullptr; }));
        frame->Raise();
        handlePendingEvents();
    }
    void TearDown() override { closeMainFrame(frame); }

    // The place in the focus order of the focused control, -1 for none.
    int Focused()
    {
        const std::vector<wxWindow*> order = frame->FocusOrder();
        for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent())
            for (size_t i = 0; i < order.size(); ++i)
                if (order[i] == focus)
                    return static_cast<int>(i);
        return -1;
    }

    KeptProcessValues kept;
    MainFrame* frame = nullptr;
};

TEST(KeyboardOrder, TheFocusOrderIsTheReadingOrder)
{
    MainFrame* frame = openMainFrame();
    ASSERT_TRUE(waitFor([&] { return frame->peakMeter->RepeatButton() != nullptr; }));
    ButtonPanel* b = frame->buttonPanel;
    const std::vector<wxWindow*> expected = {frame->peakMeter->RepeatButton(),
                                             frame->peakMeter->PlayModeButton(),
                                             frame->listCtrl,
                                             b->prevButton,
                                             b->stopButton,
                                             b->playButton,
                                             b->nextButton,
                                             b->openButton,
                                             b->volumeSlider};
    EXPECT_EQ(frame->FocusOrder(), expected);
    // Reading order: a stop lies below the one before it, or on its row
    // (centres within a few pixels) to its right.
    for (size_t i = 1; i < expected.size(); ++i) {
        const wxRect before = expected[i - 1]->GetScreenRect(), now = expected[i]->GetScreenRect();
        const int rise = (now.y + now.height / 2) - (before.y + before.height / 2);
        EXPECT_TRUE(rise > 8 || (std::abs(rise) <= 8 && now.x > before.x)) << "stop " << i;
    }
    closeMainFrame(frame);
}

TEST_F(Keyboard, TabAndShiftTabVisitEveryControlInOrderAndComeRound)
{
    const int count = static_cast<int>(frame->FocusOrder().size());
    ASSERT_EQ(count, 9);
    frame->listCtrl->SetFocus();
    handlePendingEvents();
    ASSERT_EQ(Focused(), 2);
    std::vector<int> forward, back;
    for (int i = 0; i < count; ++i) {
        Press(frame, GDK_KEY_Tab);
        forward.push_back(Focused());
    }
    for (int i = 0; i < count; ++i) {
        Press(frame, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        back.push_back(Focused());
    }
    EXPECT_EQ(forward, (std::vector<int>{3, 4, 5, 6, 7, 8, 0, 1, 2}));
    EXPECT_EQ(back, (std::vector<int>{1, 0, 8, 7, 6, 5, 4, 3, 2}));
}

TEST_F(Keyboard, EachControlTakesItsKeysAndLetsTheRestPass)
{
    GSlider* volume = frame->buttonPanel->volumeSlider;
    frame->buttonPanel->ShowVolume(64);
    struct Case {
        const char* what;
        guint key;
        int volumeAfter;
    } cases[] = {
        {"Up", GDK_KEY_Up, 65},
        {"Down", GDK_KEY_Down, 63},
        {"Left points at the maximum", GDK_KEY_Left, 65},
        {"Right", GDK_KEY_Right, 63},
        {"Home: the left end", GDK_KEY_Home, 128},
        {"End: the right end", GDK_KEY_End, 0},
    };
    for (const Case& c : cases) {
        frame->buttonPanel->ShowVolume(64);
        volume->SetFocus();
        handlePendingEvents();
        Press(frame, c.key);
        EXPECT_EQ(MixVolume.load(), c.volumeAfter) << c.what;
        EXPECT_EQ(wxWindow::FindFocus(), volume) << c.what;
    }
    // Tab leaves the slider.
    Press(frame, GDK_KEY_Tab);
    EXPECT_NE(wxWindow::FindFocus(), volume);

    // Space and Enter press the focused button: Open File(s) opens its dialog.
    for (guint key : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_KP_Enter}) {
        DialogCount dialogs;
        frame->buttonPanel->openButton->SetFocus();
        handlePendingEvents();
        Press(frame, key);
        EXPECT_EQ(dialogs.shown, 1) << gdk_keyval_name(key);
    }
}

TEST_F(Keyboard, CtrlOOpensTheDialogAndCtrlQClosesAsTheCloseButtonDoes)
{
    frame->listCtrl->SetFocus();
    handlePendingEvents();
    {
        DialogCount dialogs;
        Press(frame, GDK_KEY_o, GDK_CONTROL_MASK);
        EXPECT_EQ(dialogs.shown, 1);
    }
    // The close is noted and refused here: the window's own close ends the
    // process.
    int closes = 0;
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++closes;
        event.Veto();
    });
    Press(frame, GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_EQ(closes, 1);
}

TEST_F(Keyboard, TheFocusedSkinnedControlShowsAMarkInItsArtsColour)
{
    GButton* play = frame->buttonPanel->playButton;
    const wxColour mark = play->FocusMarkColour();
    ASSERT_TRUE(mark.IsOk());
    auto markShown = [&] {
        const wxImage shown = onScreen(play);
        if (!shown.IsOk() || shown.GetWidth() < 4)
            return false;
        // The dotted line's first dot, one pixel in from the top-left corner.
        return shown.GetRed(1, 1) == mark.Red() && shown.GetGreen(1, 1) == mark.Green() &&
               shown.GetBlue(1, 1) == mark.Blue();
    };
    play->SetFocus();
    EXPECT_TRUE(waitFor(markShown, 10000)) << "no focus mark on the focused button";
    frame->listCtrl->SetFocus();
    EXPECT_TRUE(waitFor([&] { return !markShown(); }, 10000)) << "the mark stayed after the focus left";
}

}  // namespace
