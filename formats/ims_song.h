#pragma once
// An IMS song: the 70-byte header, the event data and the instrument names,
// plus the sequencer position that the renderer advances with tick().

#include "base/play_state.h"
#include "formats/song.h"
#include "formats/song_common.h"
#include "hangul/hangul_text.h"

#include <cstdint>
#include <string>
#include <vector>

class AdlibDriver;
class InstrumentBank;
class LoadReporter;

// Samples for a delay of ticks at q = tempo x ticks per beat, rounded to the
// nearest whole sample (halves up). q must be positive.
int64_t ticksToSamples(int64_t ticks, int64_t q);

class ImsSong : public Song {
public:
    static constexpr int64_t MaxFileSize = 1048576;
    static constexpr int HeaderSize = 70;

    // A song bound to nothing: it reads its file and answers for its header,
    // rows and length without touching any driver or playback values. Whoever
    // plays it names them with setDriver() and setControl().
    ImsSong() = default;
    SongFormat format() const override { return SongFormat::Ims; }
    std::unique_ptr<Song> clone() const override;
    // The driver that reset() and tick() work through; null means none (events
    // are then read but perform nothing). Not owned.
    void setDriver(AdlibDriver* driver) override;
    // The playback values tick() reads and writes: the repeat mode at the end
    // marker, the state it ends, the running status. Not owned.
    void setControl(PlayControl& control) override;

    // Reads and parses the file. False leaves an empty song (no events, no
    // instruments, a header of zeros) that still counts as loaded for reset().
    bool load(const std::string& path) override;
    bool loadImage(const std::vector<uint8_t>& image, const std::string& name) override;
    // IMS files carry no more than their layout: a file that does not fit it
    // is simply no IMS song.
    std::string loadError() const override { return {}; }

    // Binds every instrument name to the first bank record with that name
    // (ASCII letters compared without case). Names the bank lacks are handed
    // to reporter (may be null) in one call; then false. The bank must
    // outlive the song's ticks.
    bool bindInstruments(const InstrumentBank& bank, LoadReporter* reporter) override;

    // Header values.
    // UTF-8; undecodable bytes are dropped as the window shows it, or replaced.
    std::string title(Undecodable undecodable = Undecodable::Drop) const override;
    int totalTicks() const override;
    int ticksPerBeat() const override;
    int basicTempo() const;
    int soundMode() const;  // 0 melodic, nonzero percussive
    bool isPercussive() const override { return soundMode() != 0; }
    // Whole seconds at the current tempo: 120 until the first rewind.
    int durationSeconds() const;

    int instrumentCount() const override { return static_cast<int>(instruments.size()); }
    // The instrument's name as stored (ASCII, at most 9 bytes).
    std::string instrumentName(int index) const override;
    // Bank record the instrument is bound to; -1 when unbound or out of range.
    int instrumentBankIndex(int index) const override;

    const std::string& path() const override { return songPath; }
    int fileSize() const { return size; }
    int eventLength() const { return static_cast<int>(events.size()); }

    // Resets the chip and driver for the song (mode from the header, every
    // voice off and silent) and rewinds. False, doing nothing, when load()
    // was never called.
    bool reset() override;
    // Tempo = basic tempo, position 0, elapsed ticks 0.
    void rewind() override;
    // Performs the events due now and returns the ticks until the next one.
    // At the end marker it rewinds under RepeatThis, else turns a Playing
    // state into SongEnded. Never reads outside the event data: past the end, or at a
    // unit cut off by the end of the data, it performs nothing and returns 1.
    // A song without playback values (setControl) has nobody to play for: it
    // goes past the end at once. Called on the rendering thread only.
    int tick();
    int tempo() const { return currentTempo; }
    // Sum of the delays returned since the last rewind.
    int elapsedTicks() const override { return elapsed; }
    // Index of the next unread event byte.
    int position() const { return cursor; }

    // Where the sequencer stands: everything tick(), rewind() and reset()
    // change in the song. A few integers, so that a player can keep where a
    // song stood without copying its events.
    using Cursor = ImsCursor;
    Cursor saveCursor() const { return {currentTempo, cursor, elapsed, endMet}; }
    // Puts the sequencer back where saveCursor() found this song or a copy of
    // it; the next tick() goes on from there. Touches neither the driver nor
    // the playback values: the caller restores those of the same moment.
    void restoreCursor(const Cursor& saved);

    // One tick() with its delay in samples at the tempo before it; -1, doing
    // nothing, when the tempo is 0 or the event data has run out.
    int64_t advance() override;
    bool endReached() const override { return endMet; }
    SongCursor songCursor() const override { return saveCursor(); }
    // A ROL song's cursor puts this song back to its start.
    void restoreSongCursor(const SongCursor& saved) override;

private:
    void clear();
    int pastTheEnd();
    void perform(int status, const uint8_t* data);

    AdlibDriver* driver = nullptr;
    PlayControl* control = nullptr;
    const InstrumentBank* bank = nullptr;
    std::string songPath;
    bool loadCalled = false;
    int size = 0;
    uint8_t header[HeaderSize] = {};
    std::vector<uint8_t> events;
    std::vector<SongInstrument> instruments;

    int currentTempo = 120;
    int cursor = 0;
    int elapsed = 0;
    bool endMet = false;  // the end marker was met without repeat
};
