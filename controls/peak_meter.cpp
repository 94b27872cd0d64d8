#include "controls/peak_meter.h"

#include "art/panel_art.h"
#include "base/play_state.h"
#include "controls/bitmap_from_data.h"
#include "controls/g_button.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/translation.h>

#ifdef __WXGTK3__
#include <cairo.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// A broken precondition is a programming error: stop with the source, the line
// and the condition, as the meter's callers are written never to trigger it.
#define METER_REQUIRE(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "PeakMeter:%d: assertion failed: %s\n", __LINE__, #cond);                   \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

wxBEGIN_EVENT_TABLE(PeakMeter, wxPanel)
    EVT_PAINT(PeakMeter::OnPaint)
    EVT_SIZE(PeakMeter::OnSize)
    EVT_TIMER(wxID_ANY, PeakMeter::OnTimer)
    EVT_ERASE_BACKGROUND(PeakMeter::OnEraseBackground)
    EVT_MENU(ID_NO_REPEAT, PeakMeter::OnNoRepeat)
    EVT_MENU(ID_REPEAT_ALL, PeakMeter::OnRepeatAll)
    EVT_MENU(ID_REPEAT_THIS, PeakMeter::OnRepeatThis)
wxEND_EVENT_TABLE()

namespace {

wxBitmap image(const EmbeddedImage& art)
{
    return BitmapFromData(art.data, art.length);
}

struct RepeatLook {
    const EmbeddedImage* normal;
    const EmbeddedImage* hover;
    const char* toolTip;
};

RepeatLook repeatLook(int mode)
{
    switch (mode) {
    case NoRepeat:
        return {&NoRepeatNormal, &NoRepeatHover, wxTRANSLATE("Choose Repeat mode (No Repeat)")};
    case RepeatThis:
        return {&RepeatThisNormal, &RepeatThisHover, wxTRANSLATE("Choose Repeat mode (Repeat This)")};
    case RepeatAll:
    default:
        return {&RepeatAllNormal, &RepeatAllHover, wxTRANSLATE("Choose Repeat mode (Repeat All)")};
    }
}

}  // namespace

PeakMeter::PeakMeter(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel")
{
    panelColour = GetBackgroundColour();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    timer = new wxTimer(this, wxID_ANY);
    bands.setMaxLevel(maxLevel);
    bands.setHoldTicks(holdTicks);
}

PeakMeter::~PeakMeter()
{
    timer->Stop();
    delete timer;
    delete repeatMenu;
}

void PeakMeter::SetBandCount(int nNumBands, int nLedBands)
{
    METER_REQUIRE(nNumBands > 0 && nLedBands > 0);
    bandCount = nNumBands;
    ledCount = nLedBands;
    ResetBands();
}

void PeakMeter::ResetBands()
{
    bands.setMaxLevel(maxLevel);
    bands.setHoldTicks(holdTicks);
    bands.setBandCount(bandCount, ledCount);
}

void PeakMeter::SetLevelRange(int nMin, int nMed, int nMax)
{
    METER_REQUIRE(nMax > nMed && nMed > nMin && nMin > 0);
    minLevel = nMin;
    medLevel = nMed;
    maxLevel = nMax;
    bands.setMaxLevel(nMax);
}

void PeakMeter::GetLevelRange(int* nMin, int* nMed, int* nMax) const
{
    if (nMin)
        *nMin = minLevel;
    if (nMed)
        *nMed = medLevel;
    if (nMax)
        *nMax = maxLevel;
}

void PeakMeter::SetPeakHold(int ticks)
{
    holdTicks = ticks;
    bands.setHoldTicks(ticks);
}

void PeakMeter::SetPanelColour(const wxColour& colour)
{
    panelColour = colour;
    Refresh();
}

void PeakMeter::SetLedColours(const wxColour& low, const wxColour& medium, const wxColour& high)
{
    lowColour = low;
    mediumColour = medium;
    highColour = high;
}

void PeakMeter::ShowPeaks(bool show)
{
    if (show == showPeaks)
        return;
    showPeaks = show;
    Refresh();
}

bool PeakMeter::SetLevels(const int* ArrayValue, int nOffset, int count)
{
    METER_REQUIRE(nOffset >= 0 && ArrayValue != NULL);
    bands.setLevels(ArrayValue, count);
    return true;
}

bool PeakMeter::StartTimer(int interval)
{
    if (timer->IsRunning())
        return false;
    timerInterval = interval;
    timer->Start(interval, wxTIMER_CONTINUOUS);
    return true;
}

bool PeakMeter::StopTimer()
{
    timer->Stop();
    return true;
}

bool PeakMeter::IsTimerRunning() const
{
    return timer->IsRunning();
}

void PeakMeter::Decay()
{
    bands.decay();
}

void PeakMeter::OnTimer(wxTimerEvent&)
{
    Decay();
    // The paint's own second step comes here too; it asks for nothing more.
    if (painting)
        return;
    // A tick lowers the bars three steps: its own and the two of the paint it
    // brings about. A paint that would show the columns as they stand is not
    // asked for; the tick takes its two steps itself.
    if (ColumnsWouldChange()) {
        RefreshRect(ColumnArea(), false);
    } else {
        bands.decay();
        bands.decay();
    }
}

wxRect PeakMeter::ColumnArea() const
{
    // From the top of the highest row a bar or a peak mark can reach down to
    // the bottom row, and across every column.
    const int rows = std::max({ledCount, MeterBands::litRows(maxLevel, ledCount),
                               MeterBands::peakRow(maxLevel, ledCount, maxLevel)});
    const int ox = originX + 67, oy = originY + 60;
    const int n = std::max(bands.bandCount(), 1);
    return wxRect(ox, oy - 2 * rows, 12 * (n - 1) + 8, 2 * rows + 1);
}

PeakMeter::ShownColumn PeakMeter::ColumnOf(const MeterBand& band) const
{
    return ShownColumn{MeterBands::litRows(band.level, ledCount),
                       showPeaks ? MeterBands::peakRow(band.peak, ledCount, maxLevel) : -1};
}

bool PeakMeter::ColumnsWouldChange() const
{
    const int n = bands.bandCount();
    if (static_cast<int>(shown.size()) != n)
        return true;
    for (int i = 0; i < n; ++i) {
        if (ColumnOf(bands.decayed(bands.decayed(bands.band(i)))) != shown[static_cast<size_t>(i)])
            return true;
    }
    return false;
}

void PeakMeter::OnEraseBackground(wxEraseEvent&) {}

void PeakMeter::OnPaint(wxPaintEvent&)
{
    ++paintCount;
    painting = true;
    Decay();
    timer->Notify();
    painting = false;

    const wxSize client = GetClientSize();
    if (!face.IsOk() || face.GetWidth() < client.x || face.GetHeight() < client.y) {
        // No size event has drawn the face yet.
        wxPaintDC dc(this);
        dc.SetBackground(wxBrush(wxColour(0xDD, 0xE1, 0xE6), wxBRUSHSTYLE_SOLID));
        dc.Clear();
        return;
    }
    if (timer->IsRunning()) {
        TakeColumns(drawn);
        // What the window shows now, when it shows every column; otherwise
        // the next tick repaints them.
        if (GetUpdateRegion().Contains(ColumnArea()) == wxInRegion)
            shown = drawn;
        else
            shown.clear();
    }
    // GTK clips every drawing to the region being repainted. Where that
    // region lies inside the grid image, as for a tick's paint, the image
    // hides the face.
    const int ox = originX + 67, oy = originY + 60;
    const bool gridHidesFace = !drawn.empty() && GridImageFits(ox, oy, static_cast<int>(drawn.size())) &&
                               GridImageRect().Contains(GetUpdateClientRect());
#ifdef __WXGTK3__
    // A tick's paint, 33 times a second: straight into GTK's drawing
    // context, without the set-up of a device context.
    if (gridHidesFace && GTKPaintContext()) {
        ++columnPaintCount;
        PaintColumns(GTKPaintContext(), ox, oy);
        return;
    }
#endif
    wxPaintDC dc(this);
    if (!gridHidesFace)
        dc.DrawBitmap(face, 0, 0, false);
    // Once drawn, the columns stay on the face until the next resize, also
    // while the timer is stopped.
    if (!drawn.empty())
        DrawColumns(dc, ox, oy, drawn, true);
}

#ifdef __WXGTK3__
namespace {

void setSource(cairo_t* cr, const wxColour& colour)
{
    cairo_set_source_rgb(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
}

}  // namespace

void PeakMeter::PaintColumns(cairo_t* cr, int ox, int oy)
{
    // The same pixels as DrawColumns over the face: the grid image, then
    // the lit rows and the peak marks as 7 x 1 rectangles.
    cairo_save(cr);
    gridImage.Draw(cr, ox, oy - 2 * ledCount, false);
    const int n = static_cast<int>(drawn.size());
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < drawn[static_cast<size_t>(i)].lit; ++k)
            cairo_rectangle(cr, ox + 12 * i, oy - 2 * k, 7, 1);
    }
    setSource(cr, litBrush.GetColour());
    cairo_fill(cr);
    for (int i = 0; i < n; ++i) {
        const int peak = drawn[static_cast<size_t>(i)].peak;
        if (peak >= 0)
            cairo_rectangle(cr, ox + 12 * i, oy - 2 * peak, 7, 1);
    }
    setSource(cr, peakBrush.GetColour());
    cairo_fill(cr);
    cairo_restore(cr);
}
#endif

bool PeakMeter::GridImageFits(int ox, int oy, int n) const
{
    return gridImage.IsOk() && gridOrigin == wxPoint(ox, oy) && gridBands == n && gridLeds == ledCount;
}

wxRect PeakMeter::GridImageRect() const
{
    return wxRect(gridOrigin.x, gridOrigin.y - 2 * gridLeds, gridImage.GetWidth(), gridImage.GetHeight());
}

void PeakMeter::DrawGrid(wxDC& dc, int ox, int oy, int n)
{
    for (int i = 0; i < n; ++i) {
        const int cx = ox + 12 * i;
        for (int j = 0; j <= ledCount; ++j) {
            for (int l = 0; l < 8; ++l) {
                dc.SetPen(l % 2 == 0 ? gridA : gridB);
                dc.DrawPoint(cx + l, oy - 2 * j);
            }
        }
    }
}

void PeakMeter::TakeColumns(std::vector<ShownColumn>& columns) const
{
    const int n = bands.bandCount();
    columns.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        columns[static_cast<size_t>(i)] = ColumnOf(bands.band(i));
}

void PeakMeter::DrawBands(wxDC& dc, int ox, int oy)
{
    std::vector<ShownColumn> columns;
    TakeColumns(columns);
    DrawColumns(dc, ox, oy, columns, false);
}

void PeakMeter::DrawColumns(wxDC& dc, int ox, int oy, const std::vector<ShownColumn>& columns, bool onFace)
{
    // The grid over the face was drawn once at the resize; over anything
    // else it is drawn point by point.
    const int n = static_cast<int>(columns.size());
    if (onFace && GridImageFits(ox, oy, n))
        dc.DrawBitmap(gridImage, ox, oy - 2 * ledCount, false);
    else
        DrawGrid(dc, ox, oy, n);

    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < n; ++i) {
        const ShownColumn& column = columns[static_cast<size_t>(i)];
        const int cx = ox + 12 * i;
        // A one-pixel line from cx to cx + 7 without its end point: drawn as a
        // 7 x 1 rectangle, since cairo would blend half pixels at both ends.
        dc.SetBrush(litBrush);
        for (int k = 0; k < column.lit; ++k)
            dc.DrawRectangle(cx, oy - 2 * k, 7, 1);
        if (column.peak >= 0) {
            dc.SetBrush(peakBrush);
            dc.DrawRectangle(cx, oy - 2 * column.peak, 7, 1);
        }
    }
}

void PeakMeter::OnSize(wxSizeEvent&)
{
    const bool wasRunning = timer->IsRunning();
    if (wasRunning)
        timer->Stop();

    const wxSize client = GetClientSize();
    // GTK cannot paint outside a paint event: the background goes into an
    // image, which the paints show.
    face = wxBitmap(std::max(client.x, 1), std::max(client.y, 1));
    wxMemoryDC dc(face);
    panelColour = wxColour("#DDE1E6");
    dc.SetBackground(wxBrush(panelColour, wxBRUSHSTYLE_SOLID));
    dc.Clear();

    const wxBitmap background = image(MeterBackground);
    const int W = background.IsOk() ? background.GetWidth() : 405;
    const int H = background.IsOk() ? background.GetHeight() : 74;
    originX = (client.x - W) / 2;
    originY = (client.y - H) / 2;
    if (background.IsOk())
        dc.DrawBitmap(background, originX, originY, true);

    if (!repeatButton) {
        const RepeatLook look = repeatLook(RepeatAll);
        repeatButton =
            new GButton(this, wxID_ANY, wxDefaultPosition, image(*look.normal), image(*look.hover));
        repeatButton->SetToolTip(wxGetTranslation(look.toolTip));
        Connect(repeatButton->GetId(), GBUTTON_CLICKED, wxCommandEventHandler(PeakMeter::OnRepeatButton));
    }
    repeatButton->Move(originX + 20, originY + 25);

    if (!playModeButton) {
        playModeButton =
            new GButton(this, wxID_ANY, wxDefaultPosition, image(PlayModeNormal), image(PlayModeHover));
        playModeButton->SetToolTip(_("Choose Play mode"));
    }
    playModeButton->Move(originX + 20, originY + 45);

    const wxBitmap side = image(MeterSideImage);
    const int w = side.IsOk() ? side.GetWidth() : 45;
    const int sx = originX - w - 10;
    if (!sideButton) {
        sideButton = new GButton(this, wxID_ANY, wxDefaultPosition, image(MeterSideButtonNormal),
                                 image(MeterSideButtonHover), image(MeterSideButtonPressed));
    }
    sideButton->Move(sx, originY + 5);

    if (side.IsOk()) {
        dc.DrawBitmap(side, sx, originY + 40, true);
        dc.DrawBitmap(side, originX + W + 10, originY + 5, true);
        dc.DrawBitmap(side, originX + W + 10, originY + 40, true);
    }
    // The grid over this background, for the paints until the next resize.
    const int ox = originX + 67, oy = originY + 60;
    const int n = bands.bandCount();
    const wxRect area(ox, oy - 2 * ledCount, 12 * std::max(n, 1), 2 * ledCount + 1);
    gridImage = wxBitmap();
    if (area.Intersects(wxRect(0, 0, face.GetWidth(), face.GetHeight())) && n > 0) {
        wxBitmap grid(area.width, area.height);
        {
            wxMemoryDC gridDc(grid);
            gridDc.Blit(0, 0, area.width, area.height, &dc, area.x, area.y);
            DrawGrid(gridDc, ox - area.x, oy - area.y, n);
        }
        gridImage = grid;
        gridOrigin = wxPoint(ox, oy);
        gridBands = n;
        gridLeds = ledCount;
    }
    dc.SelectObject(wxNullBitmap);
    // The fresh face shows no columns: the next tick draws them all.
    drawn.clear();
    shown.clear();

    if (wasRunning)
        StartTimer(timerInterval);
    Refresh();
}

void PeakMeter::OnRepeatButton(wxCommandEvent&)
{
    delete repeatMenu;
    repeatMenu = new wxMenu;
    repeatMenu->Append(ID_NO_REPEAT, _("No Repeat"), wxEmptyString, wxITEM_NORMAL);
    repeatMenu->Append(ID_REPEAT_THIS, _("Repeat This"), wxEmptyString, wxITEM_NORMAL);
    repeatMenu->Append(ID_REPEAT_ALL, _("Repeat All"), wxEmptyString, wxITEM_NORMAL);
    PopupMenu(repeatMenu);
}

void PeakMeter::ShowRepeatMode(int mode)
{
    const RepeatLook look = repeatLook(mode);
    if (repeatButton) {
        repeatButton->SetBitmaps(image(*look.normal), image(*look.hover));
        repeatButton->SetToolTip(wxGetTranslation(look.toolTip));
    }
    RepeatMode = mode;
}

void PeakMeter::OnNoRepeat(wxCommandEvent&)
{
    ShowRepeatMode(NoRepeat);
}

void PeakMeter::OnRepeatAll(wxCommandEvent&)
{
    ShowRepeatMode(RepeatAll);
}

void PeakMeter::OnRepeatThis(wxCommandEvent&)
{
    ShowRepeatMode(RepeatThis);
}
