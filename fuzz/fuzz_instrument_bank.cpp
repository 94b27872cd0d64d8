// A BNK bank from arbitrary bytes: load, everything a song binding and the
// status bar read from it, then a short song played with it, so that its
// timbre bytes, whatever they are, go through the driver into the chip.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "formats/instrument_bank.h"
#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Names every instrument of the seed banks on melodic and drum voices.
const std::string SongPath = std::string(CHORLET_FUZZ_DATA_DIR) + "/bankwalk.ims";

constexpr int PlayBlockBytes = 128;
constexpr int MaxBlocks = 40;

void playWithBank(const std::string& bankPath)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    {
        SongPlayer player(ring, control, driver);
        player.load(bankPath, SongPath, "", nullptr);
        ResetRenderState(ring);
        if (player.playable() && AllocBank(ring, 0) && AllocBank(ring, 1)) {
            RenderBank(ring, player.playing(), PlayBlockBytes, 0);
            for (int block = 0; block < MaxBlocks; ++block) {
                const CallbackBlock taken = pullBlock(ring, player.playing(), PlayBlockBytes);
                if (!taken.samples || taken.last)
                    break;
            }
        }
        player.Stop();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile file("bank.bnk");
    if (!file.write(data, size))
        return 0;

    InstrumentBank bank;
    const bool loaded = bank.load(file.path());
    const int count = bank.instrumentCount();
    // A failed load leaves an empty bank.
    if (!loaded && (count != 0 || !bank.nameRecords().empty()))
        std::abort();
    if (count < 0)
        std::abort();

    volatile int sink = 0;
    for (const BankNameRecord& record : bank.nameRecords()) {
        // The name is read as a C string by the binding; a 9-byte name has no NUL.
        sink = sink + static_cast<int>(strnlen(record.name, sizeof record.name));
        // The index is not checked against the count: the lookup must refuse it.
        const TimbreRecord* timbre = bank.timbreRecord(record.index);
        if ((record.index < count) != (timbre != nullptr))
            std::abort();
    }
    for (int index : {-1, 0, count - 1, count, count + 1, 0x7FFFFFFF}) {
        const TimbreRecord* timbre = bank.timbreRecord(index);
        if ((index >= 0 && index < count) != (timbre != nullptr))
            std::abort();
        if (timbre) {
            const Timbre values = InstrumentBank::timbreOf(*timbre);
            sink = sink + values.values[0] + values.values[27];
        }
    }
    if (loaded)
        playWithBank(file.path());
    return 0;
}
