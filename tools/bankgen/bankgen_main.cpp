// chorlet_bankgen INSTRUMENTS.tsv ALIASES.tsv OUT.BNK
// Writes an instrument bank from its timbre table.

#include "tools/bankgen/timbre_table.h"
#include "tools/writers/bank_writer.h"
#include "tools/writers/save_file.h"

#include <cstdio>

// Returns 2 for wrong usage, 1 for a bad table or a failed write and 0 on success, so a build can
// stop on it. Nothing is written until both tables have passed their checks.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: chorlet_bankgen INSTRUMENTS.tsv ALIASES.tsv OUT.BNK\n");
        return 2;
    }
    TimbreTable table;
    if (!table.load(argv[1], argv[2])) {
        std::fprintf(stderr, "%s\n", table.error().c_str());
        return 1;
    }
    if (!saveFile(argv[3], writeBank(table.bankInstruments(), table.bankAliases()))) {
        std::fprintf(stderr, "%s: can't be written\n", argv[3]);
        return 1;
    }
    return 0;
}
