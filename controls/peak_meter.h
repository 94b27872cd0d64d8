#pragma once
// The LED spectrum meter strip at the top of the window: one column of LEDs per
// band with falling bars and peak marks, and the repeat-mode and play-mode
// buttons. Everything runs on the GUI thread except SetLevels, which the
// sound-device thread calls and which touches only the guarded band values.

#include "controls/meter_bands.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>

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

    // One decay step: asks for a repaint and lowers bars and peaks.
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

    // Draws the LED columns with their bottom-left at (ox, oy).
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

    // The off-screen image shown by every paint: the size handler draws the
    // panel background into it, each paint the LED columns over it.
    wxBitmap buffer;
    // The LED grid over the background, drawn once per size: a paint copies it
    // in with one blit instead of drawing some four thousand points.
    wxBitmap gridImage;
    wxPoint gridOrigin{-1, -1};
    int gridBands = -1;
    int gridLeds = -1;
    void DrawGrid(wxDC& dc, int ox, int oy);
    // Refresh requests made while painting would, on GTK, schedule another
    // paint, which would decay and refresh again without end.
    bool painting = false;
    int paintCount = 0;

    wxDECLARE_EVENT_TABLE();
};
