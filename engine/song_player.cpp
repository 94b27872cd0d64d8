/*
 * Sets up one song with its chip and driver and runs its play loop. load() swaps the constructor's
 * empty song for a private copy of the one read, startRendering() fills the first bank of the
 * ring, and Play() then starts the device and waits for control.state to become Stopping. Stop()
 * and a failed start both end playing through that shared state. The order is load, optionally
 * enableSeeking, then Play.
 */
#include "engine/song_player.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/loaded_song.h"
#include "engine/song_seeker.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"
#include "opl/opl_chip.h"

#include <chrono>
#include <new>
#include <thread>

namespace {
constexpr int32_t ChipClock = 3579545;
}  // namespace

SongPlayer::SongPlayer(BlockRing& ring, PlayControl& control, AdlibDriver& driver)
    : ring(ring), control(control), driver(driver)
{
    chip.reset(OplChip::create(ChipClock, SampleRate));
    driver.chip = chip.get();
    if (chip)
        driver.init();
    song = std::make_unique<ImsSong>();
    song->setDriver(&driver);
    song->setControl(control);
    bank = std::make_shared<InstrumentBank>();
    lyrics = std::make_shared<IssLyrics>();
}

SongPlayer::~SongPlayer()
{
    // The worker reads the song, the bank and the lyrics.
    seeker.reset();
    // The song's reset silences every voice on the chip; it needs the chip.
    if (chip)
        song->reset();
    song.reset();
    bank.reset();
    lyrics.reset();
    // The driver may have been bound to another chip since; only a pointer to this player's chip
    // is cleared, and before that chip goes, so it never dangles.
    if (driver.chip == chip.get())
        driver.chip = nullptr;
    chip.reset();
    FreeBank(ring, 0);
    FreeBank(ring, 1);
}

bool SongPlayer::load(const std::string& bankPath, const std::string& songPath, const std::string& lyricsPath,
                      LoadReporter* reporter)
{
    return load(LoadedSong::read({songPath, bankPath, lyricsPath}), reporter);
}

bool SongPlayer::load(std::shared_ptr<const LoadedSong> loaded, LoadReporter* reporter)
{
    std::unique_ptr<Song> copy = loaded ? loaded->song().clone() : nullptr;
    // Null covers both a song that was not read and a copy that could not be made. The song held
    // before stays, so song is still not null.
    if (!copy) {
        songLoaded = false;
        return false;
    }
    copy->setDriver(&driver);
    copy->setControl(control);
    song = std::move(copy);
    // The bank and lyrics live as long as the loaded song does.
    bank = std::shared_ptr<const InstrumentBank>(loaded, &loaded->bank());
    // Points at the lyrics but shares ownership of the whole LoadedSong.
    lyrics = std::shared_ptr<const IssLyrics>(loaded, &loaded->lyrics());
    if (reporter && !loaded->missingInstruments().empty())
        reporter->missingInstruments(loaded->missingInstruments());
    songLoaded = loaded->loaded();
    // Without a chip the driver has nowhere to write; such a player never plays.
    if (chip)
        song->reset();
    return songLoaded;
}

std::string SongPlayer::loadError() const
{
    return songLoaded ? std::string() : song->loadError();
}

bool SongPlayer::playable() const
{
    return songLoaded && chip;
}

PlayingSong SongPlayer::playing()
{
    return {*song, *chip, driver, control, lyrics.get()};
}

bool SongPlayer::startRendering()
{
    ResetRenderState(ring);
    // When bank 0 cannot be had, bank 1 is not tried; the destructor frees both either way.
    bool blocks = AllocBank(ring, 0) && AllocBank(ring, 1);
    if (!blocks || !playable()) {
        control.state.store(Stopping);
        return false;
    }
    RenderBank(ring, playing(), BlockBytes, 0);
    // Set only after bank 0 is rendered, so a thread that sees it true can count on that.
    rendering.store(true);
    return true;
}

bool SongPlayer::enableSeeking(bool playAhead)
{
    if (!playable() || renderingStarted() || seeker)
        return false;
    SongSeeker::Settings settings;
    settings.playAhead = playAhead;
    seeker.reset(new (std::nothrow) SongSeeker(ring, playing(), settings));
    return seeker != nullptr;
}

void SongPlayer::Play(PlaybackDevice& device)
{
    if (!startRendering())
        return;
    device.resume();
    sounding.store(true);
    do {
        // The sleep comes before the first check, so a stop can take about 100 ms to be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (control.state.load() != Stopping);
    device.pause();
}

void SongPlayer::Stop()
{
    control.state.store(Stopping);
}
