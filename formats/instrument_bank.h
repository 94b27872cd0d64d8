#pragma once
// A BNK instrument bank ("ADLIB-" signature): the name records, the raw
// 30-byte instrument records and the same records widened to signed integers,
// whose integers 2..29 are the driver's Timbre.

#include "driver/adlib_driver.h"

#include <cstdint>
#include <string>
#include <vector>

struct BankNameRecord {
    uint16_t index = 0;  // instrument record this name denotes; not checked against the count
    uint8_t flag = 0;    // not interpreted
    char name[9] = {};   // NUL-terminated, or 9 characters without NUL
};

struct TimbreRecord {
    int32_t values[30] = {};  // bytes of the instrument record, sign-extended
};

class InstrumentBank {
public:
    static constexpr int64_t MaxFileSize = 1048576;

    // Reads the file whole and builds the tables. False leaves the bank empty
    // (no records, count 0). Shows nothing.
    bool load(const std::string& path);
    // The same from a bank file's bytes held in memory; name stands for its path.
    bool loadImage(const std::vector<uint8_t>& image, const std::string& name);

    // Whether the last load succeeded: even a bank of no records has its header.
    bool isLoaded() const { return size > 0; }
    // The record count N; 0 for an empty bank.
    int instrumentCount() const { return count; }
    const std::string& path() const { return bankPath; }
    int fileSize() const { return size; }

    // Name records in file order.
    const std::vector<BankNameRecord>& nameRecords() const { return names; }
    // Null unless 0 <= index < instrumentCount().
    const TimbreRecord* timbreRecord(int index) const;
    // Integers 2..29 of a record, as the driver takes them. Requires a valid index.
    static Timbre timbreOf(const TimbreRecord& record);

private:
    void clear();

    std::string bankPath;
    int size = 0;
    int count = 0;
    uint8_t header[20] = {};
    std::vector<uint8_t> nameTable;        // count x 12 bytes
    std::vector<uint8_t> instrumentTable;  // count x 30 bytes
    std::vector<BankNameRecord> names;
    std::vector<TimbreRecord> timbres;
};
