#include "engine/block_renderer.h"

#include "base/play_state.h"
#include "engine/song_player.h"
#include "formats/ims_song.h"
#include "formats/iss_lyrics.h"
#include "opl/opl_chip.h"

#include <algorithm>
#include <new>

BlockRing PlaybackRing;

namespace {

// Samples per minute at the output rate.
constexpr int64_t SamplesPerMinute = int64_t(SampleRate) * 60;

// Marks the song as over, unless a stop request came first.
void endSong(PlayControl& control)
{
    int expected = Playing;
    control.state.compare_exchange_strong(expected, SongEnded);
}

// Calls the sequencer once and converts its delay to samples. Returns -1
// instead when the song is over or cannot advance time, so that the caller
// finishes the block from the chip alone: ticks past the end perform nothing,
// so the samples are the same, and no song can keep the renderer in a loop.
int64_t nextDelaySamples(BlockRing& ring, ImsSong& song, PlayControl& control)
{
    if (control.state.load() != Playing)
        return -1;
    // The tempo that converts this delay is the one before the tick: a tempo
    // event takes effect from the next delay on.
    int64_t q = int64_t(song.tempo()) * song.ticksPerBeat();
    // Event data that runs out without an end marker can never produce
    // another event: the song is over, or it would play silence for ever.
    if (q <= 0 || song.position() >= song.eventLength()) {
        endSong(control);
        return -1;
    }
    int64_t delay = std::max(song.tick(), 0);
    const int64_t samples = ticksToSamples(delay, q);
    // Counted in samples, not ticks: at a tempo so high that a tick rounds
    // to no sample, a repeated pass full of delays still advances no time.
    ring.PassSamples += samples;
    // Elapsed ticks only return to 0 when the end marker rewound the song:
    // every other tick adds a delay of at least 1.
    if (song.elapsedTicks() == 0) {
        if (ring.PassSamples == 0) {
            endSong(control);
            return -1;
        }
        ring.PassSamples = 0;
        // A new pass plays the lyrics from their first cue again; left where
        // the last pass ended, the cursor would hold the last line on show
        // for every later pass.
        ring.LyricCursor = 0;
    }
    return samples;
}

// The first cue from the cursor on that is not yet passed at tick t.
int findCue(BlockRing& ring, const IssLyrics* lyrics, int t)
{
    if (!lyrics || !lyrics->isLoaded())
        return -1;
    int due = t / 8;
    for (int j = std::max(ring.LyricCursor, 0); j < lyrics->cueCount(); ++j) {
        if (int(lyrics->cue(j).position) >= due) {
            ring.LyricCursor = j;
            return j;
        }
    }
    return -1;
}

}  // namespace

void ResetRenderState(BlockRing& ring)
{
    ring.PlayBank = 0;
    ring.PlayIndex = 0;
    ring.EndBank = -1;
    ring.EndIndex = -1;
    ring.LyricCursor = 0;
    ring.TickCarry = 0;
    ring.LastLyricLine = -1;
    ring.PassSamples = 0;
    ring.EndPlayed = false;
}

bool AllocBank(BlockRing& ring, int bank)
{
    if (bank < 0 || bank >= RingBanks)
        return false;
    for (int i = 0; i < BankBlocks; ++i) {
        if (!ring.Blocks[bank][i])
            ring.Blocks[bank][i] = new (std::nothrow) int16_t[BlockFrames];
        if (!ring.Blocks[bank][i]) {
            FreeBank(ring, bank);
            return false;
        }
    }
    return true;
}

void FreeBank(BlockRing& ring, int bank)
{
    if (bank < 0 || bank >= RingBanks)
        return;
    for (int16_t*& block : ring.Blocks[bank]) {
        delete[] block;
        block = nullptr;
    }
}

bool bankReady(const BlockRing& ring, int bank)
{
    if (bank < 0 || bank >= RingBanks)
        return false;
    return std::all_of(std::begin(ring.Blocks[bank]), std::end(ring.Blocks[bank]),
                       [](const int16_t* block) { return block != nullptr; });
}

int64_t ticksToSamples(int64_t ticks, int64_t q)
{
    return (SamplesPerMinute * ticks + q / 2) / q;
}

int64_t songLengthSamples(const ImsSong& loaded)
{
    // A walk of its own: the caller's song keeps its place, and nothing of a
    // song on the device (its driver, its playback values, the running
    // status) is touched.
    ImsSong song = loaded;
    PlayControl control;
    control.state = Playing;
    control.repeatMode = NoRepeat;
    song.setDriver(nullptr);
    song.setControl(control);
    song.rewind();
    BlockRing ring;
    // The renderer calls the sequencer each time the previous delay has been
    // rendered, and ends with the block during which the song stopped
    // playing; the walk makes the same calls without rendering a sample.
    int64_t position = 0;
    for (;;) {
        const int64_t samples = nextDelaySamples(ring, song, control);
        if (control.state.load() != Playing)
            break;
        position += samples;
    }
    return (position / BlockFrames + 1) * BlockFrames;
}

void RenderBank(BlockRing& ring, SongPlayer& player, int bytes, int bank)
{
    PlayControl& control = player.control;
    if (control.state.load() != Playing)
        return;
    if (!player.chip || !player.song || !bankReady(ring, bank))
        return;
    ImsSong& song = *player.song;
    OplChip& chip = *player.chip;
    const int frames = std::clamp(bytes, 0, BlockBytes) / FrameBytes;

    for (int i = 0; i < BankBlocks; ++i) {
        int16_t* out = ring.Blocks[bank][i];
        int n = frames;
        int t = song.elapsedTicks();
        ring.BlockTicks[bank][i] = t;
        ring.BlockLyric[bank][i] = findCue(ring, player.lyrics.get(), t);

        while (n > 0) {
            int64_t h = ring.TickCarry;
            if (h < 1) {
                h = nextDelaySamples(ring, song, control);
                if (h < 0) {
                    chip.render(out, n);
                    ring.TickCarry = 0;
                    break;
                }
            }
            if (n < h) {
                chip.render(out, n);
                ring.TickCarry = h - n;
                break;
            }
            // h <= n <= BlockFrames here, so it fits an int.
            chip.render(out, int(h));
            ring.TickCarry = 0;
            out += h;
            n -= int(h);
        }

        if (control.state.load() != Playing) {
            ring.EndBank = bank;
            ring.EndIndex = i;
            return;
        }
    }
}

CallbackBlock takeBlock(BlockRing& ring, const IssLyrics* lyrics)
{
    CallbackBlock block;
    if (ring.EndPlayed)
        return block;
    const int bank = ring.PlayBank;
    const int index = ring.PlayIndex;
    block.samples = ring.Blocks[bank][index];
    if (!block.samples)
        return block;
    block.ticks = ring.BlockTicks[bank][index];

    const int cue = ring.BlockLyric[bank][index];
    if (cue >= 0 && lyrics && lyrics->isLoaded() && cue < lyrics->cueCount()) {
        const int line = lyrics->cue(cue).line;
        // A cue naming a line the file does not have shows nothing and is
        // not remembered, so the line on show stays.
        if (line != ring.LastLyricLine && line >= 0 && line < lyrics->lineCount()) {
            ring.LastLyricLine = line;
            block.lyricLine = line;
            block.lyricText = lyrics->line(line);
        }
    }
    return block;
}

bool finishBlock(BlockRing& ring, SongPlayer& player, int bytes)
{
    if (ring.EndPlayed)
        return true;
    if (ring.EndBank == ring.PlayBank && ring.EndIndex == ring.PlayIndex) {
        player.control.state.store(Stopping);
        ring.EndPlayed = true;
        return true;
    }
    if (ring.PlayIndex == 0)
        RenderBank(ring, player, bytes, 1 - ring.PlayBank);
    if (++ring.PlayIndex == BankBlocks) {
        ring.PlayIndex = 0;
        ring.PlayBank = 1 - ring.PlayBank;
    }
    return false;
}
