#pragma once
// How a song tells its caller which instrument names the bank lacks: the
// window shows a message box, the command line prints to stderr.

#include <string>
#include <vector>

class LoadReporter {
public:
    virtual ~LoadReporter() = default;
    // Called at most once per binding, with every missing name in song order
    // (a name missing twice is listed twice), each decoded from EUC-KR to UTF-8.
    virtual void missingInstruments(const std::vector<std::string>& names) = 0;
};

// The message shown for missing names: a fixed first line, an empty line, then
// each name on its own line.
inline std::string missingInstrumentsMessage(const std::vector<std::string>& names)
{
    std::string text = "Not found instrument(s) in bank.\n\n";
    for (const auto& name : names)
        text += name + "\n";
    return text;
}
