/*
 * Draws a horizontal slider from bitmaps and turns mouse, wheel and key input into thumb values.
 * Each Create overload stores the images through TakeImages before CreateWindow makes the window,
 * because the window's size comes from the background and its size handler works on the thumbs.
 * Input goes through SetValue, which clamps, lays out and repaints but sends nothing; SendChanged
 * then tells the listeners. Values set on another thread wait in pendingValues until
 * ApplyPendingValues replays them on the GUI thread. Drags, wheel and keys move the thumb named by
 * activeThumb, which must stay a valid index.
 */
#include "controls/g_slider.h"

#include "controls/g_button.h"

#include <wx/dcclient.h>
#include <wx/thread.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(GSliderEvent, wxCommandEvent);
wxDEFINE_EVENT(GSLIDER_CHANGED, GSliderEvent);
wxDEFINE_EVENT(GSLIDER_RELEASED, GSliderEvent);
wxDEFINE_EVENT(GSLIDER_DRAG_ENDED, GSliderEvent);

GSliderEvent::GSliderEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}

// Queued events are delivered as clones, so the copy has to be a whole GSliderEvent; the base
// class version would drop value and index.
wxEvent* GSliderEvent::Clone() const
{
    return new GSliderEvent(*this);
}

// The second press of a double click arrives as a DCLICK in place of a DOWN, so both kinds are
// routed. The mouse entries share OnMouse, which tells them apart.
wxBEGIN_EVENT_TABLE(GSlider, wxPanel)
    EVT_SIZE(GSlider::OnSize)
    EVT_PAINT(GSlider::OnPaint)
    EVT_ERASE_BACKGROUND(GSlider::OnEraseBackground)
    EVT_KILL_FOCUS(GSlider::OnKillFocus)
    EVT_SET_FOCUS(GSlider::OnSetFocus)
    EVT_LEFT_DOWN(GSlider::OnMouse)
    EVT_LEFT_UP(GSlider::OnMouse)
    EVT_LEFT_DCLICK(GSlider::OnMouse)
    EVT_MIDDLE_DOWN(GSlider::OnMouse)
    EVT_MIDDLE_UP(GSlider::OnMouse)
    EVT_MIDDLE_DCLICK(GSlider::OnMouse)
    EVT_RIGHT_DOWN(GSlider::OnMouse)
    EVT_RIGHT_UP(GSlider::OnMouse)
    EVT_RIGHT_DCLICK(GSlider::OnMouse)
    EVT_MOTION(GSlider::OnMouse)
    EVT_ENTER_WINDOW(GSlider::OnMouse)
    EVT_LEAVE_WINDOW(GSlider::OnMouse)
    EVT_MOUSEWHEEL(GSlider::OnMouse)
    EVT_KEY_DOWN(GSlider::OnKeyDown)
    EVT_MOUSE_CAPTURE_LOST(GSlider::OnCaptureLost)
wxEND_EVENT_TABLE()

GSlider::GSlider()
{
    Init();
}

GSlider::GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                 const wxBitmap& background, const wxBitmap& altBackground, const wxBitmap& thumbNormal,
                 const wxBitmap& extraA, const wxBitmap& extraB, const wxBitmap& thumbActive)
{
    Init();
    // The result is dropped here. A caller that must know whether the window was made uses the
    // default constructor and then calls Create.
    Create(parent, id, pos, style, name, background, altBackground, thumbNormal, extraA, extraB, thumbActive);
}

GSlider::GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                 const wxString& background, const wxString& altBackground, const wxString& thumbNormal,
                 const wxString& extraA, const wxString& extraB, const wxString& thumbActive)
{
    Init();
    Create(parent, id, pos, style, name, background, altBackground, thumbNormal, extraA, extraB, thumbActive);
}

GSlider::GSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                 const char* const* background, const char* const* altBackground,
                 const char* const* thumbNormal, const char* const* extraA, const char* const* extraB,
                 const char* const* thumbActive)
{
    Init();
    Create(parent, id, pos, style, name, background, altBackground, thumbNormal, extraA, extraB, thumbActive);
}

GSlider::~GSlider() = default;

void GSlider::Init()
{
    dragging = false;
    activeThumb = 0;
    useAltBackground = false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

// Starts over with a single thumb of value 0, whatever was there before. Layout and hit testing
// use the size of the normal image, so an active image of another size is still drawn from the
// same top left corner.
void GSlider::TakeImages(const wxBitmap& back, const wxBitmap& altBack, const wxBitmap& thumbNormal,
                         const wxBitmap& thumbActive)
{
    GSliderThumb thumb;
    thumb.normalBitmap = thumbNormal;
    thumb.activeBitmap = thumbActive;
    if (thumbNormal.IsOk()) {
        thumb.width = thumbNormal.GetWidth();
        thumb.height = thumbNormal.GetHeight();
    }
    thumbs.assign(1, thumb);
    thumbCount = 1;
    activeThumb = 0;
    background = back;
    altBackground = altBack;
    markColour = darkestColour(thumbNormal);
}

bool GSlider::CreateWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style,
                           const wxString& name)
{
    wxSize size(0, 0);
    if (background.IsOk())
        size = wxSize(background.GetWidth(), background.GetHeight());
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

bool GSlider::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                     const wxBitmap& back, const wxBitmap& altBack, const wxBitmap& thumbNormal,
                     const wxBitmap&, const wxBitmap&, const wxBitmap& thumbActive)
{
    // The alternate background is cut to the background's size, so both paint
    // the same area; a smaller alternate image is cut to what it has.
    wxBitmap altCopy;
    // A 300x20 background with a 320x16 alternate gives a 300x16 copy.
    if (back.IsOk() && altBack.IsOk()) {
        int w = std::min(back.GetWidth(), altBack.GetWidth());
        int h = std::min(back.GetHeight(), altBack.GetHeight());
        if (w > 0 && h > 0)
            altCopy = altBack.GetSubBitmap(wxRect(0, 0, w, h));
    }
    TakeImages(copyBitmap(back), altCopy, copyBitmap(thumbNormal), copyBitmap(thumbActive));
    return CreateWindow(parent, id, pos, style, name);
}

bool GSlider::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                     const wxString& back, const wxString& altBack, const wxString& thumbNormal,
                     const wxString&, const wxString&, const wxString& thumbActive)
{
    // The alternate background keeps its own size in this form; it is not cut to the background.
    TakeImages(bitmapFromBmpFile(back), bitmapFromBmpFile(altBack), bitmapFromBmpFile(thumbNormal),
               bitmapFromBmpFile(thumbActive));
    return CreateWindow(parent, id, pos, style, name);
}

bool GSlider::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, long style, const wxString& name,
                     const char* const* back, const char* const* altBack, const char* const* thumbNormal,
                     const char* const*, const char* const*, const char* const* thumbActive)
{
    TakeImages(bitmapFromXpm(back), bitmapFromXpm(altBack), bitmapFromXpm(thumbNormal),
               bitmapFromXpm(thumbActive));
    return CreateWindow(parent, id, pos, style, name);
}

float GSlider::Clamp(float v) const
{
    // Written so that a NaN lands on the minimum instead of travelling on into
    // a pixel position.
    if (!(v >= minValue))
        return minValue;
    if (v > maxValue)
        return maxValue;
    return v;
}

// Maps the minimum to the last track pixel and the maximum to the first. With trackStart 12,
// trackLength 176 and a range of 0 .. 100, value 25 gives 187 - 175 * 0.25 = 143.25, cut to pixel
// 143.
int GSlider::ValueToPosition(float v) const
{
    float frac = 0.0f;
    // Equal bounds would divide by zero; frac then stays 0 and the thumb rests at the right end.
    if (maxValue != minValue)
        frac = (Clamp(v) - minValue) / (maxValue - minValue);
    float last = static_cast<float>(trackStart + trackLength - 1);
    return static_cast<int>(last - static_cast<float>(trackLength - 1) * frac);
}

float GSlider::PositionToValue(int position) const
{
    // A track of one pixel or less (a control narrower than its thumb plus six
    // pixels) has no scale: every position means the minimum.
    if (trackLength - 1 <= 0)
        return minValue;
    // With the same track, pixel 143 gives (187 - 143) / 175, about 25.1 rather than 25, since the
    // pixel was cut to a whole number. Positions beyond the track give values outside the range,
    // which SetValue clamps.
    float ratio =
        static_cast<float>(trackStart + trackLength - 1 - position) / static_cast<float>(trackLength - 1);
    return minValue + (maxValue - minValue) * ratio;
}

// Also sets the track, which is shared by all thumbs; this works because added thumbs are copies
// of thumb 0 and so have its width. A 200 pixel wide control with a 20 pixel thumb gets length 176
// and start 12. The track must be set before ValueToPosition reads it.
void GSlider::LayoutThumb(int index)
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    GSliderThumb& thumb = thumbs[index];
    trackLength = w - thumb.width - 4;
    trackStart = (w - trackLength) / 2;
    int centre = ValueToPosition(thumb.value);
    thumb.x = centre - thumb.width / 2;
    thumb.y = (h - thumb.height) / 2;
}

void GSlider::SetRange(float a, float b)
{
    if (a > b)
        std::swap(a, b);
    if (a == minValue && b == maxValue)
        return;
    minValue = a;
    maxValue = b;
    // Thumbs are laid out even when their value stands, because the pixel depends on the bounds:
    // 50 is mid-track in 0 .. 100 but a quarter of the way from the right in 0 .. 200.
    for (int i = 0; i < thumbCount; ++i) {
        thumbs[i].value = Clamp(thumbs[i].value);
        LayoutThumb(i);
    }
    Refresh(true);
}

float GSlider::GetMin() const
{
    return minValue;
}

float GSlider::GetMax() const
{
    return maxValue;
}

float GSlider::GetValue(int index) const
{
    return thumbs[index].value;
}

// Off the GUI thread this returns before the value is applied, so GetValue still gives the old one
// until ApplyPendingValues has run.
void GSlider::SetValue(int index, float value)
{
    if (!wxThread::IsMain()) {
        // The sound thread must not touch the window (GTK is not thread-safe):
        // leave the value for the GUI thread and wake it once per burst.
        bool queue = false;
        {
            std::lock_guard<std::mutex> hold(pendingLock);
            bool found = false;
            // One entry per thumb, last value wins: storing (0, 1), (0, 2) and (1, 5) leaves (0,
            // 2) and (1, 5).
            for (auto& pending : pendingValues) {
                if (pending.first == index) {
                    pending.second = value;
                    found = true;
                }
            }
            if (!found)
                pendingValues.emplace_back(index, value);
            if (!applyQueued)
                queue = applyQueued = true;
        }
        // Posted after the lock is released, so the lock covers only the stores.
        if (queue)
            CallAfter(&GSlider::ApplyPendingValues);
        return;
    }
    float c = Clamp(value);
    GSliderThumb& thumb = thumbs[index];
    if (c == thumb.value)
        return;
    thumb.value = c;
    LayoutThumb(index);
    Refresh(true);
}

void GSlider::ApplyPendingValues()
{
    std::vector<std::pair<int, float>> values;
    {
        std::lock_guard<std::mutex> hold(pendingLock);
        // The list is emptied and the flag cleared under one lock, so a value stored after this
        // queues a new call and is not left behind.
        values.swap(pendingValues);
        applyQueued = false;
    }
    for (const auto& [index, value] : values) {
        // The index was not checked when it was stored, and the thumb may have been removed since.
        // SetValue now takes its direct path, as this runs on the GUI thread.
        if (index >= 0 && index < thumbCount)
            SetValue(index, value);
    }
}

void GSlider::SetDefaultValue(int index, float value)
{
    thumbs[index].defaultValue = value;
}

// Brings thumbCount in line with the vector and overwrites values and defaults alike: three thumbs
// with a maximum of 100 land on 25, 50 and 75. The minimum plays no part in the spacing; SetValue
// only clamps to it.
void GSlider::SpreadThumbs()
{
    int n = static_cast<int>(thumbs.size());
    thumbCount = n;
    for (int i = 0; i < n; ++i) {
        thumbs[i].defaultValue = maxValue / static_cast<float>(n + 1) * static_cast<float>(i + 1);
        SetValue(i, static_cast<float>(i + 1) * (maxValue / static_cast<float>(n + 1)));
    }
}

void GSlider::AddThumb()
{
    if (thumbs.empty())
        return;
    GSliderThumb copy = thumbs[0];
    thumbs.push_back(copy);
    SpreadThumbs();
}

void GSlider::RemoveThumb()
{
    // The active index must always name a thumb, so the last one stays.
    if (thumbs.size() <= 1)
        return;
    thumbs.pop_back();
    // The index is lowered before EndDrag, which uses it to reach into thumbs.
    if (activeThumb >= static_cast<int>(thumbs.size())) {
        activeThumb = static_cast<int>(thumbs.size()) - 1;
        EndDrag();
    }
    SpreadThumbs();
}

void GSlider::SetUseAltBackground(bool use)
{
    if (useAltBackground == use)
        return;
    useAltBackground = use;
    Refresh(true);
}

void GSlider::OnSize(wxSizeEvent& event)
{
    for (int i = 0; i < thumbCount; ++i)
        LayoutThumb(i);
    Refresh(true);
    event.Skip();
}

void GSlider::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PrepareDC(dc);
    const wxBitmap& back = useAltBackground ? altBackground : background;
    if (back.IsOk())
        dc.DrawBitmap(back, 0, 0, false);
    // Later thumbs are painted over earlier ones. OnMouse agrees: where thumbs overlap, the last
    // one hit becomes active.
    for (const GSliderThumb& thumb : thumbs) {
        const wxBitmap& image = thumb.selected ? thumb.activeBitmap : thumb.normalBitmap;
        if (image.IsOk())
            dc.DrawBitmap(image, thumb.x, thumb.y, false);
    }
    if (HasFocus())
        drawFocusMark(dc, GetClientSize(), markColour);
}

void GSlider::OnSetFocus(wxFocusEvent& event)
{
    Refresh(false);
    event.Skip();
}

// Handling the event without Skip keeps the default erase from running, which would flicker before
// OnPaint draws.
void GSlider::OnEraseBackground(wxEraseEvent&) {}

void GSlider::OnKillFocus(wxFocusEvent& event)
{
    // Only the look changes. activeThumb is kept, so the keys move the same thumb when the focus
    // returns.
    for (GSliderThumb& thumb : thumbs)
        thumb.selected = false;
    // The focus mark goes with the focus.
    Refresh(true);
    event.Skip();
}

// Listeners run inside ProcessEvent, before this returns.
void GSlider::SendChanged(int index, float value)
{
    GSliderEvent changed(GSLIDER_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.index = index;
    changed.value = value;
    GetEventHandler()->ProcessEvent(changed);
}

void GSlider::SendReleased()
{
    GSliderEvent released(GSLIDER_RELEASED, GetId());
    released.SetEventObject(this);
    GetEventHandler()->ProcessEvent(released);
}

// May be called with no drag under way; it then frees any capture but sends no event.
void GSlider::EndDrag()
{
    const bool ended = dragging;
    // Cleared before the mouse is released and listeners run, so a nested call finds the drag over
    // and does not report it twice.
    dragging = false;
    thumbs[activeThumb].grabOffset = 0;
    // Under GSliderNoCapture there is nothing to release, and ReleaseMouse must not be called
    // without a capture.
    if (HasCapture())
        ReleaseMouse();
    if (!ended)
        return;
    GSliderEvent drag(GSLIDER_DRAG_ENDED, GetId());
    drag.SetEventObject(this);
    drag.index = activeThumb;
    drag.value = thumbs[activeThumb].value;
    GetEventHandler()->ProcessEvent(drag);
}

void GSlider::StepActiveThumb(float delta)
{
    SetValue(activeThumb, thumbs[activeThumb].value + delta);
    // Sent even when clamping kept the value, so a listener sees every step.
    SendChanged(activeThumb, thumbs[activeThumb].value);
}

void GSlider::OnKeyDown(wxKeyEvent& event)
{
    const float thumb = thumbs[activeThumb].value;
    // Up and Down work with or without lineKeys, and whatever modifiers are held.
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        StepActiveThumb(1.0f);
        return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        StepActiveThumb(-1.0f);
        return;
    default:
        break;
    }
    // With lineKeys off, or with any modifier held, Shift included, the key becomes WXK_NONE and
    // falls to the default branch, which passes it on.
    switch (lineKeys && !event.HasAnyModifiers() ? event.GetKeyCode() : WXK_NONE) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        StepActiveThumb(1.0f);
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        StepActiveThumb(-1.0f);
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        // Stepping by the remaining distance reaches the bound and still sends the change: from 30
        // in 0 .. 100 the step is 70.
        StepActiveThumb(maxValue - thumb);
        break;
    case WXK_END:
    case WXK_NUMPAD_END:
        StepActiveThumb(minValue - thumb);
        break;
    default:
        // Tab, Escape and the window's own keys go on to the parents: a
        // slider that kept them would hold the focus for good.
        event.Skip();
    }
}

// Runs in order: hit test on each thumb, wheel, end of drag, then drag movement. The event is not
// skipped, so the parent hears only what is handed to it explicitly.
void GSlider::OnMouse(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    const int mx = at.x, my = at.y;
    bool handled = false;

    for (int i = 0; i < thumbCount; ++i) {
        GSliderThumb& thumb = thumbs[i];
        bool over =
            mx >= thumb.x && mx <= thumb.x + thumb.width && my >= thumb.y && my <= thumb.y + thumb.height;
        if (!over)
            continue;
        if (event.LeftDown()) {
            handled = true;
            // Asked for explicitly, because the default handling that would give focus on a press
            // does not run without Skip.
            SetFocus();
            // Measured from the centre as LayoutThumb places it, with the same halving. A press at
            // 147 on a thumb centred at 143 stores 4.
            thumb.grabOffset = mx - (thumb.x + thumb.width / 2);
            dragging = true;
            activeThumb = i;
            if (!thumb.selected) {
                thumb.selected = true;
                Refresh(true);
            }
            for (int j = 0; j < thumbCount; ++j) {
                if (j == i)
                    continue;
                thumbs[j].selected = false;
                Refresh(true);
            }
            // A press on overlapping thumbs gets here more than once; the HasCapture test keeps
            // the mouse from being captured twice.
            if (!(GetWindowStyleFlag() & GSliderNoCapture) && !HasCapture())
                CaptureMouse();
        } else if (event.LeftUp()) {
            // Sent before EndDrag runs below, so listeners hear the release before the end of the
            // drag, and IsDragging is still true for them.
            SendReleased();
        } else if (event.LeftDClick()) {
            handled = true;
            SetValue(i, thumb.defaultValue);
            // The value is read back, since the default may have been clamped on its way in.
            SendChanged(activeThumb, thumbs[i].value);
        }
    }

    // The track itself does not react to a click: the parent gets the press.
    if (event.LeftDown() && !handled && GetParent() != nullptr) {
        // The event goes on unchanged, so its position is still relative to the slider, not to the
        // parent.
        GetParent()->GetEventHandler()->ProcessEvent(event);
    }

    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        // Only the sign of the rotation counts: one step per event, wherever the pointer is over
        // the control.
        if (event.GetWheelRotation() > 0)
            StepActiveThumb(1.0f);
        else if (event.GetWheelRotation() < 0)
            StepActiveThumb(-1.0f);
    }

    // Comes before the movement code, so the release itself does not move the thumb.
    if (event.LeftUp() || (event.Leaving() && (GetWindowStyleFlag() & GSliderNoCapture)))
        EndDrag();

    if (dragging) {
        // The press that starts a drag also gets here; it must not change the value, only motion
        // with a button held does. Returning also keeps a right button release during a drag from
        // the parent.
        if (!event.Dragging())
            return;
        // Taking off the grab offset keeps the thumb from jumping its centre to the pointer: with
        // offset 4, a pointer at 157 means position 153.
        SetValue(activeThumb, PositionToValue(mx - thumbs[activeThumb].grabOffset));
        SendChanged(activeThumb, thumbs[activeThumb].value);
    }

    if (event.RightUp() && GetParent() != nullptr) {
        GetParent()->GetEventHandler()->ProcessEvent(event);
    }
}

void GSlider::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Another window took the pointer (a menu, a dialog): the drag is over.
    EndDrag();
}
