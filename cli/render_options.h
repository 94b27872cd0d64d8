#pragma once
// The command line of chorlet-render.

#include <string>
#include <vector>

enum class RenderTask { Render, Info, Lyrics, Help };

struct RenderOptions {
    RenderTask task = RenderTask::Render;
    std::vector<std::string> songs;
    std::string output;  // -o: a file, or a folder for several songs
    std::string bank;    // --bank: overrides the bank beside the song / STANDARD.BNK
    bool raw = false;    // headerless signed 16-bit little-endian mono
    bool repeatThis = false;
    bool limited = false;  // --seconds was given
    long long limitSamples = 0;
};

// Parses argv. On a usage error returns false and sets error to one line
// (without a trailing newline).
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The --help text.
const char* renderUsage();
