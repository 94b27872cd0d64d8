#pragma once
// The strip showing the playing position of the song.

#include <wx/panel.h>

class MainFrame;

class SliderPanel : public wxPanel {
public:
    // frame is not owned.
    SliderPanel(wxWindow* parent, MainFrame* frame, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxBORDER_NONE);

    void SetRange(float min, float max);
    // May be called from the sound-device thread.
    void SetValue(float value);
    float GetValue() const;

    MainFrame* frame;

private:
    float rangeMin = 0.0f;
    float rangeMax = 100.0f;
    float value = 0.0f;
};
