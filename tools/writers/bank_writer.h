#pragma once
// Writes BNK instrument banks ("ADLIB-" signature).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct BankInstrumentEntry {
    std::string name;              // at most 8 characters; longer names are cut
    std::array<int, 28> timbre{};  // modulator 13, carrier 13, modulator wave, carrier wave
    std::array<int, 2> leading{};  // the two bytes in front of the operator values
};

// An extra name that denotes an existing instrument record.
struct BankAliasEntry {
    std::string name;
    int record = 0;  // 0-based index into the instruments
};

// The file holds one name record and one instrument record per instrument,
// then per alias (the format keeps both tables the same length, so each alias
// also carries a copy of its target's record, or zeros when the target index is
// out of range). Layout: 28-byte header, name table at 28, instrument table
// right behind it.
std::vector<uint8_t> writeBank(const std::vector<BankInstrumentEntry>& instruments,
                               const std::vector<BankAliasEntry>& aliases = {});

constexpr size_t BankHeaderSize = 28;
constexpr size_t BankNameRecordSize = 12;
constexpr size_t BankInstrumentRecordSize = 30;
