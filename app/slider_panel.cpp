#include "app/slider_panel.h"

#include "art/panel_art.h"
#include "controls/bitmap_from_data.h"
#include "controls/g_slider.h"

#include <wx/dcclient.h>

static wxBitmap Art(const EmbeddedImage& image)
{
    return BitmapFromData(image.data, image.length);
}

static const wxColour PanelColour("#DDE1E6");

wxBEGIN_EVENT_TABLE(SliderPanel, wxPanel)
    EVT_PAINT(SliderPanel::OnPaint)
    EVT_SIZE(SliderPanel::OnSize)
wxEND_EVENT_TABLE()

SliderPanel::SliderPanel(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel"), frame(frame)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxBitmap track = Art(PositionTrack);
    const wxBitmap thumbActive = Art(PositionThumbActive);
    // Its change events reach no handler: the position is shown, not chosen.
    slider = new GSlider(this, wxID_ANY, wxDefaultPosition, wxBORDER_NONE, "aaaa", track, track,
                         Art(PositionThumb), thumbActive, thumbActive, thumbActive);
    slider->SetRange(0.0f, 100.0f);
    slider->SetValue(0, 0.0f);
    // The window's arrows, Page Up/Down and Home seek; Tab passes it by.
    slider->SetKeyboardFocusable(false);
}

void SliderPanel::SetRange(float min, float max)
{
    slider->SetRange(min, max);
}

void SliderPanel::SetValue(float value)
{
    slider->SetValue(0, value);
}

float SliderPanel::GetValue() const
{
    return slider->GetValue(0);
}

void SliderPanel::PlaceSlider()
{
    // A panel narrower than the track puts the slider partly past its left edge.
    const wxSize panel = GetClientSize();
    const wxSize own = slider->GetSize();
    const wxPoint at((panel.x - own.x) / 2, (panel.y - own.y) / 2);
    if (slider->GetPosition() != at)
        slider->Move(at);
}

void SliderPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(PanelColour, wxBRUSHSTYLE_SOLID));
    dc.Clear();
    PlaceSlider();
}

void SliderPanel::OnSize(wxSizeEvent&)
{
    // GTK 3 draws only inside paint handlers: move now, fill in the repaint.
    PlaceSlider();
    Refresh(false);
}
