#pragma once
// Test fixtures built from a readable description in the test itself:
// banks, songs and lyrics written into a temporary folder through the same
// byte writers the data generators use, timbres spelled out operator by
// operator, Johab text from its codes, and a log of the driver's register
// writes (the chip's registers cannot be read back).

#include "driver/adlib_driver.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/rol_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// One operator in the order the driver and the bank file use.
struct OperatorSpec {
    int ksl = 0, mult = 0, feedback = 0, attack = 0, sustain = 0, sustaining = 0, decay = 0, release = 0,
        level = 0, am = 0, vib = 0, ksr = 0, fm = 0;
};

// The 13 values of an operator in that order.
inline std::array<int, 13> operatorValues(const OperatorSpec& op)
{
    return {op.ksl,     op.mult,  op.feedback, op.attack, op.sustain, op.sustaining, op.decay,
            op.release, op.level, op.am,       op.vib,    op.ksr,     op.fm};
}

// The 28 timbre values: modulator, carrier, then the two waveforms.
inline std::array<int, 28> timbreValues(const OperatorSpec& modulator, const OperatorSpec& carrier,
                                        int modulatorWave = 0, int carrierWave = 0)
{
    std::array<int, 28> values{};
    const auto first = operatorValues(modulator);
    const auto second = operatorValues(carrier);
    for (int i = 0; i < 13; ++i) {
        values[i] = first[i];
        values[13 + i] = second[i];
    }
    values[26] = modulatorWave;
    values[27] = carrierWave;
    return values;
}

inline Timbre toTimbre(const std::array<int, 28>& values)
{
    Timbre timbre;
    for (int i = 0; i < 28; ++i)
        timbre.values[i] = values[i];
    return timbre;
}

// Johab text from its codes: codes of 0x100 and more become two bytes (high
// byte first), smaller ones a single byte.
std::string johabText(std::initializer_list<int> codes);

// A temporary folder that is removed with everything in it when the fixture goes.
class FixtureFolder {
public:
    FixtureFolder();
    ~FixtureFolder();
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    const std::string& folder() const { return root; }
    std::string path(const std::string& name) const;

    // Each returns the path written.
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string writeBank(const std::string& name, const std::vector<BankInstrumentEntry>& instruments,
                          const std::vector<BankAliasEntry>& aliases = {}) const;
    std::string writeSong(const std::string& name, const ImsHeaderFields& header,
                          const std::vector<uint8_t>& events,
                          const std::vector<std::string>& instruments = {}) const;
    std::string writeLyrics(const std::string& name, const IssContent& content) const;
    std::string writeRolSong(const std::string& name, const RolSongFields& song) const;

private:
    std::string root;
};

// A collection as people keep them: songs in nested folders named in upper
// case (DOS/ARIRANG.IMS), mixed case (Mixed/Sub/Arirang.Ims) and EUC-KR bytes
// that are not UTF-8, each with its own bank and lyrics spelled in the song's
// letter case, and one in lower case. Each song plays an instrument that only
// its own bank holds, has tempo events, a Hangul title and a singer.
struct CollectionSong {
    std::string path;             // bytes
    std::string fileShown;        // the file name as the playlist shows it (UTF-8)
    std::string title;            // UTF-8
    std::string singer;           // UTF-8
    std::string duration;         // as the Duration column shows it
    int64_t lengthSamples;        // what the player plays, worked out by hand
    std::string bank;             // the bank's file name beside the song (bytes)
    std::string bankShown;        // the same as the status bar shows it
    std::string lyricsShown;      // the lyrics file's name as the status bar shows it
    std::string lyricsFirstLine;  // UTF-8
};
// The songs in the order a walk of folder() lists them (byte order at each level).
std::vector<CollectionSong> writeCollection(const FixtureFolder& folder);

// A song of one note held for minutes, at ten beats a minute of one tick
// each, without an instrument: far from done when a test interrupts it.
// Written as name; returns its path.
std::string writeHeldNote(const FixtureFolder& folder, const std::string& name, int minutes);

// Little-endian field patches, for fixtures whose header lies about its tables.
void patchU16(std::vector<uint8_t>& bytes, size_t at, int value);
void patchU32(std::vector<uint8_t>& bytes, size_t at, int64_t value);

// Records every register write of a driver, in order.
struct RegisterLog {
    std::vector<std::pair<int, int>> writes;

    void attach(AdlibDriver& driver) { driver.setWriteObserver(&RegisterLog::observe, this); }
    static void observe(void* context, int reg, int value)
    {
        static_cast<RegisterLog*>(context)->writes.emplace_back(reg, value);
    }
    void clear() { writes.clear(); }
    // Last value written to reg, or -1 when it was not written.
    int last(int reg) const
    {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == reg)
                return it->second;
        return -1;
    }
    int count(int reg) const
    {
        return static_cast<int>(
            std::count_if(writes.begin(), writes.end(), [reg](const auto& w) { return w.first == reg; }));
    }
    std::vector<int> registers() const
    {
        std::vector<int> regs;
        for (const auto& w : writes)
            regs.push_back(w.first);
        return regs;
    }
};
