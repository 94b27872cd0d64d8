#include "engine/block_renderer.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "formats/iss_lyrics.h"
#include "formats/song.h"
#include "opl/opl_chip.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Remembers where the song ended, the first time it is seen to.
void noteEnd(BlockRing& ring)
{
    if (ring.EndedAt < 0)
        ring.EndedAt = ring.RenderedSamples;
}

// Marks the song as over, unless a stop request came first.
void endSong(BlockRing& ring, PlayControl& control)
{
    int expected = Playing;
    control.state.compare_exchange_strong(expected, SongEnded);
    noteEnd(ring);
}

// Calls the sequencer once and converts its delay to samples. Returns -1
// instead when the song is over or cannot advance time, so that the caller
// finishes the block from the chip alone: ticks past the end perform nothing,
// so the samples are the same, and no song can keep the renderer in a loop.
int64_t nextDelaySamples(BlockRing& ring, Song& song, PlayControl& control)
{
    if (control.state.load() != Playing)
        return -1;
    const int64_t samples = song.advance();
    if (samples < 0) {
        endSong(ring, control);
        return -1;
    }
    if (control.state.load() != Playing)
        noteEnd(ring);
    // Counted in samples, not ticks: at a tempo so high that a tick rounds
    // to no sample, a repeated pass full of delays still advances no time.
    ring.PassSamples += samples;
    // Elapsed ticks only return to 0 when the song's end rewound it: every
    // other call moves them on by at least 1.
    if (song.elapsedTicks() == 0) {
        if (ring.PassSamples == 0) {
            endSong(ring, control);
            return -1;
        }
        ring.PassSamples = 0;
        // A new pass plays the lyrics from their first cue again; left where
        // the last pass ended, the cursor would hold the last line on show
        // for every later pass.
        ring.LyricCursor = 0;
        // The pass begins with the slider back at 0: here, where the ticks
        // start again, not after the delay that ends the pass before.
        ring.PassStart = ring.RenderedSamples;
        ++ring.Pass;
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

struct BlockStart {
    int ticks;
    int cue;
};

// What the renderer notes at a block's first sample, whichever way the
// block is rendered: the ticks, the next lyric cue, and the line that cue
// leaves on show.
BlockStart beginBlock(BlockRing& ring, const PlayingSong& s)
{
    const int t = s.song.elapsedTicks();
    const int cue = findCue(ring, s.lyrics, t);
    const int line = cueLine(s.lyrics, cue);
    if (line >= 0)
        ring.RenderLyricLine = line;
    return {t, cue};
}

// Calls the sequencer for everything due at the render cursor before a
// sample is rendered there, as fillFrames would first thing: a delay of 0
// samples calls it again, and a song that is over is left to fillFrames.
void tickDueNow(BlockRing& ring, const PlayingSong& s)
{
    while (ring.TickCarry < 1) {
        const int64_t h = nextDelaySamples(ring, s.song, s.control);
        if (h < 0)
            return;
        ring.TickCarry = h;
    }
}

// Renders n samples from the chip, calling the sequencer each time the
// previous delay has been rendered. A delay that does not fit carries over.
void fillFrames(BlockRing& ring, const PlayingSong& s, int16_t* out, int n)
{
    while (n > 0) {
        int64_t h = ring.TickCarry;
        if (h < 1) {
            h = nextDelaySamples(ring, s.song, s.control);
            if (h < 0) {
                s.chip.render(out, n);
                ring.RenderedSamples += n;
                ring.TickCarry = 0;
                return;
            }
        }
        if (n < h) {
            s.chip.render(out, n);
            ring.RenderedSamples += n;
            ring.TickCarry = h - n;
            return;
        }
        // h <= n <= BlockFrames here, so it fits an int.
        s.chip.render(out, int(h));
        ring.RenderedSamples += h;
        ring.TickCarry = 0;
        out += h;
        n -= int(h);
    }
}

// What the listener asks of the chip for the block about to be rendered:
// the voices left out, and whether their levels are kept.
void prepareChip(const PlayingSong& s, bool watching)
{
    OplChip& chip = s.chip;
    const uint32_t mask = s.control.muteMask.load(std::memory_order_relaxed);
    if (chip.muteMask() != mask)
        chip.setMuteMask(mask);
    if (chip.voiceMetering() != watching)
        chip.setVoiceMetering(watching);
}

// What each voice holds as the block begins; the levels follow once the block
// is rendered.
void noteVoices(BlockVoices& view, const AdlibDriver& driver)
{
    const AdlibVoices held = driver.voices();
    view.noted = true;
    view.percussive = held.percussive;
    view.count = uint8_t(std::clamp(held.voiceCount, 0, BlockVoices::MaxVoices));
    for (int v = 0; v < BlockVoices::MaxVoices; ++v) {
        VoiceGlance& glance = view.voice[v];
        const AdlibVoice& voice = held.voices[v];
        glance.instrument = int16_t(std::clamp(voice.timbreTag, -1, 32767));
        glance.note = uint8_t(std::clamp(voice.note, 0, 255));
        glance.keyed = v < view.count && voice.keyed;
        glance.peak = 0;
    }
}

void noteLevels(BlockVoices& view, OplChip& chip)
{
    const OplVoiceLevels levels = chip.takeVoiceLevels();
    for (int v = 0; v < BlockVoices::MaxVoices; ++v)
        view.voice[v].peak = levels.peak[v];
}

// The sample at which the song's last block ends on a grid of frames-long
// blocks from the song's first sample.
int64_t soundEndOnGrid(const BlockRing& ring, int frames)
{
    return (ring.EndedAt / frames + 1) * frames;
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
    ring.RenderedSamples = 0;
    ring.PassStart = 0;
    ring.Pass = 0;
    ring.EndedAt = -1;
    ring.RenderLyricLine = -1;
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

int64_t songLengthSamples(const Song& loaded)
{
    // A walk of its own: the caller's song keeps its place, and nothing of a
    // song on the device (its driver, its playback values, the running
    // status) is touched.
    const std::unique_ptr<Song> copy = loaded.clone();
    if (!copy)
        return 0;
    Song& song = *copy;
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

int64_t songSoundEnd(const BlockRing& ring)
{
    return ring.EndedAt < 0 ? -1 : soundEndOnGrid(ring, BlockFrames);
}

void RenderBank(BlockRing& ring, const PlayingSong& s, int bytes, int bank)
{
    PlayControl& control = s.control;
    const int state = control.state.load();
    // Past the song's end only its last block may still be owed.
    const bool lastBlockOwed = state == SongEnded && ring.EndedAt >= 0 && ring.EndBank < 0;
    if (state != Playing && !lastBlockOwed)
        return;
    if (!bankReady(ring, bank))
        return;
    const int frames = std::clamp(bytes, 0, BlockBytes) / FrameBytes;

    for (int i = 0; i < BankBlocks; ++i) {
        const BlockStart start = beginBlock(ring, s);
        ring.BlockTicks[bank][i] = start.ticks;
        ring.BlockLyric[bank][i] = start.cue;
        // The block is heard in the pass its first sample is heard in: after
        // the events due there, one of which may rewind the song.
        tickDueNow(ring, s);
        ring.BlockSample[bank][i] = ring.RenderedSamples;
        ring.BlockPass[bank][i] = ring.Pass;
        ring.BlockPassStart[bank][i] = ring.PassStart;
        const bool watching = s.control.watchVoices.load(std::memory_order_relaxed);
        prepareChip(s, watching);
        BlockVoices& view = ring.BlockVoiceView[bank][i];
        view.noted = false;
        if (watching) {
            noteVoices(view, s.driver);
            // Levels from before the block (a seek's silent render) are not its own.
            s.chip.takeVoiceLevels();
        }
        fillFrames(ring, s, ring.Blocks[bank][i], frames);
        if (watching)
            noteLevels(view, s.chip);
        ring.BlockLength[bank][i] = frames;

        if (control.state.load() != Playing) {
            if (control.state.load() == SongEnded && ring.EndedAt >= 0) {
                // The straight render's last block is the one the song ended
                // in; on a grid a seek moved, it may end in the next block.
                const int64_t end = soundEndOnGrid(ring, frames);
                if (end > ring.RenderedSamples)
                    continue;
                ring.BlockLength[bank][i] = frames - int(ring.RenderedSamples - end);
            }
            ring.EndBank = bank;
            ring.EndIndex = i;
            return;
        }
    }
}

SilentRender renderSilently(BlockRing& ring, const PlayingSong& s, int64_t until, int lastPass)
{
    int16_t scratch[BlockFrames];
    for (;;) {
        const int state = s.control.state.load();
        if (state != Playing && state != SongEnded)
            return SilentRender::Stopped;
        if (ring.Pass > lastPass)
            return SilentRender::PassOver;
        if (state == SongEnded) {
            // Ended elsewhere than in this renderer's sequencer calls: the
            // song's sound ends where the render stands.
            const int64_t end = ring.EndedAt < 0 ? ring.RenderedSamples : songSoundEnd(ring);
            if (end <= until && ring.RenderedSamples >= end)
                return SilentRender::SongOver;
        }
        if (ring.RenderedSamples >= until)
            return SilentRender::Reached;
        const int offset = int(ring.RenderedSamples % BlockFrames);
        if (offset == 0)
            beginBlock(ring, s);
        int n = BlockFrames - offset;
        if (state == SongEnded && ring.EndedAt >= 0)
            n = int(std::min<int64_t>(n, songSoundEnd(ring) - ring.RenderedSamples));
        n = int(std::min<int64_t>(n, until - ring.RenderedSamples));
        fillFrames(ring, s, scratch, n);
    }
}

CallbackBlock pullBlock(BlockRing& ring, const PlayingSong& song, int bytes)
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
    block.frames = ring.BlockLength[bank][index];
    block.position = ring.BlockSample[bank][index] - ring.BlockPassStart[bank][index];
    if (ring.BlockVoiceView[bank][index].noted)
        block.voices = &ring.BlockVoiceView[bank][index];

    // A cue naming a line the file does not have shows nothing and is not
    // remembered, so the line on show stays.
    const int line = cueLine(song.lyrics, ring.BlockLyric[bank][index]);
    if (line >= 0 && line != ring.LastLyricLine) {
        ring.LastLyricLine = line;
        block.lyricLine = line;
        block.lyricText = song.lyrics->line(line);
    }

    if (ring.EndBank == bank && ring.EndIndex == index) {
        song.control.state.store(Stopping);
        ring.EndPlayed = true;
        block.last = true;
        return block;
    }
    // The other bank has been heard whole: it is refilled while this one plays.
    if (index == 0)
        RenderBank(ring, song, bytes, 1 - bank);
    if (++ring.PlayIndex == BankBlocks) {
        ring.PlayIndex = 0;
        ring.PlayBank = 1 - bank;
    }
    return block;
}

int cueLine(const IssLyrics* lyrics, int cue)
{
    if (cue < 0 || !lyrics || !lyrics->isLoaded() || cue >= lyrics->cueCount())
        return -1;
    const int line = lyrics->cue(cue).line;
    return line >= 0 && line < lyrics->lineCount() ? line : -1;
}
