/*
 * Copies the state of a playing song out to a plain value and puts it back. Both functions cover
 * the same set of fields, so a field added to one belongs in the other, or the song would go on
 * from a mixed state.
 */
#include "engine/playback_checkpoint.h"

PlaybackCheckpoint captureCheckpoint(const BlockRing& ring, const PlayingSong& song)
{
    PlaybackCheckpoint checkpoint;
    checkpoint.sample = ring.RenderedSamples;
    checkpoint.passStart = ring.PassStart;
    checkpoint.pass = ring.Pass;
    checkpoint.chip = song.chip.state();
    checkpoint.driver = song.driver.state();
    checkpoint.song = song.song.songCursor();
    checkpoint.tickCarry = ring.TickCarry;
    checkpoint.passSamples = ring.PassSamples;
    checkpoint.lyricCursor = ring.LyricCursor;
    checkpoint.lyricLine = ring.RenderLyricLine;
    checkpoint.endedAt = ring.EndedAt;
    // Saved together with EndedAt, so a checkpoint taken in SongEnded brings back both.
    checkpoint.state = song.control.state.load();
    checkpoint.runningStatus = song.control.runningStatus.load(std::memory_order_relaxed);
    return checkpoint;
}

bool restoreCheckpoint(BlockRing& ring, const PlayingSong& song, const PlaybackCheckpoint& checkpoint)
{
    // Only a song that plays (or plays out its end) is moved; a stop request
    // made by another thread meanwhile is never turned back into playing.
    int state = song.control.state.load();
    // A failed exchange reloads state, and the loop tests it again: if Playing was read but
    // another thread has since stored Stopping, the next round returns false with nothing changed.
    do {
        if (state != Playing && state != SongEnded)
            return false;
    } while (!song.control.state.compare_exchange_weak(state, checkpoint.state));

    // Nothing below can refuse, and state is not written again, so a stop stored after the
    // exchange stays in force.
    song.chip.restoreState(checkpoint.chip);
    song.driver.restoreState(checkpoint.driver);
    song.song.restoreSongCursor(checkpoint.song);
    song.control.runningStatus.store(checkpoint.runningStatus, std::memory_order_relaxed);
    ring.RenderedSamples = checkpoint.sample;
    ring.PassStart = checkpoint.passStart;
    ring.Pass = checkpoint.pass;
    ring.TickCarry = checkpoint.tickCarry;
    ring.PassSamples = checkpoint.passSamples;
    ring.LyricCursor = checkpoint.lyricCursor;
    ring.RenderLyricLine = checkpoint.lyricLine;
    ring.EndedAt = checkpoint.endedAt;
    return true;
}
