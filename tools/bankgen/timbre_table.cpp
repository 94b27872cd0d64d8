/*
 * Turns two tab-separated texts into the instrument and alias entries of a bank, stopping at the
 * first bad line with a message of the form source:line: text. Both texts pass through dataLines
 * and splitTabs, and each row is checked before it is stored. Instruments must be parsed before
 * aliases, because an alias is accepted only if its target is already in rows and its own name is
 * still free. Row order matters: bankAliases refers to a target by its index in rows, which is
 * also its place in bankInstruments.
 */
#include "tools/bankgen/timbre_table.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace {

struct Range {
    const char* name;
    int high;
};

// The operator values in driver order with the largest value each field holds.
const Range operatorFields[13] = {
    {"ksl", 3},        {"mult", 15},  {"feedback", 7}, {"attack", 15}, {"sustain", 15},
    {"sustaining", 1}, {"decay", 15}, {"release", 15}, {"level", 63},  {"am", 1},
    {"vib", 1},        {"ksr", 1},    {"fm", 1},
};

// Values 0 to 12 and 13 to 25 are two sets of the same 13 fields, and 26 and 27 are the waveforms.
// Index 21 gives 21 % 13 = 8, "level", so at most 63.
int highest(size_t timbreIndex)
{
    if (timbreIndex >= 26)
        return 3;  // waveforms
    return operatorFields[timbreIndex % 13].high;
}

// An empty cell can't be expressed: "A\t\tB" gives two cells, so a row with a value left out comes
// out short and fails the caller's column count.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) {
        // Runs of tabs stand for one separator, so the table may be aligned.
        if (!cell.empty())
            cells.push_back(cell);
    }
    return cells;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 8)
        return false;
    for (char c : name)
        if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))))
            return false;
    return true;
}

// Lines that carry data: not empty, not a comment. Each comes with its number.
std::vector<std::pair<int, std::string>> dataLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before lines are skipped, so messages give the line number an editor shows.
        ++number;
        // getline removes only the line feed; in a file with CRLF endings the carriage return
        // would stay in the last cell and spoil the header and number checks.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        out.emplace_back(number, line);
    }
    return out;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

const std::vector<std::string>& TimbreTable::columns()
{
    // Built on the first call. The order must follow the timbre indexes, as parseInstruments names
    // value k by columns()[2 + k]: k = 13 is c_ksl and k = 26 is m_wave.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out = {"name", "kind"};
        for (const char* prefix : {"m_", "c_"})
            for (const Range& field : operatorFields)
                out.push_back(std::string(prefix) + field.name);
        out.push_back("m_wave");
        out.push_back("c_wave");
        return out;
    }();
    return names;
}

bool TimbreTable::fail(const std::string& source, int line, const std::string& text)
{
    message = source + ":" + std::to_string(line) + ": " + text;
    return false;
}

bool TimbreTable::nameTaken(const std::string& name) const
{
    return find(name) >= 0;
}

int TimbreTable::find(const std::string& name) const
{
    // Instruments are searched before aliases. A matching alias is resolved by a second search for
    // its target; parseAliases admits only instrument names as targets, so that search ends in
    // rows.
    const std::string wanted = upper(name);
    for (size_t i = 0; i < rows.size(); ++i)
        if (upper(rows[i].name) == wanted)
            return static_cast<int>(i);
    for (const AliasRow& alias : aliasRows)
        if (upper(alias.name) == wanted)
            return find(alias.instrument);
    return -1;
}

bool TimbreTable::parseInstruments(const std::string& text, const std::string& sourceName)
{
    rows.clear();
    const auto lines = dataLines(text);
    if (lines.empty())
        return fail(sourceName, 0, "no column header");
    // An exact match in names and order lets the loop below take cells by position.
    if (splitTabs(lines[0].second) != columns())
        return fail(sourceName, lines[0].first, "the column header differs from the expected columns");

    for (size_t l = 1; l < lines.size(); ++l) {
        const int number = lines[l].first;
        const std::vector<std::string> cells = splitTabs(lines[l].second);
        if (cells.size() != columns().size())
            return fail(sourceName, number,
                        "expected " + std::to_string(columns().size()) + " columns, found " +
                            std::to_string(cells.size()));
        TimbreRow row;
        row.name = cells[0];
        row.kind = cells[1];
        row.line = number;
        if (!validName(row.name))
            return fail(sourceName, number, "name '" + row.name + "' is not 1 to 8 capitals and digits");
        if (nameTaken(row.name))
            return fail(sourceName, number, "name '" + row.name + "' appears twice");
        if (row.kind != "struck" && row.kind != "sustained" && row.kind != "drum")
            return fail(sourceName, number, "kind '" + row.kind + "' is not struck, sustained or drum");
        for (size_t k = 0; k < 28; ++k) {
            const std::string& cell = cells[2 + k];
            // The whole cell must be a number: "12x" parses as 12 but leaves end short of the
            // cell's end. from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are
            // refused too.
            int value = -1;
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
            if (error != std::errc() || end != cell.data() + cell.size() || value < 0 || value > highest(k))
                return fail(sourceName, number,
                            columns()[2 + k] + " = '" + cell + "' is not in 0.." +
                                std::to_string(highest(k)));
            row.timbre[k] = value;
        }
        rows.push_back(row);
    }
    return true;
}

bool TimbreTable::parseAliases(const std::string& text, const std::string& sourceName)
{
    aliasRows.clear();
    const auto lines = dataLines(text);
    if (lines.empty())
        return fail(sourceName, 0, "no column header");
    if (splitTabs(lines[0].second) != std::vector<std::string>{"alias", "instrument"})
        return fail(sourceName, lines[0].first, "the column header must be: alias, instrument");
    for (size_t l = 1; l < lines.size(); ++l) {
        const int number = lines[l].first;
        const std::vector<std::string> cells = splitTabs(lines[l].second);
        if (cells.size() != 2)
            return fail(sourceName, number, "expected an alias and an instrument");
        if (!validName(cells[0]))
            return fail(sourceName, number, "name '" + cells[0] + "' is not 1 to 8 capitals and digits");
        // Covers the instruments as well as the aliases already read, so a name has one meaning in
        // find.
        if (nameTaken(cells[0]))
            return fail(sourceName, number, "name '" + cells[0] + "' appears twice");
        // Compared directly rather than through find, so that neither another alias nor a
        // different letter case passes as a target.
        bool known = false;
        for (const TimbreRow& row : rows)
            known = known || row.name == cells[1];
        if (!known)
            return fail(sourceName, number, "no instrument named '" + cells[1] + "'");
        aliasRows.push_back({cells[0], cells[1]});
    }
    return true;
}

bool TimbreTable::load(const std::string& instrumentsPath, const std::string& aliasesPath)
{
    std::string text;
    if (!readFile(instrumentsPath, text))
        return fail(instrumentsPath, 0, "can't be read");
    if (!parseInstruments(text, instrumentsPath))
        return false;
    if (!readFile(aliasesPath, text))
        return fail(aliasesPath, 0, "can't be read");
    return parseAliases(text, aliasesPath);
}

std::vector<BankInstrumentEntry> TimbreTable::bankInstruments() const
{
    std::vector<BankInstrumentEntry> out;
    for (const TimbreRow& row : rows) {
        BankInstrumentEntry entry;
        entry.name = row.name;
        entry.timbre = row.timbre;
        out.push_back(entry);
    }
    return out;
}

std::vector<BankAliasEntry> TimbreTable::bankAliases() const
{
    std::vector<BankAliasEntry> out;
    // After a successful load find can't give -1 here, since parseAliases has checked each target.
    for (const AliasRow& alias : aliasRows)
        out.push_back({alias.name, find(alias.instrument)});
    return out;
}
