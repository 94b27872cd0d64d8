#pragma once
// What the renderer, the player, the seeker and the song texts need of a song,
// whatever its format. IMS and ROL songs both play through the same voice
// driver and chip with the same banks; each format reads its own file and
// counts its own time, and answers here in samples at 22050 Hz.

#include "hangul/hangul_text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class AdlibDriver;
class InstrumentBank;
class LoadReporter;
struct PlayControl;

enum class SongFormat { Ims, Rol };

// Where an IMS song's sequencer stands.
struct ImsCursor {
    int tempo = 120;
    int position = 0;     // index of the next unread event byte
    int elapsed = 0;      // ticks since the last rewind
    bool endMet = false;  // the end marker was met without repeat
    bool operator==(const ImsCursor&) const = default;
};

// Where a ROL song's sequencer stands.
struct RolCursor {
    int step = 0;         // index of the next tick at which something happens
    bool endMet = false;  // the end tick was played without repeat
    bool operator==(const RolCursor&) const = default;
};

// Where a song of either format stands: a few integers, copied without
// allocating, so that a checkpoint keeps it as a plain value.
using SongCursor = std::variant<ImsCursor, RolCursor>;

class Song {
public:
    virtual ~Song() = default;

    virtual SongFormat format() const = 0;
    // A copy of the song, its sequencer where this one stands, bound to the
    // same driver, playback values and bank; null when memory runs out.
    virtual std::unique_ptr<Song> clone() const = 0;

    // The driver the song plays through; null means none (the song is
    // sequenced but performs nothing). Not owned.
    virtual void setDriver(AdlibDriver* driver) = 0;
    // The playback values the sequencer reads and writes: the repeat mode at
    // the end, the state it ends. Not owned.
    virtual void setControl(PlayControl& control) = 0;

    // Reads the file. False leaves an empty song.
    virtual bool load(const std::string& path) = 0;
    // Reads a song file's bytes held in memory, as load() reads them from the
    // file; name stands for the file's path (path() answers it).
    virtual bool loadImage(const std::vector<uint8_t>& image, const std::string& name) = 0;
    // Why the last load() refused its file, in one line; empty after a load
    // that succeeded, and when the format has nothing to say beyond that the
    // file is not one of its songs.
    virtual std::string loadError() const = 0;
    // Binds the instrument names to the bank's records; the names it lacks go
    // to reporter (may be null) in one call, then false. The bank must
    // outlive the song's playing.
    virtual bool bindInstruments(const InstrumentBank& bank, LoadReporter* reporter) = 0;

    // The title the song stores, UTF-8; empty when it stores none.
    virtual std::string title(Undecodable undecodable = Undecodable::Drop) const = 0;
    // The position slider's range, in the song's ticks.
    virtual int totalTicks() const = 0;
    virtual int ticksPerBeat() const = 0;
    virtual bool isPercussive() const = 0;
    virtual int instrumentCount() const = 0;
    // The instrument's name as stored (ASCII, at most 9 bytes).
    virtual std::string instrumentName(int index) const = 0;
    // Bank record the instrument is bound to; -1 when unbound or out of range.
    virtual int instrumentBankIndex(int index) const = 0;
    virtual const std::string& path() const = 0;

    // Resets the chip and driver for the song and rewinds. False, doing
    // nothing, when the song has nothing to play from.
    virtual bool reset() = 0;
    // Back to the start; the driver is not touched.
    virtual void rewind() = 0;
    // Performs what is due now and returns the samples to render before the
    // next call. At the song's end it rewinds under RepeatThis (elapsedTicks()
    // is 0 again) or turns a Playing state into SongEnded. -1 when the song
    // can never perform anything again (its events ran out without an end, or
    // its tempo is 0): the caller ends it. Never allocates; called on the
    // rendering thread only.
    virtual int64_t advance() = 0;
    // The song's ticks since the last rewind: the position slider's value.
    virtual int elapsedTicks() const = 0;
    // The song ended without repeat and plays nothing more.
    virtual bool endReached() const = 0;

    // Where the sequencer stands, and back there. Restoring touches neither
    // the driver nor the playback values; a cursor of another format, or
    // from outside this song, leaves the sequencer within the song.
    virtual SongCursor songCursor() const = 0;
    virtual void restoreSongCursor(const SongCursor& saved) = 0;

protected:
    Song() = default;
    Song(const Song&) = default;
    Song& operator=(const Song&) = default;
};
