/*
 * Turns the command line into RenderOptions and holds the usage text and the checks that depend on
 * the output format. parseRenderOptions first reads the arguments from left to right through small
 * strict number parsers, then settles the task and refuses options that do not fit it or each
 * other. What depends on the audio format is left out there: runOutputKind works out the format
 * from the folder case, --raw, --type or the output's extension, and outputKindProblem then judges
 * rate, quality and tagging against it. Reasons for a refusal come back as text for the caller to
 * print.
 */
#include "cli/render_options.h"

#include "base/text_marks.h"
#include "engine/block_renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// In seconds; the upper bound of both --seconds and --start, whose messages spell it out as 86400.
constexpr double Day = 86400;
// Longer than any song a person would mean to convert; the length check
// stops a file that merely claims a slow tempo.
constexpr double DefaultMaxSeconds = 3 * 3600;
// A year of audio: far past what WAV, even as RF64, is ever asked to hold here.
constexpr double LongestMaxSeconds = 365 * Day;

// Seconds as a sample count at the output rate; false for anything that is
// not a finite number from least to most.
bool parseSeconds(const std::string& text, double least, double most, int64_t& samples)
{
    // Without this, strtod would read nothing, leave end on the terminating zero and let an empty
    // text pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // look like a failure.
    errno = 0;
    double seconds = std::strtod(text.c_str(), &end);
    // end must have reached the terminating zero, so "10s" is refused. The isfinite test is needed
    // for "nan", which strtod accepts and which would slip through both comparisons, as they are
    // false for it.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < least || seconds > most)
        return false;
    // Rounds to the nearest sample, unlike parseStartSample, which rounds down: 1.5 seconds are
    // 33075 samples, and 0.00004 seconds, 0.882 of a sample, become 1. Even the longest limit,
    // 31536000 x 22050, is about 7 x 10^11 and fits easily. On failure samples keeps its former
    // value.
    samples = std::llround(seconds * SampleRate);
    return true;
}

// A time as the sample it falls in: floor(seconds x SampleRate), worked out
// from the decimal digits themselves (0.7 x 22050 is 15435, where a double
// would make it 15434.999...). Digits beyond the eighteenth after the point
// cannot move the result and are read but not counted. False for anything
// but digits with at most one point, or more than most seconds.
bool parseStartSample(const std::string& text, int64_t most, int64_t& sample)
{
    size_t at = 0;
    int64_t whole = 0;
    // Set by a digit on either side of the point, so "5." and ".5" are accepted while "." and an
    // empty text are not.
    bool digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        whole = whole * 10 + (text[at++] - '0');
        digits = true;
        // Tested after every digit and not once at the end, so that a long row of digits cannot
        // overflow: with most at 86400, whole never grows beyond 864009 before it is refused.
        if (whole > most)
            return false;
    }
    // The fraction is kept as fraction / scale, so ".25" becomes 25 / 100. With eighteen digits,
    // fraction times 22050 reaches about 2 x 10^22, which is more than 64 bits hold.
    __int128 fraction = 0, scale = 1;
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (int counted = 0; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            digits = true;
            // The cap keeps fraction and scale in range, while the loop still walks over the
            // remaining digits, so that the test for trailing text below sees the end.
            if (counted++ < 18) {
                fraction = fraction * 10 + (text[at] - '0');
                scale *= 10;
            }
        }
    }
    // Anything left over, such as a sign, a space, an exponent or a second point, stops the scan
    // before the end and is refused here.
    if (!digits || at != text.size())
        return false;
    // Whole seconds are exact in samples, so only the fraction needs the division, which rounds
    // down because nothing is negative. "1.5" gives 22050 + 5 x 22050 / 10 = 33075. Multiplying
    // before dividing matters: 5 / 10 alone would be 0.
    sample = whole * SampleRate + static_cast<int64_t>(fraction * SampleRate / scale);
    return true;
}

// A whole number from least to most, in decimal digits only.
bool parseWhole(const std::string& text, long least, long most, int& into)
{
    // strtol would skip leading spaces and take a sign, so the first character has to be a digit.
    // Leading zeros are fine: "007" is 7, since the base is fixed at 10.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // For a number too large for long, strtol returns the limit and sets errno. Text after the
    // digits is refused too: "0x10" stops at the x and "2.5" at the point.
    if (errno != 0 || *end != '\0' || value < least || value > most)
        return false;
    // The cast loses nothing as long as callers pass bounds that fit an int, as the ones here do
    // (256 and 192000). A refused text leaves into untouched.
    into = int(value);
    return true;
}

// A finite decimal number, such as -14 or 2.5.
bool parseNumber(const std::string& text, double& into)
{
    // As in parseSeconds, an empty text would otherwise count as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Checks only the form of the number, not its range: --normalize tests its bounds right after
    // the call, and --quality waits until the format is known. An exponent is accepted, so
    // "-1.6e1" is -16.
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    into = value;
    return true;
}

// Both ends are allowed. The usage text and the --rate message repeat these figures as plain text,
// so a change here has to be made there as well. A particular format may take fewer rates;
// outputKindProblem sees to that.
constexpr int LeastRate = 8000, MostRate = 192000;
// Quieter than any music is mastered, and as loud as a signal can be.
constexpr double LeastTarget = -70, MostTarget = 0;

}  // namespace

const char* renderUsage()
{
    // The adjacent literals join into a single string, so _() receives the whole text as one
    // message. Limits and defaults are written out by hand: 10800 is DefaultMaxSeconds, -70 to 0
    // are LeastTarget and MostTarget, and nothing keeps them in step automatically. The backslash
    // in \\xHH is doubled so that a single one is printed.
    return _("Usage: chorlet-render SONG... -o OUTPUT [--raw | --type KIND] [--rate HZ]\n"
             "                      [--quality Q] [--loudness] [--normalize LUFS]\n"
             "                      [--bank FILE] [-j N] [--start T] [--seconds N]\n"
             "                      [--repeat-this] [--max-seconds N] [--no-lrc]\n"
             "                      [--mute LIST] [--solo LIST] [--stems]\n"
             "       chorlet-render --info [--loudness [--rate HZ]] SONG...\n"
             "       chorlet-render --lyrics [--format plain|lrc] [--start T] SONG...\n"
             "       chorlet-render --playlist OUT.m3u8 SONG...\n"
             "\n"
             "Renders IMS and ROL songs (SONG.ims, SONG.rol) to audio files: the samples\n"
             "are exactly those the player sends to the sound device at full volume\n"
             "(signed 16-bit, mono, 22050 Hz), from the first block to the block that\n"
             "holds the song's end. --rate, --normalize and the lossy formats change them\n"
             "only as asked.\n"
             "\n"
             "  -o, --output OUTPUT  For one song, the file to write; its extension picks\n"
             "                       the format: .wav, .flac, or the lossy .ogg (Ogg\n"
             "                       Vorbis), .mp3 and .opus. For several songs, or when\n"
             "                       OUTPUT is a folder or ends in '/', the folder\n"
             "                       (created when missing) that gets one NAME.wav (the\n"
             "                       format of --type, or NAME.raw with --raw) per song.\n"
             "                       Two songs of one run never write the same file:\n"
             "                       a later one gets 'NAME (2).wav' (its lyrics\n"
             "                       'NAME (2).lrc'), and stderr says so. Each file is\n"
             "                       written under a temporary name in its folder and\n"
             "                       renamed once complete. WAV files beyond 4 GiB are\n"
             "                       written as RF64.\n"
             "  --type KIND          The format of the files written into a folder: wav\n"
             "                       (the default), flac, ogg, mp3 or opus.\n"
             "  --raw                Write headerless signed 16-bit little-endian mono\n"
             "                       samples at 22050 Hz, whatever the extension.\n"
             "  --rate HZ            Write HZ samples a second (8000 to 192000), converted\n"
             "                       by libsoxr at its very high quality. Without it the\n"
             "                       song's own 22050 Hz, except Opus, always 48000 Hz.\n"
             "                       MP3 takes 8000, 11025, 12000, 16000, 22050, 24000,\n"
             "                       32000, 44100 and 48000 Hz.\n"
             "  --quality Q          The lossy encoders' setting, as their own tools take\n"
             "                       it, all at a variable bitrate: .mp3 LAME's -V, 0\n"
             "                       (best) to 9, default 2; .ogg oggenc's -q, 0 to 10\n"
             "                       (best), default 6; .opus the bitrate in kbit/s, 6 to\n"
             "                       256, default 96. The defaults leave nothing audible\n"
             "                       out of these songs.\n"
             "  --loudness           Measure each song's loudness (EBU R128: integrated\n"
             "                       loudness and true peak) and tag its file with\n"
             "                       ReplayGain 2.0 (REPLAYGAIN_TRACK_GAIN and _PEAK, to\n"
             "                       -18 LUFS) in FLAC, Ogg and MP3, or R128_TRACK_GAIN (to\n"
             "                       -23 LUFS) in Opus. Several songs into a folder also\n"
             "                       get the values of all of them together (_ALBUM_) and\n"
             "                       take their names once every one is measured. With\n"
             "                       --info, print the figures instead.\n"
             "  --normalize LUFS     Scale each song to LUFS (-70 to 0; -16 suits phones),\n"
             "                       never past 0 dBTP true peak: where it would pass, the\n"
             "                       gain is lowered and stderr says so. With --stems,\n"
             "                       every stem takes the gain of the mix.\n"
             "  --bank FILE          The instrument bank to use. Without it the player's\n"
             "                       choice: NAME.bnk beside the song, else STANDARD.BNK\n"
             "                       from the current folder, the program's folder or the\n"
             "                       installed data folder.\n"
             "  --no-lrc             Write no NAME.lrc. Without it, a song with lyrics\n"
             "                       gets NAME.lrc beside its audio file: its [ti:] and\n"
             "                       [ar:], then [MM:SS.CC]TEXT per lyric change, and an\n"
             "                       empty line where the lyric bar is cleared at the end.\n"
             "                       Audio files carry the song's title and singer as\n"
             "                       TITLE and ARTIST tags, and its lyrics with their\n"
             "                       times: the LRC text as a LYRICS comment in FLAC, Ogg\n"
             "                       and Opus, SYLT and USLT frames in MP3.\n"
             "  -j, --jobs N         Do N songs at once (default: the number of\n"
             "                       processors). WAV, FLAC, MP3 and raw files are byte\n"
             "                       for byte those of -j 1 (an Ogg or Opus stream gets a\n"
             "                       new serial number on every run); messages and output\n"
             "                       come in the order of the songs.\n"
             "  --repeat-this        Play the song over and over, as the player's Repeat\n"
             "                       This does; needs --seconds.\n"
             "  --start T            Begin T seconds into the song (decimals allowed): the\n"
             "                       samples are the whole render's from floor(T x 22050)\n"
             "                       on; with --seconds, a segment. --lyrics and the LRC\n"
             "                       file count their times from T.\n"
             "  --seconds N          Stop after N seconds (decimals allowed) if the song\n"
             "                       has not ended before.\n"
             "  --max-seconds N      Refuse songs that play longer than N seconds\n"
             "                       (default 10800, three hours).\n"
             "  --mute LIST          Leave the voices of LIST out: voice numbers 1 to 9\n"
             "                       (1 to 11 in a percussive song) or the drums bd, sd,\n"
             "                       tt, cy, hh, separated by commas (--mute 2,bd). Only\n"
             "                       the samples change: every note plays where it did.\n"
             "  --solo LIST          Hear only the voices of LIST (a voice also muted\n"
             "                       stays silent). A voice the song's mode lacks is an\n"
             "                       error: one line names it, the exit status is 2 and\n"
             "                       nothing is written.\n"
             "  --stems              Instead of the mix, write one file per voice that\n"
             "                       sounds at least once: NAME.v01.wav ... NAME.v09.wav\n"
             "                       and, in a percussive song, NAME.bd.wav, NAME.sd.wav,\n"
             "                       NAME.tt.wav, NAME.cy.wav, NAME.hh.wav (in the format\n"
             "                       chosen, with tags, without lyrics). Each is the file\n"
             "                       --solo of that voice writes; with --mute or --solo,\n"
             "                       only the voices those let through.\n"
             "  --info               Print, per song, the lines file:, title:, duration:,\n"
             "                       total-ticks:, ticks-per-beat:, basic-tempo:, mode:,\n"
             "                       bank:, lyrics:, singer:, instruments: and missing:\n"
             "                       (texts in UTF-8, as the playlist and status bar show\n"
             "                       them), then per voice (voice-1: ... voice-9:, or\n"
             "                       voice-1: ... voice-6:, voice-bd: ... voice-hh:) the\n"
             "                       instruments it sounds, in the order it first does,\n"
             "                       separated by commas; (default) for the mode's own\n"
             "                       timbre. Nothing is rendered. With --loudness, the\n"
             "                       song is rendered and measured (at --rate, or 22050\n"
             "                       Hz), and loudness: (LUFS), true-peak: (dBTP) and\n"
             "                       track-gain: (the ReplayGain, dB) follow.\n"
             "  --lyrics             Print one line per lyric change, as the player shows\n"
             "                       it while playing: MM:SS.CC<TAB>LINE<TAB>TEXT, the time\n"
             "                       being that of the block in which the line appears.\n"
             "  --format lrc         With --lyrics: print the LRC file instead.\n"
             "  --playlist OUT       Write an extended M3U playlist of the songs, in order,\n"
             "                       with their lengths, singers and titles, instead of\n"
             "                       rendering: OUT.m3u keeps each path's bytes, OUT.m3u8\n"
             "                       writes a path that is not UTF-8 as a file:// URL.\n"
             "                       Paths are made absolute; songs that do not load are\n"
             "                       named on stderr and left out.\n"
             "  -h, --help           Show this text.\n"
             "\n"
             "Examples:\n"
             "  chorlet-render arirang.ims -o arirang.mp3\n"
             "  chorlet-render songs/*.ims --type opus --loudness -o phone/\n"
             "  chorlet-render arirang.ims --rate 48000 --normalize -16 -o arirang.flac\n"
             "  chorlet-render --info --loudness songs/*.ims\n"
             "\n"
             "Control characters in song texts and file names are printed as \\xHH, and\n"
             "bytes of a title or lyric that do not decode as U+FFFD.\n"
             "Instruments the bank lacks are listed on stderr; the song still renders.\n"
             "Errors name the file and the reason on stderr; the other songs are still\n"
             "done, and the exit status is 1 when any song failed. On SIGINT or SIGTERM\n"
             "unfinished files are removed and the program ends by that signal.\n");
}

int outputRate(const RenderOptions& options, AudioKind kind)
{
    // Zero stands for no --rate; the option itself can never store it, because parseWhole refuses
    // anything below LeastRate.
    return options.rate ? options.rate : defaultRate(kind);
}

std::string outputKindProblem(const RenderOptions& options, AudioKind kind)
{
    // Asked first, since the rate and quality rules are of no interest for a format that the
    // library at hand cannot write at all. A zero from sndfileFormat is taken to mean just that.
    if (!sndfileFormat(kind, 0))
        return translatedFormat(_("this libsndfile cannot write .%s files (for MP3 it needs LAME)"),
                                audioExtension(kind));
    // Only a rate that was asked for is checked; the format's own default is taken as it is.
    if (options.rate) {
        const std::string problem = rateProblem(kind, options.rate);
        if (!problem.empty())
            return "--rate: " + problem;
    }
    // given decides and not the value, because 0 is a real setting: the best for MP3 and the
    // lowest for Ogg.
    if (options.quality.given) {
        const std::string problem = qualityProblem(kind, options.quality.value);
        if (!problem.empty())
            return problem;
    }
    // Only tagging is refused here. --normalize changes the samples themselves and so goes with
    // WAV and raw files too.
    if (options.loudness && (kind == AudioKind::Wav || kind == AudioKind::Raw))
        return _(
            "--loudness writes tags, which WAV and raw files do not hold: write .flac, .ogg, .mp3 or .opus");
    return {};
}

bool runOutputKind(const RenderOptions& options, bool folder, AudioKind& kind, std::string& error)
{
    // In a folder there is no output extension to go by, so the options alone decide: --raw first,
    // then --type, then WAV. parseRenderOptions refuses --raw together with --type, so after it
    // the order hides no conflict.
    if (folder) {
        kind = options.raw ? AudioKind::Raw : options.type.value_or(AudioKind::Wav);
        return true;
    }
    // This failure leaves error as it was, whereas the mismatch below fills it in. A caller that
    // passes an empty error can tell the two apart.
    if (!audioKindFor(options.output, options.raw, kind))
        return false;
    // For a single file --type may only confirm what the name says: "-o a.flac --type flac"
    // passes, "-o a.mp3 --type ogg" is refused rather than one of the two winning silently.
    if (options.type && *options.type != kind) {
        error = translatedFormat(_("--type %s does not match the extension of %s"),
                                 audioExtension(*options.type), options.output.c_str());
        return false;
    }
    return true;
}

// Works in two passes: the loop stores each value as it comes and stops at the first bad one, then
// the checks below look at the options together, so their order on the command line does not
// matter for those. When it returns false, options may be partly filled and should not be used.
// badVoice may be null; it becomes true only when a --mute or --solo list is refused, so the
// caller can treat that case apart from other errors.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error, int defaultJobs,
                        bool* badVoice)
{
    if (badVoice)
        *badVoice = false;
    // Kept out of options until the loop ends, because the task can only be settled once every
    // argument has been seen.
    bool info = false, lyrics = false, help = false, formatGiven = false;
    // The defaults go in before the loop, so that -j and --max-seconds simply overwrite them. The
    // length limit starts at 10800 x 22050 = 238140000 samples.
    options.jobs = defaultJobs;
    options.maxSamples = std::llround(DefaultMaxSeconds * SampleRate);
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Fetches the argument after the current option and moves i past it, so the loop does not
        // meet it again. It is taken whatever it looks like, which is what lets "--normalize -16"
        // work; it also means that "-o --raw" names a file called --raw. arg still holds the
        // option's own name for the message.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = translatedFormat(_("%s needs a value"), arg.c_str());
                return false;
            }
            into = argv[++i];
            return true;
        };
        // After "--" everything is a song, even a name that begins with a dash. A lone "-" and an
        // empty argument count as songs as well and do not reach the option names below.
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
            // Zero is allowed and means a limit of no samples at all.
            if (!parseSeconds(text, 0, Day, options.limitSamples)) {
                error = translatedFormat(_("--seconds needs a number of seconds from 0 to 86400, not '%s'"),
                                         text.c_str());
                return false;
            }
            // A flag of its own, since a limitSamples of 0 would not show whether a limit was
            // given. The --repeat-this check further down relies on it.
            options.limited = true;
        } else if (arg == "--start") {
            std::string text;
            if (!value(text))
                return false;
            // Read digit by digit and not through parseSeconds, so that the start is always
            // rounded down to the sample the time falls in: 0.7 gives 15435.
            if (!parseStartSample(text, static_cast<int64_t>(Day), options.startSample)) {
                error = translatedFormat(_("--start needs a number of seconds from 0 to 86400, not '%s'"),
                                         text.c_str());
                return false;
            }
        } else if (arg == "--max-seconds") {
            std::string text;
            if (!value(text))
                return false;
            // The least is 1 here, so that a limit of 0, which would refuse every song with any
            // length, cannot be set.
            if (!parseSeconds(text, 1, LongestMaxSeconds, options.maxSamples)) {
                error = translatedFormat(
                    _("--max-seconds needs a number of seconds from 1 to 31536000, not '%s'"), text.c_str());
                return false;
            }
        } else if (arg == "-j" || arg == "--jobs") {
            std::string text;
            if (!value(text))
                return false;
            // -j and --jobs share this branch, and the message names whichever was typed. If the
            // option is repeated, the last value stands.
            if (!parseWhole(text, 1, 256, options.jobs)) {
                error = translatedFormat(_("%s needs a number of songs from 1 to 256, not '%s'"), arg.c_str(),
                                         text.c_str());
                return false;
            }
        } else if (arg == "--format") {
            std::string text;
            if (!value(text))
                return false;
            if (text != "plain" && text != "lrc") {
                error = translatedFormat(_("--format is plain or lrc, not '%s'"), text.c_str());
                return false;
            }
            options.lyricsFormat = text == "lrc" ? LyricsFormat::Lrc : LyricsFormat::Plain;
            // Remembered apart from the format itself, so that "--format plain" without --lyrics
            // can be refused too.
            formatGiven = true;
        } else if (arg == "--mute" || arg == "--solo") {
            std::string text;
            if (!value(text))
                return false;
            // Both options go through the same parser and differ only in the list they fill. arg
            // is handed over along with the text, and the reason for a refusal comes back in
            // error.
            if (!addVoiceList(arg, text, arg == "--mute" ? options.voices.muted : options.voices.soloed,
                              error)) {
                if (badVoice)
                    *badVoice = true;
                return false;
            }
        } else if (arg == "--stems") {
            options.stems = true;
        } else if (arg == "--type") {
            std::string text;
            if (!value(text))
                return false;
            AudioKind kind;
            if (!audioKindNamed(text, kind)) {
                error = translatedFormat(_("--type is wav, flac, ogg, mp3 or opus, not '%s'"), text.c_str());
                return false;
            }
            // Stored only after the name was recognized. Whether it agrees with the output's
            // extension is left to runOutputKind, as -o may still follow.
            options.type = kind;
        } else if (arg == "--rate") {
            std::string text;
            if (!value(text))
                return false;
            if (!parseWhole(text, LeastRate, MostRate, options.rate)) {
                error = translatedFormat(_("--rate needs a rate in Hz from 8000 to 192000, not '%s'"),
                                         text.c_str());
                return false;
            }
        } else if (arg == "--quality") {
            std::string text;
            if (!value(text))
                return false;
            if (!parseNumber(text, options.quality.value)) {
                error = translatedFormat(_("--quality needs a number, not '%s'"), text.c_str());
                return false;
            }
            // The range is not checked yet, because it depends on the format: 9 is the end of the
            // scale for MP3, while Opus takes a bitrate up to 256.
            options.quality.given = true;
        } else if (arg == "--loudness") {
            options.loudness = true;
        } else if (arg == "--normalize") {
            std::string text;
            if (!value(text))
                return false;
            double target = 0;
            // Parsed into a local first, so options.normalize only receives a value within the
            // bounds. Both -70 and 0 are accepted.
            if (!parseNumber(text, target) || target < LeastTarget || target > MostTarget) {
                error = translatedFormat(_("--normalize needs a loudness in LUFS from -70 to 0, not '%s'"),
                                         text.c_str());
                return false;
            }
            options.normalize = target;
        } else if (arg == "--no-lrc") {
            options.writeLrc = false;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--repeat-this") {
            options.repeatThis = true;
        } else if (arg == "--playlist") {
            if (!value(options.playlist))
                return false;
        } else if (arg == "--info") {
            info = true;
        } else if (arg == "--lyrics") {
            lyrics = true;
        } else if (arg == "-h" || arg == "--help") {
            // Only noted, so the remaining arguments are still read: an unknown option anywhere on
            // the line is reported instead of the help.
            help = true;
        } else {
            // Values have to be separate arguments, so "--rate=48000" and "-j4" end up here as
            // well.
            error = translatedFormat(_("unknown option %s"), arg.c_str());
            return false;
        }
    }

    // Comes before the checks on combinations, so that a bare --help is not answered with a
    // complaint about missing songs.
    if (help) {
        options.task = RenderTask::Help;
        return true;
    }
    // Adds the three as 0 or 1, so any two of them give 2 and are refused. --playlist has no flag;
    // its non-empty path stands for it.
    if (int(info) + int(lyrics) + int(!options.playlist.empty()) > 1) {
        error = _("--info, --lyrics and --playlist cannot be combined");
        return false;
    }
    // At most one of the three is set by now, so the order of the tests decides nothing. Rendering
    // is what remains when none is.
    options.task = info                        ? RenderTask::Info
                   : lyrics                    ? RenderTask::Lyrics
                   : !options.playlist.empty() ? RenderTask::Playlist
                                               : RenderTask::Render;
    if (options.songs.empty()) {
        error = _("no song given (see --help)");
        return false;
    }
    // Tested for all tasks, because a song that starts over each time never reaches an end of its
    // own; --max-seconds does not count as a stop here.
    if (options.repeatThis && !options.limited) {
        error = _("--repeat-this plays without end; give --seconds too");
        return false;
    }
    if (options.task == RenderTask::Render && options.output.empty()) {
        error = _("no output given: use -o FILE or -o FOLDER");
        return false;
    }
    // A false writeLrc is the trace that --no-lrc leaves. Options that only shape rendered files
    // are refused with the other tasks, here and in the next two checks, instead of being ignored.
    if (options.task != RenderTask::Render && (!options.output.empty() || options.raw || !options.writeLrc)) {
        error = _("-o, --raw and --no-lrc only apply when rendering");
        return false;
    }
    if (options.task != RenderTask::Render && (options.voices.any() || options.stems)) {
        error = _("--mute, --solo and --stems only apply when rendering");
        return false;
    }
    if (options.task != RenderTask::Render && (options.type || options.quality.given || options.normalize)) {
        error = _("--type, --quality and --normalize only apply when rendering");
        return false;
    }
    // Plain --info renders nothing, so a rate would have no effect; with --loudness the song is
    // measured at that rate.
    if (options.task == RenderTask::Info && options.rate && !options.loudness) {
        error = _("with --info, --rate only applies together with --loudness");
        return false;
    }
    // What is left for this check is --lyrics and --playlist: "--info --loudness --rate 48000"
    // passes, "--lyrics --rate 48000" stops here.
    if (options.task != RenderTask::Render && options.task != RenderTask::Info &&
        (options.loudness || options.rate)) {
        error = _("--rate and --loudness only apply when rendering, or with --info");
        return false;
    }
    // Both choose the format, and runOutputKind would let --raw win in a folder without a word
    // about --type.
    if (options.raw && options.type) {
        error = _("--raw and --type cannot be combined");
        return false;
    }
    if (formatGiven && options.task != RenderTask::Lyrics) {
        error = _("--format only applies with --lyrics");
        return false;
    }
    return true;
}
