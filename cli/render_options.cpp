#include "cli/render_options.h"

#include "engine/block_renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Seconds as a sample count at the output rate; false for anything that is
// not a finite, non-negative number of at most a day.
bool parseSeconds(const std::string& text, long long& samples)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double seconds = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return false;
    samples = std::llround(seconds * SampleRate);
    return true;
}

}  // namespace

const char* renderUsage()
{
    return "Usage: chorlet-render SONG.ims... -o OUTPUT [--raw] [--bank FILE]\n"
           "                      [--repeat-this --seconds N]\n"
           "       chorlet-render --info SONG.ims...\n"
           "       chorlet-render --lyrics SONG.ims...\n"
           "\n"
           "Renders IMS songs to audio files: the samples are exactly those the player\n"
           "sends to the sound device at full volume (signed 16-bit, mono, 22050 Hz),\n"
           "from the first block to the block that holds the song's end.\n"
           "\n"
           "  -o, --output OUTPUT  For one song, the file to write; its extension picks\n"
           "                       the format: .wav, .flac or .ogg (Ogg Vorbis, lossy).\n"
           "                       For several songs, or when OUTPUT is a folder or ends\n"
           "                       in '/', the folder (created when missing) that gets\n"
           "                       one NAME.wav (or NAME.raw with --raw) per song.\n"
           "  --raw                Write headerless signed 16-bit little-endian mono\n"
           "                       samples at 22050 Hz, whatever the extension.\n"
           "  --bank FILE          The instrument bank to use. Without it the player's\n"
           "                       choice: NAME.bnk beside the song, else STANDARD.BNK\n"
           "                       from the current folder, the program's folder or the\n"
           "                       installed data folder.\n"
           "  --repeat-this        Play the song over and over, as the player's Repeat\n"
           "                       This does; needs --seconds.\n"
           "  --seconds N          Stop after N seconds (decimals allowed) if the song\n"
           "                       has not ended before.\n"
           "  --info               Print, per song, the lines file:, title:, duration:,\n"
           "                       total-ticks:, ticks-per-beat:, basic-tempo:, mode:,\n"
           "                       bank:, lyrics:, singer:, instruments: and missing:\n"
           "                       (texts in UTF-8, as the playlist and status bar show\n"
           "                       them). Nothing is rendered.\n"
           "  --lyrics             Print one line per lyric change, as the player shows\n"
           "                       it while playing: MM:SS.CC<TAB>LINE<TAB>TEXT, the time\n"
           "                       being that of the block in which the line appears.\n"
           "  -h, --help           Show this text.\n"
           "\n"
           "Instruments the bank lacks are listed on stderr; the song still renders.\n"
           "Errors name the file and the reason on stderr; the other songs are still\n"
           "done, and the exit status is 1 when any song failed.\n";
}

bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error)
{
    bool info = false, lyrics = false, help = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            options.songs.push_back(arg);
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output))
                return false;
        } else if (arg == "--bank") {
            if (!value(options.bank))
                return false;
        } else if (arg == "--seconds") {
            std::string text;
            if (!value(text))
                return false;
            if (!parseSeconds(text, options.limitSamples)) {
                error = "--seconds needs a number of seconds from 0 to 86400, not '" + text + "'";
                return false;
            }
            options.limited = true;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--repeat-this") {
            options.repeatThis = true;
        } else if (arg == "--info") {
            info = true;
        } else if (arg == "--lyrics") {
            lyrics = true;
        } else if (arg == "-h" || arg == "--help") {
            help = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }

    if (help) {
        options.task = RenderTask::Help;
        return true;
    }
    if (info && lyrics) {
        error = "--info and --lyrics cannot be combined";
        return false;
    }
    options.task = info ? RenderTask::Info : lyrics ? RenderTask::Lyrics : RenderTask::Render;
    if (options.songs.empty()) {
        error = "no song given (see --help)";
        return false;
    }
    if (options.repeatThis && !options.limited) {
        error = "--repeat-this plays without end; give --seconds too";
        return false;
    }
    if (options.task == RenderTask::Render && options.output.empty()) {
        error = "no output given: use -o FILE or -o FOLDER";
        return false;
    }
    if (options.task != RenderTask::Render && (!options.output.empty() || options.raw)) {
        error = "-o and --raw only apply when rendering";
        return false;
    }
    return true;
}
