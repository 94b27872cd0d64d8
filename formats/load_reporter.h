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

// Keeps the missing names instead of showing them, for callers that tell
// them later or elsewhere (the song's information, the command line).
class MissingNames : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override
    {
        missing.insert(missing.end(), names.begin(), names.end());
    }
    std::vector<std::string> missing;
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
