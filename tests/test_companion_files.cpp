#include "engine/companion_files.h"

#include "engine/data_paths.h"
#include "engine/song_info.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void touch(const FixtureFolder& folder, const std::string& name)
{
    folder.writeBytes(name, {1, 2, 3});
}

std::string nameOrEmpty(const std::string& path)
{
    return path.empty() ? std::string() : fs::path(path).filename().string();
}

}  // namespace

// Collections keep NAME.IMS beside NAME.BNK, Name.Bnk or name.bnk: the one
// whose stem is the song's and whose extension matches in any case is taken,
// the lower-case spelling first, then the song's own casing, then byte order.
TEST(CompanionFiles, BankAndLyricsBesideTheSongInAnyLetterCase)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;  // beside the song
        const char* song;
        const char* bank;    // expected file name, "" for none
        const char* lyrics;  // expected file name, "" for none
    } cases[] = {
        {"lower case", {"rain.bnk", "rain.iss"}, "rain.ims", "rain.bnk", "rain.iss"},
        {"upper case", {"ARIRANG.BNK", "ARIRANG.ISS"}, "ARIRANG.IMS", "ARIRANG.BNK", "ARIRANG.ISS"},
        {"mixed case", {"Arirang.Bnk", "Arirang.iSS"}, "Arirang.Ims", "Arirang.Bnk", "Arirang.iSS"},
        {"lower case wins", {"song.BNK", "song.bnk", "song.Bnk"}, "song.IMS", "song.bnk", ""},
        {"the song's casing next", {"song.bNk", "song.BNK", "song.Bnk"}, "song.Ims", "song.Bnk", ""},
        {"then byte order", {"song.bNk", "song.bnK", "song.BnK"}, "song.IMS", "song.BnK", ""},
        {"the stem must match exactly", {"RAIN.bnk", "Rain.iss"}, "rain.ims", "", ""},
        {"no extension on the song", {"tune.BNK"}, "tune", "tune.BNK", ""},
        {"a longer name is another file", {"song.bnk.bak", "song.bnkx", "songs.bnk"}, "song.ims", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureFolder folder;
        for (const std::string& name : c.files)
            touch(folder, name);
        const std::string song = folder.path(c.song);
        touch(folder, c.song);
        FolderListing listing;
        for (FolderListing* cache : {static_cast<FolderListing*>(nullptr), &listing}) {
            EXPECT_EQ(nameOrEmpty(findCompanion(song, "bnk", cache)), c.bank);
            EXPECT_EQ(nameOrEmpty(findCompanion(song, "iss", cache)), c.lyrics);
        }
        const BankChoice bank = chooseBank(song);
        EXPECT_EQ(bank.standard, std::string(c.bank).empty());
        if (!bank.standard) {
            EXPECT_EQ(nameOrEmpty(bank.path), c.bank);
        }
        // Without a lyrics file the lyrics path is the song's with "iss".
        EXPECT_EQ(nameOrEmpty(lyricsPathFor(song)),
                  *c.lyrics ? std::string(c.lyrics) : nameOrEmpty(replaceExtension(song, "iss")));
    }
}

// A FIFO or a folder named like a companion is never taken (opening a FIFO
// would wait for a writer for ever); a real file of another spelling is.
TEST(CompanionFiles, OnlyRegularFilesCount)
{
    FixtureFolder folder;
    touch(folder, "song.ims");
    ASSERT_EQ(::mkfifo(folder.path("song.bnk").c_str(), 0600), 0);
    fs::create_directory(folder.path("song.iss"));
    EXPECT_EQ(findCompanion(folder.path("song.ims"), "bnk"), "");
    EXPECT_EQ(findCompanion(folder.path("song.ims"), "iss"), "");
    touch(folder, "song.BNK");
    EXPECT_EQ(nameOrEmpty(findCompanion(folder.path("song.ims"), "bnk")), "song.BNK");
}

TEST(CompanionFiles, DataFilesAreFoundInAnyLetterCase)
{
    FixtureFolder first, second;
    touch(first, "han.fnt");
    touch(second, "Standard.Bnk");
    touch(second, "HAN.FNT");
    const std::vector<std::string> folders{first.folder(), second.folder()};
    EXPECT_EQ(findDataFileIn("STANDARD.BNK", folders), second.path("Standard.Bnk"));
    // The first folder that has the file in any case wins.
    EXPECT_EQ(findDataFileIn("HAN.FNT", folders), first.path("han.fnt"));
    EXPECT_EQ(findDataFileIn("ENG.FNT", folders), "ENG.FNT");
}

TEST(CompanionFiles, SongsAreKnownByTheirExtensionInAnyCase)
{
    struct Case {
        const char* path;
        bool song;
    } cases[] = {
        {"/a/song.ims", true},  {"/a/SONG.IMS", true}, {"/a/song.Ims", true},  {"/a/song.ims.bak", false},
        {"/a/song.txt", false}, {"/a/ims", false},     {"/a.ims/song", false}, {"/a/x.y.ims", true},
        {"rel.IMs", true},      {"/a/.ims", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasSongExtension(c.path), c.song) << c.path;
}
