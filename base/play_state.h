#pragma once
// The playback values shared by the GUI thread, the play thread and the
// sound-device thread. Every access is one atomic load or store of the whole
// value; nobody waits on them except by polling.

#include <atomic>
#include <cstdint>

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

// The values one playing song's sequencer and renderer share with whoever
// drives them. The window's song plays with the process-wide set; a song that
// must not disturb it (chorlet-render's parallel renders, a length walk, a
// song played ahead in the background) plays with a set of its own.
struct PlayControl {
    std::atomic<int> state{Idle};
    std::atomic<int> repeatMode{RepeatAll};
    // The status byte the sequencer last read. Never cleared by the sequencer:
    // a song whose events start with a data byte reuses the status left by the
    // song before it. Written and read on the rendering thread only.
    std::atomic<int> runningStatus{0};
    // The voices left out of what is heard, as OplChip::setMuteMask takes
    // them (driver/voice_set.h makes one from mutes and solos). The renderer
    // hands it to the chip as each block begins, so a change is heard from
    // the next block rendered; nothing but the samples depends on it.
    // Written by whoever drives the song, read on the rendering thread.
    std::atomic<uint32_t> muteMask{0};
    // Whether the renderer notes, with each block, what every voice holds
    // and how loud it sounded (BlockRing::BlockVoiceView), for a view of the
    // voices. Off, the render does nothing more than without it. Same threads.
    std::atomic<bool> watchVoices{false};
};

// The process-wide set, and its values under the names the player uses.
extern PlayControl ProcessPlay;

// Written: GUI thread (Stopping on a stop request), play thread (Playing, Idle),
// sound-device thread (SongEnded in the sequencer, Stopping after the last block).
extern std::atomic<int>& PlayState;

// Written by the GUI thread only (the repeat menu); read at each end of a song.
extern std::atomic<int>& RepeatMode;

// The status byte last read by the window's sequencer, carried from song to
// song; starts at 0, a status that does nothing.
extern std::atomic<int>& RunningStatus;

// Mix volume 0..128 (128 = unchanged). Written by the GUI thread, read by the
// sound-device callback.
extern std::atomic<int> MixVolume;
