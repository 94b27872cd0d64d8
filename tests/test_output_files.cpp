// Where chorlet-render writes: names no two songs of a run share, outputs
// that are regular files or nothing, and files that appear whole or not at all.

#include "cli/output_files.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Directory iteration has no fixed order, so a set makes the result comparable. Names with a
// leading dot are included, which lets the tests see temporary files.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OutputNames, ASecondSongOfTheSameNameGetsANumberedName)
{
    // The fourth song finds both "song.wav" and "song (2).wav" taken and moves on to "(3)". The
    // fifth really is called "song (2)", a name the second song already holds, so it gets a number
    // of its own: "song (2) (2).wav". The leading dot of ".hidden" does not start an extension, so
    // the name stays whole.
    const std::vector<std::string> songs = {"a/song.ims", "b/song.IMS",     "c/other.ims",
                                            "song",       "d/song (2).ims", "e/.hidden"};
    const std::vector<OutputName> names = batchOutputNames(songs, "out", "wav");
    ASSERT_EQ(names.size(), songs.size());
    // Each pair is the path given and the path first wanted but already taken, empty when that one
    // was free.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"out/song.wav", ""},
        {"out/song (2).wav", "out/song.wav"},
        {"out/other.wav", ""},
        {"out/song (3).wav", "out/song.wav"},
        {"out/song (2) (2).wav", "out/song (2).wav"},
        {"out/.hidden.wav", ""},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].path, expected[i].first) << songs[i];
        EXPECT_EQ(names[i].clash, expected[i].second) << songs[i];
    }
    // A slash at the end of the folder must not be doubled.
    EXPECT_EQ(batchOutputNames({"x.ims"}, "out/", "raw")[0].path, "out/x.raw");
}

TEST(OutputPaths, OnlyNothingOrARegularFileMayBeWritten)
{
    FixtureFolder folder;
    const std::string regular = folder.writeBytes("old.wav", {1, 2});
    const std::string fifo = folder.path("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string device = folder.path("null.wav");
    // The link is judged by what it leads to, here a character device.
    fs::create_symlink("/dev/null", device);
    const std::string link = folder.path("link.wav");
    fs::create_symlink(regular, link);
    const std::string dangling = folder.path("dangling.wav");
    fs::create_symlink(folder.path("sub/none.wav"), dangling);
    const std::string loop = folder.path("loop.wav");
    // A link to itself can never be resolved, so it is reported like one whose target is missing.
    fs::create_symlink(loop, loop);

    struct Case {
        std::string path;
        std::string problem;  // the start of the reason; empty when writable
        std::string finalPath;
    } cases[] = {
        {folder.path("new.wav"), "", folder.path("new.wav")},
        {regular, "", regular},
        {link, "", fs::canonical(regular).string()},
        {folder.folder(), "is a folder", ""},
        {fifo, "is not a regular file", ""},
        {device, "is not a regular file", ""},
        {dangling, "is a link to nothing", ""},
        {loop, "is a link to nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string finalPath;
        const std::string problem = outputPathProblem(c.path, finalPath);
        // An empty expected problem matches any text here, so the next check is what catches an
        // unexpected refusal.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
        if (c.problem.empty()) {
            EXPECT_EQ(finalPath, c.finalPath);
        }
    }
}

TEST(PendingFiles, AppearUnderTheFinalNameOnlyWhenCommitted)
{
    FixtureFolder folder;
    rememberFileMode();
    const std::string target = folder.path("song.wav");
    {
        // Goes out of scope without a commit, so its destructor has to remove the half-written
        // file.
        PendingFile file;
        std::string error;
        ASSERT_TRUE(file.create(target, error)) << error;
        ASSERT_EQ(::write(file.fd(), "half", 4), 4);
        // Hidden beside the final name while it is being written.
        const std::set<std::string> names = namesIn(folder.folder());
        ASSERT_EQ(names.size(), 1u);
        // rfind from position 0 is a prefix test; what follows the prefix is left open.
        EXPECT_EQ(names.begin()->rfind(".song.wav.", 0), 0u) << *names.begin();
    }
    EXPECT_TRUE(namesIn(folder.folder()).empty());

    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.create(target, error)) << error;
    ASSERT_EQ(::write(file.fd(), "whole", 5), 5);
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(namesIn(folder.folder()), std::set<std::string>{"song.wav"});
    EXPECT_EQ(contentOf(target), "whole");
    // The umask can only be read by setting it, so it is set to 0 and put straight back. With a
    // mask of 022 the new file should have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);

    // A file that is replaced keeps its permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    PendingFile again;
    ASSERT_TRUE(again.create(target, error)) << error;
    ASSERT_EQ(::write(again.fd(), "new", 3), 3);
    ASSERT_TRUE(again.commit(error)) << error;
    EXPECT_EQ(contentOf(target), "new");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 0640 differs from the 0644 a new file gets under the common mask 022, so a kept mode can be
    // told from a fresh one.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(folder.folder()), std::set<std::string>{"song.wav"});
}

TEST(PendingFiles, ALongNameStillGetsATemporaryFile)
{
    FixtureFolder folder;
    // The name is 254 bytes, one short of the usual limit of 255, so a temporary name cannot hold
    // all of it plus extra characters.
    const std::string target = folder.path(std::string(250, 'n') + ".wav");
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.create(target, error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_TRUE(fs::exists(target));
}

TEST(OutputFolders, AreCreatedOrTheReasonIsGiven)
{
    FixtureFolder folder;
    EXPECT_EQ(prepareOutputFolder(folder.path("new/deeper/")), "");
    EXPECT_TRUE(fs::is_directory(folder.path("new/deeper")));
    // Checking that the folder can be written in must leave no trial file behind.
    EXPECT_TRUE(namesIn(folder.path("new/deeper")).empty());

    const std::string file = folder.writeBytes("file", {1});
    // A regular file stands where a parent folder is needed. Only the start is compared, since the
    // system's reason follows.
    EXPECT_EQ(prepareOutputFolder(file + "/out").rfind("cannot create the output folder: ", 0), 0u);
    // A folder where nobody, not even root, may create files.
    if (!fs::is_directory("/sys"))
        GTEST_SKIP() << "no /sys to try an unwritable folder with";
    // This folder already exists, so the failure comes from the write check, not from creating it.
    EXPECT_EQ(prepareOutputFolder("/sys"), "cannot write in the output folder: Permission denied");
}

}  // namespace
