#include "app/slider_panel.h"

#include "app/main_frame.h"

SliderPanel::SliderPanel(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel"), frame(frame) {
    SetBackgroundColour(wxColour("#DDE1E6"));
}

void SliderPanel::SetRange(float min, float max) {
    rangeMin = min;
    rangeMax = max;
}

void SliderPanel::SetValue(float v) { value = v; }

float SliderPanel::GetValue() const { return value; }
