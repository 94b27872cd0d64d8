#pragma once
// Everything one song needs while it plays: the chip, the bank, the song and
// its lyrics, loaded in the order the player has always used, the 40 sample
// blocks of the ring, and, when asked for, what seeking in it needs. Free of
// any toolkit; the window's play thread and chorlet-render both play through
// it. A player plays with the ring, playback values and voice driver it is
// handed: the window's are the process-wide ones, any other player (a
// chorlet-render worker, a test) makes its own. Players on several threads
// may come and go and render at the same time, each with its own.

#include "engine/block_renderer.h"
#include "opl/opl_chip.h"

#include <atomic>
#include <memory>
#include <string>

class AdlibDriver;
class SongSeeker;
class InstrumentBank;
class Song;
class IssLyrics;
class LoadReporter;
class LoadedSong;
struct PlayControl;

// The sound device as the play loop sees it.
class PlaybackDevice {
public:
    virtual ~PlaybackDevice() = default;
    // The device starts calling the sound callback.
    virtual void resume() = 0;
    // The device stops calling it; returns only once no callback is running,
    // so that the player may free what the callback uses.
    virtual void pause() = 0;
};

class SongPlayer {
public:
    // Creates the chip (3579545 Hz clock, 22050 Hz output), binds it to the
    // voice driver, initialises the driver, and creates an empty song, bank
    // and lyrics, in this order. The song plays into the ring with the
    // playback values and through the driver given here, which must outlive
    // the player.
    SongPlayer(BlockRing& ring, PlayControl& control, AdlibDriver& driver);
    // Stops and joins the seeker's worker, silences the chip through the
    // song, destroys song, bank, lyrics, then the chip, then frees both banks
    // of the ring.
    ~SongPlayer();

    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Reads the song with its bank and lyrics (LoadedSong::read) and plays
    // it, as the overload below. Call once, before rendering starts.
    bool load(const std::string& bankPath, const std::string& songPath, const std::string& lyricsPath,
              LoadReporter* reporter);
    // Plays a song read before, which other players may play too: a copy of
    // the song, bound to this player's driver and playback values and reset,
    // with the song's bank and lyrics. The names the bank lacks go to
    // reporter (may be nullptr) in one call. Returns whether the song itself
    // loaded; loadError() then says why it did not. Call once, before
    // rendering starts.
    bool load(std::shared_ptr<const LoadedSong> loaded, LoadReporter* reporter);

    // Why the song did not load, in one line (see Song::loadError).
    std::string loadError() const;

    // Whether the song loaded and the chip exists: only then is the sequencer run.
    bool playable() const;

    // The song as the renderer, the pull and the seeker work on it. The chip
    // must exist (it does whenever rendering has started).
    PlayingSong playing();

    // The first steps of playing: render cursors reset, both banks allocated,
    // bank 0 rendered (the state must already be Playing). Returns false and
    // sets the state to Stopping when the song cannot play (not loaded, no
    // chip, or no memory for the blocks); nothing is rendered then.
    bool startRendering();

    // The play loop on the play thread: startRendering, resume the device,
    // poll the state every 100 ms until it is Stopping, pause the device.
    void Play(PlaybackDevice& device);

    // Makes the song seekable: creates `seeker` (engine/song_seeker.h), which
    // with playAhead plays the song ahead on a worker thread to keep
    // checkpoints. Call after load() and before startRendering()/Play(), on
    // the thread that loaded the song (the window's GUI thread).
    // False, changing nothing, when the song cannot play, rendering has
    // started, a seeker exists already, or memory runs out.
    bool enableSeeking(bool playAhead = true);

    // Whether startRendering has rendered the first bank; any thread.
    bool renderingStarted() const { return rendering.load(); }
    // Whether the play loop has resumed the device: from then on only whoever
    // seeks pauses and resumes it, so the window may seek (pause, seek,
    // resume) once this is true. Any thread.
    bool deviceStarted() const { return sounding.load(); }

    // Stop request: the state becomes Stopping. Returns at once.
    void Stop();

    // Read by the renderer, the callback and the window; replaced by nobody
    // but load(), before anything renders: treat them as read-only. Never
    // null. The song is an empty IMS song until load() puts there this
    // player's copy of the song loaded; the driver it plays through is
    // `driver` either way, which is where a view of the voices reads them.
    // The bank and the lyrics are the loaded song's, shared with whoever
    // else plays it.
    std::shared_ptr<const InstrumentBank> bank;
    std::unique_ptr<Song> song;
    std::shared_ptr<const IssLyrics> lyrics;
    // The chip of this song; null only when it could not be created.
    OplChipPointer chip;
    BlockRing& ring;
    PlayControl& control;
    AdlibDriver& driver;
    // Seeking in this song; null unless enableSeeking succeeded. Goes first
    // when the player goes.
    std::unique_ptr<SongSeeker> seeker;

private:
    bool songLoaded = false;
    std::atomic<bool> rendering{false};
    std::atomic<bool> sounding{false};
};
