// The playlist: rows added by hand, by drops of files and folders; the row
// queries, starting rows, the status bar, and the end-of-song timer.

#include "gui_test_support.h"

#include "app/dnd.h"
#include "app/main_frame.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "engine/song_rows.h"
#include "fixture_builder.h"
#include "hangul/g_han_label.h"
#include "hangul/hangul_text.h"
#include "hangul/iss_viewer.h"
#include "process_values.h"
#include "removal_cases.h"
#include "rol_hostile_files.h"

#include <wx/arrstr.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <typeinfo>

namespace {

std::string writeShortSong(const FixtureFolder& files, const std::string& name, int beats = 1,
                           const std::string& title = "Song",
                           const std::vector<std::string>& instruments = {})
{
    return writeBeatSong(files, name, beats, title, instruments);
}

BankInstrumentEntry instrument(const std::string& name)
{
    BankInstrumentEntry entry;
    entry.name = name;
    entry.timbre = timbreValues(OperatorSpec{}, OperatorSpec{});
    return entry;
}

class Playlist : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurrentItem = -1;
        RepeatMode = RepeatAll;
        frame = openMainFrame();
        ASSERT_NE(frame->timer, nullptr) << "the dummy sound device did not open";
    }

    void TearDown() override { closeMainFrame(frame); }

    int rows() const { return frame->listCtrl->GetItemCount(); }
    wxString cell(int row, int column) const { return frame->listCtrl->GetItemText(row, column); }
    int image(int row, int column) const
    {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(column);
        item.SetMask(wxLIST_MASK_IMAGE);
        frame->listCtrl->GetItem(item);
        return item.GetImage();
    }
    std::vector<int> playingMarks() const
    {
        std::vector<int> marks;
        for (int row = 0; row < rows(); ++row)
            marks.push_back(image(row, 1));
        return marks;
    }
    wxString status(int field) const { return frame->statusBar->GetStatusText(field); }
    // Drops the paths as a file manager does, a list of file URIs, and waits
    // until their songs are listed.
    void drop(std::initializer_list<std::string> paths)
    {
        std::string uriList;
        for (const std::string& p : paths) {
            gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
            ASSERT_NE(uri, nullptr) << p;
            uriList += std::string(uri) + "\r\n";
            g_free(uri);
        }
        // The drop target the list control carries is the one the desktop calls.
        wxDropTarget* target = frame->listCtrl->GetDropTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(static_cast<DnD*>(target)->DropUriList(uriList));
        ASSERT_TRUE(waitFor([this] { return !frame->ReadingRows(); }));
    }
    bool waitIdle()
    {
        return waitFor([] { return PlayState == Idle; });
    }

    KeptProcessValues kept;
    FixtureFolder files;
    MainFrame* frame = nullptr;
};

// A file manager's list names files by URI: percent-escaped bytes, lines
// ended by CR LF, comments; only local files count.
TEST(DropTarget, AUriListNamesTheFilesAsTheirBytes)
{
    const std::string list = "# dragged from a file manager\r\n"
                             "file:///music/ARIRANG.IMS\r\n"
                             "file:///music/%BE%C6%B8%AE%B6%FB/%B3%EB%B7%A1.ims\r\n"
                             "http://example.org/song.ims\r\n"
                             "\r\n"
                             "file:///music/with%20space.ims";
    EXPECT_EQ(pathsFromUriList(list),
              (std::vector<std::string>{"/music/ARIRANG.IMS",
                                        "/music/\xBE\xC6\xB8\xAE\xB6\xFB/\xB3\xEB\xB7\xA1.ims",
                                        "/music/with space.ims"}));
}

TEST_F(Playlist, AddSongFillsEveryColumnOfANewRow)
{
    IssContent lyrics;
    lyrics.singer = "Kim";
    lyrics.lines = {"la"};
    lyrics.cues = {{0, 0}};
    files.writeLyrics("with.iss", lyrics);

    ImsHeaderFields longHeader;
    longHeader.title = "Long";
    longHeader.totalTicks = 96;  // one second at 120 bpm: not what the song plays
    ImsEventBuilder longEvents;  // an hour, 2 minutes and 5 seconds at 96 ticks a second
    longEvents.noteOn(0, 60, 100).wait(3725 * 96).noteOff(0, 60);
    files.writeBytes("broken.ims", {1, 2, 3});

    struct Case {
        std::string path, file, title, duration, singer;
    } cases[] = {
        // A beat song plays until its last note is released, half a beat
        // before its last beat ends: 2.25 s and 1.25 s.
        {writeShortSong(files, "with.ims", 5, "Rain"), "with.ims", "Rain", "00:02", "Kim"},
        {writeShortSong(files, "without.ims", 3, "Snow"), "without.ims", "Snow", "00:01", ""},
        {files.writeSong("long.ims", longHeader, longEvents.finish()), "long.ims", "Long", "02:05", ""},
        // A file that does not load is listed all the same, empty.
        {files.path("broken.ims"), "broken.ims", "", "00:00", ""},
        {files.path("absent.ims"), "absent.ims", "", "00:00", ""},
    };
    for (const auto& c : cases)
        frame->AddSong(c.path);

    ASSERT_EQ(rows(), 5);
    for (int row = 0; row < 5; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.file);
        EXPECT_EQ(cell(row, 0).utf8_string(), c.path);
        EXPECT_EQ(cell(row, 1), "P");
        EXPECT_EQ(image(row, 1), 0);
        EXPECT_EQ(cell(row, 2).utf8_string(), c.file);
        EXPECT_EQ(cell(row, 3).utf8_string(), c.title);
        EXPECT_EQ(cell(row, 4).utf8_string(), c.duration);
        EXPECT_EQ(cell(row, 5).utf8_string(), c.singer);
    }
}

TEST_F(Playlist, TheSameFileTwiceGivesTwoIdenticalRows)
{
    std::string song = writeShortSong(files, "x.ims", 1, "Twice");
    drop({song});
    drop({song});
    ASSERT_EQ(rows(), 2);
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(cell(0, column), cell(1, column));
}

TEST_F(Playlist, DropAddsSongFilesAndSearchesFoldersAtAnyDepth)
{
    namespace fs = std::filesystem;
    fs::create_directories(files.path("folder/sub/deeper"));
    std::string a = writeShortSong(files, "folder/a.ims");
    files.writeBytes("folder/b.txt", {'t'});
    std::string c = writeShortSong(files, "folder/sub/c.IMS");
    std::string d = writeShortSong(files, "folder/sub/deeper/.d.ims");
    files.writeBytes("folder/sub/e.ims.bak", {0});
    std::string loose = writeShortSong(files, "loose.Ims");
    files.writeBytes("notes.txt", {'n'});

    drop({files.path("folder"), files.path("notes.txt"), files.path("nowhere"), loose});

    std::vector<std::string> listed;
    for (int row = 0; row < rows(); ++row)
        listed.push_back(cell(row, 0).utf8_string());
    // The folder's songs in whatever order the traversal gives them, then the file.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.back(), loose);
    std::vector<std::string> fromFolder(listed.begin(), listed.end() - 1);
    std::sort(fromFolder.begin(), fromFolder.end());
    std::vector<std::string> expected{a, c, d};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fromFolder, expected);
}

TEST_F(Playlist, AFolderWithSymbolicLinkLoopsIsSearchedOnce)
{
    namespace fs = std::filesystem;
    fs::create_directories(files.path("loops/sub"));
    std::string a = writeShortSong(files, "loops/a.ims");
    std::string c = writeShortSong(files, "loops/sub/c.ims");
    // Two links back up the tree: followed blindly, every level doubles the work.
    fs::create_directory_symlink("..", files.path("loops/sub/up1"));
    fs::create_directory_symlink("..", files.path("loops/sub/up2"));
    fs::create_directory_symlink(".", files.path("loops/self"));

    drop({files.path("loops")});

    std::vector<std::string> listed;
    for (int row = 0; row < rows(); ++row)
        listed.push_back(cell(row, 0).utf8_string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{a, c}));
}

TEST_F(Playlist, PlayWithoutASelectedRowDoesNothing)
{
    writeShortSong(files, "a.ims");
    frame->AddSong(files.path("a.ims"));
    frame->AddSong(files.path("a.ims"));

    frame->PlayItem(-1);
    EXPECT_EQ(PlayState, Idle);
    EXPECT_EQ(CurrentItem, -1);

    // Also after a song has been played and has ended.
    frame->PlayItem(1);
    ASSERT_TRUE(waitIdle());
    frame->PlayItem(-1);
    EXPECT_EQ(PlayState, Idle);
    EXPECT_EQ(CurrentItem, 1);
    EXPECT_EQ(playingMarks(), (std::vector<int>{0, 1}));
}

// Play pressed as a folder is dropped, before its songs are listed, is not
// lost: the first of them plays once it is listed.
TEST_F(Playlist, PlayPressedBeforeTheDroppedSongsAreListedPlaysTheFirstOfThem)
{
    namespace fs = std::filesystem;
    fs::create_directories(files.path("folder"));
    for (const char* name : {"folder/a.ims", "folder/b.ims"})
        writeShortSong(files, name, 20);
    frame->AddPaths({files.path("folder")});
    // What the Play button does.
    frame->PlayItem(-1);
    EXPECT_EQ(rows(), 0) << "listed before Play was pressed";
    ASSERT_TRUE(waitFor([&] { return CurrentItem == 0 && PlayState != Idle; }))
        << "the first song did not start";
    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(playingMarks(), (std::vector<int>{1, 0}));
    frame->StopSong();
}

TEST_F(Playlist, PlayStartsTheFirstSelectedRowAndMovesTheMark)
{
    std::string song = writeShortSong(files, "a.ims", 20);
    for (int i = 0; i < 3; ++i)
        frame->AddSong(song);
    frame->listCtrl->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    frame->listCtrl->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    frame->PlayItem(0);
    EXPECT_EQ(PlayState, Playing);
    EXPECT_EQ(playingMarks(), (std::vector<int>{1, 0, 0}));

    // Play while a song plays stops it and starts the first selected row.
    frame->PlayItem(-1);
    EXPECT_EQ(CurrentItem, 1);
    EXPECT_EQ(PlayState, Playing);
    EXPECT_EQ(playingMarks(), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(frame->StopSong());
    EXPECT_EQ(PlayState, Idle);
}

TEST_F(Playlist, NextAndPreviousFollowTheRowStartedLast)
{
    std::string song = writeShortSong(files, "a.ims", 20);
    for (int i = 0; i < 2; ++i)
        frame->AddSong(song);

    auto next = [&] { frame->PlayNext(); };
    auto previous = [&] { frame->PlayPrevious(); };
    struct Step {
        const char* what;
        std::function<void()> action;
        int current;
    } steps[] = {
        {"Next from nothing starts row 0", next, 0},
        {"Previous from row 0 does nothing", previous, 0},
        {"Next moves on", next, 1},
        {"Next on the last row does nothing", next, 1},
        {"Previous goes back", previous, 0},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(CurrentItem, step.current) << step.what;
        EXPECT_EQ(PlayState, Playing) << step.what;
    }
    frame->StopSong();
}

TEST_F(Playlist, ActivatingARowPlaysIt)
{
    std::string song = writeShortSong(files, "a.ims", 20);
    for (int i = 0; i < 3; ++i)
        frame->AddSong(song);

    // What the list control sends on a double click or Enter on row 2.
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, frame->listCtrl->GetId());
    event.SetEventObject(frame->listCtrl);
    event.m_itemIndex = 2;
    frame->listCtrl->GetEventHandler()->ProcessEvent(event);

    EXPECT_EQ(CurrentItem, 2);
    EXPECT_EQ(PlayState, Playing);
    EXPECT_EQ(playingMarks(), (std::vector<int>{0, 0, 1}));
    frame->StopSong();
}

// Keys as the desktop delivers them to the list: a key press to the window
// that draws the rows, and its character only when the press was not taken.
TEST_F(Playlist, KeysOnTheFocusedRowPlayItOrChangeTheSelection)
{
    std::string song = writeShortSong(files, "a.ims", 20);
    for (int i = 0; i < 3; ++i)
        frame->AddSong(song);
    // The list's child that draws the rows and takes the keys (its header is
    // the other); the toolkit gives it no class information of its own.
    wxWindow* rowsWindow = nullptr;
    for (wxWindow* child : frame->listCtrl->GetChildren())
        if (std::string(typeid(*child).name()).find("wxListMainWindow") != std::string::npos)
            rowsWindow = child;
    ASSERT_NE(rowsWindow, nullptr);
    auto press = [&](int key, int modifiers) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = key;
        down.SetControlDown(modifiers & wxMOD_CONTROL);
        down.SetShiftDown(modifiers & wxMOD_SHIFT);
        down.SetEventObject(rowsWindow);
        if (rowsWindow->GetEventHandler()->ProcessEvent(down))
            return;
        wxKeyEvent character(down);
        character.SetEventType(wxEVT_CHAR);
        rowsWindow->GetEventHandler()->ProcessEvent(character);
    };
    auto selected = [&] {
        std::vector<int> rows;
        for (long row = frame->listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = frame->listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(static_cast<int>(row));
        return rows;
    };

    struct Case {
        const char* what;
        int key, modifiers;
        bool plays;  // the focused row 2
        std::vector<int> selectedAfter;
    } cases[] = {
        {"Enter", WXK_RETURN, wxMOD_NONE, true, {0, 2}},
        {"Space plays as Enter does, the selection stays", WXK_SPACE, wxMOD_NONE, true, {0, 2}},
        {"numpad Space", WXK_NUMPAD_SPACE, wxMOD_NONE, true, {0, 2}},
        {"Ctrl+Space toggles the focused row's selection", WXK_SPACE, wxMOD_CONTROL, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->StopSong();
        CurrentItem = -1;
        for (int row = 0; row < 3; ++row)
            frame->listCtrl->SetItemColumnImage(row, 1, 0);
        for (int row : {0, 2})
            frame->listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        frame->listCtrl->SetItemState(2, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);

        press(c.key, c.modifiers);

        EXPECT_EQ(CurrentItem, c.plays ? 2 : -1);
        EXPECT_EQ(PlayState, c.plays ? Playing : Idle);
        EXPECT_EQ(playingMarks(), (std::vector<int>{0, 0, c.plays ? 1 : 0}));
        EXPECT_EQ(selected(), c.selectedAfter);
    }
    frame->StopSong();
}

TEST_F(Playlist, DeleteRemovesTheSelectedRowsAndNextStillFollowsTheSongStartedLast)
{
    for (const RemovalCase& c : removalCases()) {
        SCOPED_TRACE(c.what);
        // Each case in a window of its own, its list empty.
        closeMainFrame(frame);
        CurrentItem = -1;
        frame = openMainFrame();
        for (const char* name : {"a", "b", "c", "d", "e"})
            frame->AddSong(writeShortSong(files, std::string(name) + ".ims", 20));
        frame->PlayItem(2);
        if (!c.playing)
            frame->StopSong();
        for (int row : c.selected)
            frame->listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

        // What the list control sends when the Delete key is pressed in it.
        wxListEvent event(wxEVT_LIST_KEY_DOWN, frame->listCtrl->GetId());
        event.SetEventObject(frame->listCtrl);
        event.SetKeyCode(WXK_DELETE);
        frame->listCtrl->GetEventHandler()->ProcessEvent(event);

        std::vector<std::string> left;
        for (int row = 0; row < rows(); ++row) {
            left.push_back(cell(row, 2).utf8_string().substr(0, 1));
            EXPECT_EQ(cell(row, 0), wxString::FromUTF8(files.path(left.back() + ".ims")));
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(CurrentItem, c.current);
        if (c.playing) {
            EXPECT_EQ(PlayState, Playing) << "the song plays on";
            EXPECT_EQ(image(c.current, 1), 1) << "and keeps its mark";
        }
        const int next = frame->NextItem();
        EXPECT_EQ(next == -1 ? "" : cell(next, 2).utf8_string().substr(0, 1), c.next);
        frame->StopSong();
    }
}

TEST_F(Playlist, PreviousBeforeAnythingPlayedDoesNothing)
{
    writeShortSong(files, "a.ims");
    frame->AddSong(files.path("a.ims"));
    frame->PlayPrevious();
    EXPECT_EQ(CurrentItem, -1);
    EXPECT_EQ(PlayState, Idle);
}

TEST_F(Playlist, StatusBarNamesTheBankAndTheLyricsOfTheStartedSong)
{
    files.writeBank("rain.bnk", {instrument("PIANO1"), instrument("BASS1"), instrument("FLUTE")});
    IssContent lyrics;
    lyrics.singer = "Kim";
    lyrics.lines = {"la"};
    files.writeLyrics("rain.iss", lyrics);
    std::string rain = writeShortSong(files, "rain.ims", 20, "Rain", {"PIANO1"});
    std::string bare = writeShortSong(files, "bare.ims", 20);
    frame->AddSong(rain);
    frame->AddSong(bare);

    ErrorBoxRecorder boxes;  // the standard bank may lack the bare song's nothing: no box expected
    struct Case {
        int row;
        std::string bankPrefix;
        std::string lyrics;
    } cases[] = {
        {0, "rain.bnk (3)", "rain.iss"},
        {1, "STANDARD.BNK (", "No Lyrics."},
    };
    for (const auto& c : cases) {
        frame->PlayItem(c.row);
        EXPECT_EQ(status(1).utf8_string().rfind(c.bankPrefix, 0), 0u) << status(1);
        EXPECT_EQ(status(2).utf8_string(), c.lyrics);
        EXPECT_FALSE(status(0).empty());
    }
    frame->StopSong();
    EXPECT_TRUE(boxes.texts.empty());
}

// A collection as it lies on disk: upper- and mixed-case names and EUC-KR
// bytes, nested folders, a bank and lyrics beside each song in its own
// letter case. Every song lists with its texts and plays with its own bank
// (no missing-instrument box) and shows its lyrics.
TEST_F(Playlist, ACollectionAsItLiesOnDiskListsAndPlaysEverySongWithItsOwnFiles)
{
    const std::vector<CollectionSong> songs = writeCollection(files);
    drop({files.folder()});
    ASSERT_EQ(rows(), static_cast<int>(songs.size()));
    for (int row = 0; row < rows(); ++row) {
        const CollectionSong& song = songs[static_cast<size_t>(row)];
        SCOPED_TRACE(song.fileShown);
        EXPECT_EQ(frame->ItemPath(row), song.path);
        EXPECT_EQ(frame->ItemLengthSamples(row), song.lengthSamples);
        EXPECT_EQ(cell(row, 2).utf8_string(), song.fileShown);
        EXPECT_EQ(cell(row, 3).utf8_string(), song.title);
        EXPECT_EQ(cell(row, 4).utf8_string(), song.duration);
        EXPECT_EQ(cell(row, 5).utf8_string(), song.singer);

        ErrorBoxRecorder boxes;
        frame->PlayItem(row);
        EXPECT_EQ(PlayState, Playing);
        EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(status(1).utf8_string(), song.bankShown + " (1)");
        EXPECT_EQ(status(2).utf8_string(), song.lyricsShown);
        EXPECT_TRUE(waitFor([&] {
            GHanLabel* label = frame->issViewer->label();
            return label && johabToUtf8(reinterpret_cast<const unsigned char*>(label->text().data()),
                                        label->text().size()) == song.lyricsFirstLine;
        })) << "the lyric line did not show";
        frame->StopSong();
    }
}

// A row that does not play says why, in the words chorlet-render uses; a
// bank beside the song that cannot be read is named, not just left empty.
TEST_F(Playlist, ASongOrBankThatDoesNotLoadSaysWhyInTheStatusBar)
{
    files.writeBytes("broken.ims", {1, 2, 3});
    frame->AddSong(files.path("broken.ims"));
    writeShortSong(files, "song.ims", 20, "Song", {"PIANO1"});
    files.writeBytes("song.BNK", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
    frame->AddSong(files.path("song.ims"));

    frame->PlayItem(0);
    EXPECT_EQ(status(2).utf8_string(),
              "broken.ims: not an IMS song (its header or tables do not fit the file)");
    // Wider than its field at the window's width: cut with "...", and the
    // status bar shows it whole as the field's tool tip.
    frame->statusBar->Refresh();
    EXPECT_TRUE(waitFor([&] { return frame->statusBar->GetField(2).IsEllipsized(); }));
    ASSERT_TRUE(waitIdle());
    ErrorBoxRecorder boxes;
    frame->PlayItem(1);
    EXPECT_EQ(status(1).utf8_string(), "song.BNK: not a BNK instrument bank");
    EXPECT_EQ(boxes.texts.size(), 1u);
    frame->StopSong();
}

// ROL songs list beside IMS songs, titled by their file name, and play with
// the bank beside them; a ROL file that does not load says why.
TEST_F(Playlist, RolSongsListAndPlayLikeImsSongsAndBadOnesSayWhy)
{
    // One second: 8 ticks at 120 beats a minute, 4 ticks a beat.
    files.writeRolSong("Tune.ROL", playableRol());
    files.writeBank("Tune.Bnk", {instrument("ORGAN")});
    IssContent lyrics;
    lyrics.singer = "nobody";
    files.writeLyrics("Tune.iss", lyrics);
    writeShortSong(files, "song.ims", 20, "Song");
    drop({files.folder()});
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 2).utf8_string(), "Tune.ROL");
    EXPECT_EQ(cell(0, 3).utf8_string(), "Tune");
    EXPECT_EQ(cell(0, 4).utf8_string(), "00:01");
    EXPECT_EQ(cell(0, 5).utf8_string(), "");
    EXPECT_EQ(frame->ItemLengthSamples(0), (22050 / 512 + 1) * 512);
    EXPECT_EQ(cell(1, 2).utf8_string(), "song.ims");

    ErrorBoxRecorder boxes;
    frame->PlayItem(0);
    EXPECT_EQ(PlayState, Playing);
    EXPECT_EQ(status(1).utf8_string(), "Tune.Bnk (1)");
    EXPECT_EQ(status(2).utf8_string(), "No Lyrics.");
    frame->StopSong();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);

    for (const HostileRol& bad : hostileRols()) {
        SCOPED_TRACE(bad.name);
        frame->AddSong(files.writeBytes(bad.name, bad.bytes));
        ASSERT_TRUE(waitFor([this] { return !frame->ReadingRows(); }));
        const int row = rows() - 1;
        EXPECT_EQ(cell(row, 3).utf8_string(), "");
        EXPECT_EQ(cell(row, 4).utf8_string(), "00:00");
        frame->PlayItem(row);
        EXPECT_EQ(status(2).utf8_string(), std::string(bad.name) + ": " + bad.reason);
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(Playlist, MissingInstrumentsAreListedInOneBoxAndTheSongStillPlays)
{
    files.writeBank("partial.bnk", {instrument("PIANO1")});
    files.writeBytes("broken.bnk", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
    struct Case {
        std::string song;
        std::vector<std::string> names;
        std::string box;
    } cases[] = {
        {"partial.ims", {"PIANO1", "BASS1", "GUITAR"}, "BASS1\nGUITAR\n"},
        // A bank that cannot be read is empty: every name is missing, twice if used twice.
        {"broken.ims", {"PIANO1", "BASS1", "PIANO1"}, "PIANO1\nBASS1\nPIANO1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        writeShortSong(files, c.song, 20, "Song", c.names);
        frame->AddSong(files.path(c.song));
        ErrorBoxRecorder boxes;
        frame->PlayItem(rows() - 1);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].utf8_string(), "Not found instrument(s) in bank.\n\n" + c.box);
        EXPECT_EQ(PlayState, Playing);
        // The device takes blocks: the song's position moves on.
        EXPECT_TRUE(waitFor([&] { return frame->sliderPanel->GetValue() > 0; }));
        frame->StopSong();
    }

    // A ROL song names each missing instrument once, in its first spelling.
    RolSongFields rol = playableRol();
    rol.basicTempo = 30;  // 4 seconds
    rol.voices.resize(3);
    rol.voices[0].timbres = {{0, "PIANO1"}, {2, "bass1"}};
    rol.voices[1].timbres = {{0, "BASS1"}, {1, "Guitar"}};
    rol.voices[2].timbres = {{0, "piano1"}, {3, "GUITAR"}};
    frame->AddSong(files.writeRolSong("partial.rol", rol));
    ASSERT_TRUE(waitFor([this] { return !frame->ReadingRows(); }));
    ErrorBoxRecorder boxes;
    frame->PlayItem(rows() - 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].utf8_string(), "Not found instrument(s) in bank.\n\nbass1\nGuitar\n");
    EXPECT_EQ(PlayState, Playing);
    EXPECT_TRUE(waitFor([&] { return frame->sliderPanel->GetValue() > 0; }));
    frame->StopSong();
}

TEST_F(Playlist, RepeatAllPlaysTheRowsInTurnAndStopsAfterTheLast)
{
    std::string song = writeShortSong(files, "a.ims", 1);
    for (int i = 0; i < 4; ++i)
        frame->AddSong(song);

    std::vector<int> started;
    frame->PlayItem(1);
    bool finished = waitFor(
        [&] {
            if (started.empty() || started.back() != CurrentItem)
                started.push_back(CurrentItem);
            return CurrentItem == 3 && PlayState == Idle && !frame->timer->IsRunning();
        },
        30000);
    ASSERT_TRUE(finished);
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    // The list does not wrap around; the last row keeps the mark.
    EXPECT_EQ(playingMarks(), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(Playlist, NoRepeatStopsAfterTheSongAndTheTimerWithIt)
{
    RepeatMode = NoRepeat;
    std::string song = writeShortSong(files, "a.ims", 1);
    for (int i = 0; i < 2; ++i)
        frame->AddSong(song);

    frame->PlayItem(0);
    EXPECT_TRUE(frame->timer->IsRunning());
    ASSERT_TRUE(waitFor([&] { return PlayState == Idle && !frame->timer->IsRunning(); }));
    EXPECT_EQ(CurrentItem, 0);
    EXPECT_EQ(playingMarks(), (std::vector<int>{1, 0}));
}

TEST_F(Playlist, StartingARowWhileTheLastSongEndsWaitsForItsThread)
{
    std::string shortOne = writeShortSong(files, "a.ims", 1);
    std::string longOne = writeShortSong(files, "b.ims", 20);
    frame->AddSong(shortOne);
    frame->AddSong(longOne);

    frame->PlayItem(0);
    ASSERT_TRUE(waitFor([] { return PlayState == SongEnded; }));
    frame->PlayItem(1);
    EXPECT_EQ(CurrentItem, 1);
    EXPECT_EQ(PlayState, Playing);

    // An old thread left running would, at its song's end, mark the state
    // Stopping and then Idle under the new song, and free the blocks it plays.
    StateRecorder recorder;
    ASSERT_TRUE(waitFor([&] { return frame->sliderPanel->GetValue() >= 144; }))
        << "the new song did not get 1.5 seconds in";
    EXPECT_EQ(recorder.states(), (std::vector<int>{Playing}));
    frame->StopSong();
}

TEST(SoundDevice, AFailedDeviceShowsOneBoxAndTheWindowWorksWithoutPlaying)
{
    // Another user of SDL's single device, to make the window's open fail.
    SDL_AudioSpec other{};
    other.freq = 22050;
    other.format = AUDIO_S16LSB;
    other.channels = 1;
    other.samples = 512;
    other.callback = [](void*, Uint8* stream, int len) { SDL_memset(stream, 0, len); };

    struct Case {
        const char* what;
        std::function<void()> before, after;
        std::string prefix;
    } cases[] = {
        {"no audio driver", [] { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
         [] { setenv("SDL_AUDIODRIVER", "dummy", 1); }, "Unable to initialize SDL.\n"},
        {"device taken",
         [&] {
             ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
             ASSERT_EQ(SDL_OpenAudio(&other, nullptr), 0);
         },
         [] {
             SDL_CloseAudio();
             SDL_QuitSubSystem(SDL_INIT_AUDIO);
         },
         "Unable to open audio.\n"},
    };
    FixtureFolder files;
    std::string song = writeBeatSong(files, "a.ims", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ErrorBoxRecorder boxes;
        CurrentItem = -1;
        MainFrame* frame = openMainFrame();
        ASSERT_EQ(boxes.texts.size(), 1u);
        wxString text = boxes.texts[0];
        EXPECT_TRUE(text.StartsWith(c.prefix)) << text;
        EXPECT_GT(text.length(), c.prefix.size()) << "SDL's reason is missing";
        EXPECT_EQ(frame->timer, nullptr);
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->listCtrl->GetItemCount(), 0);

        // The playlist works; starting a row is refused rather than hanging
        // on a device that never asks for sound. No row looks as if it
        // played, whichever way it was started, and the status bar says why.
        frame->AddSong(song);
        EXPECT_EQ(frame->listCtrl->GetItemCount(), 1);
        frame->listCtrl->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        const wxString why = "No sound device: " + text.Mid(c.prefix.size());
        struct Way {
            const char* what;
            std::function<void()> play;
        } ways[] = {
            {"the row", [&] { frame->PlayItem(0); }},
            {"Play on the selected row", [&] { frame->PlayItem(-1); }},
            {"Next", [&] { frame->PlayNext(); }},
            {"a double click or Enter",
             [&] {
                 wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, frame->listCtrl->GetId());
                 event.SetEventObject(frame->listCtrl);
                 event.m_itemIndex = 0;
                 frame->listCtrl->GetEventHandler()->ProcessEvent(event);
             }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            frame->statusBar->SetStatusText("", 2);
            way.play();
            EXPECT_EQ(PlayState, Idle);
            EXPECT_EQ(frame->playThread, nullptr);
            EXPECT_EQ(CurrentItem, -1);
            wxListItem mark;
            mark.SetId(0);
            mark.SetColumn(1);
            mark.SetMask(wxLIST_MASK_IMAGE);
            frame->listCtrl->GetItem(mark);
            EXPECT_EQ(mark.GetImage(), 0) << "the row is marked as playing";
            EXPECT_EQ(frame->statusBar->GetStatusText(2), why);
        }
        EXPECT_TRUE(frame->StopSong());
        closeMainFrame(frame);
        c.after();
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
}

}  // namespace
