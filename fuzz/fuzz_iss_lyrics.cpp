// An ISS lyrics file from arbitrary bytes: load, singer, every cue with its
// line, the cue lookup on its own, and the lyrics shown over a small song
// played through the player's ring and callback steps.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "formats/iss_lyrics.h"
#include "fuzz/fuzz_input_file.h"
#include "hangul/hangul_text.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string BankPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/fuzz.bnk";
const std::string SongPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/fuzz.ims";

// The song takes about 60 blocks of 64 samples; a few more play out its end.
constexpr int ShowBlockBytes = 128;
constexpr int MaxBlocks = 80;

void showOverSong(const std::string& lyricsPath)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    {
        SongPlayer player(ring, control, driver);
        player.load(BankPath, SongPath, lyricsPath, nullptr);
        ResetRenderState(ring);
        if (player.playable() && AllocBank(ring, 0) && AllocBank(ring, 1)) {
            RenderBank(ring, player.playing(), ShowBlockBytes, 0);
            for (int block = 0; block < MaxBlocks; ++block) {
                const CallbackBlock taken = pullBlock(ring, player.playing(), ShowBlockBytes);
                if (!taken.samples)
                    break;
                if (taken.lyricLine >= 0) {
                    // A line handed to the viewer exists and has its 64 bytes.
                    if (taken.lyricLine >= player.lyrics->lineCount() || !taken.lyricText)
                        std::abort();
                    volatile size_t sink = johabToUtf8(taken.lyricText, IssLyrics::LineSize).size();
                    (void)sink;
                }
                if (taken.last)
                    break;
            }
        }
        player.Stop();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile file("lyrics.iss");
    if (!file.write(data, size))
        return 0;

    IssLyrics lyrics;
    const bool loaded = lyrics.load(file.path());
    if (loaded != lyrics.isLoaded())
        std::abort();
    if (!loaded && (lyrics.cueCount() != 0 || lyrics.lineCount() != 0))
        std::abort();

    volatile size_t sink = lyrics.singer().size();
    for (int i = -1; i <= lyrics.cueCount(); ++i) {
        const LyricCue cue = lyrics.cue(i);
        const LyricCue* at = lyrics.cueAt(i);
        if ((i >= 0 && i < lyrics.cueCount()) != (at != nullptr))
            std::abort();
        if (!lyrics.showsLine(cue))
            continue;
        const unsigned char* line = lyrics.line(cue.line);
        if (!line)
            std::abort();
        const std::string_view text = lyrics.lineText(cue.line);
        if (text.size() > IssLyrics::LineSize)
            std::abort();
        sink = sink + johabToUtf8(line, IssLyrics::LineSize).size();
    }
    for (int i : {-1, lyrics.lineCount()})
        if (lyrics.line(i) || !lyrics.lineText(i).empty())
            std::abort();

    // The callback walks the cues forward with the song's ticks.
    int from = 0;
    for (int ticks = 0; ticks <= 65536 * 8 && from >= 0; ticks += 8 * 97) {
        const int found = lyrics.findCue(from, ticks);
        if (found >= lyrics.cueCount() || (found >= 0 && found < from))
            std::abort();
        if (found >= 0)
            from = found;
        else
            break;
    }
    for (int ticks : {INT_MIN, -8, -1, 0, 7, 8, INT_MAX})
        for (int start : {INT_MIN, -1, 0, lyrics.cueCount(), INT_MAX}) {
            const int found = lyrics.findCue(start, ticks);
            if (found < -1 || found >= lyrics.cueCount())
                std::abort();
        }

    showOverSong(file.path());
    return 0;
}
