// The transport strip inside the main window: its row layout, its buttons'
// tips, the volume slider feeding the mix volume, and the open-file dialog.

#include "gui_test_support.h"

#include "app/button_panel.h"
#include "app/main_frame.h"
#include "art/panel_art.h"
#include "base/play_state.h"
#include "controls/bitmap_from_data.h"
#include "controls/g_button.h"
#include "controls/g_slider.h"
#include "fixture_builder.h"
#include "process_values.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/tooltip.h>

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a real main window through its button strip with made-up events and checks what follows
// in the controls, the tips and the shared playback values, then checks the embedded pictures the
// strip is drawn from. Window opens the frame, and the search below finds the panel in it by
// trying a window before its children, depth first. Mouse events go straight into a control's
// handlers, so a test can read MixVolume, PlayState or a tip on the next line. Rows and screen
// contents arrive later and are waited for. Tests that change playback values declare
// KeptProcessValues before the window, so it is destroyed after the window has closed.
template <class T>
T* FindChild(wxWindow* window)
{
    if (auto* found = dynamic_cast<T*>(window))
        return found;
    for (wxWindow* child : window->GetChildren())
        if (T* found = FindChild<T>(child))
            return found;
    return nullptr;
}

// Members are initialised in the order they are declared, so frame has to stay above panel, which
// is searched for inside it. The panel pointer is only borrowed: the frame's child windows go with
// the frame.
struct Window {
    MainFrame* frame = openMainFrame();
    ButtonPanel* panel = FindChild<ButtonPanel>(frame);
    ~Window() { closeMainFrame(frame); }
};

// Hands the event to the window at once instead of queueing it, so its handlers have run when this
// returns. The real pointer does not move. The position is relative to the window and may lie
// outside it, which the drag tests rely on.
void Mouse(wxWindow* window, wxEventType type, wxPoint at, bool leftHeld)
{
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetLeftDown(leftHeld);
    // An event built by hand carries no source, so the object and the id are filled in for
    // handlers that look at them.
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->ProcessWindowEvent(event);
}

// Reads where the thumb is now, so call it again after each move. With whole-number halves, an 8 x
// 9 thumb gives its corner plus (4, 4).
wxPoint ThumbCentre(GSlider* slider)
{
    const GSliderThumb& thumb = slider->GetThumb(0);
    return wxPoint(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
}

TEST(ButtonPanel, SitsInTheWindowWithItsButtonsTipsAndFullVolume)
{
    KeptProcessValues kept;
    // Set before the window opens, so that the slider value 128 and the 100% tip expected below
    // start from a known volume and not from one left by another test.
    MixVolume = 128;
    Window w;
    ASSERT_NE(w.panel, nullptr);
    EXPECT_EQ(w.panel->frame, w.frame);
    EXPECT_EQ(w.panel->GetSize().y, 38);
    struct Case {
        GButton* button;
        const char* tip;
        wxSize size;
    };
    const Case cases[] = {{w.panel->prevButton, "Previous", {23, 23}},
                          {w.panel->stopButton, "Stop", {23, 23}},
                          {w.panel->playButton, "Play", {32, 32}},
                          {w.panel->nextButton, "Next", {23, 23}},
                          {w.panel->openButton, "Open File(s)", {23, 23}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        ASSERT_NE(c.button, nullptr);
        EXPECT_EQ(c.button->GetToolTipText(), c.tip);
        EXPECT_EQ(c.button->GetSize(), c.size);
        EXPECT_TRUE(c.button->HasHover());
        EXPECT_TRUE(c.button->HasPressed());
    }
    GSlider* volume = w.panel->volumeSlider;
    // The slider and its thumb have the sizes listed for VolumeTrack and VolumeThumb in ArtCases;
    // change them together.
    EXPECT_EQ(volume->GetSize(), wxSize(120, 14));
    EXPECT_EQ(volume->GetThumb(0).width, 8);
    EXPECT_EQ(volume->GetThumb(0).height, 9);
    EXPECT_EQ(volume->GetMin(), 0.0f);
    EXPECT_EQ(volume->GetMax(), 128.0f);
    EXPECT_EQ(volume->GetValue(0), 128.0f);
    EXPECT_EQ(volume->GetToolTipText(), "Volume 100%");
}

// The row is 23 + 5 + 23 + 5 + 32 + 5 + 23 + 10 + 23 + 20 + 120 = 289 pixels wide. The test fixes
// the distances inside the row and requires equal margins on both sides at every width tried.
TEST(ButtonPanel, RowIsCentredAndShiftsLeftWhenThePanelIsNarrow)
{
    Window w;
    ButtonPanel* p = w.panel;
    wxWindow* const row[] = {p->prevButton, p->stopButton, p->playButton,
                             p->nextButton, p->openButton, p->volumeSlider};
    // Five gaps for six controls: gaps[i - 1] lies between control i - 1 and control i.
    const int gaps[] = {5, 5, 5, 10, 20};
    const int tops[] = {4, 4, 0, 4, 4, 9};
    // The widths grow and then shrink on one window, so positions must be worked out anew at each
    // resize and not only when the window opens.
    for (int width : {620, 900, 300, 200}) {
        SCOPED_TRACE(width);
        p->SetSize(wxSize(width, 38));
        handlePendingEvents();
        // The right margin below is computed from the width asked for, so the panel must really
        // have taken it.
        ASSERT_EQ(p->GetClientSize().x, width);
        for (size_t i = 0; i < std::size(row); ++i) {
            EXPECT_EQ(row[i]->GetPosition().y, tops[i]);
            if (i > 0) {
                EXPECT_EQ(row[i]->GetPosition().x,
                          row[i - 1]->GetPosition().x + row[i - 1]->GetSize().x + gaps[i - 1]);
            }
        }
        const int left = row[0]->GetPosition().x;
        const int right = width - (row[5]->GetPosition().x + row[5]->GetSize().x);
        // An odd remainder cannot be split evenly: 620 - 289 = 331 leaves 165 on one side and 166
        // on the other, hence the tolerance of 1.
        EXPECT_LE(std::abs(left - right), 1) << "left " << left << " right " << right;
        // At 200 the row is 89 pixels too wide. Half of that hangs over each edge, so the first
        // button starts at about -44 instead of being held at 0.
        if (width < 289) {
            EXPECT_LT(left, 0);
        }
    }
}

TEST(ButtonPanel, VolumeSliderSetsTheMixVolumeAndReportsItOnRelease)
{
    struct Case {
        float value;
        int mix;
        const char* tip;
    };
    // Fractions are cut off, not rounded: 127.9 is mixed at 127 and shown as 99%, and 1 of 128 is
    // 0.78%, shown as 0%. A tip of 0% therefore does not prove silence.
    const Case cases[] = {{64.0f, 64, "Volume 50%"},
                          {127.9f, 127, "Volume 99%"},
                          {0.0f, 0, "Volume 0%"},
                          {128.0f, 128, "Volume 100%"},
                          {1.0f, 1, "Volume 0%"}};
    KeptProcessValues kept;
    Window w;
    GSlider* volume = w.panel->volumeSlider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // -1 is not among the expected volumes, so a match below shows that this event wrote the
        // value.
        MixVolume = -1;
        // The thumb is moved as well as the event sent, so the slider and the event agree on the
        // value and the release below lands on the thumb's new place.
        volume->SetValue(0, c.value);
        GSliderEvent changed(GSLIDER_CHANGED, volume->GetId());
        changed.SetEventObject(volume);
        changed.value = c.value;
        volume->ProcessWindowEvent(changed);
        EXPECT_EQ(MixVolume.load(), c.mix);
        // Released over the thumb: the tip follows only now.
        Mouse(volume, wxEVT_LEFT_UP, ThumbCentre(volume), false);
        EXPECT_EQ(volume->GetToolTipText(), c.tip);
    }
}

TEST(ButtonPanel, DraggingTheVolumeThumbToEitherEndGivesSilenceOrFullVolume)
{
    struct Case {
        int dragTo;  // far right is the minimum
        int mix;
        const char* tip;
    };
    // Both targets lie far outside the 120 pixel track, so the value must stop at 0 or 128 instead
    // of running past it.
    const Case cases[] = {{500, 0, "Volume 0%"}, {-500, 128, "Volume 100%"}};
    KeptProcessValues kept;
    Window w;
    GSlider* volume = w.panel->volumeSlider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragTo);
        // Starting from the middle, the thumb has to move whichever end it is dragged to.
        volume->SetValue(0, 64.0f);
        MixVolume = 64;
        Mouse(volume, wxEVT_LEFT_DOWN, ThumbCentre(volume), true);
        Mouse(volume, wxEVT_MOTION, wxPoint(c.dragTo, 7), true);
        // Checked before the release: the mix volume follows the thumb during the drag, while the
        // tip waits for its end.
        EXPECT_EQ(MixVolume.load(), c.mix);
        // The centre is computed again here, after the thumb has moved, so this release falls on
        // the thumb. Releases elsewhere are covered by the next test.
        Mouse(volume, wxEVT_LEFT_UP, ThumbCentre(volume), false);
        EXPECT_EQ(volume->GetToolTipText(), c.tip);
    }
}

// A drag that ends off the thumb, where no release is reported, still leaves
// the tip telling the volume the drag left.
TEST(ButtonPanel, TheVolumeTipFollowsEveryEndOfADrag)
{
    struct Case {
        const char* what;
        int dragTo;  // far right is the minimum
        // Finishes the drag in the way the case describes; it runs while the slider still counts
        // as being dragged.
        std::function<void(GSlider*)> end;
        const char* tip;
    };
    const Case cases[] = {
        {"released beyond the right end", 500,
         [](GSlider* v) { Mouse(v, wxEVT_LEFT_UP, wxPoint(500, 7), false); }, "Volume 0%"},
        {"released below the slider", -500,
         [](GSlider* v) { Mouse(v, wxEVT_LEFT_UP, wxPoint(-500, 40), false); }, "Volume 100%"},
        {"the pointer taken by another window", 500,
         [](GSlider* v) {
             // wxWidgets asserts when a window that does not hold the mouse releases it, hence the
             // check. Releasing it does not by itself send the capture-lost event, so that is
             // delivered by hand.
             if (v->HasCapture())
                 v->ReleaseMouse();
             wxMouseCaptureLostEvent lost(v->GetId());
             lost.SetEventObject(v);
             v->ProcessWindowEvent(lost);
         },
         "Volume 0%"},
    };
    KeptProcessValues kept;
    Window w;
    GSlider* volume = w.panel->volumeSlider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the tip back to 64 / 128 = 50%, which no case expects at its end, so a tip left
        // over from the case before cannot pass.
        w.panel->ShowVolume(64);
        ASSERT_EQ(volume->GetToolTipText(), "Volume 50%");
        Mouse(volume, wxEVT_LEFT_DOWN, ThumbCentre(volume), true);
        Mouse(volume, wxEVT_MOTION, wxPoint(c.dragTo, 7), true);
        // While the drag lasts the tip stays as it was.
        EXPECT_EQ(volume->GetToolTipText(), "Volume 50%");
        c.end(volume);
        // A drag still open here would also run on into the next case.
        EXPECT_FALSE(volume->IsDragging());
        EXPECT_EQ(volume->GetToolTipText(), c.tip);
    }
}

// Answers the open-file dialog without showing it, after noting how it was set up.
class FileDialogAnswer : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, so it must exist before the click that
    // opens the dialog. Declared after the window, it is removed before the window closes.
    explicit FileDialogAnswer(int answer) : answer(answer) { Register(); }
    ~FileDialogAnswer() override { Unregister(); }

    int answer;
    // Counts file dialogs only. The fields below hold the settings of the latest one.
    int shown = 0;
    wxString message, wildcard, name;
    long style = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        // wxID_NONE tells wxWidgets to carry on and show the dialog, so dialogs of other kinds
        // behave as usual.
        if (files == nullptr)
            return wxID_NONE;
        ++shown;
        message = files->GetMessage();
        wildcard = files->GetWildcard();
        name = files->GetName();
        style = files->GetWindowStyle();
        // Any value but wxID_NONE becomes the result of ShowModal, and the dialog never appears.
        return answer;
    }
    // Pure virtual in the base class, so it has to be defined although there is nothing to do.
    void Exit(wxDialog*) override {}
};

// The point (5, 5) lies inside even the smallest button, 23 x 23. Both events are handled before
// this returns, including a dialog answered by the hook.
void Click(GButton* button)
{
    Mouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5), true);
    Mouse(button, wxEVT_LEFT_UP, wxPoint(5, 5), false);
}

TEST(ButtonPanel, OpenDialogAsksForSongsAndCancelAddsNothing)
{
    Window w;
    FileDialogAnswer cancel(wxID_CANCEL);
    const int before = w.frame->listCtrl->GetItemCount();
    Click(w.panel->openButton);
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(cancel.message, "Open File(s)");
    // The patterns take SONG.IMS and Song.Ims as well as song.ims, ROL songs
    // the same way, and playlists in any letter case.
    EXPECT_EQ(cancel.wildcard, "Songs (*.ims, *.rol)|*.[iI][mM][sS];*.[rR][oO][lL]|"
                               "IMS Files (*.ims)|*.[iI][mM][sS]|"
                               "ROL Files (*.rol)|*.[rR][oO][lL]|"
                               "Playlists (*.m3u, *.m3u8, *.pls)|*.[mM]3[uU];*.[mM]3[uU]8;*.[pP][lL][sS]|"
                               "All Files (*)|*");
    // The first choice, the one the dialog opens with, shows every song and
    // nothing else.
    const wxArrayString patterns = wxSplit(cancel.wildcard.AfterFirst('|').BeforeFirst('|'), ';');
    // fnmatch with no flags respects letter case and must match the whole name. That is why the
    // patterns spell out both cases, and why "tune.rolx" and the bare "rol" are refused.
    auto shown = [&](const char* name) {
        for (const wxString& pattern : patterns)
            if (fnmatch(pattern.utf8_str(), name, 0) == 0)
                return true;
        return false;
    };
    for (const char* song : {"song.ims", "SONG.IMS", "Song.Ims", "tune.rol", "TUNE.ROL", "Tune.Rol"})
        EXPECT_TRUE(shown(song)) << song;
    for (const char* other : {"song.iss", "tune.bnk", "list.m3u", "rol", "tune.rolx"})
        EXPECT_FALSE(shown(other)) << other;
    EXPECT_EQ(cancel.name, "filedlg");
    // The flags are tested one at a time, so the dialog may carry other styles too.
    EXPECT_TRUE(cancel.style & wxFD_OPEN);
    EXPECT_TRUE(cancel.style & wxFD_MULTIPLE);
    EXPECT_EQ(w.frame->listCtrl->GetItemCount(), before);
}

// The pixels of the images a button paints now, top last.
std::vector<wxImage> Shown(GButton* button)
{
    std::vector<wxImage> images;
    for (const wxBitmap& bitmap : button->ShownBitmaps())
        images.push_back(bitmap.ConvertToImage());
    return images;
}

// Sizes are compared before pixels because std::equal reads as many bytes from b as a holds: three
// per pixel, 23 x 23 x 3 = 1587 for a small button. Transparency is not compared, and two empty
// lists count as the same.
bool SamePixels(const std::vector<wxImage>& a, const std::vector<wxImage>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].GetSize() != b[i].GetSize() ||
            !std::equal(a[i].GetData(), a[i].GetData() + a[i].GetWidth() * a[i].GetHeight() * 3,
                        b[i].GetData()))
            return false;
    return true;
}

// The dialog holds the pointer while it is open, so the button never hears
// it leave: whatever the answer, the button shows its normal image again once
// the dialog is gone, on screen too, until the pointer comes over it again.
TEST(ButtonPanel, TheOpenButtonLooksNormalAgainWhenTheDialogCloses)
{
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(answer == wxID_OK ? "chosen" : "cancelled");
        Window w;
        GButton* open = w.panel->openButton;
        // The picture is later read back from the screen, so the button has to be visible first.
        ASSERT_TRUE(waitFor([&] { return open->IsShownOnScreen(); }));
        const std::vector<wxImage> normal = Shown(open);
        Mouse(open, wxEVT_ENTER_WINDOW, wxPoint(5, 5), false);
        ASSERT_TRUE(open->IsHovered());
        const std::vector<wxImage> hover = Shown(open);
        // If hover and normal looked alike, the comparisons after the dialog would prove nothing.
        ASSERT_FALSE(SamePixels(hover, normal));

        FileDialogAnswer dialog(answer);
        Click(open);
        ASSERT_EQ(dialog.shown, 1);
        EXPECT_FALSE(open->IsHovered());
        EXPECT_FALSE(open->IsPressed());
        EXPECT_TRUE(SamePixels(Shown(open), normal));
        // Repainting happens later than the change of state, so the screen is polled. The capture
        // is a single image, so it can match only if the normal look is one bitmap as well.
        EXPECT_TRUE(waitFor([&] { return SamePixels({onScreen(open)}, normal); }))
            << "the screen still shows another image";

        // A plain move, with no enter event before it, must be enough to bring the hover image
        // back.
        Mouse(open, wxEVT_MOTION, wxPoint(5, 5), false);
        EXPECT_TRUE(open->IsHovered());
        EXPECT_TRUE(SamePixels(Shown(open), hover));
    }
}

TEST(ButtonPanel, ChosenFilesBecomeRowsInTheDialogsOrder)
{
    // Declared before the window, so the folder outlives it and the files are still there while
    // rows are being read.
    FixtureFolder files;
    std::vector<std::string> chosen;
    // The names are deliberately out of alphabetical order, so a list that sorted them would fail.
    chosen.push_back(writeBeatSong(files, "zeta.ims", 2, "Zeta"));
    chosen.push_back(writeBeatSong(files, "alpha.ims", 2, "Alpha"));
    chosen.push_back(writeBeatSong(files, "mid.ims", 2, "Mid"));
    Window w;
    wxListCtrl* list = w.frame->listCtrl;
    // The window may open with rows already in its list, so new rows are counted and addressed
    // from this number.
    const int before = list->GetItemCount();
    w.panel->AddFiles(chosen);
    // The rows are read off the GUI thread and come in while the window runs.
    ASSERT_TRUE(waitFor([&] { return !w.frame->ReadingRows(); }));
    // The loop below reads these three rows by index, so a short list has to stop the test here.
    ASSERT_EQ(list->GetItemCount(), before + 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.frame->ItemPath(before + i), chosen[i]);
        EXPECT_EQ(list->GetItemText(before + i, 0).utf8_string(), chosen[i]);
    }
    EXPECT_EQ(list->GetItemText(before, 3), "Zeta");
    EXPECT_EQ(list->GetItemText(before + 2, 3), "Mid");
}

TEST(ButtonPanel, StopWhileNothingPlaysReturnsAtOnce)
{
    KeptProcessValues kept;
    Window w;
    PlayState = Idle;
    // The click returns only when its handler does, so a stop that waited for a song to end would
    // hang here.
    Click(w.panel->stopButton);
    EXPECT_EQ(PlayState.load(), Idle);
}

// Starts at the last byte and shifts the earlier ones in below it: the bytes 54, 0, 0, 0 give 54.
// At most four bytes fit the result.
uint32_t LittleEndian(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

struct ArtCase {
    const char* name;
    const EmbeddedImage& image;
    wxSize size;
    int stripTop;  // row of the button strip where the image stands, -1 if not on it
};

// The strip rows repeat the tops expected in the row layout test: 0 for Play, 4 for the small
// buttons, 9 for the volume track. Not all states of a control share one size: OpenButtonPressed
// is 24 wide instead of 23, and PositionThumbActive is 8 high instead of 7.
const ArtCase ArtCases[] = {
    {"PreviousButtonNormal", PreviousButtonNormal, {23, 23}, 4},
    {"PreviousButtonHover", PreviousButtonHover, {23, 23}, 4},
    {"PreviousButtonPressed", PreviousButtonPressed, {23, 23}, 4},
    {"StopButtonNormal", StopButtonNormal, {23, 23}, 4},
    {"StopButtonHover", StopButtonHover, {23, 23}, 4},
    {"StopButtonPressed", StopButtonPressed, {23, 23}, 4},
    {"PlayButtonNormal", PlayButtonNormal, {32, 32}, 0},
    {"PlayButtonHover", PlayButtonHover, {32, 32}, 0},
    {"PlayButtonPressed", PlayButtonPressed, {32, 32}, 0},
    {"NextButtonNormal", NextButtonNormal, {23, 23}, 4},
    {"NextButtonHover", NextButtonHover, {23, 23}, 4},
    {"NextButtonPressed", NextButtonPressed, {23, 23}, 4},
    {"OpenButtonNormal", OpenButtonNormal, {23, 23}, 4},
    {"OpenButtonHover", OpenButtonHover, {23, 23}, 4},
    {"OpenButtonPressed", OpenButtonPressed, {24, 23}, 4},
    {"VolumeTrack", VolumeTrack, {120, 14}, 9},
    {"VolumeThumb", VolumeThumb, {8, 9}, -1},
    {"VolumeThumbActive", VolumeThumbActive, {8, 9}, -1},
    {"PositionTrack", PositionTrack, {544, 15}, -1},
    {"PositionThumb", PositionThumb, {14, 7}, -1},
    {"PositionThumbActive", PositionThumbActive, {14, 8}, -1},
    {"ButtonStripTile", ButtonStripTile, {10, 39}, 0},
};

TEST(PanelArt, EveryImageIsA24BitBmpOfItsSizeThatBlendsIntoTheStrip)
{
    const wxImage tile = BitmapFromData(ButtonStripTile.data, ButtonStripTile.length).ConvertToImage();
    ASSERT_TRUE(tile.IsOk());
    for (const ArtCase& c : ArtCases) {
        SCOPED_TRACE(c.name);
        const unsigned char* bytes = c.image.data;
        // A BMP starts with a 14 byte file header and a 40 byte info header. Stopping here when
        // there are fewer than 54 bytes keeps the reads below inside the data.
        ASSERT_GE(c.image.length, 54);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // The size the BMP states for itself must equal the embedded length, which shows up data
        // that were cut short or padded.
        EXPECT_EQ(LittleEndian(bytes + 2, 4), static_cast<uint32_t>(c.image.length));
        EXPECT_EQ(LittleEndian(bytes + 10, 4), 54u) << "pixel data right after the header";
        EXPECT_EQ(LittleEndian(bytes + 28, 2), 24u) << "bits per pixel";
        EXPECT_EQ(LittleEndian(bytes + 30, 4), 0u) << "uncompressed";

        const wxBitmap bitmap = BitmapFromData(c.image.data, c.image.length);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), c.size);
        if (c.stripTop < 0)
            continue;
        // Drawn without a mask, the corners must be the strip itself, or each
        // control would show a box around it.
        const wxImage image = bitmap.ConvertToImage();
        const int w = c.size.x, h = c.size.y;
        for (wxPoint corner : {wxPoint(0, 0), wxPoint(w - 1, 0), wxPoint(0, h - 1), wxPoint(w - 1, h - 1)}) {
            // Turns a row of the image into a row of the strip. The volume track, 14 high at row
            // 9, has its corners compared with tile rows 9 and 22; the expected colour is taken
            // from the tile's first column.
            const int row = c.stripTop + corner.y;
            EXPECT_EQ(image.GetRed(corner.x, corner.y), tile.GetRed(0, row)) << corner.x << "," << corner.y;
            EXPECT_EQ(image.GetGreen(corner.x, corner.y), tile.GetGreen(0, row));
            EXPECT_EQ(image.GetBlue(corner.x, corner.y), tile.GetBlue(0, row));
        }
    }
}

TEST(PanelArt, StripTileRepeatsWithoutASeam)
{
    const wxImage tile = BitmapFromData(ButtonStripTile.data, ButtonStripTile.length).ConvertToImage();
    ASSERT_TRUE(tile.IsOk());
    // When tiles are laid side by side, the last column of one touches the first of the next, so
    // these two must agree in every row. Columns between them are not compared.
    for (int y = 0; y < tile.GetHeight(); ++y) {
        EXPECT_EQ(tile.GetRed(0, y), tile.GetRed(tile.GetWidth() - 1, y)) << y;
        EXPECT_EQ(tile.GetGreen(0, y), tile.GetGreen(tile.GetWidth() - 1, y)) << y;
        EXPECT_EQ(tile.GetBlue(0, y), tile.GetBlue(tile.GetWidth() - 1, y)) << y;
    }
}

// Share of pixels that differ clearly between two images of one size.
double ChangedShare(const EmbeddedImage& a, const EmbeddedImage& b)
{
    const wxImage x = BitmapFromData(a.data, a.length).ConvertToImage();
    const wxImage y = BitmapFromData(b.data, b.length).ConvertToImage();
    int changed = 0;
    // Only the area both images cover is compared, since some states differ in size: 14 x 7
    // against 14 x 8 is judged over 14 x 7.
    const int w = std::min(x.GetWidth(), y.GetWidth()), h = std::min(x.GetHeight(), y.GetHeight());
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int d = std::abs(x.GetRed(i, j) - y.GetRed(i, j)) +
                    std::abs(x.GetGreen(i, j) - y.GetGreen(i, j)) +
                    std::abs(x.GetBlue(i, j) - y.GetBlue(i, j));
            // The three channel differences are added up, so 8 in each channel makes 24 and does
            // not count, while 25 does. This leaves out shifts too faint to notice.
            changed += d > 24;
        }
    }
    // The cast comes before the division, which would otherwise give 0 for any share below 1. The
    // common area must not be empty.
    return static_cast<double>(changed) / (w * h);
}

TEST(PanelArt, HoverAndPressedLookClearlyDifferent)
{
    struct Set {
        const char* name;
        const EmbeddedImage &normal, &hover, &pressed;
    };
    const Set sets[] = {
        {"Previous", PreviousButtonNormal, PreviousButtonHover, PreviousButtonPressed},
        {"Stop", StopButtonNormal, StopButtonHover, StopButtonPressed},
        {"Play", PlayButtonNormal, PlayButtonHover, PlayButtonPressed},
        {"Next", NextButtonNormal, NextButtonHover, NextButtonPressed},
        {"Open", OpenButtonNormal, OpenButtonHover, OpenButtonPressed},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        // All three pairs are needed, as two states that both differ from normal could still look
        // the same. For 23 x 23 images, more than 15% means at least 80 of 529 pixels.
        EXPECT_GT(ChangedShare(s.normal, s.hover), 0.15);
        EXPECT_GT(ChangedShare(s.hover, s.pressed), 0.15);
        EXPECT_GT(ChangedShare(s.normal, s.pressed), 0.15);
    }
    // The thumbs have only two looks, so one comparison each is enough. For the 8 x 9 volume thumb
    // the limit means at least 11 of 72 pixels.
    EXPECT_GT(ChangedShare(VolumeThumb, VolumeThumbActive), 0.15);
    EXPECT_GT(ChangedShare(PositionThumb, PositionThumbActive), 0.15);
}

}  // namespace
