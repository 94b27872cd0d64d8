// The window keeps its playlist, the row played last, the repeat mode and the
// volume between runs: two windows one after the other stand for two starts.
#include "app/button_panel.h"
#include "app/main_frame.h"
#include "base/play_state.h"
#include "controls/g_slider.h"
#include "controls/peak_meter.h"
#include "engine/playlist_files.h"
#include "fixture_builder.h"
#include "gui_test_support.h"
#include "hangul/hangul_text.h"
#include "process_values.h"
#include "rol_hostile_files.h"

#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listedPaths(MainFrame* frame)
{
    std::vector<std::string> paths;
    for (int row = 0; row < frame->listCtrl->GetItemCount(); ++row)
        paths.push_back(frame->ItemPath(row));
    return paths;
}

// The tool tip the rows show with the pointer resting on row.
std::string tipOverRow(MainFrame* frame, int row)
{
    wxWindow* rows = nullptr;
    for (wxWindow* child : frame->listCtrl->GetChildren())
        if (std::string(typeid(*child).name()).find("wxListMainWindow") != std::string::npos)
            rows = child;
    if (rows == nullptr)
        return "no rows window";
    wxRect bounds;
    frame->listCtrl->GetItemRect(row, bounds);
    wxMouseEvent motion(wxEVT_MOTION);
    // The row's rectangle is the list's; the pointer moves over the rows' window.
    motion.SetPosition(bounds.GetPosition() + wxPoint(bounds.GetWidth() / 2, bounds.GetHeight() / 2) -
                       rows->GetPosition());
    motion.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(motion);
    return rows->GetToolTipText().utf8_string();
}

class SavedPlaylist : public ::testing::Test {
protected:
    void SetUp() override
    {
        RepeatMode = RepeatAll;
        MixVolume = 128;
        CurrentItem = -1;
        songs = writeCollection(files);
        state = files.folder() + "/state/chorlet";
    }
    void TearDown() override
    {
        if (frame)
            closeMainFrame(frame);
    }
    // A start of the player: a new window that lists what was kept, then paths.
    void start(bool fresh = false, const std::vector<std::string>& paths = {})
    {
        if (frame)
            closeMainFrame(frame);
        // What one run leaves in the process-wide values is not the next run's.
        RepeatMode = RepeatAll;
        MixVolume = 128;
        CurrentItem = -1;
        frame = openMainFrame();
        frame->RestoreState(state, fresh);
        if (!paths.empty())
            frame->AddPaths(paths);
        ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
        handlePendingEvents();
    }
    wxString status() const { return frame->statusBar->GetStatusText(2); }

    KeptProcessValues kept;
    FixtureFolder files;
    std::vector<CollectionSong> songs;
    std::string state;
    MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(SavedPlaylist, RowsRepeatModeAndVolumeComeBackAndTheRowPlayedLastIsSelected)
{
    std::vector<std::string> paths;
    for (const CollectionSong& song : songs)
        paths.push_back(song.path);
    ASSERT_GE(paths.size(), 3u);
    start(false, paths);
    ASSERT_EQ(listedPaths(frame), paths);
    frame->PlayItem(2);
    frame->StopSong();
    frame->peakMeter->ShowRepeatMode(RepeatThis);
    frame->buttonPanel->ShowVolume(64);
    // Kept a moment after the list changed, without waiting for the close.
    EXPECT_TRUE(waitFor([&] { return access((state + "/playlist.m3u").c_str(), F_OK) == 0; }));
    frame->KeepState();  // as closing does

    start();
    // The EUC-KR names come back as the bytes they are.
    EXPECT_EQ(listedPaths(frame), paths);
    EXPECT_EQ(RepeatMode.load(), RepeatThis);
    EXPECT_EQ(MixVolume.load(), 64);
    EXPECT_EQ(frame->buttonPanel->volumeSlider->GetValue(0), 64.0f);
    EXPECT_EQ(frame->FirstSelectedItem(), 2);
    EXPECT_EQ(PlayState.load(), Idle) << "the row played last was started";
    EXPECT_EQ(CurrentItem, -1);

    // A song gone since, before the one played last (its disk not mounted,
    // say): its row stays, greyed, with the reason as its tool tip, counted
    // once, and the row played last is still selected.
    const std::string gone = fileText(paths[0]);
    ASSERT_EQ(unlink(paths[0].c_str()), 0);
    start(false, {paths[1]});
    std::vector<std::string> expected = paths;
    expected.push_back(paths[1]);  // dropped after the kept rows
    EXPECT_EQ(listedPaths(frame), expected);
    EXPECT_EQ(status(), "1 song of the last playlist is missing");
    EXPECT_EQ(frame->FirstSelectedItem(), 2);
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    EXPECT_EQ(frame->listCtrl->GetItemTextColour(0), grey);
    EXPECT_NE(frame->listCtrl->GetItemTextColour(1), grey);
    EXPECT_EQ(tipOverRow(frame, 0), displayText(paths[0]) + ": no such file");
    EXPECT_EQ(tipOverRow(frame, 1), "") << "a row that plays has no tip";
    frame->KeepState();
    EXPECT_NE(fileText(state + "/playlist.m3u").find("\n" + paths[0] + "\n"), std::string::npos)
        << "the missing row was written away";

    // Back at the next start: listed as a song that plays.
    std::ofstream(paths[0], std::ios::binary) << gone;
    start();
    EXPECT_EQ(listedPaths(frame), expected);
    EXPECT_EQ(status(), "");
    EXPECT_NE(frame->listCtrl->GetItemTextColour(0), grey);
    EXPECT_EQ(tipOverRow(frame, 0), "");
    frame->PlayItem(0);
    EXPECT_NE(PlayState.load(), Idle);
    frame->StopSong();
}

TEST_F(SavedPlaylist, TheKeptListIsAnExtendedM3uOfTheRows)
{
    start(false, {songs[0].path, songs[1].path});
    frame->KeepState();
    const std::string text = fileText(state + "/playlist.m3u");
    std::vector<PlaylistItem> items;
    for (const CollectionSong& song : {songs[0], songs[1]})
        items.push_back({song.path, song.lengthSamples / 22050, song.singer, song.title});
    EXPECT_EQ(text, m3uText(items));
    // Any M3U reader finds the songs' paths as the lines that are no comments.
    EXPECT_EQ(playlistEntries(text, "/elsewhere", false),
              (std::vector<std::string>{songs[0].path, songs[1].path}));
}

// A ROL row is kept with its file name as title, no singer, and the seconds
// to its end tick, and comes back.
TEST_F(SavedPlaylist, AKeptRolRowComesBackWithItsTitleAndDuration)
{
    RolSongFields fields = playableRol();
    fields.basicTempo = 40;  // 8 ticks of 0.375 s: 3 seconds
    const std::string rol = files.writeRolSong("Tune.ROL", fields);
    start(false, {songs[0].path, rol});
    frame->KeepState();
    const std::vector<PlaylistItem> items = {
        {songs[0].path, songs[0].lengthSamples / 22050, songs[0].singer, songs[0].title},
        {rol, 3, "", "Tune"}};
    EXPECT_EQ(fileText(state + "/playlist.m3u"), m3uText(items));
    start();
    EXPECT_EQ(listedPaths(frame), (std::vector<std::string>{songs[0].path, rol}));
}

TEST_F(SavedPlaylist, AFreshStartKeepsTheLastListUntilTheListChanges)
{
    start(false, {songs[0].path});
    frame->KeepState();
    const std::string kept = fileText(state + "/playlist.m3u");

    start(true);
    EXPECT_EQ(frame->listCtrl->GetItemCount(), 0);
    frame->buttonPanel->ShowVolume(10);
    frame->KeepState();
    EXPECT_EQ(fileText(state + "/playlist.m3u"), kept);

    frame->AddSong(songs[1].path);
    frame->KeepState();
    EXPECT_NE(fileText(state + "/playlist.m3u"), kept);
    start();
    EXPECT_EQ(listedPaths(frame), std::vector<std::string>{songs[1].path});
}

TEST_F(SavedPlaylist, AStateThatCannotBeReadOrWrittenIsSaidOnceAndTheWindowWorks)
{
    // Corrupt: set aside, an empty list, said once.
    ASSERT_EQ(mkdir((files.folder() + "/state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    std::ofstream(state + "/state") << "version=99\n";
    std::ofstream(state + "/playlist.m3u") << "#EXTM3U\n";
    start();
    EXPECT_EQ(frame->listCtrl->GetItemCount(), 0);
    EXPECT_TRUE(status().StartsWith("The last playlist could not be read and was set aside")) << status();

    // A file where the folder should be: the list is not kept, said once.
    state = files.folder() + "/taken";
    std::ofstream(state) << "not a folder";
    start(false, {songs[0].path});
    frame->KeepState();
    EXPECT_TRUE(status().StartsWith("The playlist will not be kept")) << status();
    frame->statusBar->SetStatusText("", 2);
    frame->AddSong(songs[1].path);
    frame->KeepState();
    EXPECT_EQ(status(), "");
    frame->PlayItem(1);
    EXPECT_NE(PlayState.load(), Idle);
    frame->StopSong();
}
