#pragma once
// The LED spectrum meter strip at the top of the window: one column of LEDs per
// band with falling bars and peak marks, and the repeat-mode and play-mode
// buttons. Everything runs on the GUI thread except SetLevels, which the
// sound-device thread calls and which touches only the guarded band values.

#include "controls/meter_bands.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/pen.h>

#include <vector>

class GButton;
class wxMenu;
class wxTimer;
class wxTimerEvent;
class wxDC;

enum {
    ID_NO_REPEAT = 6019,
    ID_REPEAT_THIS = 6020,
    ID_REPEAT_ALL = 6021,
};

class PeakMeter : public wxPanel {
public:
    PeakMeter(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~PeakMeter() override;

    void SetBandCount(int nNumBands, int nLedBands);
    void SetLevelRange(int nMin, int nMed, int nMax);
    void GetLevelRange(int* nMin, int* nMed, int* nMax) const;
    void SetPeakHold(int ticks);
    void SetPanelColour(const wxColour& colour);
    void SetLedColours(const wxColour& low, const wxColour& medium, const wxColour& high);
    void ShowPeaks(bool show);
    bool IsShowingPeaks() const { return showPeaks; }

    // Sound-device thread: stores clamped levels and raised peaks; draws nothing.
    bool SetLevels(const int* ArrayValue, int nOffset, int count);

    bool StartTimer(int interval);
    bool StopTimer();
    bool IsTimerRunning() const;

    // One decay step: lowers bars and peaks. The timer's tick, not the step,
    // asks for the repaint.
    void Decay();

    // For the window's tests.
    const MeterBands& Bands() const { return bands; }
    GButton* RepeatButton() const { return repeatButton; }
    GButton* PlayModeButton() const { return playModeButton; }
    GButton* SideButton() const { return sideButton; }
    wxMenu* RepeatMenu() const { return repeatMenu; }
    int TimerInterval() const { return timerInterval; }
    wxPoint Origin() const { return wxPoint(originX, originY); }
    int PaintCount() const { return paintCount; }
    // Paints that put together the columns alone, as a tick's paint does.
    int ColumnPaintCount() const { return columnPaintCount; }
    // The panel as the last resize drew it, without the columns.
    const wxBitmap& FaceImage() const { return face; }

    // Draws the grid and the LED columns of the bands as they stand, point by
    // point and line by line, with their bottom-left at (ox, oy): the
    // reference for what the paints show.
    void DrawBands(wxDC& dc, int ox, int oy);

    // Sets RepeatMode and gives the repeat button that mode's look, as its
    // menu does.
    void ShowRepeatMode(int mode);

private:
    void ResetBands();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnRepeatButton(wxCommandEvent& event);
    void OnNoRepeat(wxCommandEvent& event);
    void OnRepeatAll(wxCommandEvent& event);
    void OnRepeatThis(wxCommandEvent& event);

    wxColour panelColour;
    wxColour lowColour{0, 255, 0};
    wxColour mediumColour{255, 255, 0};
    wxColour highColour{255, 0, 0};
    int minLevel = 60;
    int medLevel = 80;
    int maxLevel = 100;
    int bandCount = 8;
    int ledCount = 8;
    int holdTicks = 10;
    bool showPeaks = true;
    int originX = 0;
    int originY = 0;
    int timerInterval = 10;
    GButton* playModeButton = nullptr;
    GButton* repeatButton = nullptr;
    GButton* sideButton = nullptr;
    MeterBands bands;
    wxMenu* repeatMenu = nullptr;
    wxTimer* timer = nullptr;

    // The panel as the last resize drew it (colour, background, side
    // images), which every paint shows, and the LED grid over it, which a
    // paint copies in with one blit instead of drawing some four thousand
    // points.
    wxBitmap face;
    wxBitmap gridImage;
    wxPoint gridOrigin{-1, -1};
    int gridBands = -1;
    int gridLeds = -1;
    // Whether the grid image shows n columns with their bottom-left at (ox, oy).
    bool GridImageFits(int ox, int oy, int n) const;
    wxRect GridImageRect() const;
    // The grid of n columns, point by point.
    void DrawGrid(wxDC& dc, int ox, int oy, int n);
    // The pens and brushes of every paint, made once.
    const wxPen gridA{wxColour(0x20, 0x90, 0xD1), 1, wxPENSTYLE_SOLID};
    const wxPen gridB{wxColour(0xA8, 0xE5, 0xF6), 1, wxPENSTYLE_SOLID};
    const wxBrush litBrush{wxColour(0xFF, 0xFF, 0xFF), wxBRUSHSTYLE_SOLID};
    const wxBrush peakBrush{wxColour(0x0F, 0x63, 0x9C), wxBRUSHSTYLE_SOLID};

    // What a column shows: its lit rows and the row of its peak mark (-1
    // without peak marks).
    struct ShownColumn {
        int lit = 0;
        int peak = -1;
        bool operator!=(const ShownColumn& o) const { return lit != o.lit || peak != o.peak; }
    };
    ShownColumn ColumnOf(const MeterBand& band) const;
    // The columns of the bands as they stand, one per band.
    void TakeColumns(std::vector<ShownColumn>& columns) const;
    // The grid and the columns with their bottom-left at (ox, oy); onFace
    // when they go over the face, which lets the grid come from its image.
    void DrawColumns(wxDC& dc, int ox, int oy, const std::vector<ShownColumn>& columns, bool onFace);
    // The columns the paints draw over the face, empty until the first paint
    // with the timer running after a resize; and those the window shows,
    // empty when it may show others (a fresh face, a paint of part of them).
    std::vector<ShownColumn> drawn;
    std::vector<ShownColumn> shown;
#ifdef __WXGTK3__
    // The grid image and the columns drawn, with the bottom-left at (ox,
    // oy), into GTK's drawing context of a paint.
    void PaintColumns(cairo_t* cr, int ox, int oy);
#endif
    // Every pixel the columns can touch.
    wxRect ColumnArea() const;
    // Whether the paint a tick would bring about, after its two decay steps,
    // would draw any column otherwise than the window shows it.
    bool ColumnsWouldChange() const;
    // The paint's own decay steps reach OnTimer too; they must not ask for
    // another paint, which would decay and ask again without end.
    bool painting = false;
    int paintCount = 0;
    int columnPaintCount = 0;

    wxDECLARE_EVENT_TABLE();
};
