// The LED meter strip driven in a real window.
#include "controls/peak_meter.h"

#include "base/play_state.h"
#include "controls/g_button.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/tooltip.h>

#include <memory>

namespace {

struct MeterWindow {
    explicit MeterWindow(int width, int height = 74)
    {
        wxInitAllImageHandlers();
        frame = new wxFrame(nullptr, wxID_ANY, "meter", wxDefaultPosition, wxSize(width + 40, height + 80));
        meter = new PeakMeter(frame, wxID_ANY, wxDefaultPosition, wxSize(width, height), wxBORDER_NONE);
        meter->SetBandCount(23, 20);
        frame->Show();
        meter->SetSize(wxSize(width, height));
        waitFor([&] { return meter->RepeatButton() != nullptr; });
    }
    ~MeterWindow()
    {
        frame->Destroy();
        handlePendingEvents();
    }
    wxFrame* frame;
    PeakMeter* meter;
};

void emptyBands(PeakMeter* meter)
{
    for (int i = 0; i < 100; ++i)
        meter->Decay();
}

}  // namespace

TEST(PeakMeter, SizingCentresTheFaceAndPlacesTheButtons)
{
    MeterWindow w(620);
    const wxPoint origin = w.meter->Origin();
    const wxSize client = w.meter->GetClientSize();
    EXPECT_EQ(origin.x, (client.x - 405) / 2);
    EXPECT_EQ(origin.y, (client.y - 74) / 2);
    EXPECT_EQ(w.meter->RepeatButton()->GetPosition(), wxPoint(origin.x + 20, origin.y + 25));
    EXPECT_EQ(w.meter->PlayModeButton()->GetPosition(), wxPoint(origin.x + 20, origin.y + 45));
    EXPECT_EQ(w.meter->SideButton()->GetPosition(), wxPoint(origin.x - 45 - 10, origin.y + 5));
    EXPECT_EQ(w.meter->RepeatButton()->GetSize(), wxSize(32, 11));
    EXPECT_EQ(w.meter->RepeatButton()->GetToolTipText(), "Choose Repeat mode (Repeat All)");
    EXPECT_EQ(w.meter->PlayModeButton()->GetToolTipText(), "Choose Play mode");
}

TEST(PeakMeter, ANarrowStripPutsTheOriginLeftOfTheWindow)
{
    MeterWindow w(300);
    EXPECT_LT(w.meter->Origin().x, 0);
    EXPECT_EQ(w.meter->RepeatButton()->GetPosition().x, w.meter->Origin().x + 20);
}

TEST(PeakMeter, RepeatMenuEntriesSetTheModeAndTheButton)
{
    MeterWindow w(620);
    struct Case {
        int id;
        int mode;
        const char* tip;
    } cases[] = {
        {ID_NO_REPEAT, NoRepeat, "Choose Repeat mode (No Repeat)"},
        {ID_REPEAT_THIS, RepeatThis, "Choose Repeat mode (Repeat This)"},
        {ID_REPEAT_THIS, RepeatThis, "Choose Repeat mode (Repeat This)"},
        {ID_REPEAT_ALL, RepeatAll, "Choose Repeat mode (Repeat All)"},
    };
    for (const auto& c : cases) {
        wxCommandEvent pick(wxEVT_MENU, c.id);
        w.meter->GetEventHandler()->ProcessEvent(pick);
        EXPECT_EQ(RepeatMode.load(), c.mode);
        EXPECT_EQ(w.meter->RepeatButton()->GetToolTipText(), c.tip);
    }
    RepeatMode = RepeatAll;
}

TEST(PeakMeter, StartTimerKeepsARunningPeriod)
{
    MeterWindow w(620);
    EXPECT_FALSE(w.meter->IsTimerRunning());
    EXPECT_TRUE(w.meter->StartTimer(30));
    EXPECT_FALSE(w.meter->StartTimer(50));
    EXPECT_EQ(w.meter->TimerInterval(), 30);
    EXPECT_TRUE(w.meter->StopTimer());
    EXPECT_FALSE(w.meter->IsTimerRunning());
}

TEST(PeakMeter, APaintDecaysTwiceAndDoesNotAskForMorePaints)
{
    MeterWindow w(620);
    emptyBands(w.meter);
    handlePendingEvents();
    const int full[23] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                          100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    w.meter->SetLevels(full, 0, 23);
    const int before = w.meter->PaintCount();
    w.meter->Refresh();
    ASSERT_TRUE(waitFor([&] { return w.meter->PaintCount() > before; }));
    // Let the toolkit settle; the refreshes the paint's decay steps would make
    // must not bring another paint about.
    for (int i = 0; i < 20; ++i)
        handlePendingEvents();
    EXPECT_EQ(w.meter->PaintCount(), before + 1);
    EXPECT_EQ(w.meter->Bands().band(0).level, 90);
}

TEST(PeakMeter, DrawBandsLightsRowsAndThePeakMark)
{
    MeterWindow w(620);
    emptyBands(w.meter);
    const int levels[3] = {52, 100, 0};
    w.meter->SetLevels(levels, 0, 3);

    wxBitmap canvas(300, 60);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        w.meter->DrawBands(dc, 10, 50);
    }
    const wxImage img = canvas.ConvertToImage();
    auto isWhite = [&](int x, int y) {
        return img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 255;
    };
    auto litRows = [&](int band) {
        int rows = 0;
        for (int k = 0; k <= 20; ++k)
            if (isWhite(10 + 12 * band, 50 - 2 * k))
                ++rows;
        return rows;
    };
    EXPECT_EQ(litRows(0), 10);
    EXPECT_EQ(litRows(1), 20);
    EXPECT_EQ(litRows(2), 0);
    // The peak mark of band 0 sits at row 52 * 20 / 100 = 10 in the peak colour,
    // and the grid alternates its two colours along a row.
    EXPECT_EQ(img.GetRed(12, 50 - 2 * 10), 0x0F);
    EXPECT_EQ(img.GetBlue(12, 50 - 2 * 10), 0x9C);
    EXPECT_EQ(img.GetRed(10 + 24, 48), 0x20);
    EXPECT_EQ(img.GetRed(11 + 24, 48), 0xA8);
    // Lines leave their end point unpainted: the eighth pixel keeps the grid.
    EXPECT_TRUE(isWhite(10 + 6, 50));
    EXPECT_FALSE(isWhite(10 + 7, 50));
}
