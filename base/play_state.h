#pragma once
// The process-wide playback values shared by the GUI thread, the play thread
// and the sound-device thread. Every access is one atomic load or store of the
// whole value; nobody waits on them except by polling.

#include <atomic>

enum PlayStateValue : int {
    Stopping = 0,   // playback is to end (stop request, or the last block was mixed)
    Playing = 1,    // a play thread runs and the song is being rendered
    Idle = 2,       // no play thread exists
    SongEnded = 3,  // the sequencer met the end marker; rendered blocks still play
};

enum RepeatModeValue : int {
    NoRepeat = 0,
    RepeatAll = 1,
    RepeatThis = 2,
};

// Written: GUI thread (Stopping on a stop request), play thread (Playing, Idle),
// sound-device thread (SongEnded in the sequencer, Stopping after the last block).
extern std::atomic<int> PlayState;

// Written by the GUI thread only (the repeat menu); read at each end of a song.
extern std::atomic<int> RepeatMode;

// Mix volume 0..128 (128 = unchanged). Written by the GUI thread, read by the
// sound-device callback.
extern std::atomic<int> MixVolume;
