#pragma once
// What the window keeps between runs: the playlist's rows, the row last
// played, the repeat mode and the volume, in a folder of its own under
// $XDG_STATE_HOME (default ~/.local/state): playlist.m3u, an extended M3U
// playlist that other players open too, and state, a few key=value lines.
// Both are written whole or not at all; a state that cannot be read as
// written is set aside, never a reason not to start.

#include "engine/playlist_files.h"

#include <string>
#include <vector>

struct SavedState {
    std::vector<PlaylistItem> rows;  // in the playlist's order
    // As read back: the text of each row's #EXTINF line ("singer - title"),
    // in the same order; rows give their path and seconds only.
    std::vector<std::string> names;
    int lastPlayed = -1;  // the row started last; -1 for none
    int repeatMode = 1;   // RepeatModeValue (RepeatAll)
    int volume = 128;     // MixVolume, 0..128
};

// $XDG_STATE_HOME/chorlet, else $HOME/.local/state/chorlet; "" when neither
// variable gives an absolute folder.
std::string stateFolder();

enum class StateLoad {
    None,        // nothing saved yet: a first start
    Loaded,      // state holds what was saved
    SetAside,    // what was there is corrupt, truncated or from a newer version:
                 // renamed with a suffix, state left empty
    Unreadable,  // what is there cannot be read (permissions, a folder in its
                 // place); left as it is, state left empty
};

struct LoadedState {
    StateLoad outcome = StateLoad::None;
    SavedState state;
    std::string problem;  // what was wrong, for SetAside and Unreadable
};

// Reads the state kept in folder.
LoadedState loadState(const std::string& folder);

// Keeps state in folder, made when missing (with its parents). False, with
// error set, when it cannot be written; what was kept before stays whole.
bool saveState(const std::string& folder, const SavedState& state, std::string& error);
