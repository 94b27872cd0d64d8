#pragma once
// Seeking in a playing song, sample-exact. Seeking to a position gives, from
// there on, exactly the samples, slider values and lyric lines that playing
// the song from its start gives there: the same sequencer, driver, chip and
// renderer are run up to it, silently. To make that quick the seeker keeps
// checkpoints (engine/playback_checkpoint.h) every few seconds of the song,
// which a worker thread finds by playing a private copy of the song ahead;
// a seek starts from the nearest checkpoint at or before the position.
//
// Positions are samples at SampleRate (22050 a second), counted from the
// start of the pass being heard: the song's first sample, or, under Repeat
// This, the sample where the song last rewound (the slider falls back to 0
// there). CallbackBlock::position gives the position of each block heard.
//
// After a seek the ring starts over at the sample sought: its first block
// begins there and the next ones every BlockFrames after it, whatever the
// sample; a block's samples, ticks and lyric cue are those of its own first
// sample. When the sample sought is a multiple of BlockFrames from the song's
// first sample, the blocks are the straight render's own. The song's sound
// ends where the straight render's last block ends; the last block after a
// seek says how many of its samples that leaves (CallbackBlock::frames). So
// chorlet-render started at T writes the straight render's samples from
// floor(T x 22050) on, byte for byte, if it writes `frames` of each block.
//
// Threads. A seek changes the chip, the driver, the sequencer and the ring
// that the sound-device callback uses: call seek, seekBy and heardPosition
// only while no callback can run and none will start, from one thread at a
// time, never from the callback. The song must have started rendering and
// must not be stopping: a seek of a song not started, stopping, or whose last
// block has been played changes nothing. A seek allocates nothing but is no
// real-time operation: it renders up to the seconds between checkpoints, more
// where the worker has not yet been. The callback's own steps still allocate
// nothing and know nothing of seeking.
//
// How the players use it:
// - The window: SongPlayer::enableSeeking() in the play thread's constructor,
//   after load. To seek (GUI thread, once SongPlayer::deviceStarted() and
//   while the state is Playing or SongEnded): pauseSoundDevice(), which waits
//   out a running callback; seekBy(+-5 s or 30 s) or seek(0); then
//   resumeSoundDevice(). Moved: show result.ticks on the slider and
//   result.lyricLine (or clear the line when -1) at once. PastEnd: go to the
//   next song as at the song's end.
// - MPRIS: positions in microseconds are samples x 1000000 / SampleRate;
//   Position is CallbackBlock::position of the block heard; Seek(offset) is
//   seekBy, SetPosition is seek; Seeked carries result.position.
// - chorlet-render --start: SongPlayer::enableSeeking(false) after load,
//   startRendering(), seek(floor(T x 22050)), then the usual pullBlock,
//   writing `frames` samples of each block.
//
// The seeker works on the ring and the playing song it is given (a
// SongPlayer's, through SongPlayer::enableSeeking). The worker never touches
// that song's chip, driver, ring or playback values (the process-wide ones
// for the window's song): it plays a copy of the song on a chip, driver, ring
// and playback values of its own, reading the song's events, bank and lyrics,
// which nobody changes while the song plays, and the repeat mode, which it
// only reads.

#include "engine/block_renderer.h"
#include "engine/playback_checkpoint.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

enum class SeekOutcome {
    Moved,       // the ring holds the song from the position on
    PastEnd,     // the position lies at or past the end of the song (see seek); nothing changed
    NotPlaying,  // the song is not playing (not started, stopping, or played out); nothing changed
};

struct SeekResult {
    SeekOutcome outcome = SeekOutcome::NotPlaying;
    // When Moved: what the displays show from now on. The position and slider
    // value of the first new block (the position can lie in the next pass:
    // see seek), and the lyric line heard there, which is to be shown at
    // once: its index, or -1 when no line is on show there (clear the
    // viewer), and its 64-byte record. The callback does not hand this line
    // over again; it hands over the lines that follow as usual.
    int64_t position = 0;
    int ticks = 0;
    int lyricLine = -1;
    const unsigned char* lyricText = nullptr;
};

class SongSeeker {
public:
    struct Settings {
        // Samples between checkpoints: about 3 seconds, in whole blocks.
        int64_t interval = 129 * BlockFrames;
        // The most the checkpoints may take; the worker waits rather than
        // go beyond (about 15 minutes of song at the default interval).
        size_t memoryLimit = 1000000;
        // Whether a worker plays the song ahead. Without one, seeks render
        // from the song's start: what chorlet-render wants for its one seek.
        bool playAhead = true;
    };

    // Takes the state of a song that loaded, at its first sample: construct
    // after the song was loaded and reset, before its first bank is rendered
    // into the ring (SongPlayer::enableSeeking makes one, between
    // SongPlayer::load and SongPlayer::startRendering). The ring and the
    // song's parts must outlive the seeker. A seeker made when the ring
    // already holds blocks (rendering has started) seeks nowhere (NotPlaying).
    SongSeeker(BlockRing& ring, const PlayingSong& song);
    SongSeeker(BlockRing& ring, const PlayingSong& song, const Settings& settings);
    // Stops the worker, joins it and frees its chip (see the constructor for
    // the thread).
    ~SongSeeker();

    SongSeeker(const SongSeeker&) = delete;
    SongSeeker& operator=(const SongSeeker&) = delete;

    // Goes to `position` of the pass being heard (the block the callback
    // takes next; when the song has not been heard yet, its start). A
    // negative position counts as 0. Past the end: for a song that ends
    // (its repeat mode now is not Repeat This), a position at or past the
    // end of its sound is PastEnd, and the window goes to the next song;
    // under Repeat This a position past the pass's end goes on into the next
    // pass, as playing on would, and is PastEnd only beyond that pass too.
    // The song's repeat mode is read now and applies at every end marker the
    // seek passes. A song whose end has been rendered but not yet heard
    // (SongEnded) plays on from the position as Playing again.
    SeekResult seek(int64_t position);
    // Goes offset samples forward (or back, when negative) from the position
    // of the block the callback takes next.
    SeekResult seekBy(int64_t offset);
    // Goes to `sample` counted from the song's first sample, as a song that
    // started rendering at its start and is sought there at once: what
    // chorlet-render --start gives, whatever the song has played since. Also
    // once its last block was played, as long as the state is Playing or
    // SongEnded (the caller sets it). PastEnd as seek says for the first pass.
    SeekResult seekFromStart(int64_t sample);

    // The position of the block the callback takes next; 0 before the song
    // started rendering. The same thread rule as seek.
    int64_t heardPosition() const;

    // What the checkpoints take and how far the worker has come. Any thread.
    struct Figures {
        size_t checkpoints = 0;   // kept now, the song's start included
        size_t bytes = 0;         // their memory
        int64_t covered = 0;      // the song's sample up to which checkpoints exist
        bool workerIdle = false;  // the worker waits (song over, memory limit) or is gone
    };
    Figures figures() const;

    // Waits until the worker has checkpoints up to `sample`, waits for
    // something else, or is gone, or the timeout passed. True unless the
    // timeout passed. Any thread but the worker's. For tests and benchmarks.
    bool waitForWorker(int64_t sample, std::chrono::milliseconds timeout) const;

    // The memory one checkpoint takes.
    static constexpr size_t checkpointSize() { return sizeof(PlaybackCheckpoint); }

private:
    struct Ahead;
    enum class WorkerState { Running, Waiting, Gone };

    SeekResult seekFrom(int64_t target, int heardPass);
    PlaybackCheckpoint nearestCheckpoint(int64_t target, int lastPass) const;
    void workAhead();
    bool makeRoom(std::chrono::steady_clock::time_point now);
    int64_t heardEstimate(std::chrono::steady_clock::time_point now) const;

    BlockRing& ring;
    const PlayingSong song;
    const Settings settings;
    const size_t capacity;
    bool usable = false;
    PlaybackCheckpoint start;

    // Guards everything below, which the worker and the seeks share.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<PlaybackCheckpoint> kept;  // after `start`, by sample
    int64_t covered = 0;
    WorkerState workerState = WorkerState::Gone;
    bool cancelled = false;
    // Where the song is heard, as far as the seeker can tell: it plays in
    // real time from the last seek (or from when the seeker was made).
    int64_t anchorSample = 0;
    std::chrono::steady_clock::time_point anchorTime;

    std::unique_ptr<Ahead> ahead;
    std::thread worker;
};
