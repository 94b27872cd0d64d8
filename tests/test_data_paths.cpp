/*
 * Checks how a data file's name becomes a path. The first test gives findDataFileIn folders of its
 * own, so the order of search can be seen apart from the machine's real folders. The others look
 * at the folders dataFolders really lists and at findDataFile, and depend on where the test
 * program was built and what it is called.
 */
#include "engine/data_paths.h"

#include "fixture_builder.h"
#include "working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DataPaths, FirstFolderHoldingTheFileWinsAndTheWorkingDirectoryComesFirst)
{
    FixtureFolder root;
    const std::string here = root.path("here"), beside = root.path("beside"),
                      installed = root.path("installed");
    for (const auto& folder : {here, beside, installed})
        fs::create_directories(folder);
    // Names lie in more than one folder on purpose: a hit then proves the order of search, not
    // just that the file exists.
    root.writeBytes("here/BOTH.BNK", {1});
    root.writeBytes("beside/BOTH.BNK", {2});
    root.writeBytes("beside/PROGRAM.FNT", {3});
    root.writeBytes("installed/PROGRAM.FNT", {4});
    root.writeBytes("installed/LAST.FNT", {5});
    fs::create_directories(here + "/FOLDER.BNK");  // a folder is no data file
    root.writeBytes("installed/FOLDER.BNK", {6});

    // Declared after root, so it is destroyed before the fixture folder is.
    WorkingDirectory cd(here);
    const std::vector<std::string> folders{"", beside, installed};
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"BOTH.BNK", "BOTH.BNK"},  // working directory, kept relative
        {"PROGRAM.FNT", beside + "/PROGRAM.FNT"},
        {"LAST.FNT", installed + "/LAST.FNT"},
        {"FOLDER.BNK", installed + "/FOLDER.BNK"},
        {"NOWHERE.FNT", "NOWHERE.FNT"},  // so a load fails as it would here
    };
    for (const auto& c : cases)
        EXPECT_EQ(findDataFileIn(c.name, folders), c.expected) << c.name;
}

TEST(DataPaths, SearchesWorkingDirectoryThenProgramFolderThenBuildDataThenInstalledFolder)
{
    // The test runs from the build tree (build/tests), whose data lies in build/data.
    std::vector<std::string> folders = dataFolders();
    // Asserted, because the lines below index up to folders[3].
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], "");
    EXPECT_EQ(folders[1], programFolder());
    EXPECT_EQ(folders[2], buildDataFolder());
    EXPECT_EQ(fs::path(buildDataFolder()), (fs::path(programFolder()).parent_path() / "data"));
    EXPECT_EQ(folders[3], installedDataFolder());
    EXPECT_FALSE(installedDataFolder().empty());
}

TEST(DataPaths, ProgramFolderHoldsTheRunningProgram)
{
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    // Ties the test to the executable's name: renaming the build target breaks it.
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "test_data_paths"));
}

TEST(DataPaths, FileBesideTheProgramIsFoundFromAnotherWorkingDirectory)
{
    FixtureFolder elsewhere;
    // This goes into the real program folder, not a fixture, so it has to be removed at the end.
    const fs::path beside = fs::path(programFolder()) / "DATAPATHS-PROBE.FNT";
    {
        // The temporary stream closes at the semicolon, so the file is complete before the search.
        std::ofstream(beside) << "x";
    }
    {
        WorkingDirectory cd(elsewhere.folder());
        // EXPECT rather than ASSERT lets a failure still reach the removal below.
        EXPECT_EQ(findDataFile("DATAPATHS-PROBE.FNT"), beside.string());
    }
    fs::remove(beside);
}
