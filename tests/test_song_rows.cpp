#include "engine/song_rows.h"

#include "engine/block_renderer.h"
#include "engine/song_info.h"
#include "fixture_builder.h"
#include "hangul/hangul_text.h"
#include "rol_hostile_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string shortSong(const FixtureFolder& folder, const std::string& name, const std::string& title = {})
{
    ImsHeaderFields header;
    header.title = title;
    ImsEventBuilder events;
    events.noteOn(0, 60, 100).wait(48).noteOff(0, 60);
    return folder.writeSong(name, header, events.finish());
}

std::vector<std::string> collect(const std::vector<std::string>& paths)
{
    std::vector<std::string> found;
    collectSongs(paths, [&](const std::string& song) {
        found.push_back(song);
        return true;
    });
    return found;
}

// Takes rows a few at a time until the reader is done; each add's number is
// noted with the count of rows taken when it was reported finished.
std::vector<SongRow> readAll(RowReader& reader, std::vector<std::pair<uint64_t, size_t>>* ends = nullptr)
{
    std::vector<SongRow> rows;
    auto takeSome = [&] {
        std::vector<ListedAdd> finished;
        for (SongRow& row : reader.take(7, &finished))
            rows.push_back(std::move(row));
        for (const ListedAdd& add : finished)
            if (ends)
                ends->emplace_back(add.number, rows.size());
    };
    EXPECT_TRUE(waitUntil([&] { return !reader.busy(); }, std::chrono::seconds(30), takeSome));
    return rows;
}

}  // namespace

// Every song of a collection as people keep it lists with its title, the
// time it plays and the singer of its own lyrics, whatever the letter case
// and encoding of its name.
TEST(SongRows, ACollectionListsEverySongWithItsOwnTexts)
{
    FixtureFolder folder;
    const std::vector<CollectionSong> songs = writeCollection(folder);
    const std::vector<std::string> found = collect({folder.folder()});
    ASSERT_EQ(found.size(), songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        const CollectionSong& song = songs[i];
        SCOPED_TRACE(song.fileShown);
        EXPECT_EQ(found[i], song.path);
        const SongRow row = readSongRow(found[i]);
        EXPECT_TRUE(row.loaded);
        EXPECT_EQ(row.problem, "");
        EXPECT_EQ(row.title, song.title);
        EXPECT_EQ(row.singer, song.singer);
        EXPECT_EQ(row.lengthSamples, song.lengthSamples);
        EXPECT_EQ(durationText(static_cast<int>(row.lengthSamples / 22050)), song.duration);
        EXPECT_EQ(displayText(fs::path(row.path).filename().string()), song.fileShown);
        // The bank the player picks is the song's own.
        EXPECT_EQ(fs::path(chooseBank(song.path).path).filename().string(), song.bank);
    }
}

TEST(SongRows, TheWalkTakesSongsInAnyCaseInByteOrderAndOpensNothingElse)
{
    FixtureFolder folder;
    fs::create_directories(folder.path("top/sub/deeper"));
    const std::string b = shortSong(folder, "top/b.IMS");
    const std::string a = shortSong(folder, "top/a.ims");
    const std::string c = shortSong(folder, "top/sub/c.Ims");
    const std::string d = shortSong(folder, "top/sub/deeper/.d.ims");
    const std::string z = shortSong(folder, "top/z.ims");
    folder.writeBytes("top/notes.txt", {'n'});
    folder.writeBytes("top/e.ims.bak", {0});
    ASSERT_EQ(::mkfifo(folder.path("top/fifo.ims").c_str(), 0600), 0);
    fs::create_directory(folder.path("top/folder.ims"));
    // Links back up the tree and onto a song: each folder is walked once.
    fs::create_directory_symlink("..", folder.path("top/sub/up"));
    fs::create_directory_symlink(".", folder.path("top/self"));
    const std::string loose = shortSong(folder, "loose.Ims");

    const std::vector<std::string> found =
        collect({folder.path("top"), folder.path("nowhere.ims"), loose, folder.path("top/notes.txt")});
    // "a" < "b" < "sub" ("c" < "deeper") < "z" in bytes; the loose song after the folder.
    EXPECT_EQ(found, (std::vector<std::string>{a, b, c, d, z, loose}));
}

TEST(SongRows, ARowThatDoesNotLoadSaysWhy)
{
    FixtureFolder folder;
    folder.writeBytes("broken.ims", {1, 2, 3});
    folder.writeBytes("huge.ims", std::vector<uint8_t>(1048577, 0));
    ASSERT_EQ(::mkfifo(folder.path("fifo.ims").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string problem;
        bool missing;  // nothing there: it may come back (a disk mounted later)
    } cases[] = {
        {folder.path("broken.ims"), "not an IMS song (its header or tables do not fit the file)", false},
        {folder.path("absent.ims"), "no such file", true},
        {folder.path("unmounted/disk/a.ims"), "no such file", true},
        {folder.path("broken.ims/a.ims"), "no such file", true},
        {folder.path("huge.ims"), "larger than 1 MiB, not an IMS song", false},
        {folder.path("fifo.ims"), "is not a regular file", false},
        {folder.folder(), "is a folder, not a song", false},
    };
    for (const auto& c : cases) {
        const SongRow row = readSongRow(c.path);
        EXPECT_FALSE(row.loaded) << c.path;
        EXPECT_EQ(row.problem, c.problem) << c.path;
        EXPECT_EQ(row.missing, c.missing) << c.path;
        EXPECT_EQ(row.title, "");
        EXPECT_EQ(row.lengthSamples, 0);
    }
}

// A lyrics file of any size beside a song costs the row its header only, and
// one beyond the size any lyrics file has shows no singer.
TEST(SongRows, HugeLyricsAreNotReadForTheSinger)
{
    FixtureFolder folder;
    const std::string song = shortSong(folder, "big.ims");
    IssContent content;
    content.singer = "Kim";
    content.lines = {"la"};
    std::vector<uint8_t> bytes = writeIss(content);
    folder.writeBytes("big.iss", bytes);
    EXPECT_EQ(readSongRow(song).singer, "Kim");
    bytes.resize(8 << 20);
    folder.writeBytes("big.iss", bytes);
    const SongRow row = readSongRow(song);
    EXPECT_TRUE(row.loaded);
    EXPECT_EQ(row.singer, "");
}

TEST(SongRows, TheReaderHandsBackEveryRowInTheOrderTheSongsWereGiven)
{
    FixtureFolder folder;
    std::vector<std::string> expected;
    fs::create_directories(folder.path("many"));
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/%03d.ims", i);
        expected.push_back(shortSong(folder, name, "T" + std::to_string(i)));
    }
    const std::string single = shortSong(folder, "single.ims", "S");
    RowReader reader;
    EXPECT_EQ(reader.add({folder.path("many")}), 1u);
    EXPECT_EQ(reader.add({single, folder.path("absent.ims")}), 2u);
    expected.push_back(single);
    std::vector<std::pair<uint64_t, size_t>> ends;
    const std::vector<SongRow> rows = readAll(reader, &ends);
    // Each add is reported finished, in order, once its last row has been
    // taken, not before.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].first, 1u);
    EXPECT_GE(ends[0].second, 40u);
    EXPECT_EQ(ends[1].first, 2u);
    EXPECT_EQ(ends[1].second, 41u);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].path, expected[i]);
        EXPECT_TRUE(rows[i].loaded);
    }
    EXPECT_EQ(rows.back().title, "S");
}

namespace {

// The songs of a folder that were opened while watched, by name (the watch
// sees every open of a file in the folder, whichever thread opens it).
class OpenWatch {
public:
    explicit OpenWatch(const std::string& folder) : queue(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(queue, 0);
        EXPECT_GE(inotify_add_watch(queue, folder.c_str(), IN_OPEN), 0);
    }
    ~OpenWatch() { close(queue); }
    // Every song opened since the watch began, each once.
    std::set<std::string> opened()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = read(queue, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int queue;
    std::set<std::string> names;
};

}  // namespace

TEST(SongRows, AReaderGoneMidWalkStopsAtOnce)
{
    // A walk that ignored the stop would still end, only later: what shows it
    // is how many songs were opened by the time the reader is gone. The first
    // row proves the walk under way; the reader goes at once after it, while
    // thousands of songs are still to read, and opens no more than the song
    // it was reading then.
    const int songs = 2000;
    FixtureFolder folder;
    fs::create_directories(folder.path("many"));
    for (int i = 0; i < songs; ++i)
        shortSong(folder, "many/" + std::to_string(i) + ".ims");
    OpenWatch watch(folder.path("many"));
    auto reader = std::make_unique<RowReader>();
    reader->add({folder.path("many")});
    std::vector<SongRow> first;
    ASSERT_TRUE(waitUntil([&] { return !(first = reader->take(1)).empty(); }));
    reader.reset();
    const std::set<std::string> opened = watch.opened();
    EXPECT_GE(opened.size(), 1u);
    EXPECT_LT(opened.size(), static_cast<size_t>(songs) / 2) << "the walk went on after the reader was gone";
}

// Playlists as other players and file managers write them give their songs,
// in order; what is missing or no song is left out and counted, and no list
// can make the walk wait or go round in circles.
TEST(SongRows, PlaylistsGiveTheirSongsAndCountWhatIsLeftOut)
{
    FixtureFolder folder;
    fs::create_directories(folder.path("music/sub"));
    const std::string a = shortSong(folder, "music/a.ims");
    const std::string upper = shortSong(folder, "music/sub/UPPER.IMS");
    const std::string korean = shortSong(folder, "music/\xB3\xEB\xB7\xA1.ims");
    const std::string rol = folder.writeRolSong("music/Tune.Rol", playableRol());
    ASSERT_EQ(::mkfifo(folder.path("music/fifo.ims").c_str(), 0600), 0);
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "gone" + std::to_string(i) + ".ims\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> songs;
        int skipped;
    } cases[] = {
        {"relative.m3u", "a.ims\nsub/UPPER.IMS\n", {a, upper}, 0},
        {"absolute.m3u", a + "\n" + upper + "\n", {a, upper}, 0},
        {"url.m3u8", "file://" + folder.path("music/%B3%EB%B7%A1.ims") + "\n", {korean}, 0},
        {"crlf-bom.m3u", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,x\r\na.ims\r\n", {a}, 0},
        {"comments.m3u", "# made by hand\n#EXTGENRE:x\n\na.ims\n", {a}, 0},
        {"missing.m3u", "a.ims\nnothere.ims\nsub/UPPER.IMS\n", {a, upper}, 1},
        // Named in another letter case than on disk, as DOS-era lists are.
        {"othercase.m3u", "A.IMS\nSUB/upper.ims\nsub/upper.ims\n", {a, upper}, 1},
        {"itself.m3u", "itself.m3u\na.ims\n", {a}, 1},
        {"folder-fifo.pls", "[playlist]\nFile1=sub\nFile2=fifo.ims\nFile3=a.ims\n", {a}, 2},
        {"thousands.m3u", many + "a.ims\n", {a}, 3000},
        {"rol.m3u", "Tune.Rol\nTUNE.ROL\na.ims\n", {rol, rol, a}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = folder.writeBytes(std::string("music/") + c.name,
                                                   std::vector<uint8_t>(c.text.begin(), c.text.end()));
        std::vector<std::string> found;
        const int skipped = collectSongs({list}, [&](const std::string& song) {
            found.push_back(song);
            return true;
        });
        EXPECT_EQ(found, c.songs);
        EXPECT_EQ(skipped, c.skipped);
    }

    // Paths kept from a last run are a row each, whatever is there now: a
    // file that is gone or no longer a song is neither walked nor left out,
    // and its row says which.
    const std::vector<std::string> keptPaths = {a, folder.path("music/gone.ims"), folder.path("music/sub"),
                                                upper};
    std::vector<std::string> kept;
    const int gone = collectSongs(
        keptPaths,
        [&](const std::string& song) {
            kept.push_back(song);
            return true;
        },
        PathsAre::KeptRows);
    EXPECT_EQ(kept, keptPaths);
    EXPECT_EQ(gone, 0);
}
