#pragma once
// The chip script language of chorlet-oplscript, one command a line:
//   w RR VV   write register RR with value VV through ports 0 and 1 (hex, no prefix)
//   r N       render N samples (decimal) in one render call
//   reset     reset the chip
// Blank lines and lines starting with '#' are ignored.

#include "opl/opl_chip.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

class OplScript {
public:
    // Receives each rendered block; count may be 0.
    using SampleSink = std::function<void(const int16_t* samples, int count)>;

    // Runs the script line by line on chip. Stops at the first malformed line
    // and returns false with its number (from 1) and what is wrong with it.
    static bool run(std::istream& script, OplChip* chip, const SampleSink& sink, int& errorLine,
                    std::string& errorMessage);
};
