/*
 * Draws the voice rows in two layers: a bitmap holding texts, marks and the focus outline, and
 * level bars painted over it at each paint. ShowVoices compares each block with the one before and
 * invalidates only what differs; OnPaint then renews the bitmap wholly, row by row, or not at all.
 * Anything that alters the whole bitmap, such as names, marks, focus or size, goes through Redraw.
 * Clicks and keys alter the mute and solo sets and pass through Changed, which repaints before
 * telling the owner.
 */
#include "app/voice_pane.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/translation.h>

#include <algorithm>
#include <cmath>

namespace {

// The window's skin: the panels' grey, the lyric bar's blue on light blue.
const wxColour PanelColour("#DDE1E6");
const wxColour RowColour("#A8E5F6");
const wxColour TextColour("#0F639C");
const wxColour DimColour("#7A96AA");
const wxColour BarColour("#1E8C3A");
const wxColour BarMutedColour("#9AA8B4");
const wxColour MuteColour("#C0392B");
const wxColour SoloColour("#D4A017");

constexpr int RowHeight = 16;
constexpr int RowGap = 1;
constexpr int Margin = 3;
// Voices 1 to 6 on the left, the rest (the drums of a percussive song) on the right.
constexpr int LeftRows = 6;
// 3 * 2 + 6 * 17 = 108 pixels. The right column needs at most five rows, so the left one sets the
// height.
constexpr int PaneHeight = Margin * 2 + LeftRows * (RowHeight + RowGap);
// A bar spans 48 dB below the loudest a voice can sound (8168).
constexpr double BarRangeDb = 48.0;
constexpr double LoudestPeak = 8168.0;
// A bar is lit in segments, as the meter's LEDs are: a segment of this many
// pixels, the last of them a gap. It falls back one segment per block shown.
constexpr int SegmentPixels = 4;

// Both tables are indexed by voice - 6, so they must keep the same order. The words are only
// marked for translation here; NoteText looks them up when it is called.
const char* const roleNames[] = {"bd", "sd", "tt", "cy", "hh"};
const char* const drumWords[] = {wxTRANSLATE("bass drum"), wxTRANSLATE("snare"), wxTRANSLATE("tom-tom"),
                                 wxTRANSLATE("cymbal"), wxTRANSLATE("hi-hat")};

}  // namespace

// The second press of a quick pair arrives as a double click; sending it to OnLeftDown makes two
// fast clicks toggle twice.
wxBEGIN_EVENT_TABLE(VoicePane, wxWindow)
    EVT_PAINT(VoicePane::OnPaint)
    EVT_LEFT_DOWN(VoicePane::OnLeftDown)
    EVT_LEFT_DCLICK(VoicePane::OnLeftDown)
    EVT_KEY_DOWN(VoicePane::OnKeyDown)
    EVT_SET_FOCUS(VoicePane::OnFocus)
    EVT_KILL_FOCUS(VoicePane::OnFocus)
    EVT_SIZE(VoicePane::OnSize)
wxEND_EVENT_TABLE()

VoicePane::VoicePane(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, PaneHeight), wxBORDER_NONE | wxWANTS_CHARS,
               "voicePane")
{
    // wxAutoBufferedPaintDC needs this style; OnPaint covers the whole client area, so nothing has
    // to be erased first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, PaneHeight));
    shown.count = 0;
}

void VoicePane::SetInstruments(std::vector<std::string> names)
{
    instruments = std::move(names);
    Redraw();
}

void VoicePane::ShowVoices(const BlockVoices& voices)
{
    // A different voice count or mode changes which rows exist, so single rows can't be patched
    // and the whole face is redrawn.
    const bool layout = voices.count != shown.count || voices.percussive != shown.percussive;
    uint32_t rows = 0;
    for (int v = 0; v < BlockVoices::MaxVoices; ++v) {
        const VoiceGlance& now = voices.voice[v];
        const VoiceGlance& was = shown.voice[v];
        // Of the peak, only the step to or from silence counts here, because NoteText drops the
        // note of a released voice at peak 0. Other peak changes move just the bar.
        if (now.instrument != was.instrument || now.note != was.note || now.keyed != was.keyed ||
            (now.peak == 0) != (was.peak == 0))
            rows |= 1u << v;
    }
    // Every other block is enough for the bars (about 20 a second), and
    // halves what the pane costs while a song plays.
    const bool barsNow = ++barTurn % 2 == 0 || rows != 0 || layout;
    // Must follow the comparison above, which reads the previous block through references into
    // shown.
    shown = voices;
    for (int v = 0; v < BlockVoices::MaxVoices; ++v) {
        const int lit = BarLength(voices.voice[v].peak);
        if (!barsNow) {
            // On a skipped block the peak is remembered, so a short hit still shows at the next
            // bar update.
            heldBars[v] = std::max(heldBars[v], lit);
            continue;
        }
        // Rises at once, falls one segment per update: from 10 lit, a block worth 4 gives 9. At 0
        // the -1 loses to lit, so a bar is never negative.
        const int bar = std::max({lit, heldBars[v], bars[v] - 1});
        heldBars[v] = 0;
        if (bar != bars[v]) {
            bars[v] = bar;
            // A row whose text changed is invalidated whole further down, bar included, so its bar
            // needs no rectangle of its own.
            if (!layout && !((rows >> v) & 1))
                RefreshRect(BarRect(v), false);
        }
    }
    if (layout) {
        Redraw();
        return;
    }
    // Only the rows whose texts changed are drawn again, each on its own.
    staleRows |= rows;
    for (int v = 0; v < BlockVoices::MaxVoices; ++v)
        if ((rows >> v) & 1)
            RefreshRect(RowRect(v), false);
}

void VoicePane::ClearVoices()
{
    // With no voices counted, VoiceCount falls back on this flag; keeping it leaves the pane at 11
    // or 9 rows when a song ends.
    const bool percussive = shown.percussive;
    shown = BlockVoices{};
    shown.percussive = percussive;
    std::fill(std::begin(bars), std::end(bars), 0);
    Redraw();
}

void VoicePane::SetMutes(VoiceSet nowMuted, VoiceSet nowSoloed)
{
    muted = nowMuted;
    soloed = nowSoloed;
    Redraw();
}

wxRect VoicePane::RowRect(int voice) const
{
    if (voice < 0 || voice >= VoiceCount())
        return {};
    const wxSize client = GetClientSize();
    const int columnWidth = (client.x - Margin * 3) / 2;
    const int column = voice < LeftRows ? 0 : 1;
    const int row = voice < LeftRows ? voice : voice - LeftRows;
    // In a pane 609 pixels wide each column gets (609 - 9) / 2 = 300. Voice index 7 is row 1 of
    // the right column, at x = 3 + 303 = 306 and y = 3 + 17 = 20.
    return wxRect(Margin + column * (columnWidth + Margin), Margin + row * (RowHeight + RowGap), columnWidth,
                  RowHeight);
}

int VoicePane::RowAt(const wxPoint& point) const
{
    for (int v = 0; v < VoiceCount(); ++v)
        if (RowRect(v).Contains(point))
            return v;
    // The point lies in a margin, in the gap between rows or below the last row.
    return -1;
}

std::string VoicePane::NoteName(int note)
{
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
    // Also keeps negative notes away from the table index. 12 gives "C-0", 69 gives "A-4".
    if (note < 12)
        return "---";
    return names[note % 12] + std::to_string(note / 12 - 1);
}

wxString VoicePane::InstrumentText(int voice) const
{
    const int instrument = shown.voice[voice].instrument;
    // A negative number means no instrument and shows "-" while voices are present; a number
    // beyond the list leaves the column blank.
    if (instrument < 0 || size_t(instrument) >= instruments.size())
        return shown.count > 0 && instrument < 0 ? wxString("-") : wxString();
    // Instrument names are ASCII as the bank stores them; anything else shows as '?'.
    wxString name;
    for (char c : instruments[size_t(instrument)])
        name += (c >= 0x20 && c < 0x7F) ? wxUniChar(c) : wxUniChar('?');
    return name;
}

wxString VoicePane::NoteText(int voice) const
{
    const VoiceGlance& glance = shown.voice[voice];
    // A note that was let go still rings until its level falls to nothing.
    if (!glance.keyed && glance.peak == 0)
        return {};
    if (shown.percussive && voice >= 6)
        return wxGetTranslation(drumWords[voice - 6]);
    return NoteName(glance.note);
}

wxString VoicePane::RowText(int voice) const
{
    if (voice < 0 || voice >= VoiceCount())
        return {};
    wxString text = wxString::Format("%d", voice + 1);
    if (shown.percussive && voice >= 6)
        text += wxString(" ") + roleNames[voice - 6];
    text += "  " + InstrumentText(voice) + "  " + NoteText(voice);
    if (muted.contains(voice))
        text += wxString("  ") + _("muted");
    if (soloed.contains(voice))
        text += wxString("  ") + _("solo");
    return text;
}

int VoicePane::BarLength(uint16_t peak) const
{
    if (peak == 0)
        return 0;
    const int segments = BarWidth() / SegmentPixels;
    const double db = 20.0 * std::log10(double(peak) / LoudestPeak);
    const double fraction = std::clamp(1.0 + db / BarRangeDb, 0.0, 1.0);
    // Any sound lights at least one segment. With a 60 pixel bar (15 segments), peak 4084 is about
    // 6 dB down, a fraction of 0.875, and lights 13; peak 32 lies just below the 48 dB span and
    // still lights 1.
    return std::max(1, int(std::lround(fraction * segments)));
}

wxRect VoicePane::BarRect(int voice) const
{
    const wxRect row = RowRect(voice);
    return wxRect(row.x + row.width * 66 / 100, row.y + 4, BarWidth(), row.height - 8);
}

void VoicePane::Redraw()
{
    // Refresh alone would only copy the old bitmap again; the flag makes OnPaint rebuild it.
    faceStale = true;
    Refresh(false);
}

int VoicePane::BarWidth() const
{
    const int columnWidth = (GetClientSize().x - Margin * 3) / 2;
    // The floor of 10 pixels leaves two whole segments even in a very narrow pane.
    return std::max(columnWidth / 5, 10);
}

void VoicePane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    if (faceStale || !face.IsOk() || face.GetSize() != client) {
        // A bitmap can't have a zero side, hence the minimum of 1. The memory DC below ends with
        // its block, which releases the bitmap before it is drawn to the screen.
        face = wxBitmap(std::max(client.x, 1), std::max(client.y, 1));
        wxMemoryDC faceDc(face);
        DrawFace(faceDc);
        faceStale = false;
        staleRows = 0;
    } else if (staleRows != 0) {
        wxMemoryDC faceDc(face);
        for (int v = 0; v < VoiceCount(); ++v)
            if ((staleRows >> v) & 1)
                DrawRow(faceDc, v);
        staleRows = 0;
    }
    // Copying the face also wipes the previous bars, since it holds only their empty slots; that
    // is how a falling bar loses its segments.
    dc.DrawBitmap(face, 0, 0);
    const uint32_t silenced = muteMaskFor(muted, soloed);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int v = 0; v < VoiceCount(); ++v) {
        if (bars[v] <= 0)
            continue;
        const bool heard = ((silenced >> v) & 1) == 0;
        const wxRect bar = BarRect(v);
        dc.SetBrush(wxBrush(heard ? BarColour : BarMutedColour));
        // The count may date from a wider pane; the limit keeps segments inside the present slot.
        const int lit = std::min(bars[v], bar.width / SegmentPixels);
        for (int segment = 0; segment < lit; ++segment)
            dc.DrawRectangle(bar.x + segment * SegmentPixels, bar.y, SegmentPixels - 1, bar.height);
    }
}

void VoicePane::DrawFace(wxDC& dc)
{
    dc.SetBackground(wxBrush(PanelColour));
    dc.Clear();
    for (int v = 0; v < VoiceCount(); ++v)
        DrawRow(dc, v);
}

void VoicePane::DrawRow(wxDC& dc, int v)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(std::min(font.GetPointSize(), 9));
    dc.SetFont(font);
    const uint32_t silenced = muteMaskFor(muted, soloed);
    const wxRect row = RowRect(v);
    const bool heard = ((silenced >> v) & 1) == 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(heard ? RowColour : PanelColour.ChangeLightness(95)));
    // Covers the row's whole rectangle, so OnPaint can redraw one stale row without clearing the
    // face.
    dc.DrawRectangle(row);
    if (HasFocus() && v == focusedRow) {
        dc.SetPen(wxPen(TextColour, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(row);
    }
    dc.SetTextForeground(heard ? TextColour : DimColour);
    const int textY = row.y + (row.height - dc.GetCharHeight()) / 2;
    // Number and role | instrument | note | bar | M S
    const int unit = row.width;
    wxString number = wxString::Format("%d", v + 1);
    if (shown.percussive && v >= 6)
        number += wxString(" ") + roleNames[v - 6];
    dc.DrawText(number, row.x + 3, textY);
    dc.DrawText(InstrumentText(v), row.x + unit * 13 / 100, textY);
    dc.DrawText(NoteText(v), row.x + unit * 37 / 100, textY);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(PanelColour));
    dc.DrawRectangle(BarRect(v));
    // The marks: lit when set, outlined when not.
    const int markSize = row.height - 4;
    const int muteX = row.GetRight() - 2 * (markSize + 3);
    const int soloX = row.GetRight() - (markSize + 3);
    const struct {
        int x;
        bool on;
        wxColour colour;
        const char* letter;
    } marks[] = {{muteX, muted.contains(v), MuteColour, "M"}, {soloX, soloed.contains(v), SoloColour, "S"}};
    for (const auto& mark : marks) {
        dc.SetPen(wxPen(mark.on ? mark.colour : DimColour));
        dc.SetBrush(mark.on ? wxBrush(mark.colour) : *wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(mark.x, row.y + 2, markSize, markSize);
        dc.SetTextForeground(mark.on ? *wxWHITE : DimColour);
        const wxSize letter = dc.GetTextExtent(mark.letter);
        dc.DrawText(mark.letter, mark.x + (markSize - letter.x) / 2, row.y + 2 + (markSize - letter.y) / 2);
    }
}

void VoicePane::OnLeftDown(wxMouseEvent& event)
{
    // Taken before the hit test, so a click between rows still gives the pane the keyboard.
    SetFocus();
    const int voice = RowAt(event.GetPosition());
    if (voice < 0)
        return;
    focusedRow = voice;
    if (event.ControlDown())
        ToggleSolo(voice);
    else
        ToggleMute(voice);
}

void VoicePane::OnKeyDown(wxKeyEvent& event)
{
    const int count = VoiceCount();
    const int key = event.GetKeyCode();
    // Shift counts as a modifier, so Tab is exempted to let Shift+Tab reach its case. Other
    // combinations are passed on, for instance to the window's shortcuts.
    if (event.HasAnyModifiers() && key != WXK_TAB) {
        event.Skip();
        return;
    }
    switch (key) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        // Adding count - 1 steps back without going negative: with 9 rows, row 0 goes to (0 + 8) %
        // 9 = 8.
        focusedRow = (focusedRow + count - 1) % count;
        Redraw();
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        focusedRow = (focusedRow + 1) % count;
        Redraw();
        break;
    case 'M':
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
        // After a change from 11 rows to 9 the focused index can still be 10; the limit makes the
        // key act on row 8, the last one.
        ToggleMute(std::min(focusedRow, count - 1));
        break;
    case 'S':
        ToggleSolo(std::min(focusedRow, count - 1));
        break;
    case 'C':
        ClearMutes();
        break;
    case WXK_TAB:
        // The window is created with wxWANTS_CHARS, so Tab arrives here as a plain key and focus
        // must be moved on by hand.
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        break;
    default:
        event.Skip();
    }
}

void VoicePane::OnFocus(wxFocusEvent& event)
{
    // The focus outline is part of the face, so gaining or losing focus makes it stale.
    Redraw();
    event.Skip();
}

void VoicePane::OnSize(wxSizeEvent& event)
{
    // Column, bar and text positions all derive from the client width.
    Redraw();
    event.Skip();
}

void VoicePane::ToggleMute(int voice)
{
    muted = muted.contains(voice) ? muted.without(voice) : muted.with(voice);
    Changed();
}

void VoicePane::ToggleSolo(int voice)
{
    soloed = soloed.contains(voice) ? soloed.without(voice) : soloed.with(voice);
    Changed();
}

void VoicePane::ClearMutes()
{
    muted = VoiceSet();
    soloed = VoiceSet();
    Changed();
}

// The common end of every change by click or key. SetMutes bypasses it, so an owner that sets
// marks from its callback does not call itself again. The callback may be unset.
void VoicePane::Changed()
{
    Redraw();
    if (mutesChanged)
        mutesChanged(muted, soloed);
}
