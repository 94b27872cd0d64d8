/*
 * Turns the program's arguments into a PlayerOptions value and holds the texts for usage and
 * version. Parsing is a single pass from left to right with one piece of state, whether "--" has
 * been seen. Help, version and an unknown option end the pass early, so what stands first decides:
 * "--bad --help" is an error, "--help --bad" is not.
 */
#include "app/player_options.h"

#include "base/text_marks.h"

#include <cstdio>

namespace {

// An argument as the error line shows it: control bytes as \xHH, so that the
// message stays one line and cannot act on the terminal.
std::string shownArgument(const std::string& argument)
{
    std::string shown;
    for (const char c : argument) {
        // Where char is signed, the bytes of UTF-8 letters would be negative and so below 0x20.
        // The cast keeps them at 0x80 and above, and they pass through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for four characters and the terminating null: an escape byte, 0x1B, becomes
            // \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

bool parsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error)
{
    // Nothing from an earlier use of options survives. After a false return it holds what was read
    // before the unknown option.
    options = PlayerOptions();
    bool endOfOptions = false;
    for (const std::string& argument : arguments) {
        // The size test comes before argument[0] is read and makes an empty argument or a lone "-"
        // a path. Once endOfOptions is set, a second "--" is a path too.
        if (endOfOptions || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            endOfOptions = true;
        } else if (argument == "-h" || argument == "--help") {
            // Acts at once, as the usual tools do: what follows is not read.
            options.task = PlayerTask::Help;
            return true;
        } else if (argument == "--version") {
            options.task = PlayerTask::Version;
            return true;
        } else if (argument == "--fresh") {
            options.fresh = true;
        } else if (argument == "-e" || argument == "--enqueue") {
            options.enqueue = true;
        } else {
            // Options are compared whole, so joined short ones such as -eh end up here as well.
            error = translatedFormat(
                _("unknown option %s (see chorlet --help; a file whose name begins with - goes after --)"),
                shownArgument(argument).c_str());
            return false;
        }
    }
    return true;
}

const char* playerUsage()
{
    return _("Usage: chorlet [--fresh] [-e] [--] [FILE | FOLDER]...\n"
             "       chorlet --help | --version\n"
             "\n"
             "Plays IMS and ROL songs, the FM-synthesis music of the AdLib era, through a\n"
             "software model of the OPL2 sound chip, with the instruments of a BNK bank\n"
             "and the Korean lyrics of an ISS file beside an IMS song.\n"
             "\n"
             "Each FILE, and every .ims and .rol file at any depth below each FOLDER, is\n"
             "added to the playlist in order, and the first of them plays as soon as it\n"
             "is listed.\n"
             "A song that is in the playlist already is not added again: its row plays.\n"
             "When the player is already running, the files go to its playlist and its\n"
             "window is raised instead.\n"
             "\n"
             "  --fresh        Start with an empty playlist; the saved one is kept until\n"
             "                 the list changes.\n"
             "  -e, --enqueue  Only add the files to the playlist; start none of them.\n"
             "  -h, --help     Show this text and exit.\n"
             "  --version      Show the program's version and exit.\n"
             "  --             End the options: every later argument is a file or folder,\n"
             "                 even one whose name begins with a dash.\n"
             "\n"
             "SIGTERM, SIGINT and SIGHUP close the player as its window's close button\n"
             "does. An unknown option ends the program with exit status 2.\n");
}

std::string playerVersionText()
{
    // Starting from a std::string makes each + a string concatenation.
    return std::string("chorlet ") + CHORLET_VERSION + "\n";
}
