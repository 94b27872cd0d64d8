/*
 * Lays out a whole bank in one zero-filled buffer, sized up front, and writes each record at a
 * computed offset. Both tables advance on one slot counter, instruments first and aliases behind
 * them, so a name and its instrument data share a slot number. The index inside a name record, not
 * its slot, says which instrument the name denotes.
 */
#include "tools/writers/bank_writer.h"

#include "tools/writers/byte_put.h"

namespace {

void putInstrument(std::vector<uint8_t>& out, size_t at, const BankInstrumentEntry& instrument)
{
    // Two leading bytes and 28 timbre values fill the 30-byte record exactly.
    putU8(out, at, instrument.leading[0]);
    putU8(out, at + 1, instrument.leading[1]);
    for (size_t k = 0; k < instrument.timbre.size(); ++k)
        putU8(out, at + 2 + k, instrument.timbre[k]);
}

void putName(std::vector<uint8_t>& out, size_t at, int record, const std::string& name)
{
    putU16(out, at, record);
    putU8(out, at + 2, 1);  // "entry in use" in the original tools' banks
    // Nine bytes of room, but the name keeps a terminating NUL.
    putText(out, at + 3, 9, name.substr(0, 8));
}

}  // namespace

std::vector<uint8_t> writeBank(const std::vector<BankInstrumentEntry>& instruments,
                               const std::vector<BankAliasEntry>& aliases)
{
    // Two instruments and one alias give 3 records: names at 28, instruments at 28 + 36 = 64, and
    // 154 bytes in all.
    const size_t count = instruments.size() + aliases.size();
    const size_t nameTable = BankHeaderSize;
    const size_t instrumentTable = nameTable + count * BankNameRecordSize;
    std::vector<uint8_t> out(instrumentTable + count * BankInstrumentRecordSize, 0);

    putU8(out, 0, 1);  // version 1.0
    putU8(out, 1, 0);
    putText(out, 2, 6, "ADLIB-");
    putU16(out, 8, static_cast<int>(count));  // records in use
    putU16(out, 10, static_cast<int>(count));
    putU32(out, 12, static_cast<int64_t>(nameTable));
    putU32(out, 16, static_cast<int64_t>(instrumentTable));
    // Bytes 20..27 are reserved and stay zero.

    size_t slot = 0;
    for (size_t i = 0; i < instruments.size(); ++i, ++slot) {
        putName(out, nameTable + slot * BankNameRecordSize, static_cast<int>(i), instruments[i].name);
        putInstrument(out, instrumentTable + slot * BankInstrumentRecordSize, instruments[i]);
    }
    for (const BankAliasEntry& alias : aliases) {
        // The alias stores its target's index, so that index appears in more than one name record.
        putName(out, nameTable + slot * BankNameRecordSize, alias.record, alias.name);
        if (alias.record >= 0 && static_cast<size_t>(alias.record) < instruments.size())
            putInstrument(out, instrumentTable + slot * BankInstrumentRecordSize,
                          instruments[static_cast<size_t>(alias.record)]);
        ++slot;
    }
    return out;
}
