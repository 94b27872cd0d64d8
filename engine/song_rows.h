#pragma once
// What the playlist lists: the songs a list of files and folders names, and
// for each what its row shows (title, length, singer), read without playing
// it. A RowReader does both on a thread of its own, so that a folder of
// thousands of songs, or lyrics files of any size, never hold up the window.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FolderListing;

// One playlist row of a song.
struct SongRow {
    std::string path;             // the file's bytes as given
    bool loaded = false;          // the song file loaded as a song of its format
    std::string problem;          // why it did not, in words; "" when it did
    bool missing = false;         // nothing at path: the file (or a folder on its way) is not there
    std::string title;            // UTF-8
    int64_t lengthSamples = 0;    // what the player plays (songLengthSamples)
    int64_t durationSamples = 0;  // what the Duration column counts (durationSamples)
    std::string singer;           // UTF-8; "" without lyrics
    uint64_t add = 0;             // the RowReader add that named it; 0 when read alone
};

// Reads the song at path (its header, events and names; no chip) and the
// header of the lyrics beside it. listing may be null.
SongRow readSongRow(const std::string& path, FolderListing* listing = nullptr);

// Calls found with each song file that paths name, in order: a path to a
// regular file whose extension is "ims" or "rol" in any letter case; every such file
// below a folder, at any depth, the entries of each folder in byte order and
// a folder reached again through a link skipped; the entries of a playlist
// file (M3U, M3U8, PLS) that are songs, an entry whose file is missing found
// in its folder in any letter case. Nothing else is opened, so a FIFO or
// device never blocks the walk. found returns false to end it. Returns how
// many playlist entries were left out (missing, or not a song).
// KeptRows takes every path as a row of its own, whatever is there now (the
// rows a window kept from its last run: a file missing today, on a disk not
// mounted, stays a row); nothing is walked and nothing left out.
enum class PathsAre { Given, KeptRows };
int collectSongs(const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& found,
                 PathsAre given = PathsAre::Given);

// An add of a RowReader whose every row has been taken.
struct ListedAdd {
    uint64_t number = 0;
    int skippedEntries = 0;  // playlist entries left out, as collectSongs counts them
};

// Where a playlist's rows come from: songs named by paths, read in order.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Queues the songs that paths name (see collectSongs) after those queued
    // before, and returns the number by which take() later reports them all
    // read (1, 2, 3, ...).
    virtual uint64_t add(std::vector<std::string> paths, PathsAre given = PathsAre::Given) = 0;
    // The rows read since the last take, in order, at most max of them, each
    // naming its add; and the adds whose every row is now among the rows taken.
    virtual std::vector<SongRow> take(size_t max, std::vector<ListedAdd>* finished = nullptr) = 0;
    // Whether paths wait to be walked, songs to be read or rows to be taken.
    virtual bool busy() const = 0;
    // Reads the song at path now, on the caller's thread (readSongRow).
    virtual SongRow read(const std::string& path) { return readSongRow(path); }
};

// A RowSource that walks and reads on a thread of its own. Any thread may
// call it; the window's GUI thread takes the rows on a timer.
class RowReader : public RowSource {
public:
    RowReader();
    // Stops the walk where it is and waits for the thread.
    ~RowReader() override;
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    uint64_t add(std::vector<std::string> paths, PathsAre given = PathsAre::Given) override;
    std::vector<SongRow> take(size_t max, std::vector<ListedAdd>* finished = nullptr) override;
    bool busy() const override;

private:
    void run();

    mutable std::mutex lock;
    std::condition_variable wake;
    struct Ready {
        SongRow row;
        ListedAdd finishes;  // number 0: a row; else not a row but the end of that add
    };
    struct Pending {
        uint64_t number;
        std::vector<std::string> paths;
        PathsAre given;
    };
    std::deque<Pending> pending;  // adds not yet walked
    std::deque<Ready> ready;      // rows and ends not yet taken
    uint64_t added = 0;
    bool working = false;  // a walk is under way
    bool stopping = false;
    std::thread worker;
};
