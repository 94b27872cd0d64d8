/*
 * Matches the instrument names stored in a song to the records of a bank, and puts the driver and
 * chip into a song's starting state. A name is a fixed array that may lack a NUL, so comparison,
 * text conversion and binding all take its length from one bounded scan. Binding writes its result
 * into the song's own list, where the lookup by index reads it later.
 */
#include "formats/song_common.h"

#include "driver/adlib_driver.h"
#include "formats/instrument_bank.h"
#include "formats/load_reporter.h"
#include "hangul/hangul_text.h"
#include "opl/opl_chip.h"

#include <cstddef>

int instrumentNameLength(const char* name)
{
    int length = 0;
    // The bound is tested before the byte is read, so a name that fills all 9 characters stops at
    // 9 without touching name[9].
    while (length < InstrumentNameSize && name[length] != '\0')
        ++length;
    return length;
}

bool sameInstrumentName(const char* a, const char* b)
{
    const int length = instrumentNameLength(a);
    if (length != instrumentNameLength(b))
        return false;
    for (int i = 0; i < length; ++i) {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        // Lower case folds to upper, 'a' (97) to 65; bytes outside the ASCII letters must match
        // exactly.
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

std::string instrumentNameText(const SongInstrument& instrument)
{
    return std::string(instrument.name, static_cast<size_t>(instrumentNameLength(instrument.name)));
}

std::string instrumentNameAt(const std::vector<SongInstrument>& instruments, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= instruments.size())
        return {};
    return instrumentNameText(instruments[static_cast<size_t>(index)]);
}

int instrumentBankIndexAt(const std::vector<SongInstrument>& instruments, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= instruments.size())
        return -1;
    return instruments[static_cast<size_t>(index)].bankIndex;
}

bool bindSongInstruments(std::vector<SongInstrument>& instruments, const InstrumentBank& bank,
                         LoadReporter* reporter)
{
    std::vector<std::string> missing;
    for (auto& instrument : instruments) {
        // Cleared first, so that binding again to another bank keeps no index from the earlier one
        // when the name is missing.
        instrument.bankIndex = -1;
        bool found = false;
        for (const auto& record : bank.nameRecords()) {
            if (sameInstrumentName(record.name, instrument.name)) {
                // The record's own index is stored, not its place in nameRecords().
                instrument.bankIndex = record.index;
                found = true;
                break;
            }
        }
        // Instrument names are ASCII in practice; anything else is taken as EUC-KR.
        if (!found)
            missing.push_back(eucKrToUtf8(reinterpret_cast<const unsigned char*>(instrument.name),
                                          static_cast<size_t>(instrumentNameLength(instrument.name))));
    }
    if (missing.empty())
        return true;
    if (reporter)
        reporter->missingInstruments(missing);
    return false;
}

void resetForSong(AdlibDriver& driver, int percussiveMode)
{
    if (driver.chip)
        driver.chip->reset();
    // The freshly reset chip needs waveform select enabled again.
    driver.writeRegister(0x01, 0x20);
    driver.setMode(percussiveMode);
    // The loop covers PercussiveVoices whichever mode was selected.
    for (int voice = 0; voice < AdlibDriver::PercussiveVoices; ++voice) {
        driver.noteOff(voice);
        driver.setVolume(voice, 0);
    }
}
