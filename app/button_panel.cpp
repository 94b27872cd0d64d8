#include "app/button_panel.h"

#include "app/main_frame.h"

ButtonPanel::ButtonPanel(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel"), frame(frame) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}
