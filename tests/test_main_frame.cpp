// The main window as the application builds it from its command line: size,
// layout, status bar, playlist columns, sound device and close behaviour.

#include "gui_test_support.h"

#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/main_frame_art.h"
#include "app/slider_panel.h"
#include "app/voice_pane.h"
#include "base/play_state.h"
#include "controls/bitmap_from_data.h"
#include "controls/peak_meter.h"
#include "fixture_builder.h"
#include "hangul/iss_viewer.h"

#include <wx/bitmap.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Holds the songs named on the command line. The tests below use its paths too, so it has to
// outlive them, and it must be set before writeSong runs.
std::unique_ptr<FixtureFolder> CommandLineFiles;

// Writes a song of a single note and returns its path, ready to be a command line argument. The
// tick total is taken once the events are in, because the header has to agree with them.
std::string writeSong(const std::string& name, const std::string& title)
{
    ImsEventBuilder events;
    events.noteOn(0, 60, 100).wait(48).noteOff(0, 60);
    ImsHeaderFields header;
    header.title = title;
    header.totalTicks = events.totalTicks();
    return CommandLineFiles->writeSong(name, header, events.finish());
}

// The program is started as a file manager would, only enqueueing: two songs,
// a folder holding a third, and a file that is not a song.
const bool StartedWithSongs = [] {
    // Runs while the file's globals are initialised, before main, so the application and its
    // arguments are settled before any test starts. The first function makes the application, the
    // second prepares the environment and returns the arguments.
    useTestApp([] { return new MainApp; },
               [] {
                   // No runtime folder, no single-instance socket: this start
                   // (and a death test's re-run of it) must open its own window
                   // rather than hand its songs to a player already running.
                   unsetenv("XDG_RUNTIME_DIR");
                   CommandLineFiles = std::make_unique<FixtureFolder>();
                   // Nor may it list the user's kept playlist, or keep its own there.
                   setenv("XDG_STATE_HOME", CommandLineFiles->path("state").c_str(), 1);
                   // The folder must exist before a song is written into it. Its song ends in
                   // .IMS, so finding it also shows that capitals in the extension are accepted.
                   std::filesystem::create_directories(CommandLineFiles->path("folder"));
                   std::string first = writeSong("first.ims", "First");
                   writeSong("folder/second.IMS", "Second");
                   std::string notes = CommandLineFiles->writeBytes("notes.txt", {'x'});
                   std::string third = writeSong("third.ims", "Third");
                   // The order matters: the folder stands between the two songs, so its song must
                   // be listed second, and the text file must leave no row.
                   return std::vector<std::string>{"--enqueue", first, CommandLineFiles->path("folder"),
                                                   notes, third};
               });
    return true;
}();

// Null when the top window is not a MainFrame. The tests share this one window, so whatever a test
// changes in it is seen by those after it.
MainFrame* TheFrame()
{
    return dynamic_cast<MainFrame*>(wxTheApp->GetTopWindow());
}

TEST(MainWindow, OpensAt620By600AndCannotBeMadeSmaller)
{
    MainFrame* frame = TheFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "Chorlet");
    EXPECT_EQ(frame->GetSize(), wxSize(620, 600));
    EXPECT_EQ(frame->GetMinSize(), wxSize(620, 600));

    // A request below the minimum must be raised to it. The check allows a larger result, as the
    // window manager has a say in the final size.
    frame->SetSize(wxSize(300, 200));
    handlePendingEvents();
    EXPECT_GE(frame->GetSize().x, 620);
    EXPECT_GE(frame->GetSize().y, 600);
    frame->SetSize(wxSize(700, 650));
    handlePendingEvents();
    EXPECT_EQ(frame->GetSize(), wxSize(700, 650));
    // Puts the opening size back for the tests that share the window.
    frame->SetSize(wxSize(620, 600));
    handlePendingEvents();
}

TEST(MainWindow, StatusBarHasThreeFieldsWithTheProgramAndItsVersionFirst)
{
    MainFrame* frame = TheFrame();
    ASSERT_NE(frame->statusBar, nullptr);
    EXPECT_EQ(frame->GetStatusBar(), frame->statusBar);
    ASSERT_EQ(frame->statusBar->GetFieldsCount(), 3);
    // A negative width is a share of what is left, so the last field takes all the room beyond the
    // two fixed ones of 150 pixels.
    const int widths[3] = {150, 150, -1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame->statusBar->GetStatusWidth(i), widths[i]);
    // As chorlet --version names it.
    EXPECT_EQ(frame->statusBar->GetStatusText(0), "chorlet " CHORLET_PROJECT_VERSION);
    // Nothing has been played yet.
    EXPECT_TRUE(frame->statusBar->GetStatusText(1).empty());
    EXPECT_TRUE(frame->statusBar->GetStatusText(2).empty());
}

TEST(MainWindow, PlaylistHasSixColumnsWithAHiddenPath)
{
    wxListCtrl* list = TheFrame()->listCtrl;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
    EXPECT_TRUE(list->HasFlag(wxLC_VRULES));
    // Later tests rely on these positions: 0 holds the full path and is hidden by its width of 0,
    // 1 carries the mark, 2 the file name and 3 the title.
    struct Case {
        const char* header;
        int width;
    } cases[] = {
        {"Path", 0}, {"P", 20}, {"File", 100}, {"Title", 250}, {"Duration", 100}, {"Singer", 100},
    };
    ASSERT_EQ(list->GetColumnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        wxListItem column;
        // GetColumn fills in only the fields the mask asks for, so both text and alignment have to
        // be named here.
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list->GetColumn(i, column));
        EXPECT_EQ(column.GetText(), cases[i].header);
        EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
        EXPECT_EQ(list->GetColumnWidth(i), cases[i].width) << cases[i].header;
    }
    wxImageList* marks = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(marks, nullptr);
    // Image 0 is the one unmarked rows carry, as the test of the listed songs checks.
    EXPECT_EQ(marks->GetImageCount(), 2);
    int width = 0, height = 0;
    marks->GetSize(0, width, height);
    EXPECT_EQ(wxSize(width, height), wxSize(16, 16));
    EXPECT_NE(list->GetDropTarget(), nullptr);
}

TEST(MainWindow, CommandLineSongsAndFolderSongsAreListedInOrder)
{
    wxListCtrl* list = TheFrame()->listCtrl;
    // The window shows first; the rows are read off the GUI thread.
    ASSERT_TRUE(waitFor([] { return !TheFrame()->ReadingRows(); }));
    ASSERT_EQ(list->GetItemCount(), 3);
    const char* files[] = {"first.ims", "second.IMS", "third.ims"};
    const char* titles[] = {"First", "Second", "Third"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list->GetItemText(row, 2), files[row]);
        EXPECT_EQ(list->GetItemText(row, 3), titles[row]);
    }
    // The hidden column keeps the whole path, including the folder the song was found in, while
    // column 2 shows the bare name.
    EXPECT_EQ(list->GetItemText(1, 0).utf8_string(), CommandLineFiles->path("folder/second.IMS"));
    // Enqueued: listed, none started, none marked.
    EXPECT_EQ(PlayState.load(), Idle);
    // -1 stands for no current row; 0 would mean the first song.
    EXPECT_EQ(CurrentItem, -1);
    for (int row = 0; row < 3; ++row) {
        wxListItem mark;
        // GetItem looks up the cell by the id and column set here and returns just what the mask
        // names, so all three are set before the call.
        mark.SetId(row);
        mark.SetColumn(1);
        mark.SetMask(wxLIST_MASK_IMAGE);
        list->GetItem(mark);
        EXPECT_EQ(mark.GetImage(), 0) << row;
    }
}

TEST(MainWindow, PanelsStackWithTheirHeightsAroundTheStretchingPlaylist)
{
    MainFrame* frame = TheFrame();
    wxWindow* panel = frame->listCtrl->GetParent();
    ASSERT_NE(panel->GetSizer(), nullptr);
    // Children come in the order they were created, which need not be their place on screen; the y
    // checks further down prove the place.
    wxWindowList& children = panel->GetChildren();
    ASSERT_EQ(children.size(), 6u);
    // The voice pane sits under the lyric bar, closed: it takes no room.
    std::vector<wxWindow*> order;
    for (wxWindow* child : children) {
        if (child == static_cast<wxWindow*>(frame->voicePane)) {
            EXPECT_FALSE(child->IsShown());
            // Two panels have been collected when the hidden pane turns up, so it was created
            // third, right after the lyric bar.
            EXPECT_EQ(order.size(), 2u) << "the voice pane follows the lyric bar";
            continue;
        }
        order.push_back(child);
    }
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], static_cast<wxWindow*>(frame->peakMeter));
    EXPECT_EQ(order[1], static_cast<wxWindow*>(frame->issViewer));
    EXPECT_EQ(order[2], frame->listCtrl);
    EXPECT_EQ(order[3], frame->sliderPanel);
    // -1 marks the playlist, whose height is not fixed and so is not compared. The fifth panel is
    // checked by height and place alone.
    const int heights[] = {74, 50, -1, 50, 38};
    int y = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        wxRect r = order[i]->GetRect();
        if (heights[i] > 0) {
            EXPECT_EQ(r.height, heights[i]) << i;
        }
        // Starting from -1 lets the first panel pass; each later one must begin lower than the one
        // before.
        EXPECT_GT(r.y, y) << "panel " << i << " out of order";
        y = r.y;
    }
    // The playlist takes what the fixed strips leave.
    EXPECT_GT(frame->listCtrl->GetSize().y, 150);
    EXPECT_EQ(frame->peakMeter->GetRect().y, 3);
    EXPECT_EQ(frame->listCtrl->GetRect().x, 3);
    // A margin of 3 pixels on either side takes 6 from the panel's width.
    EXPECT_EQ(frame->listCtrl->GetRect().width, panel->GetClientSize().x - 6);
}

TEST(MainWindow, PaneManagerHoldsThePanelAsItsCentre)
{
    MainFrame* frame = TheFrame();
    EXPECT_EQ(frame->auiManager.GetFlags(), 0xE3u);
    // GetPane returns an invalid pane for a name it does not know, not null, so IsOk is asked
    // before the rest.
    wxAuiPaneInfo& centre = frame->auiManager.GetPane("center");
    ASSERT_TRUE(centre.IsOk());
    EXPECT_EQ(centre.window, frame->listCtrl->GetParent());
    EXPECT_EQ(centre.dock_direction, wxAUI_DOCK_CENTER);
    EXPECT_FALSE(centre.HasCaption());
}

TEST(MainWindow, SoundDeviceIsOpenedPausedInTheSongFormat)
{
    MainFrame* frame = TheFrame();
    ASSERT_NE(frame->timer, nullptr);
    EXPECT_FALSE(frame->timer->IsRunning());
    EXPECT_EQ(frame->audioSpec.freq, 22050);
    EXPECT_EQ(frame->audioSpec.format, 0x8010);
    EXPECT_EQ(frame->audioSpec.channels, 1);
    // 512 samples at 22050 Hz last about 23 ms. With one channel of 2 bytes a sample, that makes
    // 1024 bytes for a full buffer.
    EXPECT_EQ(frame->audioSpec.samples, 512);
    // The callback is a static member and has no this, so the frame travels to it as user data.
    EXPECT_EQ(frame->audioSpec.userdata, frame);
    EXPECT_EQ(frame->audioSpec.callback, &MainFrame::AudioCallback);
    EXPECT_EQ(frame->BytesPerFrame(), 2);
    // SDL reports stopped when no device is open, so paused also proves that the device was
    // opened.
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    EXPECT_EQ(PlayState, Idle);
}

TEST(MainWindow, ArtDecodesToSixteenPixelSquares)
{
    struct Case {
        const char* what;
        const std::vector<unsigned char>& bytes;
    } cases[] = {
        {"window icon", windowIconBmp()},
        {"idle mark", idleMarkBmp()},
        {"playing mark", playingMarkBmp()},
    };
    for (const auto& c : cases) {
        wxBitmap bitmap = BitmapFromData(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_TRUE(bitmap.IsOk()) << c.what;
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16)) << c.what;
    }
    // The icon's corners are see-through.
    wxImage icon =
        BitmapFromData(windowIconBmp().data(), static_cast<int>(windowIconBmp().size())).ConvertToImage();
    ASSERT_TRUE(icon.HasAlpha());
    // Alpha runs from 0, clear, to 255, solid: the corner must be clear and a point near the top
    // centre solid.
    EXPECT_EQ(icon.GetAlpha(0, 0), 0);
    EXPECT_EQ(icon.GetAlpha(8, 2), 255);
    const wxIconBundle& icons = TheFrame()->GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 1u);
    EXPECT_TRUE(icons.GetIconByIndex(0).IsOk());
    EXPECT_EQ(icons.GetIconByIndex(0).GetWidth(), 16);
}

TEST(BitmapFromData, DataThatIsNoImageGivesAnInvalidBitmap)
{
    const std::vector<unsigned char>& good = idleMarkBmp();
    // A BMP starts with a 14-byte file header and an info header of at least 40 bytes in the
    // common form, so 40 bytes end inside the headers.
    std::vector<unsigned char> cut(good.begin(), good.begin() + 40);
    std::vector<unsigned char> noise(200, 0x5A);
    // The empty case passes a good pointer with length 0, so the length has to be respected even
    // where readable bytes follow.
    struct Case {
        const char* what;
        const unsigned char* data;
        int length;
    } cases[] = {
        {"no data", nullptr, 0},
        {"empty", good.data(), 0},
        {"cut header", cut.data(), static_cast<int>(cut.size())},
        {"noise", noise.data(), static_cast<int>(noise.size())},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BitmapFromData(c.data, c.length).IsOk()) << c.what;
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so this one comes first
// in spite of its place here.
TEST(MainWindowDeathTest, ClosingEndsTheProcessAtOnceWithStatusZero)
{
    // In this style the child process starts the test program anew instead of only forking, which
    // matters once threads are running. The start-up above therefore runs again in the child and
    // writes songs of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The song is started first, so the close happens during playback. Should Close return, status
    // 3 tells that apart from the expected 0.
    EXPECT_EXIT(
        {
            MainFrame* frame = TheFrame();
            frame->AddSong(CommandLineFiles->path("first.ims"));
            frame->PlayItem(0);
            frame->Close();
            // Not reached: the close handler ends the process.
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
