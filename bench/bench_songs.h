#pragma once
// Songs the benchmarks play: a bank that keeps every operator of the chip
// busy, dense event streams, and a scratch folder to write them into.

#include "tools/writers/bank_writer.h"
#include "tools/writers/rol_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// Six instruments named prefix0..prefix5, each with feedback, vibrato,
// tremolo on every other one and all four waveforms among them; the
// modulator's level starts at levelBase and rises by 3 per instrument.
std::vector<BankInstrumentEntry> denseBank(const std::string& prefix = "DENSE", int feedback = 5,
                                           int levelBase = 20);
// The names of denseBank's instruments, for the song's header.
std::vector<std::string> denseBankNames(const std::string& prefix = "DENSE");

// `steps` steps of five ticks at 120 beats per minute (a minute is 1200):
// every voice changes note each step, with bends and volume changes between.
std::vector<uint8_t> denseEvents(int voices, int steps);

// The ROL song of denseEvents: the same notes, volumes and bends on the
// same voices at the same ticks, at 120 beats per minute and 48 ticks per
// beat as the IMS header's defaults, so that both last as long.
RolSongFields denseRolSong(int voices, int steps);

// A fresh folder under $TMPDIR (else /tmp), removed with its contents.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    // "" when the folder could not be made.
    const std::string& path() const { return root; }

private:
    std::string root;
};
