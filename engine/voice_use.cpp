#include "engine/voice_use.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "formats/ims_song.h"
#include "formats/song.h"

#include <algorithm>
#include <memory>

namespace {

struct Watch {
    AdlibDriver* driver = nullptr;
    VoiceUse* use = nullptr;
};

void noteUse(VoiceUse& use, const AdlibDriver& driver, int voice)
{
    if (voice < 0 || voice >= use.voiceCount)
        return;
    std::vector<int>& list = use.instruments[voice];
    const int instrument = driver.voiceTimbreTag[voice];
    if (std::find(list.begin(), list.end(), instrument) == list.end())
        list.push_back(instrument);
}

// A voice sounds when its key goes on: the key bit of B0h..B8h for a
// melodic channel, a drum's bit of BDh in percussive mode. Seen through the
// driver's writes, so that a note struck and released within one tick counts.
void watchWrite(void* context, int reg, int value)
{
    Watch& watch = *static_cast<Watch*>(context);
    const AdlibDriver& driver = *watch.driver;
    VoiceUse& use = *watch.use;
    use.percussive = driver.percussive != 0;
    use.voiceCount = driver.voiceCount;
    if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) {
        const int channel = reg - 0xB0;
        // In percussive mode channels 6..8 carry the drums, keyed through BDh.
        if (!use.percussive || channel < 6)
            noteUse(use, driver, channel);
    } else if (reg == 0xBD && use.percussive && (value & 0x20)) {
        // Bit 4 is the bass drum (voice 6), down to bit 0, the hi-hat (voice 10).
        for (int bit = 4; bit >= 0; --bit)
            if (value & (1 << bit))
                noteUse(use, driver, 6 + (4 - bit));
    }
}

}  // namespace

VoiceUse voiceUse(const Song& loaded)
{
    VoiceUse use;
    const std::unique_ptr<Song> song = loaded.clone();
    if (!song)
        return use;
    PlayControl control;
    control.state = Playing;
    control.repeatMode = NoRepeat;
    AdlibDriver driver;
    Watch watch{&driver, &use};
    // As the player's driver starts: warm, then set up for the song.
    driver.init();
    song->setDriver(&driver);
    song->setControl(control);
    if (!song->reset())
        return use;
    use.percussive = driver.percussive != 0;
    use.voiceCount = driver.voiceCount;
    driver.setWriteObserver(&watchWrite, &watch);
    // Each step reads at least one byte of an IMS song's events, or moves a
    // ROL song to a later tick; the bound only guards against a sequencer
    // that would do neither.
    const int64_t bound = song->format() == SongFormat::Ims
                              ? int64_t(static_cast<const ImsSong&>(*song).eventLength()) * 2 + 16
                              : int64_t(song->totalTicks()) + 16;
    for (int64_t step = 0; step < bound; ++step) {
        if (control.state.load() != Playing || song->endReached())
            break;
        if (song->advance() < 0)
            break;
    }
    // A mode change after the last key leaves voiceCount as the writes saw it.
    use.voiceCount = std::clamp(use.voiceCount, 0, 11);
    return use;
}
