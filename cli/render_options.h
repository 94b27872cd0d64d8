#pragma once
// The command line of chorlet-render.

#include "cli/audio_file.h"
#include "cli/voice_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class RenderTask { Render, Info, Lyrics, Playlist, Help };

// How --lyrics prints: one tab-separated record per change, or an LRC file.
enum class LyricsFormat { Plain, Lrc };

struct RenderOptions {
    RenderTask task = RenderTask::Render;
    std::vector<std::string> songs;
    std::string output;    // -o: a file, or a folder for several songs
    std::string playlist;  // --playlist: the M3U or M3U8 file to write
    std::string bank;      // --bank: overrides the bank beside the song / STANDARD.BNK
    bool raw = false;      // headerless signed 16-bit little-endian mono
    bool repeatThis = false;
    bool limited = false;  // --seconds was given
    int64_t limitSamples = 0;
    // --start: the sample the output begins at, floor(T x 22050) exactly.
    int64_t startSample = 0;
    // --max-seconds: longer songs are refused; three hours unless raised.
    int64_t maxSamples = 0;
    LyricsFormat lyricsFormat = LyricsFormat::Plain;  // --format, with --lyrics
    bool writeLrc = true;                             // cleared by --no-lrc
    int jobs = 1;                                     // -j: songs done at once
    VoiceChoice voices;                               // --mute, --solo
    bool stems = false;                               // --stems: a file per voice instead of the mix
    std::optional<AudioKind> type;                    // --type: the kind of the files in a folder
    int rate = 0;                                     // --rate in Hz; 0: the kind's own (defaultRate)
    EncoderQuality quality;                           // --quality
    bool loudness = false;                            // --loudness: measure, tag, print
    std::optional<double> normalize;                  // --normalize: the loudness to scale to, LUFS
};

// The rate the files of kind are written at: --rate, or the kind's own.
int outputRate(const RenderOptions& options, AudioKind kind);

// Why the options cannot write files of kind (a rate or --quality the kind
// does not take, --loudness into a file that holds no tags, a kind this
// libsndfile cannot write); empty when they can. One line, without a
// trailing newline.
std::string outputKindProblem(const RenderOptions& options, AudioKind kind);

// The kind of the files a run writes: into a folder --type (WAV without it),
// or raw; into one file the kind its extension names. False when a single
// file's extension names none; error then stays empty. False with error when
// --type and the extension disagree.
bool runOutputKind(const RenderOptions& options, bool folder, AudioKind& kind, std::string& error);

// Parses argv. On a usage error returns false and sets error to one line
// (without a trailing newline); badVoice, when given, tells whether the error
// is a voice name that no mode has. defaultJobs is what -j is without the
// option.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error,
                        int defaultJobs = 1, bool* badVoice = nullptr);

// The --help text.
const char* renderUsage();
