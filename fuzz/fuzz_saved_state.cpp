// The kept state from arbitrary bytes. Input: the state file's text up to the
// first zero byte, then the kept playlist (playlist.m3u). Drives loadState
// on a folder holding the two, and for a state that loads, saveState and
// loadState again: what was read is kept and read back the same.

#include "engine/saved_state.h"
#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The state folder of this process, removed with everything in it at exit.
struct StateFolder {
    StateFolder() : path(FuzzInputFile("state").path()) {}
    ~StateFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    std::string path;
};

bool sameRows(const SavedState& a, const SavedState& b)
{
    if (a.rows.size() != b.rows.size())
        return false;
    for (size_t i = 0; i < a.rows.size(); ++i)
        if (a.rows[i].path != b.rows[i].path || a.rows[i].seconds != b.rows[i].seconds)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const StateFolder place;
    const std::string& folder = place.path;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);

    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t stateSize = zero ? static_cast<size_t>(zero - data) : size;
    {
        const std::string statePath = folder + "/state", playlistPath = folder + "/playlist.m3u";
        FILE* state = std::fopen(statePath.c_str(), "wb");
        FILE* playlist = zero ? std::fopen(playlistPath.c_str(), "wb") : nullptr;
        if (!state || (zero && !playlist))
            std::abort();
        std::fwrite(data, 1, stateSize, state);
        if (playlist) {
            std::fwrite(zero + 1, 1, size - stateSize - 1, playlist);
            std::fclose(playlist);
        }
        std::fclose(state);
    }

    const LoadedState loaded = loadState(folder);
    switch (loaded.outcome) {
    case StateLoad::None:
    case StateLoad::Unreadable:
        // Both files are there and readable.
        std::abort();
    case StateLoad::SetAside:
        // Nothing is left under the kept names, and the reason is given.
        if (fs::exists(folder + "/state") || fs::exists(folder + "/playlist.m3u") || loaded.problem.empty())
            std::abort();
        return 0;
    case StateLoad::Loaded:
        break;
    }
    const SavedState& state = loaded.state;
    if (state.volume < 0 || state.volume > 128 || state.repeatMode < 0 || state.repeatMode > 2 ||
        state.lastPlayed < -1 || state.lastPlayed >= static_cast<int>(state.rows.size()))
        std::abort();
    for (const PlaylistItem& row : state.rows)
        if (row.path.empty() || row.seconds < -1)
            std::abort();

    std::string problem;
    if (!saveState(folder, state, problem))
        std::abort();
    const LoadedState again = loadState(folder);
    if (again.outcome != StateLoad::Loaded || !sameRows(again.state, state) ||
        again.state.lastPlayed != state.lastPlayed || again.state.repeatMode != state.repeatMode ||
        again.state.volume != state.volume)
        std::abort();
    return 0;
}
