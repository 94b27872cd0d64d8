/*
 * Draws a button from bitmaps and reports clicks as GBUTTON_CLICKED events. The constructors that
 * take images lead to a Create overload, which stores the bitmaps and then calls CreateWindow for
 * the window, its size and the flags for hover and press images. OnMouse and ForgetPointer keep
 * hovered and pressed up to date and ask for a repaint; OnPaint draws what ShownBitmaps picks from
 * these states and the chosen image set. A left release over the button and the plain space and
 * enter keys meet in Click.
 */
#include "controls/g_button.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/pen.h>
#include <wx/xpmdecod.h>

wxIMPLEMENT_DYNAMIC_CLASS(GButtonEvent, wxCommandEvent);
wxDEFINE_EVENT(GBUTTON_CLICKED, GButtonEvent);

GButtonEvent::GButtonEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}

// wx copies an event through Clone when it is queued for later, so the copy must have the full
// derived type.
wxEvent* GButtonEvent::Clone() const
{
    return new GButtonEvent(*this);
}

// Draws a dotted frame one pixel inside the edges, with a dot on every second pixel. At 10 by 6,
// right is 8 and bottom 4, with dots at x 1, 3, 5, 7 and y 1, 3. Below 4 pixels there is no room
// for two separate sides.
void drawFocusMark(wxDC& dc, const wxSize& size, const wxColour& colour)
{
    if (size.x < 4 || size.y < 4)
        return;
    dc.SetPen(wxPen(colour));
    const int right = size.x - 2, bottom = size.y - 2;
    for (int x = 1; x <= right; x += 2) {
        dc.DrawPoint(x, 1);
        dc.DrawPoint(x, bottom);
    }
    for (int y = 1; y <= bottom; y += 2) {
        dc.DrawPoint(1, y);
        dc.DrawPoint(right, y);
    }
}

wxColour darkestColour(const wxBitmap& image)
{
    wxColour darkest(*wxBLACK);
    if (!image.IsOk())
        return darkest;
    const wxImage pixels = image.ConvertToImage();
    // One pixel sums to at most 765, so 768 lets the first counted pixel win. Ties keep the
    // earlier pixel.
    int least = 3 * 256;
    for (int y = 0; y < pixels.GetHeight(); ++y) {
        for (int x = 0; x < pixels.GetWidth(); ++x) {
            // Mostly transparent pixels are hardly seen, so their colour does not count; if there
            // are no others, black stays.
            if (pixels.HasAlpha() && pixels.GetAlpha(x, y) < 128)
                continue;
            const int sum = pixels.GetRed(x, y) + pixels.GetGreen(x, y) + pixels.GetBlue(x, y);
            if (sum < least) {
                least = sum;
                darkest = wxColour(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y));
            }
        }
    }
    return darkest;
}

wxBitmap copyBitmap(const wxBitmap& image)
{
    // GetSubBitmap needs a valid bitmap and a rectangle inside it; anything else comes back as an
    // invalid bitmap, which OnPaint skips.
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return wxBitmap();
    // A sub-bitmap is a deep copy: later drawing into the caller's bitmap must
    // not reach the control.
    return image.GetSubBitmap(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
}

wxBitmap bitmapFromBmpFile(const wxString& fileName)
{
    wxImage image;
    {
        wxLogNull quiet;
        if (!image.LoadFile(fileName, wxBITMAP_TYPE_BMP, -1))
            return wxBitmap();
    }
    return copyBitmap(wxBitmap(image, -1));
}

wxBitmap bitmapFromXpm(const char* const* xpm)
{
    if (xpm == nullptr)
        return wxBitmap();
    wxImage image;
    {
        wxLogNull quiet;
        image = wxXPMDecoder().ReadData(xpm);
    }
    if (!image.IsOk())
        return wxBitmap();
    return copyBitmap(wxBitmap(image, -1));
}

wxBEGIN_EVENT_TABLE(GButton, wxPanel)
    EVT_PAINT(GButton::OnPaint)
    EVT_LEFT_DOWN(GButton::OnMouse)
    EVT_LEFT_UP(GButton::OnMouse)
    EVT_LEFT_DCLICK(GButton::OnMouse)
    EVT_MIDDLE_DOWN(GButton::OnMouse)
    EVT_MIDDLE_UP(GButton::OnMouse)
    EVT_MIDDLE_DCLICK(GButton::OnMouse)
    EVT_RIGHT_DOWN(GButton::OnMouse)
    EVT_RIGHT_UP(GButton::OnMouse)
    EVT_RIGHT_DCLICK(GButton::OnMouse)
    EVT_MOTION(GButton::OnMouse)
    EVT_ENTER_WINDOW(GButton::OnMouse)
    EVT_LEAVE_WINDOW(GButton::OnMouse)
    EVT_MOUSEWHEEL(GButton::OnMouse)
    EVT_ERASE_BACKGROUND(GButton::OnEraseBackground)
    EVT_KEY_DOWN(GButton::OnKeyDown)
    EVT_SET_FOCUS(GButton::OnFocusChanged)
    EVT_KILL_FOCUS(GButton::OnFocusChanged)
wxEND_EVENT_TABLE()

GButton::GButton()
{
    // Set before the window exists, which is why the other constructors start from this one: wx
    // then leaves the background to OnPaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal) : GButton()
{
    // The same image three times selects the Create with hover and press images, so both states
    // are tracked though they look alike. Create with a single image tracks neither.
    Create(parent, id, pos, normal, normal, normal);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile) : GButton()
{
    Create(parent, id, pos, normalFile, normalFile, normalFile);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm)
    : GButton()
{
    Create(parent, id, pos, normalXpm, normalXpm, normalXpm);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                 const wxBitmap& hover)
    : GButton()
{
    Create(parent, id, pos, normal, hover);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                 const wxString& hoverFile)
    : GButton()
{
    Create(parent, id, pos, normalFile, hoverFile);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                 const char* const* hoverXpm)
    : GButton()
{
    Create(parent, id, pos, normalXpm, hoverXpm);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                 const wxBitmap& hover, const wxBitmap& pressed)
    : GButton()
{
    Create(parent, id, pos, normal, hover, pressed);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                 const wxString& hoverFile, const wxString& pressedFile)
    : GButton()
{
    Create(parent, id, pos, normalFile, hoverFile, pressedFile);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                 const char* const* hoverXpm, const char* const* pressedXpm)
    : GButton()
{
    Create(parent, id, pos, normalXpm, hoverXpm, pressedXpm);
}

GButton::GButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                 const char* const* hoverXpm, const char* const* pressedXpm, const char* const* altNormalXpm,
                 const char* const* altHoverXpm, const char* const* altPressedXpm)
    : GButton()
{
    Create(parent, id, pos, normalXpm, hoverXpm, pressedXpm, altNormalXpm, altHoverXpm, altPressedXpm);
}

GButton::~GButton() = default;

// Needs the bitmaps already stored: the normal one gives the window its size and the focus mark
// its colour. Without a valid normal image the size is 0 by 0. When the window cannot be created,
// the flags stay as they were.
bool GButton::CreateWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, bool withHover,
                           bool withPressed)
{
    wxSize size(0, 0);
    if (normalBitmap.IsOk())
        size = wxSize(normalBitmap.GetWidth(), normalBitmap.GetHeight());
    if (!wxPanel::Create(parent, id, pos, size, 0, wxEmptyString))
        return false;
    hasHover = withHover;
    hasPressed = withPressed;
    useAltSet = false;
    markColour = darkestColour(normalBitmap);
    return true;
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal)
{
    normalBitmap = copyBitmap(normal);
    return CreateWindow(parent, id, pos, false, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile)
{
    normalBitmap = bitmapFromBmpFile(normalFile);
    return CreateWindow(parent, id, pos, false, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm)
{
    normalBitmap = bitmapFromXpm(normalXpm);
    return CreateWindow(parent, id, pos, false, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                     const wxBitmap& hover)
{
    normalBitmap = copyBitmap(normal);
    hoverBitmap = copyBitmap(hover);
    return CreateWindow(parent, id, pos, true, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                     const wxString& hoverFile)
{
    normalBitmap = bitmapFromBmpFile(normalFile);
    hoverBitmap = bitmapFromBmpFile(hoverFile);
    return CreateWindow(parent, id, pos, true, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                     const char* const* hoverXpm)
{
    normalBitmap = bitmapFromXpm(normalXpm);
    hoverBitmap = bitmapFromXpm(hoverXpm);
    return CreateWindow(parent, id, pos, true, false);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxBitmap& normal,
                     const wxBitmap& hover, const wxBitmap& pressed)
{
    normalBitmap = copyBitmap(normal);
    hoverBitmap = copyBitmap(hover);
    pressedBitmap = copyBitmap(pressed);
    return CreateWindow(parent, id, pos, true, true);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxString& normalFile,
                     const wxString& hoverFile, const wxString& pressedFile)
{
    normalBitmap = bitmapFromBmpFile(normalFile);
    hoverBitmap = bitmapFromBmpFile(hoverFile);
    pressedBitmap = bitmapFromBmpFile(pressedFile);
    return CreateWindow(parent, id, pos, true, true);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                     const char* const* hoverXpm, const char* const* pressedXpm)
{
    normalBitmap = bitmapFromXpm(normalXpm);
    hoverBitmap = bitmapFromXpm(hoverXpm);
    pressedBitmap = bitmapFromXpm(pressedXpm);
    return CreateWindow(parent, id, pos, true, true);
}

bool GButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const char* const* normalXpm,
                     const char* const* hoverXpm, const char* const* pressedXpm,
                     const char* const* altNormalXpm, const char* const* altHoverXpm,
                     const char* const* altPressedXpm)
{
    normalBitmap = bitmapFromXpm(normalXpm);
    hoverBitmap = bitmapFromXpm(hoverXpm);
    pressedBitmap = bitmapFromXpm(pressedXpm);
    // The second set is only stored here; it shows after SetUseAltSet(true). The window keeps the
    // size of the main normal image.
    altNormalBitmap = bitmapFromXpm(altNormalXpm);
    altHoverBitmap = bitmapFromXpm(altHoverXpm);
    altPressedBitmap = bitmapFromXpm(altPressedXpm);
    return CreateWindow(parent, id, pos, true, true);
}

// Swaps the images of a button in use. The press image, the flags and the window size stay, so a
// button created without hover does not begin to show one.
void GButton::SetBitmaps(const wxBitmap& normal, const wxBitmap& hover)
{
    normalBitmap = copyBitmap(normal);
    hoverBitmap = copyBitmap(hover);
    markColour = darkestColour(normalBitmap);
    Refresh(true);
}

void GButton::SetUseAltSet(bool use)
{
    if (useAltSet == use)
        return;
    useAltSet = use;
    Refresh(true);
}

// Does what a leave event would, for a caller that knows none will come; without it the hover
// image would stay.
void GButton::ForgetPointer()
{
    if (!hovered && !pressed)
        return;
    hovered = false;
    pressed = false;
    Refresh(true);
}

// Lists the images to draw, bottom first. Hover alone gives the hover image, hover with press
// gives both with the press image on top, and neither gives the normal one. An invalid image still
// gets into the list.
std::vector<wxBitmap> GButton::ShownBitmaps() const
{
    const wxBitmap& normal = useAltSet ? altNormalBitmap : normalBitmap;
    const wxBitmap& hover = useAltSet ? altHoverBitmap : hoverBitmap;
    const wxBitmap& press = useAltSet ? altPressedBitmap : pressedBitmap;
    std::vector<wxBitmap> shown;
    if (hovered && hasHover)
        shown.push_back(hover);
    if (pressed && hasPressed)
        shown.push_back(press);
    if (!hovered && !pressed)
        shown.push_back(normal);
    return shown;
}

void GButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    for (const wxBitmap& image : ShownBitmaps()) {
        if (image.IsOk())
            dc.DrawBitmap(image, 0, 0, false);
    }
    if (HasFocus())
        drawFocusMark(dc, GetClientSize(), markColour);
}

void GButton::OnFocusChanged(wxFocusEvent& event)
{
    // The focus mark appears or goes with the repaint; skipping the event lets wx do its own focus
    // handling too.
    Refresh(false);
    event.Skip();
}

void GButton::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // With a modifier held, the key falls through to Skip, so combinations such as Alt+Enter
        // stay available to others.
        if (event.GetModifiers() == wxMOD_NONE) {
            Click();
            return;
        }
        break;
    default:
        break;
    }
    event.Skip();
}

void GButton::Click()
{
    // ProcessEvent runs the handlers before it returns, so the event can live on the stack. Going
    // through GetEventHandler also reaches handlers pushed onto the button.
    GButtonEvent click(GBUTTON_CLICKED, GetId());
    click.SetEventObject(this);
    GetEventHandler()->ProcessEvent(click);
}

// Updates the two states from one event, acts on releases, and skips nothing. The order counts:
// hover is set first, then press, then release, and leaving clears both after that.
void GButton::OnMouse(wxMouseEvent& event)
{
    // GTK keeps sending the pointer to the window it was pressed on, so a
    // release after leaving still arrives here: only events over the button
    // count as hover and as a click.
    const wxSize size = GetClientSize();
    const wxPoint at = event.GetPosition();
    const bool over = at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;

    // Every event over the button is taken as a sign that the pointer is on
    // it, the leave event included; the leave test below clears it again.
    if (hasHover && !hovered && (over || event.Leaving())) {
        // Set once per visit, so that motion events do not ask for a repaint each time.
        hovered = true;
        Refresh(true);
    }
    if (event.LeftDown() && hasPressed) {
        pressed = true;
        Refresh(true);
    }
    if (event.LeftUp()) {
        // Cleared before the click, because the handlers run inside Click and would otherwise meet
        // a button still marked as pressed. The click does not depend on pressed, which the mouse
        // does not set on buttons without a press image.
        pressed = false;
        Refresh(true);
        if (over)
            Click();
    }
    if (event.Leaving()) {
        hovered = false;
        pressed = false;
        Refresh(true);
    }
    if (event.RightUp() && over && GetParent() != nullptr) {
        // The parent gets the event as it is, with the position in the button's coordinates, so a
        // handler there must convert it to use its own.
        GetParent()->GetEventHandler()->ProcessEvent(event);
    }
}

// Left empty so that the background is not erased before OnPaint, which would flicker.
void GButton::OnEraseBackground(wxEraseEvent&) {}
