#pragma once
// One line of Johab-coded text drawn with the Hangul bitmap fonts on the lyrics
// bar's light blue, sized to its text (8 pixels a byte, 16 high). GUI thread only.

#include "hangul/hangul_font_set.h"

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/panel.h>

#include <cstddef>
#include <string>

// Sent on the release of a left click; id is the label's id, object the label.
class GHanLabelEvent : public wxCommandEvent {
public:
    GHanLabelEvent(wxEventType type = wxEVT_NULL, int id = 0);
    GHanLabelEvent(const GHanLabelEvent& other) = default;
    wxEvent* Clone() const override;

private:
    wxDECLARE_DYNAMIC_CLASS(GHanLabelEvent);
};

wxDECLARE_EVENT(GHANLABEL_CLICKED, GHanLabelEvent);

class GHanLabel : public wxPanel {
public:
    // Loads the Hangul font (layout 0), the English font and the special font
    // from files, in that order.
    GHanLabel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const char* text,
              const wxColour& foreground, const wxColour& background, const HangulFontFiles& files);

    // Keeps its own copy of the text up to its first NUL, reading at most
    // maxBytes (a 64-byte lyric record need not end in a NUL), and resizes to
    // (8 x bytes, 16).
    void setText(const char* text, size_t maxBytes = static_cast<size_t>(-1));
    const std::string& text() const { return labelText; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);

    HangulFontSet fonts;
    std::string labelText;
    wxColour foregroundColour;
    wxColour backgroundColour;

    wxDECLARE_EVENT_TABLE();
};
