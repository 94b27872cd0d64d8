// Paths are made absolute and written one way before the playlist compares
// them: by their names alone, as bytes, links kept as named.

#include "engine/absolute_path.h"

#include "working_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// "노래" in EUC-KR: bytes that are not UTF-8 and hold no '/' or '.'.
const std::string Korean = "\xB3\xEB\xB7\xA1";

TEST(AbsolutePath, DotsAndDoubledSlashesGoByNameAlone)
{
    struct Case {
        std::string path;
        std::string folder;  // the start's working folder
        std::string normal;
    } cases[] = {
        // As the user types them on the command line.
        {"arirang.ims", "/home/kim/songs", "/home/kim/songs/arirang.ims"},
        {"demo/arirang.ims", "/home/kim", "/home/kim/demo/arirang.ims"},
        {"./demo/../demo/arirang.ims", "/home/kim", "/home/kim/demo/arirang.ims"},
        {"./songs/x.rol", "/home/kim", "/home/kim/songs/x.rol"},
        {"../other/x.rol", "/home/kim/songs", "/home/kim/other/x.rol"},
        {"more/", "/home/kim", "/home/kim/more"},
        {".", "/home/kim", "/home/kim"},
        {"..", "/home/kim", "/home"},
        {"../../../..", "/home/kim", "/"},
        {Korean + ".ims", "/music", "/music/" + Korean + ".ims"},
        {"./" + Korean + "/../" + Korean + "//a.IMS", "/" + Korean, "/" + Korean + "/" + Korean + "/a.IMS"},
        // A folder with a trailing slash or spelled oddly itself.
        {"a.ims", "/home/kim/", "/home/kim/a.ims"},
        {"a.ims", "/home//kim/./x/..", "/home/kim/a.ims"},
        // Absolute: the folder plays no part.
        {"/music//a.ims", "/elsewhere", "/music/a.ims"},
        {"/music/./a.ims", "/elsewhere", "/music/a.ims"},
        {"/music/sub/../a.ims", "/elsewhere", "/music/a.ims"},
        {"//music///a.ims", "/elsewhere", "/music/a.ims"},
        {"/../a.ims", "/elsewhere", "/a.ims"},
        {"/", "/elsewhere", "/"},
        {"//", "/elsewhere", "/"},
        // Names made of dots that are no "." or "..".
        {"/m/.../..x/.hidden/x..", "", "/m/.../..x/.hidden/x.."},
        // Without a folder a relative path stays relative.
        {"a/./b//c/", "", "a/b/c"},
        {"a/../../b", "", "../b"},
        {"./", "", "."},
        {"a/..", "", "."},
        {"", "/home/kim", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.path + "' from '" + c.folder + "'");
        EXPECT_EQ(absolutePath(c.path, c.folder), c.normal);
        // Normal is normal: a second pass changes nothing.
        EXPECT_EQ(lexicallyNormal(c.normal), c.normal);
    }
}

// "link/.." is the folder that holds the link, as the shell's cd takes it,
// even where the kernel would climb from the link's target.
TEST(AbsolutePath, LinksAreKeptAsNamed)
{
    const std::string root = std::filesystem::temp_directory_path() / "chorlet-path-XXXXXX";
    std::string made = root;
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    std::filesystem::create_directories(made + "/far/away");
    std::filesystem::create_directory_symlink(made + "/far/away", made + "/near");
    EXPECT_EQ(absolutePath("near/../x.ims", made), made + "/x.ims");
    EXPECT_EQ(absolutePath("near/./y.ims", made), made + "/near/y.ims");
    std::filesystem::remove_all(made);
}

TEST(AbsolutePath, TheWorkingFolderIsWhereRelativeNamesAreFound)
{
    const std::string root = std::filesystem::temp_directory_path() / "chorlet-path-XXXXXX";
    std::string made = root;
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    ASSERT_EQ(mkdir((made + "/" + Korean).c_str(), 0700), 0);
    {
        WorkingDirectory inside(made + "/" + Korean);
        const std::string here = workingFolder();
        ASSERT_FALSE(here.empty());
        EXPECT_EQ(here[0], '/');
        EXPECT_EQ(lexicallyNormal(here), here);
        FILE* song = std::fopen("song.ims", "w");
        ASSERT_NE(song, nullptr);
        std::fclose(song);
        EXPECT_EQ(access(absolutePath("./song.ims", here).c_str(), F_OK), 0);
        // A folder removed under the process gives nothing to build on.
        ASSERT_EQ(unlink("song.ims"), 0);
        ASSERT_EQ(rmdir((made + "/" + Korean).c_str()), 0);
        EXPECT_EQ(workingFolder(), "");
    }
    std::filesystem::remove_all(made);
}

}  // namespace
