#pragma once
// A ROL song (version 0.4): the tempo track and the note, timbre, volume and
// pitch tracks of 11 voices, read whole and turned into the ticks at which
// something happens, plus the sequencer position that the renderer advances
// with step().
//
// Unlike an IMS song, whose tempo is a whole number of beats per minute, a
// ROL tempo is a float, so the song converts its own delays into samples: the
// renderer renders what step() returns and calls it again.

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

class RolSong : public Song {
public:
    static constexpr int64_t MaxFileSize = 1048576;
    static constexpr int HeaderSize = 182;
    static constexpr int VoiceCount = 11;
    static constexpr int SampleRate = 22050;
    // The longest delay step() returns, about 50 years of sound: the slowest
    // tempo two floats can state would otherwise overflow any sample count.
    static constexpr int64_t MaxDelaySamples = int64_t(1) << 45;

    // A song bound to nothing: it reads its file and answers for its header,
    // instruments and length without touching any driver or playback values.
    // Whoever plays it names them with setDriver() and setControl().
    RolSong() = default;
    SongFormat format() const override { return SongFormat::Rol; }
    std::unique_ptr<Song> clone() const override;
    // The driver that reset() and step() work through; null means none
    // (the song is sequenced but performs nothing). Not owned.
    void setDriver(AdlibDriver* driver) override;
    // The playback values step() reads and writes: the repeat mode at the end
    // tick and the state it ends. Not owned; never null.
    void setControl(PlayControl& control) override;

    // Reads the file whole and builds the ticks to play. False refuses it,
    // with loadError() saying why, and leaves an empty song.
    bool load(const std::string& path) override;
    bool loadImage(const std::vector<uint8_t>& image, const std::string& name) override;
    // Why the last load() refused its file, in one line (such as "truncated
    // in voice 3's note track"); empty after a load that succeeded.
    std::string loadError() const override { return error; }

    // Binds every instrument name to the first bank record with that name
    // (ASCII letters compared without case). Names the bank lacks are handed
    // to reporter (may be null) in one call, each once; then false. Their
    // timbre events do nothing. The bank must outlive the song's steps.
    bool bindInstruments(const InstrumentBank& bank, LoadReporter* reporter) override;

    // ROL songs have no title: the caller shows the file name.
    std::string title(Undecodable = Undecodable::Drop) const override { return {}; }
    // The end tick: where the song ends and the position slider's range.
    int totalTicks() const override { return endTick; }
    int ticksPerBeat() const override { return tpb; }
    // Beats per minute, before any tempo event.
    double basicTempo() const { return basic; }
    bool isPercussive() const override { return percussive; }
    // The samples from tick 0 to the end tick, each delay rounded on its own.
    int64_t lengthSamples() const { return length; }
    // Whole seconds of lengthSamples(), rounded down.
    int durationSeconds() const;

    // The distinct timbre names of all 11 voices, letter case folded, in the
    // file order of their first use, each in its first spelling.
    int instrumentCount() const override { return static_cast<int>(instruments.size()); }
    std::string instrumentName(int index) const override;
    // Bank record the instrument is bound to; -1 when unbound or out of range.
    int instrumentBankIndex(int index) const override;

    const std::string& path() const override { return songPath; }
    int fileSize() const { return size; }
    // The ticks at which something happens, tick 0 and the end tick included.
    int stepCount() const { return static_cast<int>(steps.size()); }

    // Resets the chip and driver for the song (mode from the header, every
    // voice off and silent) and rewinds. False, doing nothing, unless the
    // last load() succeeded.
    bool reset() override;
    // Back to tick 0; the driver is not touched.
    void rewind() override;
    // Performs the events of the next tick at which something happens and
    // returns the samples to render until the one after it. The call at the
    // end tick performs its events and returns 0: under RepeatThis the song
    // is rewound (elapsedTicks() is 0 again, the next call plays tick 0),
    // else a Playing state becomes SongEnded. Past the end it performs nothing
    // and returns 1. Never allocates; called on the rendering thread only.
    int64_t step();
    // Beats per minute in force after the last step performed; the basic
    // tempo after a rewind.
    double tempo() const;
    // The tick the next step() plays: the ticks of the delays returned since
    // the last rewind; the end tick once the song has ended.
    int elapsedTicks() const override;

    // Where the sequencer stands: everything step(), rewind() and reset()
    // change in the song, so that a player can keep where a song stood
    // without copying its tracks.
    using Cursor = RolCursor;
    Cursor saveCursor() const { return {next, endMet}; }
    // Puts the sequencer back where saveCursor() found this song or a copy
    // of it. Touches neither the driver nor the playback values: the caller
    // restores those of the same moment.
    void restoreCursor(const Cursor& saved);

    // step(), which always knows its samples.
    int64_t advance() override { return step(); }
    bool endReached() const override { return endMet; }
    SongCursor songCursor() const override { return saveCursor(); }
    // An IMS song's cursor puts this song back to its start.
    void restoreSongCursor(const SongCursor& saved) override;

private:
    // One driver call of a step. The kinds are in the order a voice's calls
    // at one tick are performed.
    enum class ActionKind : uint8_t { Timbre, Volume, PitchBend, NoteOff, NoteOn };
    struct Action {
        ActionKind kind = ActionKind::NoteOff;
        uint8_t voice = 0;
        int32_t value = 0;  // instrument index, volume 0..127, bend 0..16383 or note
    };
    struct Step {
        int tick = 0;
        int firstAction = 0;
        int actionCount = 0;
        double tempo = 0;     // in force from this tick on
        int64_t samples = 0;  // to the next step; 0 for the end tick
    };
    class Parser;

    void clear();
    bool refuse(const std::string& reason);
    // The steps and their actions from what the parser read.
    void build(Parser& parser);
    void perform(const Action& action);

    AdlibDriver* driver = nullptr;
    PlayControl* control = nullptr;
    const InstrumentBank* bank = nullptr;
    std::string songPath;
    std::string error;
    bool loaded = false;
    int size = 0;
    int tpb = 0;
    bool percussive = false;
    double basic = 0;
    int endTick = 0;
    int64_t length = 0;
    std::vector<SongInstrument> instruments;
    std::vector<Action> actions;
    std::vector<Step> steps;

    int next = 0;
    bool endMet = false;
};
