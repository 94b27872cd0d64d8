#pragma once
// The strip of transport controls at the bottom of the main window.

#include <wx/panel.h>

class MainFrame;

class ButtonPanel : public wxPanel {
public:
    // frame is not owned; its playlist operations are called on the GUI thread.
    ButtonPanel(wxWindow* parent, MainFrame* frame, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxBORDER_NONE);

    MainFrame* frame;
};
