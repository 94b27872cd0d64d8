/*
 * Checks the private folder in which a player keeps its socket, and the byte form in which a later
 * start hands over its paths. The folder tests build a runtime folder with chosen permissions and
 * contents inside a scratch folder, then ask for the instance folder; an empty string means
 * refusal. The batch tests encode and decode in memory, against each other and against bytes
 * written by hand. A batch is a version line followed by records that each end in a zero byte,
 * where a record starting with byte 1 is an option and not a path.
 */
#include "app/single_instance.h"

#include "working_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp overwrites the six X in place, so it needs a writable string of its own.
        std::string pattern = (fs::temp_directory_path() / "chorlet-instance-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link case below
    // loses nothing outside the folder.
    ~ScratchFolder() { fs::remove_all(root); }
    std::string root;
};

// Uses lstat, so a link reports its own mode and not that of its target. The mask drops the file
// type bits, and a path that cannot be examined gives 0, which never equals the 0700 expected
// below.
mode_t ModeOf(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST(instanceFolder, AcceptsOnlyAPrivateFolderOfTheUser)
{
    struct Case {
        const char* what;
        mode_t runtimeMode;
        // Prepares the runtime folder's contents; gets the runtime folder.
        std::function<void(const std::string&)> prepare;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"fresh private runtime folder", 0700, [](const std::string&) {}, true},
        {"runtime folder others may read", 0755, [](const std::string&) {}, true},
        {"runtime folder others may write", 0777, [](const std::string&) {}, false},
        {"runtime folder the group may write", 0770, [](const std::string&) {}, false},
        {"own folder already there and private", 0700,
         [](const std::string& run) { mkdir((run + "/chorlet").c_str(), 0700); }, true},
        {"own folder open to others", 0700,
         [](const std::string& run) {
             mkdir((run + "/chorlet").c_str(), 0700);
             // The mode given to mkdir is narrowed by the umask; chmod makes it 0755 whatever the
             // umask is.
             chmod((run + "/chorlet").c_str(), 0755);
         },
         false},
        {"own folder is a link to a private folder", 0700,
         [](const std::string& run) {
             // The target is private, so the refusal can come only from the path being a link.
             mkdir((run + "/elsewhere").c_str(), 0700);
             EXPECT_EQ(symlink((run + "/elsewhere").c_str(), (run + "/chorlet").c_str()), 0);
         },
         false},
        {"own folder is a file", 0700,
         [](const std::string& run) { close(creat((run + "/chorlet").c_str(), 0600)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const std::string run = scratch.root + "/run";
        ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
        // Without the chmod a umask of 022 would turn 0777 into 0755, which is one of the usable
        // cases.
        ASSERT_EQ(chmod(run.c_str(), c.runtimeMode), 0);
        c.prepare(run);

        const std::string folder = instanceFolder(run);
        if (c.usable) {
            EXPECT_EQ(folder, run + "/chorlet");
            // symlink_status does not follow links, so this holds only for a real folder. In the
            // fresh cases nothing has made it before, so the call itself must have created it.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
            EXPECT_EQ(ModeOf(folder), 0700u);
        } else {
            EXPECT_EQ(folder, "");
        }
    }
}

TEST(instanceFolder, RefusesRuntimeFoldersThatAreMissingRelativeOrTooLongForASocket)
{
    ScratchFolder scratch;
    EXPECT_EQ(instanceFolder(""), "");
    EXPECT_EQ(instanceFolder(scratch.root + "/missing"), "");
    // A refused runtime folder must not be created by the attempt.
    EXPECT_FALSE(fs::exists(scratch.root + "/missing"));

    {
        // The folder exists and is private when seen from here, which leaves its relative path as
        // the reason for refusal.
        WorkingDirectory cd(scratch.root);
        ASSERT_EQ(mkdir("relative", 0700), 0);
        EXPECT_EQ(instanceFolder("relative"), "");
    }

    // A socket address holds fewer than 108 bytes: a deep runtime folder
    // would have its socket path cut short.
    std::string deep = scratch.root;
    // Each round adds 17 bytes and really makes the folder, so the path ends up existing, private
    // and absolute, and fails on its length alone.
    while (deep.size() < sizeof(sockaddr_un::sun_path)) {
        deep += "/abcdefghijklmnop";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    EXPECT_EQ(instanceFolder(deep), "");
}

TEST(InstancePaths, BatchesComeBackAsSent)
{
    const std::vector<std::vector<std::string>> batches = {
        {},
        {"/home/user/song.ims"},
        {"/노래/아리랑.IMS", "/with space/and\nnewline.ims", "/music/folder"},
    };
    for (const auto& paths : batches) {
        // Starts with an entry so that decoding has to replace the contents, even with an empty
        // batch.
        std::vector<std::string> decoded{"left over"};
        EXPECT_TRUE(decodeInstancePaths(encodeInstancePaths(paths), decoded));
        EXPECT_EQ(decoded, paths);
    }
}

TEST(InstancePaths, AnythingButAWholeBatchIsRefused)
{
    const std::string good = encodeInstancePaths({"/a.ims", "/b.ims"});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry breaks one rule. Dropping the last byte of good removes the zero that ends
    // /b.ims, and one more zero makes a record of no length.
    const std::vector<Case> cases = {
        {"nothing", ""},
        {"another protocol", "GET / HTTP/1.0\r\n\r\n"},
        {"another version", "chorlet-open 2\n/a.ims" + std::string(1, '\0')},
        {"magic cut short", good.substr(0, 5)},
        {"last path cut short", good.substr(0, good.size() - 1)},
        {"an empty path", good + std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> decoded;
        EXPECT_FALSE(decodeInstancePaths(c.bytes, decoded));
        // Nothing is handed out from a refused batch, not even /a.ims, which was whole before the
        // cut.
        EXPECT_TRUE(decoded.empty());
    }
}

// A start with --enqueue says so before its paths; a batch without it, as a
// start that knows no --enqueue sends it, asks for the first song to play.
// Options this player does not know are passed over, and a player that knows
// none takes an option for a file that is not there.
TEST(InstancePaths, EnqueueTravelsWithTheBatch)
{
    const std::vector<std::string> paths = {"/music/a.ims", "/노래/b.ims"};
    struct Case {
        const char* what;
        std::string bytes;
        bool enqueue;
        std::vector<std::string> paths;
    };
    // The zero bytes are added as characters, because a string made from a literal would stop at
    // the first one.
    const std::string records = std::string("/music/a.ims") + '\0' + "/노래/b.ims" + '\0';
    // The byte 1 stands in a literal of its own: a hex escape takes in every hex digit that
    // follows, so the e of enqueue would become part of it.
    const std::vector<Case> cases = {
        {"to be played", encodeInstancePaths(paths, false), false, paths},
        {"enqueued", encodeInstancePaths(paths, true), true, paths},
        {"as an older start sends it", "chorlet-open 1\n" + records, false, paths},
        {"with the enqueue record written out",
         "chorlet-open 1\n" +
             std::string("\x01"
                         "enqueue") +
             '\0' + records,
         true, paths},
        {"an option of a newer start",
         "chorlet-open 1\n" +
             std::string("\x01"
                         "shuffle") +
             '\0' + records,
         false, paths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> decoded;
        // Starts as the opposite of the expected value, so decoding has to set it for true and for
        // false alike.
        bool enqueue = !c.enqueue;
        ASSERT_TRUE(decodeInstancePaths(c.bytes, decoded, &enqueue));
        EXPECT_EQ(decoded, c.paths);
        EXPECT_EQ(enqueue, c.enqueue);
    }
    // Read without asking whether to enqueue, the paths are the same.
    std::vector<std::string> plain;
    // Without the third argument the option record must still be skipped and not appear as a path.
    ASSERT_TRUE(decodeInstancePaths(encodeInstancePaths(paths, true), plain));
    EXPECT_EQ(plain, paths);
}
