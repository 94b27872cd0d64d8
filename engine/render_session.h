#pragma once
// Rendering one song offline: from any sample, for as long as asked, with
// voices left out, into whatever takes the samples. The blocks are those the
// sound-device callback mixes (engine/block_renderer.h), pulled the same way,
// so what chorlet-render writes, what its benchmarks time and what a library
// or a media framework reads is what the window plays.
//
// A session owns everything one playing song needs (the ring, the playback
// values, the voice driver and a player with its chip and its copy of the
// song) and shares nothing but the LoadedSong it plays, which it only reads.
// So sessions on several threads never meet, whether they play one song or
// many, and no value of the process is read or written.
//
// Threads: one thread at a time per session.
// Memory: the constructor and start() allocate (the chip, the copy of the
// song, the ring's blocks); pull(), read(), seek() and render() allocate
// nothing, but for what a sink does.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class LoadedSong;

struct RenderSettings {
    // The output's first sample, counted from the song's first:
    // floor(T x SampleRate) for a start at T seconds. From 0 the song plays
    // as the player plays it from its start; from elsewhere as a seek there
    // does (engine/song_seeker.h).
    int64_t startSample = 0;
    // The most samples to give; negative for all up to the song's end.
    int64_t limitSamples = -1;
    // The song starts again at its end, seamlessly, as under Repeat This; it
    // then ends only at the limit.
    bool repeatThis = false;
    // The voices left out, as OplChip::setMuteMask takes them
    // (driver/voice_set.h makes one from mutes and solos).
    uint32_t muteMask = 0;
    // Whether each block notes what every voice holds and how loud it
    // sounded (RenderedBlock::voices), for a view of the voices.
    bool watchVoices = false;
};

// The samples a session of the song with these settings gives from its first
// to its end: the song's from startSample to the end of its sound, at most
// the limit; -1 for a song that repeats without a limit; 0 when startSample
// lies past the end. Known without rendering anything.
int64_t renderLength(const LoadedSong& song, const RenderSettings& settings);

enum class RenderStart {
    Ready,        // the output's first block is rendered
    NotLoaded,    // the song did not load (LoadedSong::loaded)
    PastEnd,      // startSample lies at or past the end of the song's sound
    OutOfMemory,  // no room for the chip or the ring's blocks
};

// One stretch of the output, in order.
struct RenderedBlock {
    // The samples, valid until the next pull, read or seek; null once the
    // output has ended.
    const int16_t* samples = nullptr;
    int count = 0;
    // The output's sample of samples[0], counted from its first.
    int64_t start = 0;
    // A lyric line shown from `start` on: its index in the lyrics and its
    // 64-byte Johab record; -1 and null when the line on show stays.
    int lyricLine = -1;
    const unsigned char* lyricText = nullptr;
    // The voices over the block, while RenderSettings::watchVoices asks for
    // them; null otherwise.
    const BlockVoices* voices = nullptr;
};

// Told of each lyric line as the output reaches it.
class LyricListener {
public:
    virtual ~LyricListener() = default;
    // The line shows from the output's sample `start` on (IssLyrics::line).
    virtual void lyricChanged(int64_t start, int line, const unsigned char* text) = 0;
};

// What takes a session's output: an audio file, a measurement, a stream.
class RenderSink : public LyricListener {
public:
    // The next count samples (signed 16-bit mono at SampleRate). False when
    // they could not all be taken: the render stops there.
    virtual bool write(const int16_t* samples, int count) = 0;
    void lyricChanged(int64_t, int, const unsigned char*) override {}
};

class RenderSession {
public:
    // A session for the song, which the session keeps alive (null, as
    // LoadedSong::read gives when memory runs out, plays nothing); the
    // output's length is known at once, nothing is rendered before start().
    RenderSession(std::shared_ptr<const LoadedSong> song, const RenderSettings& settings);
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // The samples the output holds: renderLength of the song and settings.
    int64_t length() const { return outputLength; }

    // Renders the output's first blocks. Call once, before anything is read.
    RenderStart start();

    // The next block of the output: a block of the song as the callback takes
    // it (at most BlockFrames samples; fewer in the last), cut at the limit.
    RenderedBlock pull();
    // Up to frames samples of the output into out, with the lyric lines that
    // show from within them told to listener (may be null). Fewer than asked
    // only at the end of the output; 0 after it.
    int read(int16_t* out, int frames, LyricListener* listener = nullptr);
    // The output from now on is that of a session started at `sample`, with
    // the same limit counted from there: what start() gives from startSample.
    // Also after the end was read. Before start() it only sets startSample.
    RenderStart seek(int64_t sample);

    // The voices left out from the next block rendered on: the ring holds up
    // to a bank of blocks (about half a second) rendered before.
    void setMuteMask(uint32_t mask);

    enum class End {
        Whole,    // every sample of the output went to the sink
        Refused,  // the sink refused samples
        Stopped,  // stop said so between two blocks
    };
    // Hands the rest of the output to sink block by block, each lyric line
    // with the block it shows from. stop (may be empty) is asked before each
    // block; progress (may be null) counts the samples handed over.
    End render(RenderSink& sink, const std::function<bool()>& stop = {},
               std::atomic<int64_t>* progress = nullptr);

    // The samples of the output handed over so far.
    int64_t position() const { return given - (held.count - heldTaken); }
    // The song played (not null unless the session was given none), and
    // this session's player of it (its copy of the song, the chip, the
    // driver: what a view of the voices reads).
    const LoadedSong* song() const { return loaded.get(); }
    const SongPlayer& player() const { return songPlayer; }

private:
    std::shared_ptr<const LoadedSong> loaded;
    RenderSettings settings;
    int64_t outputLength = 0;
    BlockRing ring;
    PlayControl control;
    AdlibDriver driver;
    SongPlayer songPlayer;
    bool started = false;
    bool ended = false;
    int64_t given = 0;
    // The line heard where a seek landed, handed over with the first block
    // after it unless that block brings a line of its own.
    int soughtLine = -1;
    const unsigned char* soughtText = nullptr;
    // What read() holds of the last block pulled.
    RenderedBlock held;
    int heldTaken = 0;
};
