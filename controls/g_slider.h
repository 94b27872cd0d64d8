#pragma once
// A horizontal slider drawn entirely from bitmaps, with one or more thumbs.
// The value grows towards the left: the minimum sits at the right end of the
// track, the maximum at the left end.

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>

#include <mutex>
#include <utility>
#include <vector>

// Sent on a change (drag step, wheel step, key, double click on a
// thumb: value and index of the active thumb after the change), when the
// left button is released over a thumb (fields left at 0), and when a drag of
// a thumb ends, however it ends: released anywhere, the pointer taken by
// another window, or leaving the control under GSliderNoCapture (value and
// index of the thumb that was dragged).
class GSliderEvent : public wxCommandEvent {
public:
    GSliderEvent(wxEventType type = wxEVT_NULL, int id = 0);
    GSliderEvent(const GSliderEvent& other) = default;
    wxEvent* Clone() const override;

    float value = 0.0f;
    int index = 0;

private:
    wxDECLARE_DYNAMIC_CLASS(GSliderEvent);
};

wxDECLARE_EVENT(GSLIDER_CHANGED, GSliderEvent);
wxDECLARE_EVENT(GSLIDER_RELEASED, GSliderEvent);
wxDECLARE_EVENT(GSLIDER_DRAG_ENDED, GSliderEvent);

struct GSliderThumb {
    wxBitmap normalBitmap;
    wxBitmap activeBitmap;
    bool selected = false;
    int x = 0;
    int y = 0;
    int width = 0;  // of normalBitmap; used for layout and hit testing
    int height = 0;
    float value = 0.0f;
    float defaultValue = 0.0f;  // restored by a double click; not clamped
    int grabOffset = 0;         // pointer x minus thumb centre when the drag began
};

// With this style bit the slider does not capture the mouse while dragging;
// leaving the control ends the drag instead.
constexpr long GSliderNoCapture = 0x0001;

class GSlider : public wxPanel {
public:
    GSlider();
    // The control takes the size of the background image. extraA and extraB are
    // accepted for compatibility with older callers and not used.
    GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
            const wxBitmap& background, const wxBitmap& altBackground, const wxBitmap& thumbNormal,
            const wxBitmap& extraA, const wxBitmap& extraB, const wxBitmap& thumbActive);
    // File names of Windows BMP images.
    GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
            const wxString& background, const wxString& altBackground, const wxString& thumbNormal,
            const wxString& extraA, const wxString& extraB, const wxString& thumbActive);
    GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
            const char* const* background, const char* const* altBackground, const char* const* thumbNormal,
            const char* const* extraA, const char* const* extraB, const char* const* thumbActive);
    ~GSlider() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                const wxBitmap& background, const wxBitmap& altBackground, const wxBitmap& thumbNormal,
                const wxBitmap& extraA, const wxBitmap& extraB, const wxBitmap& thumbActive);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                const wxString& background, const wxString& altBackground, const wxString& thumbNormal,
                const wxString& extraA, const wxString& extraB, const wxString& thumbActive);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                const char* const* background, const char* const* altBackground,
                const char* const* thumbNormal, const char* const* extraA, const char* const* extraB,
                const char* const* thumbActive);

    // The bounds may come in either order. Thumbs are clamped into the new range.
    virtual void SetRange(float min, float max);
    virtual float GetMin() const;
    virtual float GetMax() const;
    // GUI thread. index must be a valid thumb index (0 .. GetThumbCount() - 1).
    virtual float GetValue(int index) const;
    // Clamps into the range; repaints only when the stored value changes. May be
    // called from any thread: off the GUI thread the value is handed over and
    // applied (value, thumb position and repaint together) on the GUI thread,
    // where a burst of calls collapses to the last value.
    virtual void SetValue(int index, float value);
    virtual void SetDefaultValue(int index, float value);

    // Appends a copy of thumb 0 and spreads all thumbs evenly over 0 .. max.
    void AddThumb();
    // Removes the last thumb and spreads the rest; the last remaining thumb stays.
    void RemoveThumb();

    // Draws the alternate background instead of the background.
    void SetUseAltBackground(bool use);

    // Whether Tab stops on the slider; true unless set otherwise. Focused, it
    // steps its active thumb with Up (towards the maximum) and Down, and lets
    // every other key pass to its parents, so Tab moves on.
    void SetKeyboardFocusable(bool focusable) { keyboardFocusable = focusable; }
    bool AcceptsFocusFromKeyboard() const override
    {
        return keyboardFocusable && wxPanel::AcceptsFocusFromKeyboard();
    }
    // With true, the slider also moves its active thumb the way Left and
    // Right point (one step; the maximum lies left), to the left end with
    // Home and to the right end with End; off by default, when those keys
    // pass to the parents.
    void SetLineKeys(bool take) { lineKeys = take; }

    int GetThumbCount() const { return thumbCount; }
    int GetActiveThumb() const { return activeThumb; }
    bool IsDragging() const { return dragging; }
    int GetTrackStart() const { return trackStart; }
    int GetTrackLength() const { return trackLength; }
    const GSliderThumb& GetThumb(int index) const { return thumbs[index]; }

    // Screen x of the track pixel that shows v (clamped), and its inverse
    // (not clamped).
    int ValueToPosition(float v) const;
    float PositionToValue(int position) const;

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    void Init();
    void TakeImages(const wxBitmap& background, const wxBitmap& altBackground, const wxBitmap& thumbNormal,
                    const wxBitmap& thumbActive);
    bool CreateWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name);
    float Clamp(float v) const;
    void LayoutThumb(int index);
    void SpreadThumbs();
    void StepActiveThumb(float delta);
    void SendChanged(int index, float value);
    void SendReleased();
    // Ends a drag, if one is under way, and says so.
    void EndDrag();
    void ApplyPendingValues();

    bool useAltBackground = false;
    int trackStart = 0;
    int trackLength = 0;
    bool dragging = false;
    int activeThumb = 0;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    wxBitmap background;
    wxBitmap altBackground;
    std::vector<GSliderThumb> thumbs;
    int thumbCount = 0;

    bool keyboardFocusable = true;
    bool lineKeys = false;
    wxColour markColour;

    // Values set off the GUI thread, waiting to be applied there. The sound
    // thread writes them, the GUI thread takes them; the lock is held only for
    // the few stores and the swap.
    std::mutex pendingLock;
    std::vector<std::pair<int, float>> pendingValues;
    bool applyQueued = false;

    wxDECLARE_EVENT_TABLE();
};
