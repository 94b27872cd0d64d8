#pragma once
// A missing-instrument reporter for the song harnesses: counts its calls and
// aborts on a call without names, which a binding must never make.

#include "formats/load_reporter.h"

#include <cstdlib>
#include <string>
#include <vector>

class CountingReporter : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override
    {
        ++calls;
        if (names.empty())
            std::abort();
    }
    int calls = 0;
};
