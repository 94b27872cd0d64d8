/*
 * Draws the lyrics bar, a picture centred in the panel, with a label over it that holds one line
 * of text. The first paint creates the label, so text calls before it do nothing. A resize only
 * requests a repaint, and that paint recomputes the picture position and moves the label with it.
 */
#include "hangul/iss_viewer.h"

#include "art/panel_art.h"
#include "controls/bitmap_from_data.h"
#include "hangul/g_han_label.h"

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(IssViewer, wxPanel)
    EVT_PAINT(IssViewer::OnPaint)
    EVT_ERASE_BACKGROUND(IssViewer::OnEraseBackground)
    EVT_SIZE(IssViewer::OnSize)
wxEND_EVENT_TABLE()

namespace {

const wxBitmap& barPicture()
{
    // Built on the first call rather than at program start, when wxWidgets is not yet ready to
    // create bitmaps.
    static const wxBitmap picture = BitmapFromData(LyricsBar.data, LyricsBar.length);
    return picture;
}

}  // namespace

IssViewer::IssViewer(wxWindow* parent, MainFrame* frame, wxWindowID id, const wxPoint& pos,
                     const wxSize& size, long style, const HangulFontFiles& fonts)
    : wxPanel(parent, id, pos, size, style, "panel"), frame(frame), fontFiles(fonts)
{
    // wxAutoBufferedPaintDC requires this style, which leaves filling the whole background to
    // OnPaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void IssViewer::showLine(const char* line, size_t maxBytes)
{
    if (hanLabel)
        hanLabel->setText(line, maxBytes);
}

void IssViewer::clearLine()
{
    if (hanLabel)
        hanLabel->setText(" ");
}

void IssViewer::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour("#DDE1E6"), wxBRUSHSTYLE_SOLID));
    dc.Clear();

    const wxSize client = GetClientSize();
    // A client 800 wide gives x = (800 - 594) / 2 = 103; one narrower than 594 gives a negative x,
    // cutting both ends.
    picturePos = wxPoint((client.x - 594) / 2, (client.y - 40) / 2);
    const wxBitmap& picture = barPicture();
    if (picture.IsOk())
        dc.DrawBitmap(picture, picturePos, true);

    if (!hanLabel) {
        hanLabel = new GHanLabel(this, wxID_ANY, wxDefaultPosition, wxSize(0, 16), "", wxColour("#0F639C"),
                                 wxColour("#A8E5F6"), fontFiles);
        hanLabel->SetToolTip("this is tooltip");
        // Clicks on the label stop here; the window has nothing to do with them.
        hanLabel->Connect(hanLabel->GetId(), GHANLABEL_CLICKED,
                          wxCommandEventHandler(IssViewer::OnLabelClicked), nullptr, this);
    }
    const int labelHeight = hanLabel->GetSize().y;
    hanLabel->Move(picturePos.x + 35, (client.y - labelHeight) / 2);
}

void IssViewer::OnEraseBackground(wxEraseEvent&) {}

void IssViewer::OnSize(wxSizeEvent& event)
{
    Refresh(true);
    event.Skip();
}

void IssViewer::OnLabelClicked(wxCommandEvent&) {}
