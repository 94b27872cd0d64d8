/*
 * Builds five picture buttons and a volume slider, then turns their events into calls on the frame
 * or writes to MixVolume. The constructor creates the controls and binds their handlers;
 * PlaceControls positions them on each size event and again from LayOut while painting. MixVolume
 * holds the volume itself: slider changes and ShowVolume both write it, and ShowVolumeTip reads it
 * back for the tip.
 */
#include "app/button_panel.h"

#include "app/main_frame.h"
#include "app/screen_reader.h"
#include "art/panel_art.h"
#include "base/play_state.h"
#include "controls/bitmap_from_data.h"
#include "controls/g_button.h"
#include "controls/g_slider.h"

#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/translation.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>

static wxBitmap Art(const EmbeddedImage& image)
{
    return BitmapFromData(image.data, image.length);
}

// Only paint and size are fixed here. The controls get their ids at run time, so the constructor
// binds their events itself.
wxBEGIN_EVENT_TABLE(ButtonPanel, wxPanel)
    EVT_PAINT(ButtonPanel::OnPaint)
    EVT_SIZE(ButtonPanel::OnSize)
wxEND_EVENT_TABLE()

ButtonPanel::ButtonPanel(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel"), frame(frame)
{
    // The panel paints every pixel of its background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    struct ButtonRole {
        // Address of the panel's member pointer, so the loop can store the new button there.
        GButton** button;
        const EmbeddedImage& normal;
        const EmbeddedImage& hover;
        const EmbeddedImage& pressed;
        // Still untranslated: wxTRANSLATE only marks the text for the catalogue, and
        // wxGetTranslation looks it up when the tip is set.
        const char* tip;
        void (ButtonPanel::*handler)(GButtonEvent&);
    };
    const ButtonRole buttons[] = {
        {&prevButton, PreviousButtonNormal, PreviousButtonHover, PreviousButtonPressed,
         wxTRANSLATE("Previous"), &ButtonPanel::OnPrevious},
        {&stopButton, StopButtonNormal, StopButtonHover, StopButtonPressed, wxTRANSLATE("Stop"),
         &ButtonPanel::OnStop},
        {&playButton, PlayButtonNormal, PlayButtonHover, PlayButtonPressed, wxTRANSLATE("Play"),
         &ButtonPanel::OnPlay},
        {&nextButton, NextButtonNormal, NextButtonHover, NextButtonPressed, wxTRANSLATE("Next"),
         &ButtonPanel::OnNext},
        {&openButton, OpenButtonNormal, OpenButtonHover, OpenButtonPressed, wxTRANSLATE("Open File(s)"),
         &ButtonPanel::OnOpenFiles},
    };
    for (const ButtonRole& role : buttons) {
        // The panel, as parent, deletes the button, so the member pointers own nothing.
        GButton* button = new GButton(this, wxID_ANY, wxDefaultPosition, Art(role.normal), Art(role.hover),
                                      Art(role.pressed));
        button->SetToolTip(wxGetTranslation(role.tip));
        // The generated id limits each handler to its own button.
        Bind(GBUTTON_CLICKED, role.handler, this, button->GetId());
        *role.button = button;
    }

    // These two pictures serve several slider states; wxBitmap is reference-counted, so decoding
    // them once lets the copies share pixels.
    const wxBitmap track = Art(VolumeTrack);
    const wxBitmap thumbActive = Art(VolumeThumbActive);
    volumeSlider = new GSlider(this, wxID_ANY, wxDefaultPosition, wxBORDER_NONE, "aaaa", track, track,
                               Art(VolumeThumb), thumbActive, thumbActive, thumbActive);
    volumeSlider->SetToolTip(wxString::Format(_("Volume %d%%"), 100));
    volumeSlider->SetLineKeys(true);
    Bind(GSLIDER_CHANGED, &ButtonPanel::OnVolumeChanged, this, volumeSlider->GetId());
    Bind(GSLIDER_RELEASED, &ButtonPanel::OnVolumeReleased, this, volumeSlider->GetId());
    Bind(GSLIDER_DRAG_ENDED, &ButtonPanel::OnVolumeDragEnded, this, volumeSlider->GetId());
    // This is SDL's own mixing scale (SDL_MIX_MAXVOLUME is 128), so slider values reach MixVolume
    // without conversion.
    volumeSlider->SetRange(0.0f, 128.0f);
    volumeSlider->SetValue(0, static_cast<float>(MixVolume.load()));

    backgroundTile = Art(ButtonStripTile);
}

// Runs on every paint. The tiles are drawn first, then the controls are checked against their
// places.
void ButtonPanel::LayOut(wxDC& dc)
{
    const int panelWidth = GetClientSize().x;
    // A tile of zero width would never advance x, and the loop would not end.
    if (backgroundTile.IsOk() && backgroundTile.GetWidth() > 0) {
        // The last tile may run past the right edge: a 50-pixel tile on a 120-pixel panel is drawn
        // at 0, 50 and 100.
        for (int x = 0; x < panelWidth; x += backgroundTile.GetWidth())
            dc.DrawBitmap(backgroundTile, x, 0, true);
    }
    PlaceControls();
}

void ButtonPanel::PlaceControls()
{
    wxWindow* const row[] = {prevButton, stopButton, playButton, nextButton, openButton, volumeSlider};
    // Gap to the right of the control with the same index in row; the two arrays must keep the
    // same order and length.
    const int gapAfter[] = {5, 5, 5, 10, 20, 0};
    const int rowHeight = playButton->GetSize().y;
    // The sum of gapAfter, 45, written out again: change both together or the row goes off centre.
    // With controls 355 wide in all, total is 400, and a 620-pixel panel starts the row at x =
    // 110.
    int total = 5 + 5 + 5 + 10 + 20;
    for (wxWindow* control : row)
        total += control->GetSize().x;

    // A panel narrower than the row pushes it past the left edge (x < 0).
    int x = (GetClientSize().x - total) / 2;
    for (size_t i = 0; i < std::size(row); ++i) {
        const wxSize size = row[i]->GetSize();
        // Centred on the play button's height: beside a button 38 high, a control 20 high sits at
        // y = 9.
        const wxPoint at(x, (rowHeight - size.y) / 2);
        // Painting comes through here too, so a control already in place is left alone rather than
        // moved during each paint.
        if (row[i]->GetPosition() != at)
            row[i]->Move(at);
        x += size.x + gapAfter[i];
    }
}

// The files chosen in the dialog as the file system's bytes, asked of GTK's
// own chooser: wx's GetPaths would hand them over as text.
static std::vector<std::string> chosenFiles(wxFileDialog& dialog)
{
    std::vector<std::string> paths;
    GtkWidget* chooser = dialog.GetHandle();
    if (!chooser || !GTK_IS_FILE_CHOOSER(chooser))
        return paths;
    // GTK gives the caller both the list and its strings: each name is freed once copied, the list
    // nodes after the loop.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* name = names; name; name = name->next) {
        paths.emplace_back(static_cast<const char*>(name->data));
        g_free(name->data);
    }
    g_slist_free(names);
    return paths;
}

void ButtonPanel::AddFiles(const std::vector<std::string>& paths)
{
    if (frame == nullptr)
        return;
    frame->AddPaths(paths);
}

void ButtonPanel::OnPrevious(GButtonEvent&)
{
    if (frame != nullptr)
        frame->PlayPrevious();
}

void ButtonPanel::OnStop(GButtonEvent&)
{
    if (frame != nullptr)
        frame->StopSong();
}

void ButtonPanel::OnPlay(GButtonEvent&)
{
    if (frame != nullptr)
        frame->PlayItem(-1);
}

void ButtonPanel::OnNext(GButtonEvent&)
{
    if (frame != nullptr)
        frame->PlayNext();
}

void ButtonPanel::OnOpenFiles(GButtonEvent&)
{
    OpenFiles();
}

void ButtonPanel::OpenFiles()
{
    // GTK's patterns match letter case exactly; DOS-era collections spell
    // their songs SONG.IMS as often as song.ims.
    const wxString filters = _("Songs (*.ims, *.rol)") + "|*.[iI][mM][sS];*.[rR][oO][lL]|" +
                             _("IMS Files (*.ims)") + "|*.[iI][mM][sS]|" + _("ROL Files (*.rol)") +
                             "|*.[rR][oO][lL]|" + _("Playlists (*.m3u, *.m3u8, *.pls)") +
                             "|*.[mM]3[uU];*.[mM]3[uU]8;*.[pP][lL][sS]|" + _("All Files (*)") + "|*";
    // The filter string alternates a label with its patterns, separated by bars; semicolons join
    // the patterns of one entry.
    wxFileDialog dialog(this, _("Open File(s)"), wxEmptyString, wxEmptyString, filters,
                        wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog.SetName("filedlg");  // GTK's dialog replaces the name it was given
    dialog.Centre(wxBOTH);
    const int answer = dialog.ShowModal();
    // The dialog held the pointer: the button never heard it leave.
    openButton->ForgetPointer();
    // Checked only after ForgetPointer, which a cancelled dialog needs as well.
    if (answer != wxID_OK)
        return;
    // The names are read from the live GTK widget, so this must happen before dialog goes out of
    // scope.
    AddFiles(chosenFiles(dialog));
}

// Stores the value while the thumb is still moving, so the audio callback mixes its next block at
// the new volume. The fraction is dropped: 63.9 becomes 63. The tip waits for the release or the
// end of the drag.
void ButtonPanel::OnVolumeChanged(GSliderEvent&)
{
    MixVolume = static_cast<int>(volumeSlider->GetValue(0));
    tellScreenReaders(volumeSlider);
}

void ButtonPanel::OnVolumeReleased(GSliderEvent&)
{
    ShowVolumeTip();
}

void ButtonPanel::OnVolumeDragEnded(GSliderEvent&)
{
    // A drag may end off the thumb, where no release is reported.
    ShowVolumeTip();
}

void ButtonPanel::ShowVolumeTip()
{
    // Rounds down: 64 gives 50, and 100 gives 78 (from 78.125). MainFrame::DescribeControls
    // repeats this formula for screen readers, so keep the two alike.
    const int percent = static_cast<int>(MixVolume.load() / 128.0 * 100.0);
    volumeSlider->SetToolTip(wxString::Format(_("Volume %d%%"), percent));
}

void ButtonPanel::ShowVolume(int volume)
{
    // Out-of-range input is pulled to the nearest end, 200 to 128 and -5 to 0; the slider and tip
    // then use the stored result.
    MixVolume = std::clamp(volume, 0, 128);
    volumeSlider->SetValue(0, static_cast<float>(MixVolume.load()));
    ShowVolumeTip();
    tellScreenReaders(volumeSlider);
}

void ButtonPanel::OnPaint(wxPaintEvent&)
{
    // wxWidgets requires a wxPaintDC in every paint handler; without one the region can stay
    // invalid and be painted again.
    wxPaintDC dc(this);
    LayOut(dc);
}

void ButtonPanel::OnSize(wxSizeEvent&)
{
    // GTK 3 draws only inside paint handlers, so the tiles follow in the
    // repaint this asks for; the controls move at once.
    PlaceControls();
    Refresh(false);
}
