#pragma once
// The lyrics bar of the main window: a rounded light-blue picture centred in
// the panel with a GHanLabel on it carrying the current lyric line.
// GUI thread only: the sound-device thread hands lines over through the window.

#include "hangul/hangul_font_set.h"

#include <wx/panel.h>

#include <cstddef>

class GHanLabel;
class MainFrame;

class IssViewer : public wxPanel {
public:
    // fonts: where the label that carries the line reads its fonts.
    IssViewer(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos, const wxSize& size,
              long style, const HangulFontFiles& fonts);

    // Shows a Johab line (read up to its first NUL, at most maxBytes). Lines
    // given before the first paint are dropped: the label does not exist yet.
    void showLine(const char* line, size_t maxBytes = static_cast<size_t>(-1));
    // Leaves one blank on the bar.
    void clearLine();

    GHanLabel* label() const { return hanLabel; }
    wxPoint picturePosition() const { return picturePos; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLabelClicked(wxCommandEvent& event);

    MainFrame* frame;
    HangulFontFiles fontFiles;
    GHanLabel* hanLabel = nullptr;
    wxPoint picturePos;

    wxDECLARE_EVENT_TABLE();
};
