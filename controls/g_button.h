#pragma once
// A push button drawn entirely from bitmaps: normal, hover and pressed images.
// Used on the GUI thread only.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/panel.h>

#include <vector>

// Sent when the left mouse button is released over a button; its id is the
// button's id and its event object the button. Propagates to the parents.
class GButtonEvent : public wxCommandEvent {
public:
    GButtonEvent(wxEventType type = wxEVT_NULL, int id = 0);
    GButtonEvent(const GButtonEvent& other) = default;
    wxEvent* Clone() const override;

private:
    wxDECLARE_DYNAMIC_CLASS(GButtonEvent);
};

wxDECLARE_EVENT(GBUTTON_CLICKED, GButtonEvent);

// The three ways the skinned controls take an image. Each gives a private
// full-size copy, or an empty bitmap when the image cannot be had (nothing is
// shown to the user).
wxBitmap copyBitmap(const wxBitmap& image);

// The focus mark of the skinned controls: a dotted line one pixel inside the
// edge of size, every other pixel set, in colour (sharp at any scale, like
// the pixel art it sits on).
void drawFocusMark(wxDC& dc, const wxSize& size, const wxColour& colour);
// The darkest opaque colour of image (black for an empty one): the colour of
// its outline in the controls' art.
wxColour darkestColour(const wxBitmap& image);
wxBitmap bitmapFromBmpFile(const wxString& fileName);
wxBitmap bitmapFromXpm(const char* const* xpm);

class wxDC;

class GButton : public wxPanel {
public:
    GButton();

    // One image: used for normal, hover and pressed alike, so the button still
    // tracks hover and press.
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm);

    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
            const wxBitmap& hover);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
            const wxString& hoverFile);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
            const char* const* hoverXpm);

    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
            const wxBitmap& hover, const wxBitmap& pressed);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
            const wxString& hoverFile, const wxString& pressedFile);
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
            const char* const* hoverXpm, const char* const* pressedXpm);

    // Both image sets.
    GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
            const char* const* hoverXpm, const char* const* pressedXpm, const char* const* altNormalXpm,
            const char* const* altHoverXpm, const char* const* altPressedXpm);

    ~GButton() override;

    // The window takes the size of the normal image. Returns false when the
    // window could not be created. The one-image forms store the normal image
    // only: such a button never shows hover or press.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                const wxBitmap& hover);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                const wxString& hoverFile);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                const char* const* hoverXpm);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                const wxBitmap& hover, const wxBitmap& pressed);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                const wxString& hoverFile, const wxString& pressedFile);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                const char* const* hoverXpm, const char* const* pressedXpm);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                const char* const* hoverXpm, const char* const* pressedXpm, const char* const* altNormalXpm,
                const char* const* altHoverXpm, const char* const* altPressedXpm);

    // Replaces the first set's normal and hover images with copies and repaints;
    // the flags and the window size stay as they are.
    void SetBitmaps(const wxBitmap& normal, const wxBitmap& hover);

    // Shows the normal image, as when the pointer leaves, for a leave that was
    // never heard: a modal dialog opened from the click holds the pointer.
    // The next event over the button shows hover again.
    void ForgetPointer();

    // Draws the second image set instead of the first.
    void SetUseAltSet(bool use);

    // Whether Tab stops on the button (a button that does nothing is left
    // out); true unless set otherwise.
    void SetKeyboardFocusable(bool focusable) { keyboardFocusable = focusable; }
    bool AcceptsFocusFromKeyboard() const override
    {
        return keyboardFocusable && wxPanel::AcceptsFocusFromKeyboard();
    }
    // The colour of the focus mark: the darkest colour of the normal image,
    // so the mark looks drawn with the button's own outline.
    wxColour FocusMarkColour() const { return markColour; }

    bool IsHovered() const { return hovered; }
    bool IsPressed() const { return pressed; }
    bool HasHover() const { return hasHover; }
    bool HasPressed() const { return hasPressed; }
    // The images painted in the current state, bottom first (hover under pressed).
    std::vector<wxBitmap> ShownBitmaps() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    // Space and Enter press the focused button as a click does.
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChanged(wxFocusEvent& event);
    void Click();

    bool CreateWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, bool withHover, bool withPressed);

    bool useAltSet = false;
    bool hasHover = false;
    bool hasPressed = false;
    wxBitmap normalBitmap;
    wxBitmap hoverBitmap;
    wxBitmap pressedBitmap;
    wxBitmap altNormalBitmap;
    wxBitmap altHoverBitmap;
    wxBitmap altPressedBitmap;
    bool hovered = false;
    bool pressed = false;
    bool keyboardFocusable = true;
    wxColour markColour;

    wxDECLARE_EVENT_TABLE();
};
