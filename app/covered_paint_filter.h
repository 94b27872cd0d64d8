#pragma once
// Keeps a window's paints from its handlers where a child covers the region.
//
// On GTK every repaint of a child first repaints the windows beneath it. For
// the main frame that is the pane manager drawing its pane border under the
// meter 33 times a second, where the main panel covers every pixel it would
// draw. Pushed on top of the window's handlers, this filter swallows a paint
// whose region lies inside the cover; any other paint goes on as always.

#include <wx/event.h>

class wxWindow;

class CoveredPaintFilter : public wxEvtHandler {
public:
    // Neither window is owned; both must outlive the filter's place on the
    // window's handler stack.
    CoveredPaintFilter(wxWindow* window, wxWindow* cover);

private:
    void OnPaint(wxPaintEvent& event);

    wxWindow* window;
    wxWindow* cover;
};
