#pragma once
// The strip showing the playing position of the song: one bitmap slider,
// centred on a plain background. It only displays; dragging the thumb does
// not seek, and the next sound block puts the thumb back.

#include <wx/panel.h>

class GSlider;
class MainFrame;

class SliderPanel : public wxPanel {
public:
    // frame is not owned.
    SliderPanel(wxWindow* parent, MainFrame* frame, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxBORDER_NONE);

    // Song ticks while a song plays (0 .. total ticks), 0 .. 100 at rest.
    // GUI thread.
    void SetRange(float min, float max);
    // The thumb's value. Any thread: from the sound thread the value is handed
    // to the GUI thread, which moves and repaints the thumb.
    void SetValue(float value);
    // GUI thread; a value handed over from another thread shows here once the
    // GUI thread has applied it.
    float GetValue() const;

    MainFrame* frame;
    GSlider* slider = nullptr;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void PlaceSlider();

    wxDECLARE_EVENT_TABLE();
};
