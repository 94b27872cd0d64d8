/*
 * Checks the saving and loading of the player's state on disk, without a window. One test saves a
 * state, loads it back and compares the two; the others write broken or misplaced files by hand
 * and look at the outcome, the problem text and what is left in the folder. Tests that touch the
 * disk work in a FixtureFolder of their own, so no files pass between them. The last test is about
 * the folder's location alone and changes the process environment, which it has to put back.
 */
#include "engine/saved_state.h"

#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are written out
// before a following loadState opens the file.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted because directory_iterator gives entries in no specified order, while callers compare
// with a fixed list.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SavedState, WhatIsKeptComesBackAsItWas)
{
    FixtureFolder folder;
    const std::string kept = folder.path("state/chorlet");  // made with its parent
    SavedState state;
    // Each row strains the format differently: singer and title both set, a path that is not UTF-8
    // with neither set, a line break inside a path with a title alone, and a '#' and spaces with a
    // length of 0.
    state.rows = {
        {"/m/ARIRANG.IMS", 44, "경기 민요", "아리랑"},
        {"/m/\xBE\xC6\xB8\xAE\xB6\xFB/\xB3\xEB\xB7\xA1.ims", 47, "", ""},
        {"/m/line\nbreak.ims", 3, "", "odd"},
        {"/m/with space #1.ims", 0, "", ""},
    };
    state.lastPlayed = 1;
    state.repeatMode = 2;
    state.volume = 77;
    std::string error;
    ASSERT_TRUE(saveState(kept, state, error)) << error;
    // An exact match, so a leftover working file in the folder would fail here too.
    EXPECT_EQ(namesIn(kept), (std::vector<std::string>{"playlist.m3u", "state"}));

    const LoadedState loaded = loadState(kept);
    ASSERT_EQ(loaded.outcome, StateLoad::Loaded) << loaded.problem;
    ASSERT_EQ(loaded.state.rows.size(), state.rows.size());
    // What each row showed comes back as one text, to show and write again
    // for a song that cannot be read at the next start.
    const std::vector<std::string> names = {"경기 민요 - 아리랑", "\xB3\xEB\xB7\xA1.ims", "odd",
                                            "with space #1.ims"};
    ASSERT_EQ(loaded.state.names, names);
    // Singer and title are not compared, since they come back joined in names: "경기 민요" and "아리랑"
    // as one text, the file name where both are empty.
    for (size_t i = 0; i < state.rows.size(); ++i) {
        EXPECT_EQ(loaded.state.rows[i].path, state.rows[i].path);
        EXPECT_EQ(loaded.state.rows[i].seconds, state.rows[i].seconds);
    }
    EXPECT_EQ(loaded.state.lastPlayed, 1);
    EXPECT_EQ(loaded.state.repeatMode, 2);
    EXPECT_EQ(loaded.state.volume, 77);

    // Nothing played and an empty list keep as well.
    ASSERT_TRUE(saveState(kept, SavedState{}, error)) << error;
    const LoadedState empty = loadState(kept);
    EXPECT_EQ(empty.outcome, StateLoad::Loaded);
    EXPECT_TRUE(empty.state.rows.empty());
    // The first save had 1 here, so -1 also shows that the second save replaced it.
    EXPECT_EQ(empty.state.lastPlayed, -1);
    EXPECT_EQ(loadState(folder.path("never")).outcome, StateLoad::None);
}

// A state that cannot be what this player wrote never stops a start: it is
// renamed out of the way and the player starts empty.
TEST(SavedState, AStateThatIsNotAsWrittenIsSetAside)
{
    // These two agree: rows=1 matches the single path, and last-played=0 is that row. A case that
    // pairs one of them with a bad partner fails because of the partner.
    const std::string goodState = "version=1\nrows=1\nlast-played=0\nrepeat=1\nvolume=128\n";
    const std::string goodList = "#EXTM3U\n#EXTINF:3,x\n/m/a.ims\n";
    struct Case {
        const char* what;
        std::string state;  // "-" leaves the file out
        std::string list;
    } cases[] = {
        {"from a newer version", "version=2\nrows=1\nlast-played=0\nrepeat=1\nvolume=128\n", goodList},
        {"truncated playlist", goodState, "#EXTM3U\n#EXTINF:3,x\n"},
        {"truncated state", "version=1\nrows=1\nlast-pl", goodList},
        {"more rows than the list", "version=1\nrows=2\nlast-played=0\nrepeat=1\nvolume=128\n", goodList},
        {"garbage", "\x01\x02\x03", "\xFF\xFE"},
        {"not an extended M3U", goodState, "/m/a.ims\n"},
        {"a value out of range", "version=1\nrows=1\nlast-played=0\nrepeat=7\nvolume=128\n", goodList},
        {"a row it does not have", "version=1\nrows=1\nlast-played=5\nrepeat=1\nvolume=128\n", goodList},
        {"no state beside the list", "-", goodList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so files renamed in one are not counted in the next.
        FixtureFolder folder;
        if (c.state != "-")
            writeText(folder.path("state"), c.state);
        writeText(folder.path("playlist.m3u"), c.list);
        const LoadedState loaded = loadState(folder.folder());
        EXPECT_EQ(loaded.outcome, StateLoad::SetAside);
        EXPECT_FALSE(loaded.problem.empty());
        EXPECT_TRUE(loaded.state.rows.empty());
        // Set aside, not deleted: the files keep their bytes under new names.
        const std::vector<std::string> names = namesIn(folder.folder());
        // Both files move even when just one is bad; the case without a state file has only the
        // playlist to move.
        EXPECT_EQ(
            std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".set-aside-") != std::string::npos; }),
            c.state == "-" ? 1 : 2);
        // Nothing is left under the usual names, so a second load reports no state instead of the
        // same problem again.
        EXPECT_EQ(loadState(folder.folder()).outcome, StateLoad::None);
    }
}

TEST(SavedState, AStateThatCannotBeReadOrWrittenIsSaidSoAndLeftAlone)
{
    FixtureFolder folder;
    fs::create_directory(folder.path("state"));  // a folder where the file belongs
    writeText(folder.path("playlist.m3u"), "#EXTM3U\n");
    const LoadedState loaded = loadState(folder.folder());
    // Unlike bad contents, a state that cannot be read is not renamed: the folder must still be
    // there under its own name.
    EXPECT_EQ(loaded.outcome, StateLoad::Unreadable);
    EXPECT_TRUE(fs::is_directory(folder.path("state")));

    // A state folder below a regular file cannot be made.
    writeText(folder.path("blocker"), "x");
    std::string error;
    EXPECT_FALSE(saveState(folder.path("blocker/chorlet"), SavedState{}, error));
    EXPECT_FALSE(error.empty());
}

TEST(SavedState, TheFolderFollowsXdgStateHomeElseHome)
{
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. The pointers are
    // later tested only for null, to tell an unset variable from an empty one.
    const std::string oldState = savedState ? savedState : "", oldHome = savedHome ? savedHome : "";
    setenv("XDG_STATE_HOME", "/xdg/state", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(stateFolder(), "/xdg/state/chorlet");
    setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: not used
    EXPECT_EQ(stateFolder(), "/home/someone/.local/state/chorlet");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(stateFolder(), "/home/someone/.local/state/chorlet");
    unsetenv("HOME");
    EXPECT_EQ(stateFolder(), "");
    // Reached even after a failed check above, because EXPECT_EQ, unlike ASSERT_EQ, does not leave
    // the test.
    savedState ? setenv("XDG_STATE_HOME", oldState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", oldHome.c_str(), 1) : unsetenv("HOME");
}
