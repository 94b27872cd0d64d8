// The Hangul label and the lyrics bar in a real window.
#include "hangul/iss_viewer.h"

#include "gui_test_support.h"
#include "hangul/g_han_label.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>

#include <vector>

namespace {

// A viewer of a chosen width in a shown frame. The label does not exist until the viewer has
// painted once, so tests call paint() before they touch it.
struct ViewerWindow {
    explicit ViewerWindow(int width)
    {
        wxInitAllImageHandlers();
        frame = new wxFrame(nullptr, wxID_ANY, "lyrics", wxDefaultPosition, wxSize(width + 40, 120));
        viewer = new IssViewer(frame, nullptr, wxID_ANY, wxDefaultPosition, wxSize(width, 50), wxBORDER_NONE,
                               HangulFontFiles{});
        frame->Show();
        // A wxFrame stretches its only child over the client area when it is laid out, so the
        // width under test is set again after Show.
        viewer->SetSize(wxSize(width, 50));
    }
    // Returns void because ASSERT_TRUE leaves the function with a bare return.
    void paint()
    {
        viewer->Refresh();
        ASSERT_TRUE(waitFor([&] { return viewer->label() != nullptr; }));
    }
    ~ViewerWindow()
    {
        // Destroy only queues a top-level window for deletion, so pending events are handled
        // afterwards. The viewer goes with the frame, its parent.
        frame->Destroy();
        handlePendingEvents();
    }
    wxFrame* frame;
    IssViewer* viewer;
};

}  // namespace

TEST(IssViewer, LinesBeforeTheFirstPaintAreDropped)
{
    ViewerWindow w(620);
    EXPECT_EQ(w.viewer->label(), nullptr);
    w.viewer->showLine("dropped");
    w.paint();
    EXPECT_EQ(w.viewer->label()->text(), "");
    EXPECT_EQ(w.viewer->label()->GetToolTipText(), "this is tooltip");
}

TEST(IssViewer, LabelSitsOnThePictureAndFollowsItsText)
{
    ViewerWindow w(620);
    w.paint();
    const wxPoint picture = w.viewer->picturePosition();
    // The picture is 594 by 40 and centred: x = 13, y = 5. The label then starts at x = 13 + 35 =
    // 48 and, being 16 high, at y = 17.
    EXPECT_EQ(picture.x, (620 - 594) / 2);
    EXPECT_EQ(picture.y, (50 - 40) / 2);
    EXPECT_EQ(w.viewer->label()->GetPosition(), wxPoint(picture.x + 35, (50 - 16) / 2));

    // A single-byte character is 8 pixels wide and a two-byte Hangul one 16, so 30 characters give
    // 240 and two syllables give 32.
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"", 0},
        {" ", 8},
        {"abcdefghijklmnopqrstuvwxyz0123", 240},
        {"\x88\x61\x88\x62", 32},
    };
    for (const auto& c : cases) {
        w.viewer->showLine(c.text);
        EXPECT_EQ(w.viewer->label()->GetSize(), wxSize(c.width, 16)) << c.text;
    }
    // Clearing leaves one space, not an empty text, so the label keeps a width of 8 instead of 0.
    w.viewer->clearLine();
    EXPECT_EQ(w.viewer->label()->text(), " ");
    EXPECT_EQ(w.viewer->label()->GetSize(), wxSize(8, 16));
}

TEST(IssViewer, AFullLyricRecordWithoutNulIsShownWholeAndNoMore)
{
    ViewerWindow w(620);
    w.paint();
    std::vector<char> record(64, 'A');  // exactly the record: nothing beyond it is valid
    w.viewer->showLine(record.data(), record.size());
    EXPECT_EQ(w.viewer->label()->text(), std::string(64, 'A'));
    EXPECT_EQ(w.viewer->label()->GetSize(), wxSize(512, 16));
}

TEST(IssViewer, ANarrowPanelPutsThePictureLeftOfTheEdge)
{
    ViewerWindow w(400);
    w.paint();
    // (400 - 594) / 2 = -97: the picture stays centred and loses both ends, and the label starts
    // at -62.
    EXPECT_EQ(w.viewer->picturePosition().x, (400 - 594) / 2);
    EXPECT_EQ(w.viewer->label()->GetPosition().x, (400 - 594) / 2 + 35);
}

TEST(IssViewer, ClicksOnTheLabelStopAtTheViewer)
{
    ViewerWindow w(620);
    w.paint();
    int atFrame = 0;
    w.frame->Bind(GHANLABEL_CLICKED, [&](GHanLabelEvent&) { ++atFrame; });
    int atLabel = 0;
    w.viewer->label()->Bind(GHANLABEL_CLICKED, [&](GHanLabelEvent& e) {
        ++atLabel;
        EXPECT_EQ(e.GetEventObject(), w.viewer->label());
        // Skip lets the event travel on from this handler; without it the count at the frame would
        // stay 0 whatever the viewer did.
        e.Skip();
    });
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    // Pressing alone is no click; the label sends its event on release.
    w.viewer->label()->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(atLabel, 0);
    w.viewer->label()->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(atLabel, 1);
    EXPECT_EQ(atFrame, 0);
}

TEST(GHanLabel, RightReleaseReachesTheParent)
{
    ViewerWindow w(620);
    w.paint();
    int atParent = 0;
    // wxWidgets does not pass mouse events up to the parent by itself, so this count rises only if
    // the label hands the release on.
    w.viewer->Bind(wxEVT_RIGHT_UP, [&](wxMouseEvent&) { ++atParent; });
    wxMouseEvent up(wxEVT_RIGHT_UP);
    w.viewer->label()->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(atParent, 1);
}
