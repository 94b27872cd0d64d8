// The checked file reads every loader goes through: only regular files are
// read, and nothing a user can name (a FIFO above all) makes a load wait.

#include "base/whole_file.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "hangul/hangul_font_set.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths of every kind a user may name instead of a file.
class OddPaths : public ::testing::Test {
protected:
    // The paths cover a FIFO, an endless device, a link that never resolves and a link to nothing.
    // Three of them are symlinks, so a check must follow the link to learn what it names.
    void SetUp() override
    {
        // Opening a FIFO for reading normally blocks until some process opens it for writing, and
        // no test does so unless a load is stuck.
        fifo = folder.path("song.ims");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
        // Reading /dev/zero never reaches an end, so a loader that reads until end of file would
        // not finish.
        device = folder.path("zero.ims");
        fs::create_symlink("/dev/zero", device);
        loop = folder.path("loop.ims");
        // The link names itself, so resolving it fails with ELOOP instead of reporting a missing
        // file.
        fs::create_symlink(loop, loop);
        dangling = folder.path("gone.ims");
        fs::create_symlink(folder.path("nowhere"), dangling);
    }

    // Runs a load that must not wait. Should it block on the FIFO anyway, a
    // writer is opened to release it, so the test fails instead of hanging.
    bool loadsWithoutWaiting(const std::function<bool()>& load)
    {
        // The async policy forces a separate thread. A deferred task would first run inside get(),
        // and wait_for could not time it.
        auto result = std::async(std::launch::async, load);
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // With O_NONBLOCK this open fails at once if nobody is reading the FIFO. If the load
            // is stuck opening it, the open succeeds and lets the load go on; the close then gives
            // it end of file.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << "the load waited on the FIFO";
        }
        // get() waits for the load to end, so whatever the caller's lambda captured by reference
        // outlives its use.
        return result.get();
    }

    FixtureFolder folder;
    std::string fifo, device, loop, dangling;
};

TEST_F(OddPaths, CheckTellsWhyAPathIsNoFileToLoad)
{
    // At 100 bytes the file just fits a limit of 100 and is one byte over a limit of 99. A limit
    // of -1 means none.
    const std::string song = folder.writeBytes("real.ims", std::vector<uint8_t>(100, 1));
    struct Case {
        std::string path;
        int64_t limit;
        FileProblem problem;
        int error;
    } cases[] = {
        {song, 100, FileProblem::None, 0},          {song, 99, FileProblem::TooLarge, 0},
        {song, -1, FileProblem::None, 0},           {folder.path("missing.ims"), -1, FileProblem::Missing, 0},
        {dangling, -1, FileProblem::Missing, 0},    {folder.folder(), -1, FileProblem::Folder, 0},
        {fifo, -1, FileProblem::NotRegular, 0},     {device, -1, FileProblem::NotRegular, 0},
        {loop, -1, FileProblem::Unreadable, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const FileCheck check = checkFile(c.path, c.limit);
        EXPECT_EQ(check.problem, c.problem);
        // A zero in the table leaves check.error uncompared; only the looping link pins an errno
        // value.
        if (c.error) {
            EXPECT_EQ(check.error, c.error);
        }
    }
}

TEST_F(OddPaths, ReadsRefuseEverythingButARegularFile)
{
    for (const std::string& path : {fifo, device, loop, dangling, folder.folder()}) {
        SCOPED_TRACE(path);
        // Both buffers start filled because the two reads differ on refusal: readWholeFile empties
        // its vector, while readFileStart leaves its buffer as it was.
        std::vector<uint8_t> bytes{1, 2, 3};
        EXPECT_FALSE(loadsWithoutWaiting([&] { return readWholeFile(path, -1, bytes); }));
        EXPECT_TRUE(bytes.empty());
        std::vector<uint8_t> start(16, 7);
        EXPECT_FALSE(loadsWithoutWaiting([&] { return readFileStart(path, start); }));
        EXPECT_EQ(start, std::vector<uint8_t>(16, 7));
    }
}

TEST_F(OddPaths, ReadsTakeTheFileWholeOrItsStart)
{
    const std::string path = folder.writeBytes("data.bin", {1, 2, 3, 4, 5});
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(path, 5, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // The limit is one below the file's five bytes, and the refusal also clears what the read
    // before it stored.
    EXPECT_FALSE(readWholeFile(path, 4, bytes));
    EXPECT_TRUE(bytes.empty());

    std::vector<uint8_t> start(3, 0);
    EXPECT_TRUE(readFileStart(path, start));
    EXPECT_EQ(start, (std::vector<uint8_t>{1, 2, 3}));
    // The buffer's size is the number of bytes asked for. Seven are wanted and five exist, so the
    // call returns false, yet the five are stored and the last two keep their 9.
    std::vector<uint8_t> longer(7, 9);
    EXPECT_FALSE(readFileStart(path, longer));
    EXPECT_EQ(longer, (std::vector<uint8_t>{1, 2, 3, 4, 5, 9, 9}));
}

TEST_F(OddPaths, NoLoaderWaitsOnAFifoOrReadsADevice)
{
    // Each lambda builds a new loader, so no call sees state left by an earlier one.
    struct Case {
        const char* loader;
        std::function<bool(const std::string&)> load;
    } cases[] = {
        {"song", [](const std::string& p) { return ImsSong().load(p); }},
        {"bank", [](const std::string& p) { return InstrumentBank().load(p); }},
        {"lyrics", [](const std::string& p) { return IssLyrics().load(p); }},
        {"Hangul font", [](const std::string& p) { return HangulFontSet().loadHangul(p, Layout8x4x4); }},
        {"English font", [](const std::string& p) { return HangulFontSet().loadEnglish(p); }},
        {"special font", [](const std::string& p) { return HangulFontSet().loadSpecial(p); }},
    };
    for (const auto& c : cases) {
        for (const std::string& path : {fifo, device, loop}) {
            SCOPED_TRACE(std::string(c.loader) + " " + path);
            EXPECT_FALSE(loadsWithoutWaiting([&] { return c.load(path); }));
        }
    }
}

}  // namespace
