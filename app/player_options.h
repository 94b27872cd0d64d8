#pragma once
// The player's command line, read before the toolkit starts, so that --help,
// --version and a mistyped option need no display.

#include <string>
#include <vector>

enum class PlayerTask { Play, Help, Version };

struct PlayerOptions {
    PlayerTask task = PlayerTask::Play;
    // --fresh: start with an empty playlist; the saved one is kept until the
    // list changes.
    bool fresh = false;
    // --enqueue, -e: the songs named are only added to the playlist; without
    // it the first of them plays.
    bool enqueue = false;
    // Song files and folders, as the file system's bytes, in order.
    std::vector<std::string> paths;
};

// Reads the arguments after the program's name. An argument that begins with
// '-' is an option, except "-" itself and everything after "--". On an
// unknown option returns false and sets error to one line (no newline).
bool parsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error);

// The --help text, the usage that the manual page chorlet(1) documents.
const char* playerUsage();

// The --version line, "chorlet 0.1.0\n".
std::string playerVersionText();
