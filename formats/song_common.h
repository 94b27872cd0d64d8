#pragma once
// What IMS and ROL songs share: the instrument names a song stores and their
// binding to the records of a bank, and the chip and driver reset that
// starts a song.

#include <string>
#include <vector>

class AdlibDriver;
class InstrumentBank;
class LoadReporter;

constexpr int InstrumentNameSize = 9;

struct SongInstrument {
    char name[InstrumentNameSize] = {};  // NUL-terminated, or 9 characters without NUL
    int bankIndex = -1;                  // bank record bound to; -1 while unbound or missing
};

// The name's length: up to its NUL, at most InstrumentNameSize.
int instrumentNameLength(const char* name);
// Equal names, ASCII letters compared without case.
bool sameInstrumentName(const char* a, const char* b);
// The name as stored, without its NUL.
std::string instrumentNameText(const SongInstrument& instrument);
// The name of instrument index; empty when index is out of range.
std::string instrumentNameAt(const std::vector<SongInstrument>& instruments, int index);
// The bank record instrument index is bound to; -1 when unbound or out of range.
int instrumentBankIndexAt(const std::vector<SongInstrument>& instruments, int index);

// Binds every instrument to the first record of the bank with its name.
// The names the bank lacks, decoded from EUC-KR, go to reporter (may be null)
// in one call, in song order; then false.
bool bindSongInstruments(std::vector<SongInstrument>& instruments, const InstrumentBank& bank,
                         LoadReporter* reporter);

// Prepares the driver's chip and the driver for a song from its start: the
// chip reset with waveform select enabled, the mode selected (nonzero
// percussive, handed to the driver as it is), and every voice off and silent.
void resetForSong(AdlibDriver& driver, int percussiveMode);
