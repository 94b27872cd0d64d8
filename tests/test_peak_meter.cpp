// The LED meter strip driven in a real window.
#include "controls/peak_meter.h"

#include "base/play_state.h"
#include "controls/g_button.h"
#include "gui_test_support.h"
#include "process_values.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include <memory>
#include <vector>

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
    KeptProcessValues kept;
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

namespace {

// The face of the last resize with the columns of the bands as they stand,
// drawn point by point.
wxImage reference(PeakMeter* meter)
{
    const wxBitmap& face = meter->FaceImage();
    wxBitmap canvas(face.GetWidth(), face.GetHeight());
    {
        wxMemoryDC dc(canvas);
        dc.DrawBitmap(face, 0, 0, false);
        meter->DrawBands(dc, meter->Origin().x + 67, meter->Origin().y + 60);
    }
    return canvas.ConvertToImage();
}

// Pixels that differ, outside the three buttons (windows of their own).
int differingPixels(PeakMeter* meter, const wxImage& seen, const wxImage& expected)
{
    if (seen.GetSize() != expected.GetSize())
        return -1;
    int differing = 0;
    for (int y = 0; y < seen.GetHeight(); ++y) {
        for (int x = 0; x < seen.GetWidth(); ++x) {
            bool onButton = false;
            for (GButton* b : {meter->RepeatButton(), meter->PlayModeButton(), meter->SideButton()})
                onButton = onButton || b->GetRect().Contains(x, y);
            if (onButton)
                continue;
            differing += seen.GetRed(x, y) != expected.GetRed(x, y) ||
                         seen.GetGreen(x, y) != expected.GetGreen(x, y) ||
                         seen.GetBlue(x, y) != expected.GetBlue(x, y);
        }
    }
    return differing;
}

// Makes the meter take one tick of its timer now.
void tick(PeakMeter* meter)
{
    wxTimer ticker(meter);
    wxTimerEvent event(ticker);
    meter->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST(PeakMeter, EveryPaintShowsTheFaceWithTheColumnsDrawnPointByPoint)
{
    // A tick's paint puts the columns together from the grid image straight
    // into GTK's drawing context; a whole paint draws the face first. Both
    // must show, pixel for pixel, the face with the columns drawn point by
    // point over it, whatever the columns showed before.
    MeterWindow w(620);
    PeakMeter* meter = w.meter;
    emptyBands(meter);
    // Running, so that paints draw the columns, but never firing on its own:
    // the test makes the ticks.
    meter->StartTimer(1000000);
    const std::vector<int> falling = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 100,
                                      55,  45, 35, 25, 15, 5,  60, 61, 62, 63, 64};
    struct Case {
        const char* what;
        std::vector<int> levels;
        int decays;
        bool peaks;
        bool byTick;
    } cases[] = {
        {"full columns, whole paint", std::vector<int>(23, 100), 0, true, false},
        {"every height by a tick",
         {0, 4, 5, 9, 10, 33, 50, 52, 66, 75, 80, 95, 99, 100, 1, 7, 13, 26, 42, 58, 71, 88, 97},
         0,
         true,
         true},
        {"peaks held above falling bars by a tick", falling, 12, true, true},
        {"peaks held above falling bars, whole paint", falling, 12, true, false},
        {"without peak marks, whole paint", falling, 3, false, false},
        {"without peak marks by a tick", std::vector<int>(23, 77), 0, false, true},
        {"empty by a tick", std::vector<int>(23, 0), 100, true, true},
        {"full again by a tick", std::vector<int>(23, 100), 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (meter->IsShowingPeaks() != c.peaks) {
            // Its repaint comes first, so that nothing else is pending.
            const int before = meter->PaintCount();
            meter->ShowPeaks(c.peaks);
            ASSERT_TRUE(waitFor([&] { return meter->PaintCount() > before; }));
        }
        emptyBands(meter);
        meter->SetLevels(c.levels.data(), 0, static_cast<int>(c.levels.size()));
        for (int i = 0; i < c.decays; ++i)
            meter->Decay();
        const int paints = meter->PaintCount();
        const int columnPaints = meter->ColumnPaintCount();
        if (c.byTick)
            tick(meter);
        else
            meter->Refresh();
        ASSERT_TRUE(waitFor([&] { return meter->PaintCount() > paints; }));
        if (c.byTick) {
            EXPECT_EQ(meter->ColumnPaintCount(), columnPaints + 1);
        } else {
            EXPECT_EQ(meter->ColumnPaintCount(), columnPaints);
        }
        // The paint's two decay steps are behind us: the bands are what it drew.
        const wxImage expected = reference(meter);
        waitFor([&] { return differingPixels(meter, onScreen(meter), expected) == 0; }, 5000);
        EXPECT_EQ(differingPixels(meter, onScreen(meter), expected), 0);
    }
    meter->ShowPeaks(true);
    meter->StopTimer();
}

TEST(PeakMeter, ATickRepaintsOnlyWhenAColumnWouldChangeAndAlwaysTakesThreeSteps)
{
    MeterWindow w(620);
    PeakMeter* meter = w.meter;
    emptyBands(meter);
    meter->StartTimer(1000000);
    int paints = meter->PaintCount();
    meter->Refresh();
    ASSERT_TRUE(waitFor([&] { return meter->PaintCount() > paints; }));

    // Band 0 empty with its peak mark held at 50 (row 10) for 10 steps.
    const int fifty = 50, zero = 0;
    meter->SetLevels(&fifty, 0, 1);
    meter->SetLevels(&zero, 0, 1);
    struct Step {
        const char* what;
        bool paints;
        int hold, peak;
    } steps[] = {
        {"the new peak mark is shown", true, 7, 50},
        {"held: nothing moves", false, 4, 50},
        {"still held", false, 1, 50},
        {"the mark falls from row 10 to row 8", true, 0, 44},
        {"and on", true, 0, 38},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        paints = meter->PaintCount();
        tick(meter);
        if (step.paints) {
            EXPECT_TRUE(waitFor([&] { return meter->PaintCount() > paints; }));
        } else {
            for (int i = 0; i < 20; ++i)
                handlePendingEvents();
            EXPECT_EQ(meter->PaintCount(), paints);
        }
        EXPECT_EQ(meter->Bands().band(0).hold, step.hold);
        EXPECT_EQ(meter->Bands().band(0).peak, step.peak);
    }
    meter->StopTimer();
}
