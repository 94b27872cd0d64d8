// The paint filter on a real frame: paints inside the cover stop at the
// filter, all others reach the frame's handlers.
#include "app/covered_paint_filter.h"

#include "gui_test_support.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CoveredPaintFilter, SwallowsOnlyPaintsThatTheCoverHides)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "filter", wxDefaultPosition, wxSize(400, 300));
    // The frame lays out nothing itself. On GTK a frame's own refresh
    // repaints it whole: the paints to look at are those a child's repaint
    // brings about beneath it. The cover takes the left half, a second
    // child the right, a third sits across the edge.
    frame->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    wxPanel* cover = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 300));
    wxPanel* beside = new wxPanel(frame, wxID_ANY, wxPoint(200, 0), wxSize(200, 300));
    wxPanel* across = new wxPanel(frame, wxID_ANY, wxPoint(150, 100), wxSize(100, 50));
    int framePaints = 0;
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++framePaints;
        event.Skip();
    });
    std::map<wxWindow*, int> childPaints;
    for (wxWindow* child : {cover, beside, across}) {
        child->Bind(wxEVT_PAINT, [&childPaints, child](wxPaintEvent& event) {
            ++childPaints[child];
            event.Skip();
        });
    }
    CoveredPaintFilter filter(frame, cover);
    frame->PushEventHandler(&filter);
    frame->Show();
    ASSERT_TRUE(waitFor([&] { return framePaints > 0; }));

    struct Case {
        const char* what;
        wxWindow* child;
        wxRect region;  // in the child; empty for the whole child
        bool reachesFrame;
    } cases[] = {
        {"part of the cover", cover, wxRect(20, 20, 100, 50), false},
        {"the cover whole", cover, wxRect(), false},
        {"across its edge", across, wxRect(), true},
        {"beside it", beside, wxRect(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the last case brought about is over.
        for (int i = 0; i < 10; ++i)
            handlePendingEvents();
        const int frameBefore = framePaints, childBefore = childPaints[c.child];
        if (c.region.IsEmpty())
            c.child->Refresh(false);
        else
            c.child->RefreshRect(c.region, false);
        ASSERT_TRUE(waitFor([&] { return childPaints[c.child] > childBefore; }));
        // The frame beneath is painted first, if at all.
        EXPECT_EQ(framePaints > frameBefore, c.reachesFrame);
    }
    frame->RemoveEventHandler(&filter);
    frame->Destroy();
    handlePendingEvents();
}

}  // namespace
