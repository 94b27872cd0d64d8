#include "formats/ims_song.h"

#include "base/play_state.h"
#include "base/whole_file.h"
#include "driver/adlib_driver.h"
#include "formats/instrument_bank.h"
#include "formats/song_common.h"
#include "hangul/hangul_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr int TitleOffset = 6;
constexpr int TitleSize = 30;
constexpr int TicksPerBeatOffset = 36;
constexpr int TotalTicksOffset = 38;
constexpr int EventLengthOffset = 42;
constexpr int SoundModeOffset = 58;
constexpr int BasicTempoOffset = 60;

constexpr int EndOfSong = 0xFC;
constexpr int LongDelay = 0xF8;  // 240 ticks, more delay bytes follow
constexpr int LongDelayTicks = 240;

// Data bytes after the status, by the status's high nibble.
constexpr int dataBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 1, 0, 1, 0, 2, 5};

// Samples per minute at the output rate.
constexpr int64_t SamplesPerMinute = int64_t(22050) * 60;

}  // namespace

void ImsSong::setDriver(AdlibDriver* newDriver)
{
    driver = newDriver;
}

void ImsSong::setControl(PlayControl& newControl)
{
    control = &newControl;
}

void ImsSong::clear()
{
    size = 0;
    std::memset(header, 0, sizeof header);
    events.clear();
    instruments.clear();
}

bool ImsSong::load(const std::string& path)
{
    std::vector<uint8_t> image;
    if (readWholeFile(path, MaxFileSize, image))
        return loadImage(image, path);
    clear();
    loadCalled = true;
    songPath = path;
    return false;
}

bool ImsSong::loadImage(const std::vector<uint8_t>& image, const std::string& name)
{
    clear();
    loadCalled = true;
    songPath = name;

    const uint64_t fileSize = image.size();
    if (fileSize > uint64_t(MaxFileSize))
        return false;

    // Header, one skipped byte, L event bytes, one skipped byte, M, M names.
    if (fileSize < HeaderSize + 1)
        return false;
    const int32_t length = readI32(image.data() + EventLengthOffset);
    if (length < 0)
        return false;
    const uint64_t eventsAt = HeaderSize + 1;
    const uint64_t countAt = eventsAt + static_cast<uint64_t>(length) + 1;
    if (countAt + 2 > fileSize)
        return false;
    const uint64_t count = static_cast<uint64_t>(readU16(image.data() + countAt));
    const uint64_t namesAt = countAt + 2;
    if (namesAt + count * InstrumentNameSize > fileSize)
        return false;

    try {
        events.assign(image.begin() + static_cast<ptrdiff_t>(eventsAt),
                      image.begin() + static_cast<ptrdiff_t>(eventsAt + static_cast<uint64_t>(length)));
        instruments.resize(count);
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    for (uint64_t i = 0; i < count; ++i)
        std::memcpy(instruments[i].name, image.data() + namesAt + i * InstrumentNameSize, InstrumentNameSize);
    std::memcpy(header, image.data(), HeaderSize);
    size = static_cast<int>(fileSize);
    return true;
}

bool ImsSong::bindInstruments(const InstrumentBank& newBank, LoadReporter* reporter)
{
    // The bank is remembered for the sequencer also when names are missing.
    bank = &newBank;
    return bindSongInstruments(instruments, newBank, reporter);
}

std::string ImsSong::title(Undecodable undecodable) const
{
    return johabToUtf8(header + TitleOffset, TitleSize, undecodable);
}

int ImsSong::totalTicks() const
{
    return readI32(header + TotalTicksOffset);
}

int ImsSong::ticksPerBeat() const
{
    return header[TicksPerBeatOffset];
}

int ImsSong::basicTempo() const
{
    return readU16(header + BasicTempoOffset);
}

int ImsSong::soundMode() const
{
    return header[SoundModeOffset];
}

int ImsSong::durationSeconds() const
{
    // 64 bits: tempo events can push the tempo far past what 32 bits hold
    // once multiplied by the ticks per beat.
    const int64_t ticksPerSecond = static_cast<int64_t>(currentTempo) * ticksPerBeat() / 60;
    if (ticksPerSecond == 0)
        return 0;
    return static_cast<int>(totalTicks() / ticksPerSecond);
}

std::string ImsSong::instrumentName(int index) const
{
    return instrumentNameAt(instruments, index);
}

int ImsSong::instrumentBankIndex(int index) const
{
    return instrumentBankIndexAt(instruments, index);
}

bool ImsSong::reset()
{
    if (!loadCalled)
        return false;
    if (driver)
        resetForSong(*driver, soundMode());
    rewind();
    return true;
}

void ImsSong::rewind()
{
    currentTempo = basicTempo();
    cursor = 0;
    elapsed = 0;
    endMet = false;
}

void ImsSong::restoreCursor(const Cursor& saved)
{
    currentTempo = saved.tempo;
    // A cursor from another song cannot send the sequencer outside these events.
    cursor = std::clamp(saved.position, 0, static_cast<int>(events.size()));
    elapsed = saved.elapsed;
    endMet = saved.endMet;
}

int ImsSong::pastTheEnd()
{
    // Leave the renderer something to render so that it can finish its block.
    // After the end marker the position stays on it; anything else cut off
    // is skipped for good, so no later tick performs its remains.
    if (!endMet)
        cursor = static_cast<int>(events.size());
    elapsed += 1;
    return 1;
}

void ImsSong::perform(int status, const uint8_t* data)
{
    const int voice = status & 0x0F;
    switch (status >> 4) {
    case 0x8:
        // Not a plain note off: the note is struck again at the given volume.
        if (driver) {
            driver->noteOff(voice);
            driver->setVolume(voice, data[1]);
            driver->noteOn(voice, data[0]);
        }
        break;
    case 0x9:
        if (driver) {
            driver->noteOff(voice);
            if (data[1] != 0) {
                driver->setVolume(voice, data[1]);
                driver->noteOn(voice, data[0]);
            }
        }
        break;
    case 0xA:
        if (driver)
            driver->setVolume(voice, data[0]);
        break;
    case 0xC: {
        const int instrument = data[0];
        if (!driver || !bank || instrument >= instrumentCount())
            break;
        const TimbreRecord* record =
            bank->timbreRecord(instruments[static_cast<size_t>(instrument)].bankIndex);
        if (record)
            driver->setTimbre(voice, InstrumentBank::timbreOf(*record), instrument);
        break;
    }
    case 0xE:
        if (driver)
            driver->setPitchBend(voice, (data[0] | (data[1] << 8)) >> 1);
        break;
    case 0xF: {
        // Multiplies the basic tempo, so tempo changes never accumulate.
        const int base = basicTempo();
        currentTempo = base * data[2] + ((base * data[3]) >> 7);
        break;
    }
    default:
        break;
    }
}

int ImsSong::tick()
{
    if (endMet || !control)
        return pastTheEnd();
    const int length = static_cast<int>(events.size());
    const uint8_t* data = events.data();
    int status = control->runningStatus.load(std::memory_order_relaxed);
    int delay = 0;

    for (;;) {
        if (cursor >= length)
            return pastTheEnd();
        if (data[cursor] & 0x80) {
            status = data[cursor++];
            control->runningStatus.store(status, std::memory_order_relaxed);
        }
        const int needed = dataBytes[(status >> 4) & 0x0F];
        if (needed > length - cursor)
            return pastTheEnd();
        perform(status, data + cursor);
        cursor += needed;

        for (;;) {
            if (cursor >= length)
                return pastTheEnd();
            const int d = data[cursor++];
            if (cursor < length && data[cursor] == EndOfSong) {
                if (control->repeatMode.load() == RepeatThis) {
                    // Seamless: voices, instruments and volumes stay as they are.
                    rewind();
                    return delay + d;
                }
                // Only a playing song ends: a stop request made meanwhile must
                // not be turned back into a song that still plays out.
                int playing = Playing;
                control->state.compare_exchange_strong(playing, SongEnded);
                endMet = true;
                delay += d;
                elapsed += delay;
                return delay;
            }
            if (d == LongDelay) {
                delay += LongDelayTicks;
                continue;
            }
            delay += d;
            break;
        }
        if (delay != 0)
            break;
    }
    elapsed += delay;
    return delay;
}

int64_t ticksToSamples(int64_t ticks, int64_t q)
{
    return (SamplesPerMinute * ticks + q / 2) / q;
}

std::unique_ptr<Song> ImsSong::clone() const
{
    try {
        return std::unique_ptr<Song>(new (std::nothrow) ImsSong(*this));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int64_t ImsSong::advance()
{
    // The tempo that converts this delay is the one before the tick: a tempo
    // event takes effect from the next delay on.
    const int64_t q = int64_t(currentTempo) * ticksPerBeat();
    // Event data that runs out without an end marker can never produce
    // another event: the song is over, or it would play silence for ever.
    if (q <= 0 || cursor >= static_cast<int>(events.size()))
        return -1;
    const int64_t delay = std::max(tick(), 0);
    return ticksToSamples(delay, q);
}

void ImsSong::restoreSongCursor(const SongCursor& saved)
{
    if (const Cursor* own = std::get_if<Cursor>(&saved))
        restoreCursor(*own);
    else
        rewind();
}
