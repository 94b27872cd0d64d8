// The playlist without a window: its rows, the transport rules, the end of a
// song, the requests that wait for rows still being read, songs opened, and
// what is kept between runs. The sound side, the view and the row reader are
// fakes the test drives step by step, so every moment of a listing can be
// chosen exactly.

#include "engine/playlist_model.h"

#include "base/play_state.h"
#include "engine/absolute_path.h"
#include "engine/saved_state.h"
#include "engine/song_info.h"
#include "fixture_builder.h"
#include "removal_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sound side: what it was asked to start, and whether a song sounds.
// A song in failing does not load when started.
class FakeOutput : public SongOutput {
public:
    bool hasDevice() const override { return device; }
    std::string deviceProblem() const override { return "no audio driver"; }
    std::string startSong(const std::string& path) override
    {
        started.push_back(path);
        playing = true;
        auto failure = failing.find(path);
        return failure == failing.end() ? "" : failure->second;
    }
    void stopSong() override
    {
        if (playing)
            ++stops;
        playing = false;
    }
    bool sounding() const override { return playing; }

    bool device = true;
    bool playing = false;
    std::map<std::string, std::string> failing;
    std::vector<std::string> started;
    int stops = 0;
};

// The view: the rows as it lists them (file names), the marks, which it
// draws greyed, its own selection, and what it was told.
class FakeView : public PlaylistView {
public:
    void rowsAppended(int first, int count) override
    {
        for (int row = first; row < first + count; ++row) {
            listed.insert(listed.begin() + row, model->row(row).fileName);
            marks.insert(marks.begin() + row, 0);
            selected.insert(selected.begin() + row, false);
            greyed.insert(greyed.begin() + row, !model->row(row).playable());
        }
    }
    void rowChanged(int row) override
    {
        listed.at(static_cast<size_t>(row)) = model->row(row).fileName;
        greyed.at(static_cast<size_t>(row)) = !model->row(row).playable();
    }
    void rowsListed() override { shown = static_cast<int>(listed.size()); }
    void rowRemoved(int row) override
    {
        listed.erase(listed.begin() + row);
        --shown;
        marks.erase(marks.begin() + row);
        selected.erase(selected.begin() + row);
        greyed.erase(greyed.begin() + row);
    }
    void markMoved(int from, int to) override
    {
        EXPECT_LT(to, shown) << "a row was started before it was shown";
        if (from >= 0)
            marks.at(static_cast<size_t>(from)) = 0;
        marks.at(static_cast<size_t>(to)) = 1;
    }
    void selectRow(int row) override
    {
        std::fill(selected.begin(), selected.end(), false);
        selected.at(static_cast<size_t>(row)) = true;
    }
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void showSettings(int repeatMode, int volume) override { settings = {repeatMode, volume}; }
    std::vector<int> selectedRows() const override
    {
        std::vector<int> rows;
        for (size_t row = 0; row < selected.size(); ++row)
            if (selected[row])
                rows.push_back(static_cast<int>(row));
        return rows;
    }
    int firstSelectedRow() const override
    {
        const std::vector<int> rows = selectedRows();
        return rows.empty() ? -1 : rows.front();
    }
    void rowsWaiting() override { ++waits; }
    void keepSoon() override { ++keeps; }

    void select(const std::vector<int>& rows)
    {
        std::fill(selected.begin(), selected.end(), false);
        for (int row : rows)
            selected.at(static_cast<size_t>(row)) = true;
    }
    std::string status() const { return statuses.empty() ? "" : statuses.back(); }

    const PlaylistModel* model = nullptr;
    std::vector<std::string> listed;
    std::vector<int> marks;
    std::vector<bool> selected;
    std::vector<bool> greyed;
    std::vector<std::string> statuses;
    std::pair<int, int> settings{-1, -1};
    int waits = 0;
    int keeps = 0;
    int shown = 0;  // rows shown as of the last rowsListed
};

// A row reader the test moves on by hand. The files that are songs are
// described in songs (a row there that did not load is a file that is no
// song); every other path names no file: a walk passes it by, a kept row
// comes back missing.
class ScriptedRows : public RowSource {
public:
    uint64_t add(std::vector<std::string> paths, PathsAre given) override
    {
        adds.push_back({std::move(paths), given});
        return adds.size();
    }
    std::vector<SongRow> take(size_t max, std::vector<ListedAdd>* finished) override
    {
        std::vector<SongRow> rows;
        while (!ready.empty() && (rows.size() < max || ready.front().end.number != 0)) {
            if (ready.front().end.number != 0 && finished)
                finished->push_back(ready.front().end);
            else if (ready.front().end.number == 0)
                rows.push_back(ready.front().row);
            ready.pop_front();
        }
        return rows;
    }
    bool busy() const override
    {
        return !ready.empty() ||
               std::any_of(adds.begin(), adds.end(), [](const Add& add) { return !add.done; });
    }
    SongRow read(const std::string& path) override
    {
        auto song = songs.find(path);
        if (song != songs.end())
            return song->second;
        SongRow missing;
        missing.path = path;
        missing.missing = true;
        missing.problem = "no such file";
        return missing;
    }

    // Reads up to count more songs of add number, in order.
    void read(uint64_t number, size_t count)
    {
        Add& add = adds.at(number - 1);
        while (count > 0 && add.next < add.paths.size()) {
            const std::string path = add.paths[add.next++];
            auto folder = folders.find(path);
            if (folder != folders.end() && add.given == PathsAre::Given) {
                add.paths.insert(add.paths.begin() + static_cast<std::ptrdiff_t>(add.next),
                                 folder->second.begin(), folder->second.end());
                continue;
            }
            if (songs.find(path) == songs.end() && add.given != PathsAre::KeptRows)
                continue;
            SongRow row = read(path);
            row.add = number;
            ready.push_back({row, {}});
            --count;
        }
    }
    // Reads the rest of add number and reports it read.
    void finish(uint64_t number)
    {
        read(number, SIZE_MAX);
        Add& add = adds.at(number - 1);
        add.done = true;
        ready.push_back({SongRow(), {number, add.skipped}});
    }
    void finishAll()
    {
        for (uint64_t number = 1; number <= adds.size(); ++number)
            if (!adds[number - 1].done)
                finish(number);
    }

    std::map<std::string, SongRow> songs;
    // Folders and the songs a walk finds in them, in order.
    std::map<std::string, std::vector<std::string>> folders;

private:
    struct Add {
        std::vector<std::string> paths;
        PathsAre given;
        size_t next = 0;
        int skipped = 0;
        bool done = false;
    };
    struct Ready {
        SongRow row;
        ListedAdd end;
    };
    std::vector<Add> adds;
    std::deque<Ready> ready;
};

SongRow songRow(const std::string& path, const std::string& title, int seconds,
                const std::string& singer = "")
{
    SongRow row;
    row.path = path;
    row.loaded = true;
    row.title = title;
    row.lengthSamples = int64_t{seconds} * 22050;
    row.durationSamples = row.lengthSamples;
    row.singer = singer;
    return row;
}

// A file that is there but is no song.
SongRow brokenRow(const std::string& path)
{
    SongRow row;
    row.path = path;
    row.problem = "not an IMS song";
    return row;
}

// "노래.ims" in EUC-KR: bytes that are not UTF-8.
const std::string KoreanSong = "/music/\xB3\xEB\xB7\xA1.ims";

// A model with its fakes, as the window would hold it.
struct Rig {
    Rig() { view.model = &model; }

    // Songs /music/<name>.ims, known to the reader.
    std::vector<std::string> songs(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            const std::string path = "/music/" + name + ".ims";
            rows.songs[path] = songRow(path, "Title " + name, 60);
            paths.push_back(path);
        }
        return paths;
    }
    // Lets the reader read everything asked for and lists it all.
    void listAll()
    {
        rows.finishAll();
        while (model.listReadRows()) {
        }
    }
    // Songs appended and listed, as the Open dialog's files once read.
    void addSongs(const std::vector<std::string>& names)
    {
        model.addPaths(songs(names));
        listAll();
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles.push_back(model.row(row).title);
        return titles;
    }
    std::string started() const { return output.started.empty() ? "" : output.started.back(); }

    FakeOutput output;
    FakeView view;
    int current = -1;
    std::atomic<int> repeat{RepeatAll};
    std::atomic<int> volume{128};
    std::unique_ptr<ScriptedRows> made = std::make_unique<ScriptedRows>();
    ScriptedRows& rows = *made;
    PlaylistModel model{output, view, PlaylistValues{current, repeat, volume}, std::move(made)};
};

class PlaylistModelTest : public ::testing::Test, protected Rig {};

TEST_F(PlaylistModelTest, RowsHoldThePathAsBytesAndShowTheirTexts)
{
    rows.songs[KoreanSong] = songRow(KoreanSong, "Arirang", 3725, "Kim");
    const std::vector<std::string> paths = songs({"plain"});
    const uint64_t add = model.addPaths({KoreanSong, paths[0], "/music/notes.txt"});
    EXPECT_EQ(model.rowCount(), 0) << "nothing is listed before the reader hands rows over";
    rows.finish(add);
    listAll();

    ASSERT_EQ(model.rowCount(), 2);
    const PlaylistEntry& korean = model.row(0);
    EXPECT_EQ(korean.path, KoreanSong);
    EXPECT_EQ(korean.fileName, "노래.ims");
    EXPECT_EQ(korean.shownPath, "/music/노래.ims");
    EXPECT_EQ(korean.title, "Arirang");
    EXPECT_EQ(korean.duration, "02:05") << "hours are dropped";
    EXPECT_EQ(korean.singer, "Kim");
    EXPECT_EQ(korean.lengthSamples, 3725 * 22050);
    EXPECT_EQ(model.row(1).fileName, "plain.ims");
    EXPECT_EQ(view.listed, (std::vector<std::string>{"노래.ims", "plain.ims"}));
    EXPECT_EQ(model.row(2).path, "") << "out of range";
}

TEST_F(PlaylistModelTest, NextAndPreviousFollowTheRowStartedLast)
{
    addSongs({"a", "b"});
    const std::vector<std::string> paths = {"/music/a.ims", "/music/b.ims"};
    struct Step {
        const char* what;
        std::function<void()> action;
        int current;
        size_t starts;
    } steps[] = {
        {"Previous before anything played does nothing", [&] { model.playPrevious(); }, -1, 0},
        {"Next from nothing starts row 0", [&] { model.playNext(); }, 0, 1},
        {"Previous from row 0 does nothing", [&] { model.playPrevious(); }, 0, 1},
        {"Next moves on", [&] { model.playNext(); }, 1, 2},
        {"Next on the last row does nothing", [&] { model.playNext(); }, 1, 2},
        {"Previous goes back", [&] { model.playPrevious(); }, 0, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(model.currentItem(), step.current);
        EXPECT_EQ(output.started.size(), step.starts);
        if (step.current >= 0) {
            EXPECT_EQ(started(), paths[static_cast<size_t>(step.current)]);
            std::vector<int> marks(2, 0);
            marks[static_cast<size_t>(step.current)] = 1;
            EXPECT_EQ(view.marks, marks);
        }
    }
    // Each start after the first stopped the song that sounded.
    EXPECT_EQ(output.stops, 2);
}

TEST_F(PlaylistModelTest, PlayStartsTheFirstSelectedRowAndNothingWithoutOne)
{
    addSongs({"a", "b", "c"});
    model.playItem(-1);
    EXPECT_TRUE(output.started.empty());
    EXPECT_EQ(model.currentItem(), -1);

    view.select({2, 1});
    model.playItem(-1);
    EXPECT_EQ(model.currentItem(), 1);
    EXPECT_EQ(started(), "/music/b.ims");
    // Play while a song plays stops it and starts the first selected row again.
    model.playItem(-1);
    EXPECT_EQ(output.started.size(), 2u);
    EXPECT_EQ(output.stops, 1);
    EXPECT_EQ(view.marks, (std::vector<int>{0, 1, 0}));

    // Also after a song has ended, nothing selected is nothing played.
    output.playing = false;
    view.select({});
    model.playItem(-1);
    EXPECT_EQ(output.started.size(), 2u);
    EXPECT_EQ(model.currentItem(), 1);
}

TEST_F(PlaylistModelTest, TheEndOfASongFollowsTheRepeatMode)
{
    struct Case {
        const char* what;
        int mode;
        int from;
        std::vector<int> played;  // rows started by the ends of songs, in turn
    } cases[] = {
        {"Repeat All plays on to the last row and does not wrap", RepeatAll, 1, {2, 3}},
        {"No Repeat stops after the song", NoRepeat, 1, {}},
        {"Repeat This repeats in the sequencer: an end starts nothing", RepeatThis, 1, {}},
        {"Repeat All on the last row stops", RepeatAll, 3, {}},
    };
    addSongs({"a", "b", "c", "d"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        repeat = c.mode;
        model.playItem(c.from);
        std::vector<int> played;
        for (int end = 0; end < 6; ++end) {
            output.playing = false;  // the song ended and its thread is gone
            const size_t before = output.started.size();
            model.songEnded();
            if (output.started.size() > before)
                played.push_back(model.currentItem());
        }
        EXPECT_EQ(played, c.played);
        const int last = c.played.empty() ? c.from : c.played.back();
        EXPECT_EQ(model.currentItem(), last);
        std::vector<int> marks(4, 0);
        marks[static_cast<size_t>(last)] = 1;
        EXPECT_EQ(view.marks, marks) << "the row played last keeps the mark";
    }
}

// Rows a, b (no song), c, d (fails as it starts), e: the rows that do not
// play are passed by, whichever way the list moves on; played by hand they
// say why and start nothing.
TEST_F(PlaylistModelTest, RowsThatDoNotPlayArePassedByAndSayWhy)
{
    const std::vector<std::string> paths = songs({"a", "c", "d", "e"});
    rows.songs["/music/b.ims"] = brokenRow("/music/b.ims");
    model.addPaths({paths[0], "/music/b.ims", paths[1], paths[2], paths[3]});
    listAll();
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(view.greyed, (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(model.row(1).state, RowState::Unplayable);
    EXPECT_EQ(model.row(1).problem, "not an IMS song") << "the reason a screen reader or a tool tip reads";
    output.failing["/music/d.ims"] = "not an IMS song (its header or tables do not fit the file)";

    const auto end = [&] {
        output.playing = false;
        model.songEnded();
    };
    struct Step {
        const char* what;
        std::function<void()> action;
        int current;        // the row started last after it
        std::string start;  // the file started by it; "" for none
        std::string status;
    } steps[] = {
        {"Next passes a row that is no song",
         [&] {
             model.playItem(0);
             model.playNext();
         },
         2, "/music/c.ims", ""},
        {"Previous passes it too", [&] { model.playPrevious(); }, 0, "/music/a.ims", ""},
        {"Repeat All passes it", [&] { end(); }, 2, "/music/c.ims", ""},
        {"a song that fails as it starts is marked where it fails", [&] { end(); }, 3, "/music/d.ims", ""},
        {"its end moves on under Repeat All", [&] { end(); }, 4, "/music/e.ims", ""},
        {"and from then on it is passed by",
         [&] {
             model.playItem(2);
             model.playNext();
         },
         4, "/music/e.ims", ""},
        {"played by hand it says why and starts nothing", [&] { model.playItem(1); }, 4, "",
         "b.ims: not an IMS song"},
        {"Previous from the first that plays does nothing",
         [&] {
             model.playItem(0);
             model.playPrevious();
         },
         0, "/music/a.ims", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        view.statuses.clear();
        output.started.clear();
        step.action();
        EXPECT_EQ(model.currentItem(), step.current);
        EXPECT_EQ(started(), step.start);
        EXPECT_EQ(view.status(), step.status);
    }
    EXPECT_EQ(view.greyed, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(model.row(3).problem, "not an IMS song (its header or tables do not fit the file)");
    EXPECT_EQ(model.row(3).title, "Title d") << "a row that stopped playing keeps its texts";

    // Mended: played by hand, it plays again and is drawn as a row that does.
    output.failing.clear();
    rows.songs["/music/b.ims"] = songRow("/music/b.ims", "Title b", 60);
    model.playItem(1);
    EXPECT_EQ(started(), "/music/b.ims");
    EXPECT_EQ(model.row(1).title, "Title b");
    EXPECT_EQ(view.greyed, (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(PlaylistModelTest, ASeekPastTheEndPlaysTheNextRowOrStopsAfterTheLast)
{
    addSongs({"a", "b"});
    model.playItem(0);
    model.soughtPastEnd();
    EXPECT_EQ(model.currentItem(), 1);
    EXPECT_TRUE(output.sounding());
    model.soughtPastEnd();
    EXPECT_EQ(model.currentItem(), 1);
    EXPECT_FALSE(output.sounding());
    EXPECT_EQ(output.started.size(), 2u);
}

TEST_F(PlaylistModelTest, WithoutASoundDeviceNoRowLooksAsIfItPlayed)
{
    output.device = false;
    addSongs({"a", "b"});
    view.select({0});
    const std::vector<std::function<void()>> ways = {
        [&] { model.playItem(0); }, [&] { model.playItem(-1); },     [&] { model.playNext(); },
        [&] { model.mediaPlay(); }, [&] { model.mediaPlayPause(); },
    };
    for (size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE(way);
        view.statuses.clear();
        ways[way]();
        EXPECT_TRUE(output.started.empty());
        EXPECT_EQ(model.currentItem(), -1);
        EXPECT_EQ(view.marks, (std::vector<int>{0, 0}));
        EXPECT_EQ(view.status(), "No sound device: no audio driver");
    }
}

TEST_F(PlaylistModelTest, DeletingRowsKeepsTheRowStartedLastAndNextFollowsIt)
{
    for (const RemovalCase& c : removalCases()) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.addSongs({"a", "b", "c", "d", "e"});
        rig.model.playItem(2);
        rig.output.playing = c.playing;
        rig.view.select(c.selected);

        rig.model.removeSelected();

        std::vector<std::string> left, listed;
        for (const std::string& name : c.left) {
            left.push_back("Title " + name);
            listed.push_back(name + ".ims");
        }
        EXPECT_EQ(rig.titles(), left);
        EXPECT_EQ(rig.view.listed, listed) << "the view removed the same rows";
        EXPECT_EQ(rig.model.currentItem(), c.current);
        if (c.playing) {
            EXPECT_EQ(rig.view.marks.at(static_cast<size_t>(c.current)), 1)
                << "the playing row keeps its mark";
        }
        const int next = rig.model.nextItem();
        EXPECT_EQ(next == -1 ? "" : rig.model.row(next).fileName, c.next.empty() ? "" : c.next + ".ims");
    }
}

// Play, the media keys' Play and PlayPause, Next, and a song opened, asked for
// before the rows they need are read, while they are being listed, and after
// the listing has ended, for listings of 1, 3000 and no songs. A request is
// carried out once its row is there, or dropped, saying why, when the listing
// ends without it.
TEST_F(PlaylistModelTest, RequestsWaitForTheRowTheyNeedAndAreNeverLost)
{
    enum Moment { Before, During, After };
    const char* const moments[] = {"before", "during", "after"};
    struct Request {
        const char* what;
        std::function<void(PlaylistModel&, const std::string& opened)> ask;
    };
    const Request requests[] = {
        {"the Play button", [](PlaylistModel& m, const std::string&) { m.playItem(-1); }},
        {"Play", [](PlaylistModel& m, const std::string&) { m.mediaPlay(); }},
        {"PlayPause", [](PlaylistModel& m, const std::string&) { m.mediaPlayPause(); }},
        {"Next", [](PlaylistModel& m, const std::string&) { m.playNext(); }},
        {"open", [](PlaylistModel& m, const std::string& opened) { m.open({opened}, OpenAs::Play); }},
    };
    const std::string empty = "Nothing to play: the playlist is empty";
    struct Expected {
        int row;             // the row that plays; -1: none; N: the opened song after the N rows
        std::string status;  // said in the status bar; "" for nothing
    };
    // Expected outcome by request, listing size and moment.
    auto expected = [&](const std::string& request, int count, Moment moment) -> Expected {
        if (request == "open")
            return {count, ""};
        // Nothing will come: said when the listing ends, if it was waited for.
        if (count == 0)
            return {-1, moment == After ? "" : empty};
        // Rows are there and none is selected: the button plays nothing,
        // unless the list was empty when it was pressed.
        if (request == "the Play button")
            return {moment == Before ? 0 : -1, ""};
        return {0, ""};
    };

    for (const Request& request : requests) {
        for (int count : {1, 3000, 0}) {
            for (Moment moment : {Before, During, After}) {
                SCOPED_TRACE(std::string(request.what) + ", " + std::to_string(count) + " songs, " +
                             moments[moment]);
                Rig rig;
                PlaylistModel& model = rig.model;
                ScriptedRows& rows = rig.rows;
                std::vector<std::string> paths;
                for (int i = 0; i < count; ++i) {
                    paths.push_back("/music/song" + std::to_string(i) + ".ims");
                    rows.songs[paths.back()] = songRow(paths.back(), "", 60);
                }
                if (count == 0)
                    paths = {"/music/notes.txt", "/music/empty folder"};
                const std::string opened = "/music/opened.ims";
                rows.songs[opened] = songRow(opened, "Opened", 60);

                const uint64_t add = model.addPaths(paths);
                if (moment == During) {
                    // The first 100 read and listed (a listing step lists
                    // for a bounded time: as many steps as that takes).
                    rows.read(add, 100);
                    while (model.rowCount() < std::min(count, 100))
                        model.listReadRows();
                    ASSERT_TRUE(model.listReadRows()) << "the listing ended";
                } else if (moment == After) {
                    rig.listAll();
                }
                request.ask(model, opened);
                rig.listAll();

                const Expected want = expected(request.what, count, moment);
                if (want.row < 0) {
                    EXPECT_TRUE(rig.output.started.empty()) << rig.output.started.front();
                    EXPECT_EQ(model.currentItem(), -1);
                } else {
                    ASSERT_EQ(rig.output.started.size(), 1u) << "one start, no restarts";
                    EXPECT_EQ(model.currentItem(), want.row);
                    EXPECT_EQ(rig.started(),
                              want.row == count ? opened : paths[static_cast<size_t>(want.row)]);
                    EXPECT_EQ(rig.view.marks.at(static_cast<size_t>(want.row)), 1);
                }
                EXPECT_EQ(rig.view.status(), want.status);
            }
        }
    }
}

TEST_F(PlaylistModelTest, ASongOpenedAgainIsPlayedWhereItIsListedByItsBytes)
{
    rows.songs[KoreanSong] = songRow(KoreanSong, "Korean", 60);
    // The same name in UTF-8: the same text on screen, another file.
    const std::string utf8Twin = "/music/노래.ims";
    rows.songs[utf8Twin] = songRow(utf8Twin, "Twin", 60);
    std::vector<std::string> kept = songs({"a"});
    kept.push_back(KoreanSong);
    for (const std::string& path : songs({"c"}))
        kept.push_back(path);
    model.addPaths(kept);
    listAll();
    ASSERT_EQ(model.rowCount(), 3);
    const std::string fresh = songs({"new"})[0];

    struct Step {
        const char* what;
        std::function<void()> action;
        std::vector<std::string> titles;  // the rows after it
        int playing;                      // -1: nothing started by it
    } steps[] = {
        {"opened: the listed one plays where it is, the new one is appended",
         [&] {
             model.open({KoreanSong, fresh, KoreanSong}, OpenAs::Play);
         },
         {"Title a", "Korean", "Title c", "Title new"},
         1},
        {"the same bytes spelled in UTF-8 are another file",
         [&] { model.open({utf8Twin}, OpenAs::Play); },
         {"Title a", "Korean", "Title c", "Title new", "Twin"},
         4},
        {"opened again: played, not listed again",
         [&] { model.open({fresh}, OpenAs::Play); },
         {"Title a", "Korean", "Title c", "Title new", "Twin"},
         3},
        {"the same files under other spellings: played where they are",
         [&] {
             model.open({"/music//a.ims", "/music/./new.ims", "//music/sub/../c.ims/"}, OpenAs::Play);
         },
         {"Title a", "Korean", "Title c", "Title new", "Twin"},
         0},
        {"the Korean one climbed back to",
         [&] { model.open({"/music/x/../\xB3\xEB\xB7\xA1.ims"}, OpenAs::Play); },
         {"Title a", "Korean", "Title c", "Title new", "Twin"},
         1},
        {"enqueued again: neither listed nor played",
         [&] { model.open({KoreanSong}, OpenAs::Enqueue); },
         {"Title a", "Korean", "Title c", "Title new", "Twin"},
         -1},
        {"enqueued new: listed, not played",
         [&] { model.open(songs({"queued"}), OpenAs::Enqueue); },
         {"Title a", "Korean", "Title c", "Title new", "Twin", "Title queued"},
         -1},
        {"dropped: appended again, not played",
         [&] { model.addPaths({KoreanSong}); },
         {"Title a", "Korean", "Title c", "Title new", "Twin", "Title queued", "Korean"},
         -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = output.started.size();
        const int currentBefore = model.currentItem();
        step.action();
        listAll();
        EXPECT_EQ(titles(), step.titles);
        EXPECT_EQ(view.listed.size(), step.titles.size());
        if (step.playing < 0) {
            EXPECT_EQ(output.started.size(), before);
            EXPECT_EQ(model.currentItem(), currentBefore);
        } else {
            EXPECT_EQ(output.started.size(), before + 1);
            EXPECT_EQ(model.currentItem(), step.playing);
            EXPECT_EQ(started(), model.row(step.playing).path);
            EXPECT_EQ(view.selectedRows(), std::vector<int>{step.playing}) << "the song opened is shown";
        }
    }
}

TEST_F(PlaylistModelTest, AnOpenWithoutASongSaysSoAtOnceWhileOtherRowsAreStillRead)
{
    const uint64_t opened = model.open({"/music/notes.txt"}, OpenAs::Play);
    const uint64_t dropped = model.addPaths(songs({"a", "b"}));
    rows.finish(opened);
    rows.read(dropped, 1);
    EXPECT_TRUE(model.listReadRows());
    EXPECT_EQ(view.status(), "Nothing to play: no song among the files opened");
    rows.finish(dropped);
    while (model.listReadRows()) {
    }
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(output.started.empty()) << "a drop plays nothing";
}

// Whatever the user does while a song opened waits to be listed comes first.
TEST(PlaylistModel, WhatTheUserDoesLastWinsOverWhatWaits)
{
    struct Case {
        const char* what;
        bool listed;  // row a is listed before x is opened
        std::function<void(PlaylistModel&)> meanwhile;
        std::string playing;  // "": nothing sounds at the end
    } cases[] = {
        {"PlayPause takes back a Play that waits; the open goes on", false,
         [](PlaylistModel& model) {
             model.mediaPlay();
             model.mediaPlayPause();
         },
         "/music/x.ims"},
        {"Stop drops what waits", true, [](PlaylistModel& model) { model.stop(); }, ""},
        {"a row started by hand", true, [](PlaylistModel& model) { model.playItem(0); }, "/music/a.ims"},
        {"Next from nothing starts row 0 at once", true, [](PlaylistModel& model) { model.playNext(); },
         "/music/a.ims"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (c.listed)
            rig.addSongs({"a"});
        const uint64_t opened = rig.model.open(rig.songs({"x"}), OpenAs::Play);
        c.meanwhile(rig.model);
        rig.rows.finish(opened);
        rig.listAll();
        EXPECT_EQ(rig.output.sounding() ? rig.started() : "", c.playing);
        EXPECT_EQ(rig.view.status(), "");
    }
}

// The Play button pressed while a song opened is still to come: the song
// opened plays, shown selected, and the button has what it asked for.
TEST_F(PlaylistModelTest, APlayThatWaitsWithASongOpenedStartsItOnce)
{
    model.open(songs({"x"}), OpenAs::Play);
    model.playItem(-1);
    listAll();
    EXPECT_EQ(output.started, std::vector<std::string>{"/music/x.ims"});
    EXPECT_EQ(output.stops, 0);
}

TEST_F(PlaylistModelTest, TwoPlayPausesBeforeTheRowsComeAreAPlayTakenBack)
{
    const uint64_t add = model.addPaths(songs({"a"}));
    model.mediaPlayPause();
    model.mediaPlayPause();
    rows.finish(add);
    listAll();
    EXPECT_TRUE(output.started.empty());
    EXPECT_EQ(view.status(), "") << "taken back, not failed";
    model.mediaPlayPause();
    EXPECT_EQ(started(), "/music/a.ims");
    model.mediaPlayPause();
    EXPECT_FALSE(output.sounding());
}

class KeptPlaylist : public PlaylistModelTest {
protected:
    void SetUp() override
    {
        folder = files.folder() + "/state";
        SavedState state;
        for (const char* name : {"a", "b", "c"})
            state.rows.push_back(
                {std::string("/music/") + name + ".ims", 60, "", std::string("Title ") + name});
        state.lastPlayed = 1;
        state.repeatMode = NoRepeat;
        state.volume = 64;
        std::string error;
        ASSERT_TRUE(saveState(folder, state, error)) << error;
        songs({"a", "b", "c"});
    }
    FixtureFolder files;
    std::string folder;
};

TEST_F(KeptPlaylist, TheRowsComeBackWithTheRowPlayedLastSelectedNotStarted)
{
    model.restore(folder, false);
    EXPECT_EQ(repeat.load(), NoRepeat);
    EXPECT_EQ(volume.load(), 64);
    EXPECT_EQ(view.settings, std::make_pair(int{NoRepeat}, 64));
    listAll();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(view.selectedRows(), std::vector<int>{1});
    EXPECT_TRUE(output.started.empty());
    EXPECT_EQ(model.currentItem(), -1);
    // Kept again by a run that played nothing, the row played last stays.
    model.keepState();
    EXPECT_EQ(loadState(folder).state.lastPlayed, 1);
}

// A media key pressed as the window opens means the row played last, not
// whichever kept row happens to be listed first.
TEST_F(KeptPlaylist, PlayWhileTheKeptRowsComeBackWaitsForThemAndPlaysTheRowPlayedLast)
{
    for (const bool button : {false, true}) {
        SCOPED_TRACE(button ? "the Play button" : "Play");
        Rig rig;
        rig.rows.songs = rows.songs;
        rig.model.restore(folder, false);
        rig.rows.read(1, 1);
        rig.model.listReadRows();
        ASSERT_EQ(rig.model.rowCount(), 1);
        if (button)
            rig.model.playItem(-1);
        else
            rig.model.mediaPlay();
        EXPECT_TRUE(rig.output.started.empty()) << "played before the row played last came back";
        rig.listAll();
        ASSERT_EQ(rig.output.started.size(), 1u);
        EXPECT_EQ(rig.output.started[0], "/music/b.ims");
        EXPECT_EQ(rig.model.currentItem(), 1);
    }
}

TEST_F(KeptPlaylist, SongsOpenedAtTheStartComeAfterTheKeptRowsAndTheFirstPlays)
{
    model.restore(folder, false);
    const std::vector<std::string> more = songs({"b", "d"});
    model.open(more, OpenAs::Play);
    listAll();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Title a", "Title b", "Title c", "Title d"}));
    ASSERT_EQ(output.started.size(), 1u);
    EXPECT_EQ(output.started[0], "/music/b.ims");
    EXPECT_EQ(model.currentItem(), 1);
}

TEST_F(KeptPlaylist, WhatIsKeptIsWrittenOnceTheKeptRowsAreBack)
{
    model.restore(folder, false);
    const LoadedState before = loadState(folder);
    model.keepState();
    EXPECT_EQ(view.keeps, 0) << "the kept rows coming back are no change";
    EXPECT_EQ(loadState(folder).state.rows.size(), before.state.rows.size());

    listAll();
    addSongs({"d"});
    EXPECT_GT(view.keeps, 0) << "a change asks to be kept";
    model.playItem(3);
    repeat = RepeatThis;
    volume = 100;
    model.keepState();
    const LoadedState after = loadState(folder);
    ASSERT_EQ(after.outcome, StateLoad::Loaded);
    ASSERT_EQ(after.state.rows.size(), 4u);
    EXPECT_EQ(after.state.rows[3].path, "/music/d.ims");
    EXPECT_EQ(after.state.rows[3].seconds, 60);
    EXPECT_EQ(after.state.lastPlayed, 3);
    EXPECT_EQ(after.state.repeatMode, RepeatThis);
    EXPECT_EQ(after.state.volume, 100);
}

// The kept list as written, byte for byte.
std::string keptText(const std::string& folder)
{
    std::ifstream in(folder + "/playlist.m3u", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A kept row whose file is missing at the start (a disk not mounted, a file
// moved) stays listed, greyed with its reason and what the kept list said of
// it, is passed by, is counted once, and is kept as it was, whatever is
// written meanwhile.
TEST_F(KeptPlaylist, ARowWhoseFileIsMissingStaysListedAndKept)
{
    const std::string before = keptText(folder);
    ASSERT_NE(before.find("#EXTINF:60,Title b\n/music/b.ims\n"), std::string::npos) << before;
    struct Case {
        const char* what;
        std::vector<std::string> present;  // the songs there at this start
        std::vector<bool> greyed;
        std::string status;  // "": nothing said
    } cases[] = {
        {"one missing", {"a", "c"}, {false, true, false}, "1 song of the last playlist is missing"},
        {"two missing", {"b"}, {true, false, true}, "2 songs of the last playlist are missing"},
        {"the disk not mounted", {}, {true, true, true}, "3 songs of the last playlist are missing"},
        {"every one back", {"a", "b", "c"}, {false, false, false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (const std::string& name : c.present)
            rig.songs({name});
        rig.model.restore(folder, false);
        rig.listAll();
        ASSERT_EQ(rig.model.rowCount(), 3) << "a kept row was dropped";
        EXPECT_EQ(rig.view.greyed, c.greyed);
        EXPECT_EQ(rig.view.statuses,
                  c.status.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.status})
            << "the missing rows are counted once";
        int firstPlaying = -1;
        for (int row = 2; row >= 0; --row) {
            const PlaylistEntry& entry = rig.model.row(row);
            if (!c.greyed[static_cast<size_t>(row)]) {
                firstPlaying = row;
                continue;
            }
            EXPECT_EQ(entry.state, RowState::Missing);
            EXPECT_EQ(entry.problem, "no such file");
            EXPECT_EQ(entry.title, std::string("Title ") + static_cast<char>('a' + row))
                << "as the kept list named it";
            EXPECT_EQ(entry.duration, "01:00");
        }
        EXPECT_EQ(rig.view.selectedRows(), std::vector<int>{1})
            << "the row played last is selected, missing or not";
        // Written again with another volume: the list is the same bytes.
        rig.volume = 100;
        rig.model.keepState();
        EXPECT_EQ(keptText(folder), before);
        rig.model.playNext();
        EXPECT_EQ(rig.model.currentItem(), firstPlaying)
            << "Next from nothing starts the first row that plays";
        if (firstPlaying >= 0) {
            EXPECT_EQ(rig.started(), rig.model.row(firstPlaying).path);
        }
    }
}

// A missing file that comes back while the player runs plays again as soon
// as the user plays its row, or opens it; it goes from the kept list only
// when the user removes its row.
TEST_F(KeptPlaylist, AMissingFileBackPlaysAgainAndOnlyRemovingItsRowDropsIt)
{
    const std::string before = keptText(folder);
    struct Way {
        const char* what;
        std::function<void(Rig&)> play;
    } ways[] = {
        {"its row played", [](Rig& rig) { rig.model.playItem(1); }},
        {"opened", [](Rig& rig) { rig.model.open({"/music/b.ims"}, OpenAs::Play); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Rig rig;
        rig.songs({"a", "c"});
        rig.model.restore(folder, false);
        rig.listAll();
        ASSERT_EQ(rig.view.greyed, (std::vector<bool>{false, true, false}));
        rig.model.playItem(1);
        EXPECT_TRUE(rig.output.started.empty());
        EXPECT_EQ(rig.view.status(), "b.ims: no such file");

        rig.songs({"b"});
        way.play(rig);
        rig.listAll();
        EXPECT_EQ(rig.started(), "/music/b.ims");
        EXPECT_EQ(rig.model.currentItem(), 1);
        EXPECT_EQ(rig.model.rowCount(), 3);
        EXPECT_EQ(rig.view.greyed, (std::vector<bool>{false, false, false}));
        EXPECT_TRUE(rig.model.row(1).playable());
        rig.model.keepState();
        EXPECT_EQ(keptText(folder).find("#EXTINF:60,Title b\n/music/b.ims\n") != std::string::npos, true);
    }

    Rig rig;
    rig.songs({"a"});
    rig.model.restore(folder, false);
    rig.listAll();
    rig.view.select({1});
    rig.model.removeSelected();
    rig.model.keepState();
    const LoadedState after = loadState(folder);
    ASSERT_EQ(after.state.rows.size(), 2u);
    EXPECT_EQ(after.state.rows[0].path, "/music/a.ims");
    EXPECT_EQ(after.state.rows[1].path, "/music/c.ims") << "the missing row left stays";
    EXPECT_NE(before, keptText(folder));
}

// The songs a start names, from whatever folder and however spelled, are one
// row each, and come back whole, without copies, in a start made anywhere
// else: the command line, a second start handing over, -e and the media
// controls all name files by absolute paths.
TEST(PlaylistModel, SongsNamedFromAnyFolderAreOneRowEachInEveryLaterStart)
{
    FixtureFolder files;
    const std::string state = files.folder() + "/state";
    const std::string korean = "\xB3\xEB\xB7\xA1.ims";
    const std::string arirang = "/home/kim/demo/arirang.ims", hangul = "/home/kim/demo/" + korean,
                      b = "/home/kim/more/b.ims", c = "/home/kim/more/c.ims";
    enum Who { NewStart, HandOver, MediaControls };
    struct Start {
        const char* what;
        Who who;
        std::string folder;  // where it was started
        std::vector<std::string> named;
        OpenAs as;
        std::vector<std::string> rows;  // after it
        std::string started;            // "": nothing
    } starts[] = {
        {"a first start names relative paths",
         NewStart,
         "/home/kim",
         {"demo/arirang.ims", "demo/" + korean},
         OpenAs::Play,
         {arirang, hangul},
         arirang},
        {"a second start from there, spelled otherwise",
         HandOver,
         "/home/kim",
         {"./demo/../demo/arirang.ims"},
         OpenAs::Play,
         {arirang, hangul},
         arirang},
        {"-e with a folder above",
         HandOver,
         "/home/kim/demo",
         {"../more/"},
         OpenAs::Enqueue,
         {arirang, hangul, b, c},
         ""},
        {"OpenUri with doubled slashes and a dot",
         MediaControls,
         "",
         {"/home/kim//demo/./" + korean},
         OpenAs::Play,
         {arirang, hangul, b, c},
         hangul},
        {"a start from another folder",
         NewStart,
         "/tmp/elsewhere",
         {},
         OpenAs::Play,
         {arirang, hangul, b, c},
         ""},
        {"naming one from there",
         NewStart,
         "/tmp/elsewhere",
         {"../../home/kim/more/b.ims"},
         OpenAs::Play,
         {arirang, hangul, b, c},
         b},
        {"the Korean one, relative, from its own folder",
         NewStart,
         "/home/kim/demo",
         {korean},
         OpenAs::Play,
         {arirang, hangul, b, c},
         hangul},
    };
    std::unique_ptr<Rig> rig;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        if (start.who == NewStart) {
            // The window before closes, keeping what it lists.
            if (rig)
                rig->model.keepState();
            rig = std::make_unique<Rig>();
            for (const std::string& path : {arirang, hangul, b, c})
                rig->rows.songs[path] = songRow(path, fileNameOf(path), 60);
            rig->rows.folders["/home/kim/more"] = {b, c};
            rig->model.restore(state, false);
        }
        rig->output.playing = false;
        rig->output.started.clear();
        if (!start.named.empty())
            rig->model.open(absolutePaths(start.named, start.folder), start.as);
        rig->listAll();
        std::vector<std::string> listed;
        for (int row = 0; row < rig->model.rowCount(); ++row)
            listed.push_back(rig->model.row(row).path);
        EXPECT_EQ(listed, start.rows);
        EXPECT_EQ(rig->started(), start.started);
        EXPECT_EQ(rig->output.started.size(), start.started.empty() ? 0u : 1u);
        EXPECT_EQ(rig->view.greyed, std::vector<bool>(start.rows.size(), false));
    }

    // Two starts at once, one naming new songs relatively, the other the same
    // songs absolutely, both waiting to be read: no copies.
    const std::string e = "/home/kim/new/e.ims", f = "/home/kim/new/f.ims";
    for (const std::string& path : {e, f})
        rig->rows.songs[path] = songRow(path, fileNameOf(path), 60);
    rig->model.open(absolutePaths({"new/e.ims", "./new//f.ims"}, "/home/kim"), OpenAs::Play);
    rig->model.open({f, e}, OpenAs::Play);
    rig->listAll();
    EXPECT_EQ(rig->model.rowCount(), 6);
    EXPECT_EQ(rig->model.row(4).path, e);
    EXPECT_EQ(rig->model.row(5).path, f);
}

}  // namespace
