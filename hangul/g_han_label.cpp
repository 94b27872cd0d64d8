/*
 * Shows one line of text in a panel and turns a released left button into a command event. The
 * constructor loads the fonts; after that the stored string is what setText replaces and what
 * every paint draws anew, so no rendered image is kept between paints.
 */
#include "hangul/g_han_label.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <cstring>

wxIMPLEMENT_DYNAMIC_CLASS(GHanLabelEvent, wxCommandEvent);
wxDEFINE_EVENT(GHANLABEL_CLICKED, GHanLabelEvent);

GHanLabelEvent::GHanLabelEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}

// wx clones an event when it is queued for later handling, so the copy has to have this derived
// type.
wxEvent* GHanLabelEvent::Clone() const
{
    return new GHanLabelEvent(*this);
}

wxBEGIN_EVENT_TABLE(GHanLabel, wxPanel)
    EVT_PAINT(GHanLabel::OnPaint)
    EVT_ERASE_BACKGROUND(GHanLabel::OnEraseBackground)
    EVT_MOUSE_EVENTS(GHanLabel::OnMouse)
wxEND_EVENT_TABLE()

GHanLabel::GHanLabel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     const char* text, const wxColour& foreground, const wxColour& background,
                     const HangulFontFiles& files)
    : wxPanel(parent, id, pos, size, 0, wxEmptyString), foregroundColour(foreground),
      backgroundColour(background)
{
    // wxAutoBufferedPaintDC requires this style, and it has to be set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    fonts.loadHangul(files.han, 0);
    fonts.loadEnglish(files.english);
    fonts.loadSpecial(files.special);
    if (text != nullptr)
        labelText = text;
}

void GHanLabel::setText(const char* text, size_t maxBytes)
{
    labelText.clear();
    if (text != nullptr) {
        size_t n = 0;
        // The limit is tested before the byte is read, so a full field without a NUL is not read
        // past its end.
        while (n < maxBytes && text[n] != '\0')
            ++n;
        labelText.assign(text, n);
    }
    // Five bytes give 40 x 16; null or empty text gives width 0.
    SetSize(wxSize(8 * static_cast<int>(labelText.size()), 16));
    Refresh(false);
}

void GHanLabel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour("#A8E5F6"), wxBRUSHSTYLE_SOLID));
    dc.Clear();
    fonts.drawText(dc, 0, 0, labelText.c_str(), foregroundColour, backgroundColour);
}

void GHanLabel::OnEraseBackground(wxEraseEvent&) {}

void GHanLabel::OnMouse(wxMouseEvent& event)
{
    if (event.LeftUp()) {
        Refresh(true);
        GHanLabelEvent click(GHANLABEL_CLICKED, GetId());
        click.SetEventObject(this);
        GetEventHandler()->ProcessEvent(click);
    } else if (event.Leaving()) {
        Refresh(true);
    } else if (event.RightUp()) {
        // The event is passed on unchanged, so its position is still relative to this label, not
        // to the parent.
        if (wxWindow* parent = GetParent())
            parent->GetEventHandler()->ProcessEvent(event);
    }
}
