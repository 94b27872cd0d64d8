#pragma once
// The readable source of an instrument bank: a tab-separated table of
// instruments (name, kind, 28 timbre values under named columns) and a table of
// alias names. Checked strictly, so that a typo fails the build with its line.

#include "tools/writers/bank_writer.h"

#include <array>
#include <string>
#include <vector>

struct TimbreRow {
    std::string name;
    std::string kind;  // "struck", "sustained" or "drum"
    std::array<int, 28> timbre{};
    int line = 0;  // where the row stands in its source, for messages
};

struct AliasRow {
    std::string name;
    std::string instrument;
};

class TimbreTable {
public:
    // The column names of the instrument table, in order.
    static const std::vector<std::string>& columns();

    // Reads both files. False with error() set on the first problem found.
    bool load(const std::string& instrumentsPath, const std::string& aliasesPath);

    // The same from text; sourceName only labels messages.
    bool parseInstruments(const std::string& text, const std::string& sourceName);
    bool parseAliases(const std::string& text, const std::string& sourceName);

    const std::string& error() const { return message; }
    const std::vector<TimbreRow>& instruments() const { return rows; }
    const std::vector<AliasRow>& aliases() const { return aliasRows; }

    // Index of the instrument or alias target with this name (any letter case), or -1.
    int find(const std::string& name) const;

    std::vector<BankInstrumentEntry> bankInstruments() const;
    std::vector<BankAliasEntry> bankAliases() const;

private:
    bool fail(const std::string& source, int line, const std::string& text);
    bool nameTaken(const std::string& name) const;

    std::vector<TimbreRow> rows;
    std::vector<AliasRow> aliasRows;
    std::string message;
};
