// GSlider driven by synthesized mouse and key events in a real window.
#include "controls/g_slider.h"

#include "wx_test_env.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// An image of one colour; no size gives an empty bitmap.
wxBitmap Solid(int w, int h, unsigned char grey)
{
    if (w <= 0 || h <= 0)
        return wxBitmap();
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), grey, grey, grey);
    return wxBitmap(image, 24);
}

struct Received {
    wxEventType type;
    int id;
    int index;
    float value;
};

// A frame holding one slider of the position panel's geometry (544 x 15
// track, 14 x 7 thumb), recording what the slider sends and what reaches the
// parent.
struct Harness {
    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;  // the frame would stretch a lone slider; the panel does not
    GSlider* slider = nullptr;
    std::vector<Received> events;
    // Left presses and right releases that got as far as the panel. wxWidgets does not propagate
    // mouse events to parent windows, so an entry here means the slider passed the event on
    // itself.
    std::vector<wxEventType> parentMouse;

    // The handlers bound below hold this, and the destructor destroys the frame, so a Harness
    // stays where it was built and is not copied.
    explicit Harness(int width = 544, int thumbWidth = 14, long style = wxBORDER_NONE)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "slider", wxDefaultPosition, wxSize(700, 120));
        parent = new wxPanel(frame);
        slider = new GSlider(parent, wxID_ANY, wxDefaultPosition, style, "aaaa", Solid(width, 15, 200),
                             Solid(width, 15, 200), Solid(thumbWidth, 7, 40), Solid(1, 1, 0), Solid(1, 1, 0),
                             Solid(thumbWidth, 8, 90));
        slider->SetRange(0.0f, 100.0f);
        auto sent = [this](GSliderEvent& e) {
            events.push_back({e.GetEventType(), e.GetId(), e.index, e.value});
        };
        parent->Bind(GSLIDER_CHANGED, sent);
        parent->Bind(GSLIDER_RELEASED, sent);
        auto reached = [this](wxMouseEvent& e) { parentMouse.push_back(e.GetEventType()); };
        parent->Bind(wxEVT_LEFT_DOWN, reached);
        parent->Bind(wxEVT_RIGHT_UP, reached);
        frame->Show();
        // The tests capture the mouse and paint, which needs a window that is really on screen,
        // and Show() may return before that is so.
        waitFor([this] { return slider->IsShownOnScreen(); });
    }
    ~Harness()
    {
        // Destroy() on a frame only queues its deletion; the yield lets the event loop carry it
        // out while the harness its handlers point to still exists.
        frame->Destroy();
        wxTheApp->Yield(true);
    }

    // Sends one event straight to the slider, in the slider's own coordinates, so the point may
    // lie outside it. The handlers run before this returns, so the result can be checked at once.
    // leftHeld is the button state during the event: a motion that belongs to a drag passes true.
    void Mouse(wxEventType type, wxPoint at, bool leftHeld = false, int wheel = 0)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(slider);
        event.SetId(slider->GetId());
        event.SetLeftDown(leftHeld);
        // A rotation equal to the delta is one notch, so 120 steps once up and -120 once down.
        if (type == wxEVT_MOUSEWHEEL) {
            event.m_wheelRotation = wheel;
            event.m_wheelDelta = 120;
        }
        slider->ProcessWindowEvent(event);
    }
    void Key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(slider);
        slider->ProcessWindowEvent(event);
    }
    // A thumb's x and y are its top left corner. At value 0 the default thumb is at (527, 4), so
    // its centre is (527 + 14/2, 4 + 7/2) = (534, 7), where x equals ValueToPosition(0).
    wxPoint ThumbCentre(int i = 0) const
    {
        const GSliderThumb& t = slider->GetThumb(i);
        return wxPoint(t.x + t.width / 2, t.y + t.height / 2);
    }
    int Count(wxEventType type) const
    {
        int n = 0;
        for (const Received& r : events)
            n += r.type == type;
        return n;
    }
};

// The numbers follow from the bitmaps. The track starts at 9, half the 14-pixel thumb plus 2, and
// is 544 - 2 * 9 = 526 long, so its last position is 9 + 526 - 1 = 534. The thumb's x is the
// position less 7, giving 527 and 2, and its y is (15 - 7) / 2 = 4.
TEST(GSlider, TrackAndThumbGeometryPutsTheMinimumOnTheRight)
{
    Harness h;
    EXPECT_EQ(h.slider->GetSize(), wxSize(544, 15));
    EXPECT_EQ(h.slider->GetTrackStart(), 9);
    EXPECT_EQ(h.slider->GetTrackLength(), 526);
    struct Case {
        float value;
        wxPoint thumb;
    };
    for (const Case& c : {Case{0.0f, {527, 4}}, Case{100.0f, {2, 4}}}) {
        SCOPED_TRACE(c.value);
        // Going to the middle first makes the next call a real move; a new slider already stands
        // at 0.
        h.slider->SetValue(0, 50.0f);
        h.slider->SetValue(0, c.value);
        EXPECT_EQ(wxPoint(h.slider->GetThumb(0).x, h.slider->GetThumb(0).y), c.thumb);
    }
    // Ends of the track and back, in single precision.
    EXPECT_EQ(h.slider->ValueToPosition(0.0f), 534);
    EXPECT_EQ(h.slider->ValueToPosition(100.0f), 9);
    EXPECT_FLOAT_EQ(h.slider->PositionToValue(534), 0.0f);
    EXPECT_FLOAT_EQ(h.slider->PositionToValue(9), 100.0f);
}

// SetRange sorts its bounds, so 100..0 works as 0..100, and a value outside is stored as the
// nearer bound. NAN compares false with every number, so it needs a rule of its own: it becomes
// the minimum, here -10.
TEST(GSlider, ValuesAreClampedAndRangeBoundsMayComeInEitherOrder)
{
    struct Case {
        float rangeA, rangeB, set, stored;
    };
    const Case cases[] = {
        {0, 100, -5, 0}, {0, 100, 250, 100}, {0, 100, 37.5f, 37.5f},
        {100, 0, -5, 0}, {100, 0, 250, 100}, {-10, 10, NAN, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rangeA << ".." << c.rangeB << " set " << c.set);
        Harness h;
        h.slider->SetRange(c.rangeA, c.rangeB);
        EXPECT_EQ(h.slider->GetMin(), std::min(c.rangeA, c.rangeB));
        EXPECT_EQ(h.slider->GetMax(), std::max(c.rangeA, c.rangeB));
        h.slider->SetValue(0, c.set);
        EXPECT_EQ(h.slider->GetValue(0), c.stored);
        EXPECT_EQ(h.slider->GetThumb(0).x, h.slider->ValueToPosition(c.stored) - 7);
    }
}

TEST(GSlider, RangeChangeMovesAThumbWhoseValueStays)
{
    Harness h;
    h.slider->SetValue(0, 50.0f);
    int before = h.slider->GetThumb(0).x;
    h.slider->SetRange(0.0f, 200.0f);
    EXPECT_EQ(h.slider->GetValue(0), 50.0f);
    EXPECT_GT(h.slider->GetThumb(0).x, before);  // a quarter of the way from the right
    EXPECT_EQ(h.slider->GetThumb(0).x, h.slider->ValueToPosition(50.0f) - 7);
    h.slider->SetRange(60.0f, 80.0f);
    EXPECT_EQ(h.slider->GetValue(0), 60.0f);
    EXPECT_EQ(h.slider->GetThumb(0).x, 527);
}

// One key press or wheel notch is one unit. At a limit the value cannot change, yet the event is
// still sent: Up at 100 leaves 100 and reports it. Left does nothing here because line keys were
// not switched on.
TEST(GSlider, KeysAndWheelStepTheActiveThumbAndAlwaysReport)
{
    struct Case {
        const char* name;
        float start;
        std::function<void(Harness&)> act;
        float after;
        int changeEvents;
    };
    const std::vector<Case> cases = {
        {"Up", 50, [](Harness& h) { h.Key(WXK_UP); }, 51, 1},
        {"numpad Up", 50, [](Harness& h) { h.Key(WXK_NUMPAD_UP); }, 51, 1},
        {"Down", 50, [](Harness& h) { h.Key(WXK_DOWN); }, 49, 1},
        {"numpad Down", 50, [](Harness& h) { h.Key(WXK_NUMPAD_DOWN); }, 49, 1},
        {"Up at the maximum", 100, [](Harness& h) { h.Key(WXK_UP); }, 100, 1},
        {"Down at the minimum", 0, [](Harness& h) { h.Key(WXK_DOWN); }, 0, 1},
        {"other key", 50,
         [](Harness& h) {
             h.Key(WXK_LEFT);
             h.Key('A');
         },
         50, 0},
        {"wheel up", 50,
         [](Harness& h) {
             // The point (0, 0) is not on the thumb: the wheel moves the active thumb without
             // being over it.
             h.Mouse(wxEVT_MOUSEWHEEL, {0, 0}, false, 120);
         },
         51, 1},
        {"wheel down", 50,
         [](Harness& h) {
             h.Mouse(wxEVT_MOUSEWHEEL, {0, 0}, false, -120);
         },
         49, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.slider->SetValue(0, c.start);
        int x = h.slider->GetThumb(0).x;
        c.act(h);
        EXPECT_EQ(h.slider->GetValue(0), c.after);
        // ASSERT, because events.back() below needs at least one entry.
        ASSERT_EQ(h.Count(GSLIDER_CHANGED), c.changeEvents);
        if (c.changeEvents > 0) {
            EXPECT_EQ(h.events.back().value, c.after);
            EXPECT_EQ(h.events.back().index, 0);
            EXPECT_EQ(h.events.back().id, h.slider->GetId());
        }
        if (c.after > c.start) {
            EXPECT_LT(h.slider->GetThumb(0).x, x);  // higher is further left
        } else if (c.after < c.start) {
            EXPECT_GT(h.slider->GetThumb(0).x, x);
        }
    }
}

// A key the slider does not take goes on to its parents (skipped): a slider
// that kept Tab would hold the focus for good. Left, Right, Home and End are
// taken only when line keys are on, moving the thumb the way they point (the
// maximum lies left).
TEST(GSlider, TakesItsKeysAndLetsEveryOtherKeyPass)
{
    struct Case {
        const char* name;
        bool lineKeys;
        int key;
        int modifiers;
        bool passes;
        float after;  // from 50
    } cases[] = {
        {"Tab", false, WXK_TAB, wxMOD_NONE, true, 50},
        {"Shift+Tab", false, WXK_TAB, wxMOD_SHIFT, true, 50},
        {"Escape", false, WXK_ESCAPE, wxMOD_NONE, true, 50},
        {"a letter", false, 'A', wxMOD_NONE, true, 50},
        {"Left without line keys", false, WXK_LEFT, wxMOD_NONE, true, 50},
        {"Home without line keys", false, WXK_HOME, wxMOD_NONE, true, 50},
        {"Up", false, WXK_UP, wxMOD_NONE, false, 51},
        {"Down", false, WXK_DOWN, wxMOD_NONE, false, 49},
        {"Tab with line keys", true, WXK_TAB, wxMOD_NONE, true, 50},
        {"Left points at the maximum", true, WXK_LEFT, wxMOD_NONE, false, 51},
        {"numpad Left", true, WXK_NUMPAD_LEFT, wxMOD_NONE, false, 51},
        {"Right", true, WXK_RIGHT, wxMOD_NONE, false, 49},
        {"Home: the left end", true, WXK_HOME, wxMOD_NONE, false, 100},
        {"End: the right end", true, WXK_END, wxMOD_NONE, false, 0},
        {"Ctrl+Left is the window's", true, WXK_LEFT, wxMOD_CONTROL, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.slider->SetLineKeys(c.lineKeys);
        h.slider->SetValue(0, 50.0f);
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = c.key;
        event.m_controlDown = (c.modifiers & wxMOD_CONTROL) != 0;
        event.m_shiftDown = (c.modifiers & wxMOD_SHIFT) != 0;
        event.SetEventObject(h.slider);
        // Only the slider's own handling: the parents are not asked here.
        h.slider->GetEventHandler()->SafelyProcessEvent(event);
        // A new wxEvent starts out not skipped, so true means a handler ran and called Skip() to
        // let the key go on. A key that is taken sends one GSLIDER_CHANGED, a key that passes
        // sends none.
        EXPECT_EQ(event.GetSkipped(), c.passes);
        EXPECT_EQ(h.slider->GetValue(0), c.after);
        EXPECT_EQ(h.Count(GSLIDER_CHANGED), c.passes ? 0 : 1);
    }
}

// A press starts a drag only when it hits the thumb. This one lands 40 pixels left of the thumb's
// edge, so the motion after it has nothing to move, even with the button held.
TEST(GSlider, PressBesideTheThumbGoesToTheParentAndMovesNothing)
{
    Harness h;
    h.slider->SetValue(0, 50.0f);
    const GSliderThumb before = h.slider->GetThumb(0);
    h.Mouse(wxEVT_LEFT_DOWN, {before.x - 40, 7}, true);
    h.Mouse(wxEVT_MOTION, {before.x - 80, 7}, true);
    EXPECT_EQ(h.parentMouse, std::vector<wxEventType>{wxEVT_LEFT_DOWN});
    EXPECT_FALSE(h.slider->IsDragging());
    EXPECT_EQ(h.slider->GetValue(0), 50.0f);
    EXPECT_EQ(h.slider->GetThumb(0).x, before.x);
    EXPECT_TRUE(h.events.empty());
    EXPECT_FALSE(h.slider->GetThumb(0).selected);
}

// Follows a whole drag: press, three motions, release and a stray motion. The press records how
// far the pointer is from the thumb's centre, and that offset is taken off again during the
// motions, so the thumb does not jump to the pointer.
TEST(GSlider, DraggingTheThumbFollowsThePointerAndReleaseReports)
{
    Harness h;
    h.slider->SetValue(0, 50.0f);
    wxPoint grab = h.ThumbCentre() + wxPoint(2, 0);  // off centre: the offset is kept
    h.Mouse(wxEVT_LEFT_DOWN, grab, true);
    EXPECT_TRUE(h.slider->IsDragging());
    EXPECT_TRUE(h.slider->GetThumb(0).selected);
    EXPECT_TRUE(h.slider->HasCapture());
    EXPECT_TRUE(h.events.empty()) << "a press alone sends nothing";

    // Only the pointer's travel counts. One unit is 525 / 100 = 5.25 pixels, so 100 pixels to the
    // left add about 19 units and 50 becomes about 69.
    const int centre0 = h.slider->ValueToPosition(50.0f);
    h.Mouse(wxEVT_MOTION, {grab.x - 100, 30}, true);  // below the control: still dragging
    ASSERT_EQ(h.Count(GSLIDER_CHANGED), 1);
    EXPECT_FLOAT_EQ(h.slider->GetValue(0), h.slider->PositionToValue(centre0 - 100));
    EXPECT_GT(h.slider->GetValue(0), 50.0f);
    EXPECT_EQ(h.events.back().value, h.slider->GetValue(0));

    h.Mouse(wxEVT_MOTION, {2000, 7}, true);  // far right: clamped to the minimum
    EXPECT_EQ(h.slider->GetValue(0), 0.0f);
    h.Mouse(wxEVT_MOTION, {-2000, 7}, true);
    EXPECT_EQ(h.slider->GetValue(0), 100.0f);
    EXPECT_EQ(h.Count(GSLIDER_CHANGED), 3);

    h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre());
    EXPECT_EQ(h.Count(GSLIDER_RELEASED), 1);
    EXPECT_FALSE(h.slider->IsDragging());
    EXPECT_FALSE(h.slider->HasCapture());
    EXPECT_EQ(h.slider->GetThumb(0).grabOffset, 0);
    h.Mouse(wxEVT_MOTION, {200, 7}, true);
    EXPECT_EQ(h.slider->GetValue(0), 100.0f) << "motion after release moves nothing";
    EXPECT_TRUE(h.slider->GetThumb(0).selected) << "selection lasts until focus is lost";
}

// Both releases go to the parent, on the thumb and beside it. The thumb is at the minimum, with
// its left edge at 527, so x = 100 is well clear of it.
TEST(GSlider, RightReleaseReachesTheParent)
{
    Harness h;
    h.Mouse(wxEVT_RIGHT_UP, h.ThumbCentre());
    h.Mouse(wxEVT_RIGHT_UP, {100, 7});
    EXPECT_EQ(h.parentMouse, (std::vector<wxEventType>{wxEVT_RIGHT_UP, wxEVT_RIGHT_UP}));
    EXPECT_TRUE(h.events.empty());
}

TEST(GSlider, LosingTheMouseToAnotherWindowEndsTheDrag)
{
    Harness h;
    h.slider->SetValue(0, 50.0f);
    h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(), true);
    ASSERT_TRUE(h.slider->IsDragging());
    // The capture has to be gone before the lost event is sent, because wxWidgets reports the loss
    // after the fact. A handler for that event must not call ReleaseMouse() again.
    h.slider->ReleaseMouse();  // what a menu or dialog taking the pointer amounts to
    wxMouseCaptureLostEvent lost(h.slider->GetId());
    lost.SetEventObject(h.slider);
    h.slider->ProcessWindowEvent(lost);
    EXPECT_FALSE(h.slider->IsDragging());
    h.Mouse(wxEVT_MOTION, {10, 7}, true);
    EXPECT_EQ(h.slider->GetValue(0), 50.0f);
    EXPECT_EQ(h.Count(GSLIDER_CHANGED), 0);
}

// Without a drag, GSLIDER_RELEASED depends only on where the button goes up; no earlier press is
// needed. The second release is at x = 534 + 60 = 594, past the end of the 544-pixel control.
TEST(GSlider, ReleaseOverAThumbReportsWithoutADrag)
{
    Harness h;
    h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre());
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].type, GSLIDER_RELEASED);
    EXPECT_EQ(h.events[0].id, h.slider->GetId());
    h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre() + wxPoint(60, 0));
    EXPECT_EQ(h.events.size(), 1u) << "a release beside the thumb is not reported";
}

// Without capture the slider stops hearing from the pointer once it has left, and could miss the
// button going up. Leaving therefore ends the drag at once, though the button is still held.
TEST(GSlider, NoCaptureStyleEndsTheDragOnLeaving)
{
    Harness h(544, 14, wxBORDER_NONE | GSliderNoCapture);
    h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(), true);
    EXPECT_TRUE(h.slider->IsDragging());
    EXPECT_FALSE(h.slider->HasCapture());
    h.Mouse(wxEVT_LEAVE_WINDOW, {600, 7}, true);
    EXPECT_FALSE(h.slider->IsDragging());
}

// However a drag ends, the slider says so once, with where the thumb was left;
// a release without a drag ends none.
TEST(GSlider, EveryWayADragEndsIsReportedOnce)
{
    struct Case {
        const char* what;
        long style;
        std::function<void(Harness&)> end;
    };
    const Case cases[] = {
        {"released over the thumb", wxBORDER_NONE,
         [](Harness& h) { h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre()); }},
        {"released off the thumb", wxBORDER_NONE,
         [](Harness& h) {
             h.Mouse(wxEVT_LEFT_UP, {2000, 60});
         }},
        {"the pointer taken by another window", wxBORDER_NONE,
         [](Harness& h) {
             h.slider->ReleaseMouse();
             wxMouseCaptureLostEvent lost(h.slider->GetId());
             lost.SetEventObject(h.slider);
             h.slider->ProcessWindowEvent(lost);
         }},
        {"leaving without capture", wxBORDER_NONE | GSliderNoCapture,
         [](Harness& h) {
             h.Mouse(wxEVT_LEAVE_WINDOW, {2000, 7}, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(544, 14, c.style);
        std::vector<Received> ended;
        h.parent->Bind(GSLIDER_DRAG_ENDED, [&](GSliderEvent& e) {
            ended.push_back({e.GetEventType(), e.GetId(), e.index, e.value});
        });
        h.slider->SetValue(0, 50.0f);
        // This release hits the thumb and so sends GSLIDER_RELEASED, but with no drag open
        // GSLIDER_DRAG_ENDED must stay away.
        h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre());
        EXPECT_TRUE(ended.empty()) << "a release without a drag ends none";
        h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(), true);
        // Takes the thumb from 50 to 0, so the value in the end event shows whether it is the
        // final one or the one from the press.
        h.Mouse(wxEVT_MOTION, {2000, 7}, true);
        ASSERT_EQ(h.slider->GetValue(0), 0.0f);
        EXPECT_TRUE(ended.empty()) << "the drag goes on";
        c.end(h);
        EXPECT_FALSE(h.slider->IsDragging());
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].id, h.slider->GetId());
        EXPECT_EQ(ended[0].index, 0);
        EXPECT_EQ(ended[0].value, 0.0f);
        // Whatever comes after the end ends nothing more.
        h.Mouse(wxEVT_LEFT_UP, {2000, 60});
        EXPECT_EQ(ended.size(), 1u);
    }
}

// A first thumb's default is 0 unless set, and it is fitted into the range: 10..100 gives 10, and
// 500 in 0..100 gives 100. SetValue sends nothing, so the one change counted comes from the double
// click.
TEST(GSlider, DoubleClickRestoresTheDefaultValueClamped)
{
    struct Case {
        float rangeMin;
        float defaultValue;
        bool setDefault;
        float expected;
    };
    const Case cases[] = {{0, 0, false, 0}, {10, 0, false, 10}, {0, 25, true, 25}, {0, 500, true, 100}};
    for (const Case& c : cases) {
        Harness h;
        h.slider->SetRange(c.rangeMin, 100.0f);
        if (c.setDefault)
            h.slider->SetDefaultValue(0, c.defaultValue);
        h.slider->SetValue(0, 70.0f);
        h.Mouse(wxEVT_LEFT_DCLICK, h.ThumbCentre(), true);
        EXPECT_EQ(h.slider->GetValue(0), c.expected);
        ASSERT_EQ(h.Count(GSLIDER_CHANGED), 1);
        EXPECT_EQ(h.events.back().value, c.expected);
        EXPECT_TRUE(h.parentMouse.empty());
    }
}

TEST(GSlider, LosingTheFocusClearsTheSelection)
{
    Harness h;
    h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(), true);
    // The release ends the drag but keeps the selection, so only the focus event below can clear
    // it.
    h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre());
    ASSERT_TRUE(h.slider->GetThumb(0).selected);
    wxFocusEvent lost(wxEVT_KILL_FOCUS, h.slider->GetId());
    lost.SetEventObject(h.slider);
    h.slider->ProcessWindowEvent(lost);
    EXPECT_FALSE(h.slider->GetThumb(0).selected);
}

// AddThumb spreads the thumbs anew: thumb i of n goes to 90 * (i + 1) / (n + 1), so three of them
// stand 22.5 apart. Their defaults move along with their values.
TEST(GSlider, ThumbsAreSpreadEvenlyAndTheActiveOneIsPressedLast)
{
    Harness h;
    h.slider->SetRange(0.0f, 90.0f);
    h.slider->AddThumb();
    h.slider->AddThumb();
    ASSERT_EQ(h.slider->GetThumbCount(), 3);
    const float spread[] = {22.5f, 45.0f, 67.5f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(h.slider->GetValue(i), spread[i]);
        EXPECT_FLOAT_EQ(h.slider->GetThumb(i).defaultValue, spread[i]);
        EXPECT_EQ(h.slider->GetThumb(i).x, h.slider->ValueToPosition(spread[i]) - 7);
    }
    h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(2), true);
    h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre(2));
    EXPECT_EQ(h.slider->GetActiveThumb(), 2);
    EXPECT_TRUE(h.slider->GetThumb(2).selected);
    EXPECT_FALSE(h.slider->GetThumb(0).selected);
    h.Key(WXK_UP);
    EXPECT_FLOAT_EQ(h.slider->GetValue(2), 68.5f);
    EXPECT_EQ(h.events.back().index, 2);

    // The one thumb left stands at 90 / 2 = 45. The active index was 2 and must fall back to 0, or
    // the Down key below would address a thumb that no longer exists.
    h.slider->RemoveThumb();
    h.slider->RemoveThumb();
    h.slider->RemoveThumb();  // the last thumb stays
    ASSERT_EQ(h.slider->GetThumbCount(), 1);
    EXPECT_EQ(h.slider->GetActiveThumb(), 0);
    EXPECT_FLOAT_EQ(h.slider->GetValue(0), 45.0f);
    h.Key(WXK_DOWN);
    EXPECT_FLOAT_EQ(h.slider->GetValue(0), 44.0f);
}

// wxWidgets windows may be touched only on the GUI thread, so a value set elsewhere is handed over
// and applied later by the event loop.
TEST(GSlider, ValueFromAnotherThreadReachesTheThumbOnTheGuiThread)
{
    Harness h;
    std::thread sound([&] {
        for (int i = 0; i <= 80; ++i)
            h.slider->SetValue(0, static_cast<float>(i));
    });
    // The GUI thread waits here without running events, so the value read next is still 0.
    // SetValue must not wait for the GUI thread in turn, or both would block for good.
    sound.join();
    // Nothing was touched from the other thread: the GUI thread applies it.
    EXPECT_EQ(h.slider->GetValue(0), 0.0f);
    ASSERT_TRUE(waitFor([&] { return h.slider->GetValue(0) == 80.0f; }));
    EXPECT_EQ(h.slider->GetThumb(0).x, h.slider->ValueToPosition(80.0f) - 7);
    // A later value from the GUI thread is not overwritten by a stale one.
    h.slider->SetValue(0, 10.0f);
    wxTheApp->Yield(true);
    EXPECT_EQ(h.slider->GetValue(0), 10.0f);
}

// The default ends take 9 pixels each, so a width of 18 leaves no track and 19 leaves one pixel,
// with no distance between minimum and maximum. Turning a position into a value divides by that
// distance, so these widths are where the result could become infinite or NAN. Width 0 also gives
// an empty track bitmap.
TEST(GSlider, SliderNarrowerThanItsThumbStillWorks)
{
    for (int width : {0, 1, 8, 14, 18, 19, 20, 21}) {
        SCOPED_TRACE(width);
        Harness h(width, 14);
        h.slider->SetValue(0, 30.0f);
        h.Mouse(wxEVT_LEFT_DOWN, h.ThumbCentre(), true);
        h.Mouse(wxEVT_MOTION, h.ThumbCentre() + wxPoint(-3, 0), true);
        h.Mouse(wxEVT_MOTION, h.ThumbCentre() + wxPoint(5, 0), true);
        h.Mouse(wxEVT_LEFT_UP, h.ThumbCentre());
        float v = h.slider->GetValue(0);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 100.0f);
        // Refresh() only marks the window for repainting; Update() makes it happen now, so the
        // paint code runs at these widths too.
        h.slider->Refresh();
        h.slider->Update();
    }
}

// wxCreateDynamicObject looks a class up by name in wxWidgets' run-time type table, so
// GSliderEvent must be registered there with a default constructor. The caller owns the object.
TEST(GSliderEvent, IsKnownByNameAndCopiesItsFields)
{
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("GSliderEvent"));
    auto* empty = dynamic_cast<GSliderEvent*>(made.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetEventType(), wxEVT_NULL);
    EXPECT_EQ(empty->index, 0);
    EXPECT_EQ(empty->value, 0.0f);

    GSliderEvent event(GSLIDER_CHANGED, 7);
    event.value = 12.5f;
    event.index = 3;
    // wxWidgets clones an event to queue it for later, so a field missing from the copy would be
    // lost on the way.
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto* clone = dynamic_cast<GSliderEvent*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetEventType(), GSLIDER_CHANGED);
    EXPECT_EQ(clone->GetId(), 7);
    EXPECT_EQ(clone->value, 12.5f);
    EXPECT_EQ(clone->index, 3);
    EXPECT_NE(GSLIDER_CHANGED, GSLIDER_RELEASED);
}

}  // namespace
