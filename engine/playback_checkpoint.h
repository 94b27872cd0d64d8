#pragma once
// The complete state of a playing song at one sample, as a plain value: the
// chip, the voice driver, the sequencer's place, the renderer's carries and
// lyric cursor, and the playback values the sequencer writes. A song given a
// checkpoint back renders from there exactly what it rendered from the moment
// it was taken; this is what seeking and the songs played ahead to find
// places in are built on.
//
// The song's events, bank and lyrics are not part of it: a checkpoint is put
// back into the song it was taken from, or a copy of that song.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "formats/song.h"
#include "opl/opl_chip.h"

#include <cstdint>

struct PlaybackCheckpoint {
    // Where it was taken: the song's sample (counted from its first, every
    // pass counted), the sample its pass began at, and that pass's number.
    int64_t sample = 0;
    int64_t passStart = 0;
    int pass = 0;

    OplChipState chip{};
    AdlibDriverState driver;
    SongCursor song;

    // The renderer's carries (the BlockRing fields of the same names).
    int64_t tickCarry = 0;
    int64_t passSamples = 0;
    int lyricCursor = 0;
    int lyricLine = -1;  // RenderLyricLine: the line on show once the blocks before `sample` were heard
    int64_t endedAt = -1;

    // The playback values the sequencer writes. The repeat mode is the
    // listener's choice and is never saved or restored.
    int state = Playing;
    int runningStatus = 0;
};

// The state of the song as its renderer stands, at ring.RenderedSamples.
PlaybackCheckpoint captureCheckpoint(const BlockRing& ring, const PlayingSong& song);

// Puts the song back where the checkpoint was taken: chip, driver,
// sequencer, the ring's render cursors and carries, the play state and the
// running status. The ring's blocks and play cursors are not touched. A stop
// request wins: when the state says Stopping or Idle (or turns to it
// meanwhile) nothing is changed and the result is false. Allocates nothing.
bool restoreCheckpoint(BlockRing& ring, const PlayingSong& song, const PlaybackCheckpoint& checkpoint);
