/*
 * Checks how playlist text becomes song paths and back again, from parsing M3U and PLS text
 * through writing M3U to reading and replacing files on disk. Paths are compared as raw bytes, so
 * names in EUC-KR must survive unchanged. The parsing and formatting tests work on strings alone
 * and name files that need not exist, while the last test uses a temporary folder.
 */
#include "engine/playlist_files.h"

#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(PlaylistFiles, EntriesAreTheSongsPathsAsBytes)
{
    struct Case {
        const char* what;
        // A std::string rather than a char pointer, so that a case can hold a zero byte:
        // "a\0b.ims\nc.ims\n" is built with its length of 14, and only its second line yields an
        // entry.
        std::string text;
        bool pls;
        // In the order of the text, with duplicates kept: four spellings of one file give
        // /list/a.ims four times. For example, "..//list/./a.ims" climbs from /list to the root
        // and comes back down to /list/a.ims.
        std::vector<std::string> entries;
    } cases[] = {
        {"plain m3u, relative and absolute",
         "a.ims\n/abs/b.ims\nsub/c.IMS\n",
         false,
         {"/list/a.ims", "/abs/b.ims", "/list/sub/c.IMS"}},
        {"extended m3u with CR LF and a BOM",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:44,Singer - Title\r\na.ims\r\n",
         false,
         {"/list/a.ims"}},
        {"comments, #EXT lines and blanks",
         "# a comment\n#EXTGENRE:folk\n\n  \n  spaced.ims  \n",
         false,
         {"/list/spaced.ims"}},
        {"file URLs, escaped bytes",
         "file:///m/%BE%C6%B8%AE%B6%FB.ims\nfile://localhost/m/a%20b.ims\n",
         false,
         {"/m/\xBE\xC6\xB8\xAE\xB6\xFB.ims", "/m/a b.ims"}},
        {"one file spelled five ways",
         "./a.ims\nsub/../a.ims\n..//list/./a.ims\nfile:///list/./sub/../a.ims\n/abs//sub/..//b.ims/\n",
         false,
         {"/list/a.ims", "/list/a.ims", "/list/a.ims", "/list/a.ims", "/abs/b.ims"}},
        {"URLs that name no local file",
         "http://host/a.ims\nfile://elsewhere/b.ims\nfile:///m/%00.ims\n",
         false,
         {}},
        {"a zero byte in an entry", std::string("a\0b.ims\nc.ims\n", 14), false, {"/list/c.ims"}},
        {"euc-kr bytes as written in a plain m3u",
         "\xB3\xEB\xB7\xA1.ims\n",
         false,
         {"/list/\xB3\xEB\xB7\xA1.ims"}},
        {"pls",
         "[playlist]\nFile1=a.ims\nTitle1=A\nLength1=44\nfile2=/abs/b.ims\nNumberOfEntries=2\nVersion=2\n",
         true,
         {"/list/a.ims", "/abs/b.ims"}},
        {"pls with a URL", "[playlist]\r\nFile1=file:///m/x.ims\r\n", true, {"/m/x.ims"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlistEntries(c.text, "/list", c.pls), c.entries) << c.what;
}

// Found by the playlist fuzzer: the zero byte slipped through unescaped.
TEST(PlaylistFiles, AFileUrlIsAsciiAndReadsBackAsTheSameBytes)
{
    struct Case {
        std::string path;
        std::string url;
    } cases[] = {
        {"/music/a-b_c.d~e.ims", "file:///music/a-b_c.d~e.ims"},
        {"/with space/%.ims", "file:///with%20space/%25.ims"},
        {"/\xB3\xEB\xB7\xA1.IMS", "file:///%B3%EB%B7%A1.IMS"},
        {std::string("/zero\0byte", 10), "file:///zero%00byte"},
        {"/line\nbreak\r", "file:///line%0Abreak%0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fileUrl(c.path), c.url);
        // A path with a zero byte is only checked one way, since the parser drops a URL containing
        // %00 and nothing would read back.
        if (c.path.find('\0') == std::string::npos) {
            // The newline added here ends the entry; one inside the path was escaped as %0A, so it
            // can't split the line.
            EXPECT_EQ(playlistEntries(c.url + "\n", "/", false), std::vector<std::string>{c.path});
        }
    }
}

TEST(PlaylistFiles, PlaylistsAreKnownByTheirExtensionInAnyCase)
{
    for (const char* path : {"a.m3u", "A.M3U", "b.m3u8", "c.PLS", "/x.y/z.Pls"})
        EXPECT_TRUE(hasPlaylistExtension(path)) << path;
    // Only the whole extension after the last dot of the file name counts, so a folder called
    // a.m3u, a further .bak or a bare "m3u" doesn't match.
    for (const char* path : {"a.ims", "m3u", "/a.m3u/x", "a.m3u.bak", "a.m3u9"})
        EXPECT_FALSE(hasPlaylistExtension(path)) << path;
}

TEST(PlaylistFiles, WrittenM3uReadsBackWithItsTexts)
{
    const std::vector<PlaylistItem> items = {
        {"/m/ARIRANG.IMS", 44, "경기 민요", "아리랑"},
        {"/m/\xB3\xEB\xB7\xA1.ims", 47, "", "Title only"},
        {"/m/bare.ims", 0, "", ""},
        {"/m/odd.ims", 3, "Line\nbreak", "Ti\rtle"},
    };
    const std::string text = m3uText(items);
    // Line breaks in a text become spaces, as a raw one would split the #EXTINF line and turn its
    // remainder into an entry. Without a singer the " - " goes too, and without either text the
    // file name stands in.
    EXPECT_EQ(text, "#EXTM3U\n"
                    "#EXTINF:44,경기 민요 - 아리랑\n/m/ARIRANG.IMS\n"
                    "#EXTINF:47,Title only\n/m/\xB3\xEB\xB7\xA1.ims\n"
                    "#EXTINF:0,bare.ims\n/m/bare.ims\n"
                    "#EXTINF:3,Line break - Ti tle\n/m/odd.ims\n");
    std::vector<std::string> paths;
    for (const PlaylistItem& item : items)
        paths.push_back(item.path);
    // The folder differs from the items' own to show that absolute paths ignore it.
    EXPECT_EQ(playlistEntries(text, "/elsewhere", false), paths);
}

TEST(PlaylistFiles, FilesAreWrittenWholeOrNotAtAll)
{
    FixtureFolder folder;
    const std::string path = folder.path("list.m3u");
    std::string error;
    ASSERT_TRUE(writeFileWhole(path, "first\n", error)) << error;
    ASSERT_TRUE(writeFileWhole(path, "second\n", error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "second\n");
    // A folder that does not exist: nothing is written, nothing left behind.
    EXPECT_FALSE(writeFileWhole(folder.path("none/list.m3u"), "x", error));
    EXPECT_FALSE(error.empty());
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.folder())) {
        (void)entry;
        ++files;
    }
    // Only list.m3u may be there; a leftover temporary file would make it 2. The count has to come
    // before list.pls is written below.
    EXPECT_EQ(files, 1);

    std::vector<std::string> entries;
    folder.writeBytes("list.pls", {'F', 'i', 'l', 'e', '1', '=', 'a', '.', 'i', 'm', 's', '\n'});
    // No format is passed here, unlike with playlistEntries, and the relative a.ims is resolved
    // against the folder the list lies in.
    ASSERT_TRUE(readPlaylistFile(folder.path("list.pls"), entries));
    EXPECT_EQ(entries, std::vector<std::string>{folder.path("a.ims")});
    EXPECT_FALSE(readPlaylistFile(folder.path("absent.m3u"), entries));
}
