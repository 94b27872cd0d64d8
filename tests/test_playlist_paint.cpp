// What the playlist shows while rows come in: the rows already listed stay on
// screen between batches, whenever the display paints.

#include "gui_test_support.h"

#include "app/main_frame.h"
#include "fixture_builder.h"

#include <wx/image.h>
#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

// The list's child that draws the rows (the header is the other); the
// toolkit gives it no class information of its own.
wxWindow* RowsWindow(wxListCtrl* list)
{
    for (wxWindow* child : list->GetChildren())
        if (std::string(typeid(*child).name()).find("wxListMainWindow") != std::string::npos)
            return child;
    return nullptr;
}

// Pixels of the rows' area that differ from its background colour.
int DrawnPixels(wxWindow* rows)
{
    const wxImage shot = onScreen(rows);
    const wxColour background = rows->GetBackgroundColour();
    int drawn = 0;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
            if (shot.GetRed(x, y) != background.Red() || shot.GetGreen(x, y) != background.Green() ||
                shot.GetBlue(x, y) != background.Blue())
                ++drawn;
    return drawn;
}

// Each batch of rows is appended between a freeze and a thaw; the display may
// paint the list right after the thaw, before the toolkit's idle time. That
// paint must draw the rows, not only the background: a list that goes plain
// white between the batches of a long listing flickers.
TEST(PlaylistPaint, APaintRightAfterABatchIsListedDrawsTheRows)
{
    FixtureFolder files;
    MainFrame* frame = openMainFrame();
    frame->Raise();
    wxWindow* rows = RowsWindow(frame->listCtrl);
    ASSERT_NE(rows, nullptr);
    // Settled and empty: nothing but the background.
    ASSERT_TRUE(waitFor([&] { return DrawnPixels(rows) == 0; }, 5000)) << "the empty list is not blank";

    const std::string song = writeBeatSong(files, "song.ims", 2, "Song");
    for (int batch = 1; batch <= 3; ++batch) {
        SCOPED_TRACE(batch);
        frame->AddSong(song);
        // The paint that comes before idle time, made now.
        rows->Refresh();
        rows->Update();
        EXPECT_GT(DrawnPixels(rows), 0) << "the list painted blank right after its rows came in";
        // Whatever that paint drew, the rows show once the window is idle:
        // the screen is read back as it is.
        EXPECT_TRUE(waitFor([&] { return DrawnPixels(rows) > 0; }, 5000));
    }
    closeMainFrame(frame);
}

}  // namespace
