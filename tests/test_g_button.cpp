// GButton driven by synthesized mouse events in a real window.
#include "controls/g_button.h"

#include "wx_test_env.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An image of one colour; no size gives an empty bitmap.
wxBitmap Solid(int w, int h, const wxColour& colour)
{
    if (w <= 0 || h <= 0)
        return wxBitmap();
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image, 24);
}

// Reads a single pixel, which is enough because the test images are one flat colour. The bitmap
// must be valid and not empty.
wxColour TopLeft(const wxBitmap& bitmap)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

const wxColour Red(200, 0, 0), Green(0, 200, 0), Blue(0, 0, 200), Grey(90, 90, 90);

// A parent that counts the clicks of its buttons and the mouse events that
// reach it.
struct Harness {
    // The frame owns the panel, and the panel owns the buttons made on it, so the tests never
    // delete a button themselves.
    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;  // the frame would stretch a lone button; the panel does not
    int clicks = 0;
    int lastClickId = 0;
    wxObject* lastClickObject = nullptr;
    std::vector<wxEventType> parentMouse;

    Harness()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(300, 200));
        parent = new wxPanel(frame);
        // Clicks are command events, which wxWidgets passes up from the button to its parent; that
        // is why binding here on the panel is enough.
        parent->Bind(GBUTTON_CLICKED, [this](GButtonEvent& e) {
            ++clicks;
            lastClickId = e.GetId();
            lastClickObject = e.GetEventObject();
        });
        // Mouse events do not climb to the parent by themselves, so an entry in this list means
        // that the button passed the event on.
        auto record = [this](wxMouseEvent& e) { parentMouse.push_back(e.GetEventType()); };
        parent->Bind(wxEVT_RIGHT_UP, record);
        parent->Bind(wxEVT_LEFT_UP, record);
        parent->Bind(wxEVT_LEFT_DOWN, record);
        frame->Show();
        // Waits until the window is really on the screen, so that the tests work with a shown
        // button.
        waitFor([this] { return frame->IsShownOnScreen(); });
    }
    ~Harness()
    {
        // Destroying a top-level window only schedules its deletion; the Yield lets pending events
        // run before the next harness opens its own frame.
        frame->Destroy();
        wxTheApp->Yield(true);
    }
};

// Hands the event straight to the button and returns when it has been handled, so the state can be
// checked on the next line. No real pointer moves, and the position is relative to the button.
void Send(GButton* button, wxEventType type, wxPoint at = wxPoint(5, 5))
{
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetEventObject(button);
    event.SetId(button->GetId());
    // The flag tells whether the left button is held after the event: true for a press or double
    // click, false for a release. Other event types keep it false.
    if (type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK)
        event.SetLeftDown(type != wxEVT_LEFT_UP);
    button->ProcessWindowEvent(event);
}

enum class Kind { Three, Two, OneCreate };

// The result belongs to the parent window. The colours are fixed by role: red is normal, green
// hover and blue pressed.
GButton* MakeButton(wxWindow* parent, Kind kind)
{
    switch (kind) {
    case Kind::Three:
        return new GButton(parent, wxID_ANY, wxDefaultPosition, Solid(20, 10, Red), Solid(20, 10, Green),
                           Solid(20, 10, Blue));
    case Kind::Two:
        return new GButton(parent, wxID_ANY, wxDefaultPosition, Solid(20, 10, Red), Solid(20, 10, Green));
    // Goes through the default constructor and Create(), which with a single image gives a button
    // without hover or pressed states; the one-image constructors switch both on.
    case Kind::OneCreate: {
        auto* button = new GButton;
        button->Create(parent, wxID_ANY, wxDefaultPosition, Solid(20, 10, Red));
        return button;
    }
    }
    return nullptr;
}

struct Step {
    wxEventType type;
    wxPoint at;
};

// The click count covers the whole sequence, while the hovered and pressed flags and the images
// describe the button after the last step.
struct ClickCase {
    const char* name;
    Kind kind;
    std::vector<Step> steps;
    int clicks;
    bool hovered;
    bool pressed;
    std::vector<wxColour> shown;  // images painted afterwards, bottom first
};

const wxPoint In(5, 5), Outside(40, 30);

// A click is tied to the release over the button: a release with no press before it still counts,
// and a release outside does not. In a double click the second press arrives as LEFT_DCLICK, yet
// both releases count, giving 2. Without a pressed image, holding the button down keeps the hover
// look, and with the normal image alone the hovered flag stays false too.
TEST(GButton, MouseSequencesClickOncePerReleaseOverTheButton)
{
    const std::vector<ClickCase> cases = {
        {"press and release",
         Kind::Three,
         {{wxEVT_ENTER_WINDOW, In}, {wxEVT_LEFT_DOWN, In}, {wxEVT_LEFT_UP, In}},
         1,
         true,
         false,
         {Green}},
        {"press began outside",
         Kind::Three,
         {{wxEVT_ENTER_WINDOW, In}, {wxEVT_LEFT_UP, In}},
         1,
         true,
         false,
         {Green}},
        {"held down shows pressed over hover",
         Kind::Three,
         {{wxEVT_ENTER_WINDOW, In}, {wxEVT_LEFT_DOWN, In}},
         0,
         true,
         true,
         {Green, Blue}},
        {"press, leave, release outside",
         Kind::Three,
         {{wxEVT_ENTER_WINDOW, In},
          {wxEVT_LEFT_DOWN, In},
          {wxEVT_LEAVE_WINDOW, Outside},
          {wxEVT_LEFT_UP, Outside}},
         0,
         false,
         false,
         {Red}},
        {"double click",
         Kind::Three,
         {{wxEVT_LEFT_DOWN, In}, {wxEVT_LEFT_UP, In}, {wxEVT_LEFT_DCLICK, In}, {wxEVT_LEFT_UP, In}},
         2,
         true,
         false,
         {Green}},
        {"two images: held down shows hover",
         Kind::Two,
         {{wxEVT_ENTER_WINDOW, In}, {wxEVT_LEFT_DOWN, In}},
         0,
         true,
         false,
         {Green}},
        {"two images: release clicks",
         Kind::Two,
         {{wxEVT_LEFT_DOWN, In}, {wxEVT_LEFT_UP, In}},
         1,
         true,
         false,
         {Green}},
        {"normal image only stays idle and clicks",
         Kind::OneCreate,
         {{wxEVT_ENTER_WINDOW, In}, {wxEVT_LEFT_DOWN, In}, {wxEVT_LEFT_UP, In}},
         1,
         false,
         false,
         {Red}},
        {"motion then leave returns to idle",
         Kind::Three,
         {{wxEVT_MOTION, In}, {wxEVT_LEAVE_WINDOW, Outside}},
         0,
         false,
         false,
         {Red}},
        {"right button does not click",
         Kind::Three,
         {{wxEVT_RIGHT_DOWN, In}, {wxEVT_RIGHT_UP, In}},
         0,
         true,
         false,
         {Green}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps clicks and hover state from leaking into the next.
        Harness h;
        GButton* button = MakeButton(h.parent, c.kind);
        for (const Step& step : c.steps)
            Send(button, step.type, step.at);
        EXPECT_EQ(h.clicks, c.clicks);
        if (c.clicks > 0) {
            EXPECT_EQ(h.lastClickId, button->GetId());
            EXPECT_EQ(h.lastClickObject, button);
        }
        EXPECT_EQ(button->IsHovered(), c.hovered);
        EXPECT_EQ(button->IsPressed(), c.pressed);
        std::vector<wxBitmap> shown = button->ShownBitmaps();
        // Must stop the test on a mismatch, because the loop below indexes both lists by this
        // size.
        ASSERT_EQ(shown.size(), c.shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(TopLeft(shown[i]), c.shown[i]);
    }
}

TEST(GButton, RightReleaseReachesTheParentAsAMouseEvent)
{
    Harness h;
    GButton* button = MakeButton(h.parent, Kind::Three);
    Send(button, wxEVT_RIGHT_UP);
    Send(button, wxEVT_LEFT_DOWN);  // not passed on
    // Comparing the whole list checks both halves at once: the right release arrived, and the left
    // press did not.
    EXPECT_EQ(h.parentMouse, std::vector<wxEventType>{wxEVT_RIGHT_UP});
    EXPECT_EQ(h.clicks, 0);
}

// The focused button is pressed from the keyboard as by a click; every other
// key goes on to its parents (Tab moves the focus on).
TEST(GButton, SpaceAndEnterPressItAndOtherKeysPass)
{
    struct Case {
        const char* name;
        int key;
        int modifiers;
        int clicks;
    } cases[] = {
        {"Space", WXK_SPACE, wxMOD_NONE, 1},
        {"Enter", WXK_RETURN, wxMOD_NONE, 1},
        {"keypad Enter", WXK_NUMPAD_ENTER, wxMOD_NONE, 1},
        {"Ctrl+Space", WXK_SPACE, wxMOD_CONTROL, 0},
        {"Tab", WXK_TAB, wxMOD_NONE, 0},
        {"a letter", 'A', wxMOD_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        GButton* button = MakeButton(h.parent, Kind::Three);
        wxKeyEvent event(wxEVT_KEY_DOWN);
        // The key code and modifier are set straight on the event, since no real key is pressed.
        event.m_keyCode = c.key;
        event.m_controlDown = (c.modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(button);
        button->GetEventHandler()->SafelyProcessEvent(event);
        EXPECT_EQ(h.clicks, c.clicks);
        // A key that presses the button is used up; any other must be left marked as skipped, or
        // wxWidgets would not pass it on to the parents. Space with Ctrl held counts as another
        // key.
        EXPECT_EQ(event.GetSkipped(), c.clicks == 0);
        if (c.clicks > 0) {
            EXPECT_EQ(h.lastClickId, button->GetId());
            EXPECT_EQ(h.lastClickObject, button);
        }
    }
}

TEST(GButton, ShowsNormalImageRightAfterCreation)
{
    Harness h;
    GButton* button = MakeButton(h.parent, Kind::Three);
    EXPECT_FALSE(button->IsHovered());
    EXPECT_FALSE(button->IsPressed());
    std::vector<wxBitmap> shown = button->ShownBitmaps();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(TopLeft(shown[0]), Red);
}

TEST(GButton, SetBitmapsInHoverShowsTheNewHoverImageAtOnce)
{
    Harness h;
    GButton* button = MakeButton(h.parent, Kind::Three);
    // Puts the button into its hover state first, so the new hover image has to appear without a
    // further mouse event.
    Send(button, wxEVT_ENTER_WINDOW);
    // The two images differ in size on purpose: neither the larger hover image nor the change
    // itself may resize the button.
    button->SetBitmaps(Solid(20, 10, Grey), Solid(30, 30, Blue));
    std::vector<wxBitmap> shown = button->ShownBitmaps();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(TopLeft(shown[0]), Blue);
    EXPECT_EQ(button->GetSize(), wxSize(20, 10));  // the size stays
    Send(button, wxEVT_LEAVE_WINDOW, Outside);
    EXPECT_EQ(TopLeft(button->ShownBitmaps().at(0)), Grey);
}

TEST(GButton, KeepsItsOwnCopyOfTheCallersImage)
{
    Harness h;
    wxBitmap image = Solid(20, 10, Red);
    auto* button = new GButton(h.parent, wxID_ANY, wxDefaultPosition, image);
    {
        // The inner block ends the drawing context, which releases the bitmap before it is read
        // again below.
        wxMemoryDC dc(image);
        dc.SetBackground(wxBrush(Green));
        dc.Clear();
    }
    // Makes sure that the caller's image really turned green; otherwise the red found next would
    // prove nothing about a separate copy.
    ASSERT_EQ(TopLeft(image), Green);
    EXPECT_EQ(TopLeft(button->ShownBitmaps().at(0)), Red);
}

// The ways of giving images, written out once as files and as XPM text.
struct ImageFiles {
    wxString red, green, blue;
    ImageFiles()
    {
        auto save = [](const wxColour& colour, const char* name) {
            // CreateTempFileName already creates the file and SaveFile then overwrites it. The BMP
            // type is passed explicitly because the name has no extension to tell it from.
            wxString path = wxFileName::CreateTempFileName(name);
            Solid(12, 7, colour).ConvertToImage().SaveFile(path, wxBITMAP_TYPE_BMP);
            return path;
        };
        red = save(Red, "gbr");
        green = save(Green, "gbg");
        blue = save(Blue, "gbb");
    }
    ~ImageFiles()
    {
        // The files must outlast every button that is made from them, so they are removed only
        // when this object goes.
        wxRemoveFile(red);
        wxRemoveFile(green);
        wxRemoveFile(blue);
    }
};

// The header gives width 12, height 7, one colour and one character per pixel; a colour line and
// seven rows follow. C8 is 200, so the three XPM images have exactly the colours of Red, Green and
// Blue and can be compared with them.
const char* const RedXpm[] = {"12 7 1 1",     "r c #C80000",  "rrrrrrrrrrrr", "rrrrrrrrrrrr", "rrrrrrrrrrrr",
                              "rrrrrrrrrrrr", "rrrrrrrrrrrr", "rrrrrrrrrrrr", "rrrrrrrrrrrr"};
const char* const GreenXpm[] = {"12 7 1 1",     "g c #00C800",  "gggggggggggg",
                                "gggggggggggg", "gggggggggggg", "gggggggggggg",
                                "gggggggggggg", "gggggggggggg", "gggggggggggg"};
const char* const BlueXpm[] = {"12 7 1 1",     "b c #0000C8",  "bbbbbbbbbbbb", "bbbbbbbbbbbb", "bbbbbbbbbbbb",
                               "bbbbbbbbbbbb", "bbbbbbbbbbbb", "bbbbbbbbbbbb", "bbbbbbbbbbbb"};

struct FormCase {
    const char* name;
    // Builds the button on the given window, which then owns it; forms that need no files ignore
    // the second argument.
    std::function<GButton*(wxWindow*, const ImageFiles&)> make;
    bool hasHover, hasPressed;
    wxColour pressedLook;  // top image while held down
};

// Each form must take its size from the 12 by 7 normal image. The flags depend on the form as well
// as on the number of images: one image through a constructor turns hover and pressed on, both
// drawn with that image, while one image through Create() leaves them off. Two images give hover
// without pressed, and three or six give both.
TEST(GButton, EveryCreationFormTakesTheNormalImageSizeAndItsFlags)
{
    const wxPoint p = wxDefaultPosition;
    const std::vector<FormCase> cases = {
        {"bitmap x1",
         [&](wxWindow* w, const ImageFiles&) { return new GButton(w, wxID_ANY, p, Solid(12, 7, Red)); }, true,
         true, Red},
        {"file x1", [&](wxWindow* w, const ImageFiles& f) { return new GButton(w, wxID_ANY, p, f.red); },
         true, true, Red},
        {"xpm x1", [&](wxWindow* w, const ImageFiles&) { return new GButton(w, wxID_ANY, p, RedXpm); }, true,
         true, Red},
        {"bitmap x2",
         [&](wxWindow* w, const ImageFiles&) {
             return new GButton(w, wxID_ANY, p, Solid(12, 7, Red), Solid(12, 7, Green));
         },
         true, false, Green},
        {"file x2",
         [&](wxWindow* w, const ImageFiles& f) { return new GButton(w, wxID_ANY, p, f.red, f.green); }, true,
         false, Green},
        {"xpm x2",
         [&](wxWindow* w, const ImageFiles&) { return new GButton(w, wxID_ANY, p, RedXpm, GreenXpm); }, true,
         false, Green},
        {"file x3",
         [&](wxWindow* w, const ImageFiles& f) {
             return new GButton(w, wxID_ANY, p, f.red, f.green, f.blue);
         },
         true, true, Blue},
        {"xpm x3",
         [&](wxWindow* w, const ImageFiles&) {
             return new GButton(w, wxID_ANY, p, RedXpm, GreenXpm, BlueXpm);
         },
         true, true, Blue},
        {"xpm x6",
         [&](wxWindow* w, const ImageFiles&) {
             // The last three images belong to the second set, so the button looks the same as
             // with three until that set is chosen.
             return new GButton(w, wxID_ANY, p, RedXpm, GreenXpm, BlueXpm, BlueXpm, RedXpm, GreenXpm);
         },
         true, true, Blue},
        {"Create file x1",
         [&](wxWindow* w, const ImageFiles& f) {
             auto* b = new GButton;
             b->Create(w, wxID_ANY, p, f.red);
             return b;
         },
         false, false, Red},
        {"Create xpm x1",
         [&](wxWindow* w, const ImageFiles&) {
             auto* b = new GButton;
             b->Create(w, wxID_ANY, p, RedXpm);
             return b;
         },
         false, false, Red},
    };
    // Written once before the loop and kept until all the forms have been tried.
    ImageFiles files;
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        GButton* button = c.make(h.parent, files);
        EXPECT_EQ(button->GetSize(), wxSize(12, 7));
        EXPECT_EQ(button->HasHover(), c.hasHover);
        EXPECT_EQ(button->HasPressed(), c.hasPressed);
        EXPECT_EQ(TopLeft(button->ShownBitmaps().at(0)), Red);
        // A press without an earlier enter event is enough to bring up the hover image as well.
        // The top image, last in the list, is the one compared.
        Send(button, wxEVT_LEFT_DOWN);
        EXPECT_EQ(TopLeft(button->ShownBitmaps().back()), c.pressedLook);
    }
}

TEST(GButton, SecondImageSetIsDrawnWhenChosen)
{
    Harness h;
    // Images four to six form the second set in the same order: normal blue, hover red, pressed
    // green. Each differs from its counterpart in the first set, so a state drawn from the wrong
    // set would be seen.
    auto* button = new GButton(h.parent, wxID_ANY, wxDefaultPosition, RedXpm, GreenXpm, BlueXpm, BlueXpm,
                               RedXpm, GreenXpm);
    button->SetUseAltSet(true);
    EXPECT_EQ(TopLeft(button->ShownBitmaps().at(0)), Blue);
    Send(button, wxEVT_LEFT_DOWN);
    std::vector<wxBitmap> shown = button->ShownBitmaps();
    // Held down, the button paints the pressed image over the hover one, here both from the second
    // set.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(TopLeft(shown[0]), Red);
    EXPECT_EQ(TopLeft(shown[1]), Green);
}

TEST(GButton, UnreadableImageGivesAnEmptyButtonThatStillWorks)
{
    Harness h;
    const char* const broken[] = {"not an xpm"};
    // One maker for each way an image can fail: a missing file, malformed XPM text, a null XPM
    // pointer and an invalid bitmap.
    const std::vector<std::function<GButton*()>> makers = {
        [&] {
            // The explicit wxString selects the constructor that takes file names.
            return new GButton(h.parent, wxID_ANY, wxDefaultPosition,
                               wxString("/nonexistent/chorlet/missing.bmp"));
        },
        [&] { return new GButton(h.parent, wxID_ANY, wxDefaultPosition, broken); },
        [&] {
            // The cast gives the null pointer the XPM type, so that the XPM constructor is the one
            // called.
            return new GButton(h.parent, wxID_ANY, wxDefaultPosition,
                               static_cast<const char* const*>(nullptr));
        },
        [&] { return new GButton(h.parent, wxID_ANY, wxDefaultPosition, wxBitmap()); },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(i);
        GButton* button = makers[i]();
        EXPECT_EQ(button->GetSize(), wxSize(0, 0));
        // The list still has its one entry for the normal image, but the bitmap in it is invalid,
        // so callers have to test IsOk() before they use it.
        EXPECT_FALSE(button->ShownBitmaps().at(0).IsOk());
        // Refresh only marks the window as needing paint; Update makes the painting happen now,
        // inside the test.
        button->Refresh();
        button->Update();  // paints nothing, and does not fail
    }
}

TEST(GButtonEvent, IsKnownByNameAndClonesItself)
{
    // Creation by name works only if the class is registered with the run-time type information of
    // wxWidgets; an unknown name gives null. The caller owns the object, hence the delete below.
    wxObject* made = wxCreateDynamicObject("GButtonEvent");
    ASSERT_NE(made, nullptr);
    auto* event = dynamic_cast<GButtonEvent*>(made);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetEventType(), wxEVT_NULL);
    EXPECT_EQ(event->GetId(), 0);
    EXPECT_TRUE(wxClassInfo::FindClass("GButtonEvent")->IsKindOf(CLASSINFO(wxCommandEvent)));
    delete made;

    GButtonEvent click(GBUTTON_CLICKED, 42);
    // wxWidgets clones events that it queues, so the copy must keep its own class as well as its
    // type and id. The cast would fail if Clone() were inherited and returned a plain
    // wxCommandEvent.
    std::unique_ptr<wxEvent> copy(click.Clone());
    ASSERT_NE(dynamic_cast<GButtonEvent*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetEventType(), GBUTTON_CLICKED);
    EXPECT_EQ(copy->GetId(), 42);
    // Being a command event is what lets a click travel up to the parent windows.
    EXPECT_TRUE(copy->IsCommandEvent());
}

}  // namespace
