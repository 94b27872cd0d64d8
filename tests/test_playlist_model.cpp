// The playlist without a window: its rows, the transport rules, the end of a
// song, the requests that wait for rows still being read, songs opened, and
// what is kept between runs. The sound side, the view and the row reader are
// fakes the test drives step by step, so every moment of a listing can be
// chosen exactly.

#include "engine/playlist_model.h"

#include "base/play_state.h"
#include "engine/saved_state.h"
#include "fixture_builder.h"
#include "removal_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sound side: what it was asked to start, and whether a song sounds.
class FakeOutput : public SongOutput {
public:
    bool hasDevice() const override { return device; }
    std::string deviceProblem() const override { return "no audio driver"; }
    void startSong(const std::string& path) override
    {
        started.push_back(path);
        playing = true;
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
    std::vector<std::string> started;
    int stops = 0;
};

// The view: the rows as it lists them (file names), the marks, its own
// selection, and what it was told.
class FakeView : public PlaylistView {
public:
    void rowsAppended(int first, int count) override
    {
        for (int row = first; row < first + count; ++row) {
            listed.insert(listed.begin() + row, model->row(row).fileName);
            marks.insert(marks.begin() + row, 0);
            selected.insert(selected.begin() + row, false);
        }
    }
    void rowsListed() override { shown = static_cast<int>(listed.size()); }
    void rowRemoved(int row) override
    {
        listed.erase(listed.begin() + row);
        --shown;
        marks.erase(marks.begin() + row);
        selected.erase(selected.begin() + row);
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
    std::vector<std::string> statuses;
    std::pair<int, int> settings{-1, -1};
    int waits = 0;
    int keeps = 0;
    int shown = 0;  // rows shown as of the last rowsListed
};

// A row reader the test moves on by hand. The files that are songs are
// described in songs; every other path names no song.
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

    // Reads up to count more songs of add number, in order.
    void read(uint64_t number, size_t count)
    {
        Add& add = adds.at(number - 1);
        while (count > 0 && add.next < add.paths.size()) {
            const std::string& path = add.paths[add.next++];
            auto song = songs.find(path);
            if (song == songs.end()) {
                add.skipped += add.given == PathsAre::ListEntries;
                continue;
            }
            SongRow row = song->second;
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
    EXPECT_EQ(view.status(), "Nothing to play: no IMS song among the files opened");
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
            state.rows.push_back({std::string("/music/") + name + ".ims", 60, "", name});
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

}  // namespace
