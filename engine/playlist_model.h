#pragma once
// The playlist without a window: its rows, the row started last, what Play,
// Next, Previous, Stop and the end of a song do, the requests that wait for
// rows still being read, and the state kept between runs. It knows no
// toolkit: the window shows it through a PlaylistView and plays its songs
// through a SongOutput; a test drives it with fakes of both.
//
// Everything here runs on one thread, the window's GUI thread.

#include "engine/playlist_files.h"
#include "engine/song_rows.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The sound side, as the playlist needs it.
class SongOutput {
public:
    virtual ~SongOutput() = default;
    // Whether songs can sound at all; when not, why, in one line.
    virtual bool hasDevice() const = 0;
    virtual std::string deviceProblem() const = 0;
    // Starts the file (bytes) on a new play thread; nothing sounds yet.
    // Returns why the song did not load, in words ("" when it did): its
    // thread then ends at once, as a song's end.
    virtual std::string startSong(const std::string& path) = 0;
    // Stops the song that still sounds and returns once its thread has ended.
    virtual void stopSong() = 0;
    // Whether a play thread still exists (its song sounding or ending).
    virtual bool sounding() const = 0;
};

// What the playlist tells the window that shows it, and asks of it.
class PlaylistView {
public:
    virtual ~PlaylistView() = default;
    // Rows first .. first + count - 1 were appended; more may follow before
    // rowsListed.
    virtual void rowsAppended(int first, int count) = 0;
    // The rows appended since the last call are all in: show them.
    virtual void rowsListed() = 0;
    virtual void rowRemoved(int row) = 0;
    // Row row's texts or whether it plays changed: show it afresh.
    virtual void rowChanged(int row) = 0;
    // The playing mark moves from row from (-1: none) to row to.
    virtual void markMoved(int from, int to) = 0;
    // Makes row the one selected and focused row, and scrolls it into view.
    virtual void selectRow(int row) = 0;
    // A message for the status bar (UTF-8).
    virtual void showStatus(const std::string& text) = 0;
    // The kept repeat mode and volume came back: show them.
    virtual void showSettings(int repeatMode, int volume) = 0;
    // The selection is the view's: the selected rows in order, the first.
    virtual std::vector<int> selectedRows() const = 0;
    virtual int firstSelectedRow() const = 0;
    // Rows are being read: call listReadRows() every few tens of
    // milliseconds until it returns false.
    virtual void rowsWaiting() = 0;
    // What is kept changed: call keepState() about a second later, once for
    // a burst of changes.
    virtual void keepSoon() = 0;
};

// The values the playlist plays with. The window hands over the process-wide
// ones; a test makes its own.
struct PlaylistValues {
    int& currentItem;              // the row started last, -1 before the first
    std::atomic<int>& repeatMode;  // RepeatModeValue
    std::atomic<int>& volume;      // 0..128
};

// Whether a row plays. A row that does not is listed all the same, shown
// as such with its reason, and passed by by Next, Previous and Repeat All;
// playing it by hand looks at its file again.
enum class RowState {
    Playable,
    Missing,     // nothing at its path (a disk not mounted, a file moved): it may come back
    Unplayable,  // the file is there but does not load as a song
};

// One row as the playlist holds it: the path as bytes and the texts shown.
struct PlaylistEntry {
    std::string path;             // bytes, absolute and lexically normal
    std::string shownPath;        // UTF-8
    std::string fileName;         // UTF-8, with its extension, without the folder
    std::string title;            // UTF-8; "" when the song has none or did not load
    std::string duration;         // "MM:SS" of the whole seconds, hours dropped
    std::string singer;           // UTF-8; "" without lyrics
    int64_t lengthSamples = 0;    // what the player plays; 0 when it did not load
    int64_t durationSamples = 0;  // what the Duration column counts
    RowState state = RowState::Playable;
    std::string problem;       // why it does not play (UTF-8, the listener's language); "" when it plays
    int64_t keptSeconds = -1;  // a kept row never read: the seconds the kept list gave it

    bool playable() const { return state == RowState::Playable; }
};

// How songs that are opened (the command line, a second start, the media
// controls) come in: the first of them played, or only added.
enum class OpenAs { Play, Enqueue };

class PlaylistModel {
public:
    // rows reads the rows added; null: a RowReader made when first needed.
    PlaylistModel(SongOutput& output, PlaylistView& view, PlaylistValues values,
                  std::unique_ptr<RowSource> rows = nullptr);
    ~PlaylistModel();
    PlaylistModel(const PlaylistModel&) = delete;
    PlaylistModel& operator=(const PlaylistModel&) = delete;

    // --- Rows
    int rowCount() const { return static_cast<int>(entries.size()); }
    // Row index; an empty entry out of range.
    const PlaylistEntry& row(int index) const;
    int currentItem() const { return values.currentItem; }
    // Appends one row for the file at once.
    void addSong(const std::string& path);
    // Every path that comes in is absolute (made so where it entered: see
    // absolutePath) and is spelled lexically normal here, so that one file is
    // one path however it was typed.
    // Drops and the Open dialog: the songs that files, folders and playlist
    // files name are read off this thread and appended in order, each time,
    // however often they are listed already. listed runs once the last of
    // them is in. Returns the add's number.
    uint64_t addPaths(std::vector<std::string> paths, std::function<void()> listed = {});
    // The command line, a second start, the media controls: as addPaths,
    // except that a song whose path already is a row is not added again (the
    // row takes what was read of it now: a missing file come back plays
    // again), and, as Play, the first of them (a new row or the one it
    // already was) starts as soon as it is listed.
    uint64_t open(std::vector<std::string> paths, OpenAs as, std::function<void()> listed = {});
    // Whether rows are still to be read or listed.
    bool reading() const;
    // Lists the rows read so far, for a bounded time, and carries out the
    // requests that were waiting for them. False once nothing is left to
    // read: the listing has ended.
    bool listReadRows();
    // Removes the selected rows, except the row of a song that still sounds.
    // The row started last keeps its number as rows above it go; when it goes
    // itself, the row above it counts as started last, so that Next starts
    // the first row that followed it.
    void removeSelected();

    // --- Transport; each as the user asks for it
    // Row queries, -1 for none: the first selected row; the first row that
    // plays after the one started last (from row 0 before the first); the
    // last that plays before it.
    int firstSelectedItem() const;
    int nextItem() const;
    int previousItem() const;
    // Plays row index, -1 for the first selected row; a song that still
    // sounds is stopped first. A row that did not play is read again first:
    // it plays when its file is back and loads, else the status says why and
    // nothing changes. Play with nothing selected does nothing, unless the
    // list is empty or the kept rows are still coming back while rows are
    // being read: then the request waits for them.
    void playItem(int index);
    // The row after (before) the one started last. Next waits for that row
    // while rows are being read.
    void playNext();
    void playPrevious();
    // Stops the song that sounds; requests still waiting are dropped.
    void stop();
    // The media keys' Play: the selected row, else the row started last,
    // else the first; nothing while a song sounds. Waits while the list is
    // empty or the kept rows are still coming back.
    void mediaPlay();
    // Stop while a song sounds; else takes back a Play still waiting, or asks
    // for one.
    void mediaPlayPause();

    // --- What the sound side reports
    // A song has ended and its thread is gone: under RepeatAll the next row
    // plays, if there is one; the list does not wrap.
    void songEnded();
    // A seek went past the end of the song: the next row plays, or, after
    // the last, the song stops.
    void soughtPastEnd();

    // --- Repeat mode and volume
    int repeatMode() const { return values.repeatMode.load(); }
    int volume() const { return values.volume.load(); }

    // --- Kept state
    // The rows, the row played last, the repeat mode and the volume kept in
    // folder between runs. Lists the kept rows first (call before the
    // command line's paths are opened), every one of them: a row whose file
    // is missing now stays, as Missing, counted once in the status, and is
    // kept as it was until the user removes it. Selects the row played last
    // without starting it, and keeps what changes from then on. fresh starts
    // empty and keeps the saved state until the list changes. What is wrong
    // with the folder or what it holds is said once in the status.
    void restore(const std::string& folder, bool fresh);
    // Writes what is kept now, unless nothing is to be kept yet (a fresh
    // start with an unchanged list, the kept rows not all back yet).
    void keepState();

private:
    // What a waiting request needs before it can be carried out.
    enum class Wants { Selected, MediaRow, NextRow, Opened };
    struct Request {
        Wants wants;
        uint64_t add = 0;        // Opened: the add whose first song it plays
        int row = -1;            // Opened: that song's row once listed
        bool fromEmpty = false;  // Selected: the list was empty when asked
    };
    // How an add lists its rows.
    enum class AddKind { Append, Open, Restore };
    struct Add {
        AddKind kind = AddKind::Append;
        std::function<void()> listed;
        bool anyRow = false;
    };

    RowSource& source();
    uint64_t queue(std::vector<std::string> paths, PathsAre given, AddKind kind,
                   std::function<void()> listed);
    // Appends a row read for add (0: none), or, for an open, finds the row it
    // already is. Returns whether a row was appended.
    bool take(const SongRow& song, uint64_t add);
    PlaylistEntry entryFor(const SongRow& song, AddKind kind);
    // Row index takes what was read of its song now.
    void refresh(int index, const SongRow& song);
    // Marks row index as not playing, keeping its texts, and shows it.
    void markUnplayable(int index, const std::string& problem, bool missing);
    // The first row from first on (step 1) or back (step -1) that plays; -1 for none.
    int playableFrom(int first, int step) const;
    void addFinished(const ListedAdd& finished);
    void restored(int lastPlayed, const std::string& lastPath);
    // Starts a row: stops what sounds, moves the mark, starts its song. A
    // row that does not play is read again first, and not started unless it
    // now does.
    void startRow(int index);
    // Requests: kept, carried out when their row is there, dropped (saying
    // why) when it never comes.
    void wait(Request request);
    void serveRequests();
    int rowFor(const Request& request) const;
    void dropRequests();
    std::string whyNot(const Request& request) const;
    bool restoring() const { return restoreAdd != 0; }
    void listChanged();
    void sayOnce(bool& said, const std::string& text);
    int rowOfPath(const std::string& path) const;

    SongOutput& output;
    PlaylistView& view;
    PlaylistValues values;
    std::unique_ptr<RowSource> rowSource;
    std::vector<PlaylistEntry> entries;
    // The paths of the rows, for finding a song opened again.
    std::unordered_multiset<std::string> paths;
    std::map<uint64_t, Add> adds;
    std::deque<Request> waiting;

    // Where the state is kept; empty: nothing is kept.
    std::string stateFolder;
    // Set by a fresh start until the list changes.
    bool keepSaved = false;
    // The add that lists the kept rows, until it is listed; 0 otherwise.
    uint64_t restoreAdd = 0;
    // The kept rows as the kept list gives them, in order, while they come
    // back; how many have come; how many of them are missing.
    std::vector<PlaylistItem> keptItems;
    size_t keptTaken = 0;
    int keptMissing = 0;
    // The row played last in the run before, once back; -1 when none is
    // (or it was removed).
    int keptLastPlayed = -1;
    bool saidNotKept = false;
    // Set while rows are being listed.
    bool listing = false;
};
