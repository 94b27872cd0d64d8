/*
 * Reads a chip script line by line and carries out each command at once on the caller's chip. The
 * words of a line are checked before the chip is touched, so a malformed line does nothing itself,
 * but the commands before it have already taken effect. Rendered samples pass through one reused
 * buffer to the sink within the same step.
 */
#include "tools/oplscript/opl_script.h"
#include "opl/opl_chip.h"

#include <climits>
#include <sstream>
#include <vector>

// A hexadecimal byte of one or two digits, nothing else.
static bool parseHexByte(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 2)
        return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The first digit ends up as the high one: a5 gives 10 * 16 + 5 = 165.
        value = value * 16 + digit;
    }
    return true;
}

// A decimal count that fits the render call.
static bool parseCount(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
        // Checked after each digit, so n can't overflow however long the text is.
        if (n > INT_MAX)
            return false;
    }
    value = static_cast<int>(n);
    return true;
}

bool OplScript::run(std::istream& script, OplChip* chip, const SampleSink& sink, int& errorLine,
                    std::string& errorMessage)
{
    std::string line;
    std::vector<int16_t> buffer;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.empty() || words[0][0] == '#')
            continue;

        // Returns false so that a command can report and stop in one statement.
        auto fail = [&](const std::string& message) {
            errorLine = number;
            errorMessage = message;
            return false;
        };
        const std::string& command = words[0];
        if (command == "w") {
            int reg, value;
            if (words.size() != 3)
                return fail("expected 'w RR VV'");
            if (!parseHexByte(words[1], reg))
                return fail("register '" + words[1] + "' is not a hexadecimal byte");
            if (!parseHexByte(words[2], value))
                return fail("value '" + words[2] + "' is not a hexadecimal byte");
            // The register number goes first: port 1 writes to the register last selected through
            // port 0.
            chip->write(0, reg);
            chip->write(1, value);
        } else if (command == "r") {
            int count;
            if (words.size() != 2)
                return fail("expected 'r N'");
            if (!parseCount(words[1], count))
                return fail("sample count '" + words[1] + "' is not a decimal number up to " +
                            std::to_string(INT_MAX));
            // Sized anew for each command, since the sink gets exactly count samples; r 0 still
            // calls render and the sink.
            buffer.resize(static_cast<size_t>(count));
            chip->render(buffer.data(), count);
            sink(buffer.data(), count);
        } else if (command == "reset") {
            if (words.size() != 1)
                return fail("'reset' takes no arguments");
            chip->reset();
        } else {
            return fail("unknown command '" + command + "'");
        }
    }
    return true;
}
