// An IMS song from arbitrary bytes played the way chorlet-render plays it:
// the player's loading sequence with a small bank and lyrics, then blocks
// taken and finished as the sound callback does, until the song ends or a
// bounded number of blocks has been mixed. The chip renders every sample.
//
// The input is the song file; its size's lowest bit chooses RepeatThis, so
// that the rewind at the end marker is played through too.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "fuzz/counting_reporter.h"
#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Blocks are kept short so that a run tries many songs; the sequencer and the
// ring see the same steps as with full blocks, only closer together.
constexpr int FuzzBlockBytes = 128;
constexpr int MaxBlocks = 200;

const std::string BankPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/fuzz.bnk";
const std::string LyricsPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/fuzz.iss";

void readHeader(const ImsSong& song)
{
    volatile int64_t sink = static_cast<int64_t>(song.title().size());
    for (int64_t value : {song.totalTicks(), song.ticksPerBeat(), song.basicTempo(), song.soundMode(),
                          song.durationSeconds()})
        sink = sink + value;
    for (int i = -1; i <= song.instrumentCount(); ++i) {
        sink = sink + static_cast<int64_t>(song.instrumentName(i).size());
        const int bound = song.instrumentBankIndex(i);
        if (bound < -1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile file("song.ims");
    if (!file.write(data, size))
        return 0;

    // Every input starts from the same running status, 0, so that a finding
    // replays alone.
    BlockRing ring;
    PlayControl control{Playing, size & 1 ? RepeatThis : NoRepeat};
    AdlibDriver driver;

    // The playlist reads the same file for its row before anything plays.
    const SongInfo info = readSongInfo(file.path(), BankPath);
    (void)info;

    {
        SongPlayer player(ring, control, driver);
        CountingReporter reporter;
        const bool loaded = player.load(BankPath, file.path(), LyricsPath, &reporter);
        if (reporter.calls > 1)
            std::abort();
        const ImsSong& song = static_cast<const ImsSong&>(*player.song);
        readHeader(song);
        if (!loaded && song.eventLength() != 0)
            std::abort();

        ResetRenderState(ring);
        if (player.playable() && AllocBank(ring, 0) && AllocBank(ring, 1)) {
            RenderBank(ring, player.playing(), FuzzBlockBytes, 0);
            volatile int mix = 0;
            for (int block = 0; block < MaxBlocks; ++block) {
                const CallbackBlock taken = pullBlock(ring, player.playing(), FuzzBlockBytes);
                if (!taken.samples)
                    break;
                for (int i = 0; i < FuzzBlockBytes / FrameBytes; ++i)
                    mix = mix + taken.samples[i];
                if (taken.lyricLine >= 0 &&
                    (taken.lyricLine >= player.lyrics->lineCount() || !taken.lyricText))
                    std::abort();
                const int position = song.position();
                if (position < 0 || position > song.eventLength())
                    std::abort();
                if (song.elapsedTicks() < 0)
                    std::abort();
                if (taken.last)
                    break;
            }
        }
        player.Stop();
    }
    return 0;
}
