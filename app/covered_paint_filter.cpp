/*
 * Swallows a paint when the shown cover contains the whole update rectangle; Skip passes any other
 * to the next handler.
 */
#include "app/covered_paint_filter.h"

#include <wx/window.h>

CoveredPaintFilter::CoveredPaintFilter(wxWindow* window, wxWindow* cover) : window(window), cover(cover)
{
    Bind(wxEVT_PAINT, &CoveredPaintFilter::OnPaint, this);
}

void CoveredPaintFilter::OnPaint(wxPaintEvent& event)
{
    // Both rectangles are in the window's client coordinates.
    if (!cover->IsShown() || !cover->GetRect().Contains(window->GetUpdateClientRect()))
        event.Skip();
}
