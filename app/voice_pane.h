#pragma once
// The voice pane: one row per voice of the song heard, with its number and
// role, the instrument it holds, the note it sounds, a level bar from the
// chip's own output for that voice, and its mute and solo marks. A click
// mutes a row, Ctrl+click solos it; with the pane focused, Up and Down move
// between rows, M or Space mutes, S solos, C clears every mute and solo.
//
// GUI thread only. It shows what it is handed (ShowVoices) and tells the
// window when the listener changes the mutes (mutesChanged); it never reaches
// the sound side itself.

#include "driver/voice_set.h"
#include "engine/block_renderer.h"

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

class VoicePane : public wxWindow {
public:
    VoicePane(wxWindow* parent, wxWindowID id);

    // The song's instruments by number (the song's own names), for the
    // instrument column. An empty list shows no names.
    void SetInstruments(std::vector<std::string> names);
    // The voices in the block heard now; repaints only what changed.
    void ShowVoices(const BlockVoices& voices);
    // No song: the rows keep their numbers and marks, nothing else.
    void ClearVoices();

    VoiceSet Muted() const { return muted; }
    VoiceSet Soloed() const { return soloed; }
    // Shows these marks; does not call mutesChanged.
    void SetMutes(VoiceSet muted, VoiceSet soloed);
    // Called after every change the listener makes.
    std::function<void(VoiceSet muted, VoiceSet soloed)> mutesChanged;

    // Where voice's row lies in the pane's client area; empty for a voice the
    // mode lacks.
    wxRect RowRect(int voice) const;
    int FocusedRow() const { return focusedRow; }
    // What the row shows now as text: "7 bd  SNARE  C-4" style, for tests and
    // screen readers.
    wxString RowText(int voice) const;

    // The note as a tracker writes it: C-4 for 60 (middle C), C#4, ...
    static std::string NoteName(int note);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    int RowAt(const wxPoint& point) const;
    int VoiceCount() const { return shown.count > 0 ? shown.count : (shown.percussive ? 11 : 9); }
    void ToggleMute(int voice);
    void ToggleSolo(int voice);
    void ClearMutes();
    void Changed();
    // The bar's length in segments for a peak, on a scale of decibels.
    int BarLength(uint16_t peak) const;
    int BarWidth() const;
    wxRect BarRect(int voice) const;
    // Everything but the bars' fill, into the face kept between paints.
    void DrawFace(wxDC& dc);
    void DrawRow(wxDC& dc, int voice);
    // The face is drawn anew at the next paint (texts, marks, focus changed).
    void Redraw();
    wxString InstrumentText(int voice) const;
    wxString NoteText(int voice) const;

    std::vector<std::string> instruments;
    BlockVoices shown;
    // Lit segments per bar. Bars fall back slowly, as the meter's LEDs do,
    // rather than flicker from block to block.
    int bars[BlockVoices::MaxVoices] = {};
    // The highest bars of a block whose repaint was left to the next one.
    int heldBars[BlockVoices::MaxVoices] = {};
    unsigned barTurn = 0;
    VoiceSet muted;
    VoiceSet soloed;
    int focusedRow = 0;
    // What the pane shows but its bars, drawn when that changes: while a song
    // plays only the bars move from block to block, and text is the costly
    // part of a paint.
    wxBitmap face;
    bool faceStale = true;
    uint32_t staleRows = 0;  // rows of the face to draw again, one bit per voice

    wxDECLARE_EVENT_TABLE();
};
