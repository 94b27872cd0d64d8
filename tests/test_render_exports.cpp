// chorlet-render's files in the forms people share, read back by other
// programs: ffprobe for kind, rate, length and tags, Python's mutagen for the
// lyrics and gain tags, ffmpeg's ebur128 filter for loudness and ffmpeg's
// decoders for the samples of the lossy kinds.

#include "background_render.h"
#include "fixture_builder.h"
#include "program_output.h"
#include "tools/soundcheck/sound_analysis.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Empty fields are kept and the last field is added even when nothing follows the final separator,
// so the result holds at least one entry. "a", tab, tab, "b" gives three fields, the middle one
// empty. The lyrics test relies on this, because a printed line whose text is empty must still
// split into three fields.
std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(line.substr(start, at - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Both slots heard, the modulator fed back on itself so that the voice is
// rich in overtones up to the top of the band; level 0 is the loudest.
std::array<int, 28> brass(int level)
{
    // The modulator stays 8 level steps quieter than the carrier, capped at 63: level 0 gives 8
    // and 0, level 24 gives 32 and 24.
    OperatorSpec modulator{.mult = 1,
                           .feedback = 4,
                           .attack = 15,
                           .sustaining = 1,
                           .release = 6,
                           .level = std::min(63, level + 8)};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    return timbreValues(modulator, carrier);
}

// "한글 Song", and the singer "별", as the files' tags must carry them.
const std::string Title = "한글 Song";
const std::string Singer = "별";

// The correlation of a decoded file with the samples it was made from, at
// the delay (within maxLag samples) that lines up half a second from the
// middle of the song best.
double alignedCorrelation(const std::vector<float>& reference, const std::vector<float>& decoded, long maxLag,
                          int rate)
{
    // Half a second is matched. The reference must be long enough to leave maxLag samples on both
    // sides of it, so that no lag tried reaches before the first decoded sample. At 22050 Hz and a
    // lag of 2048 that takes 11025 + 4096 = 15121 samples; a shorter reference returns 0, which
    // fails the caller's threshold.
    const size_t count = size_t(rate / 2);
    if (reference.size() < count + 2 * size_t(maxLag))
        return 0;
    const size_t from = (reference.size() - count) / 2;
    // Normalized by the energy of both signals, so a mere change of volume does not lower the
    // result. Positions outside the decoded file are left out of all three sums, and silence on
    // either side gives 0 instead of a division by zero.
    auto correlation = [&](long lag, size_t start, size_t length) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = start; i < start + length; ++i) {
            const long j = long(i) + lag;
            if (j < 0 || size_t(j) >= decoded.size())
                continue;
            xy += double(reference[i]) * decoded[size_t(j)];
            xx += double(reference[i]) * reference[i];
            yy += double(decoded[size_t(j)]) * decoded[size_t(j)];
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    };
    long best = 0;
    double bestCorrelation = -1;
    // Tries each lag in turn, 4097 of them for a maxLag of 2048, over the middle half second only.
    // That keeps the search affordable; the whole song is compared once, below.
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        const double c = correlation(lag, from, count);
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = lag;
        }
    }
    // The lag found in the middle is applied to the whole song, so a gap or a drift elsewhere in
    // the decoded file still lowers the result.
    return correlation(best, 0, reference.size());
}

// The power of x in bands of bandHz from 0 Hz up: Welch's average over
// Blackman-Harris windowed segments of a fifth of a second, one every tenth,
// zero-padded. The segments are the same stretches of the song at any rate,
// so each band is measured through the same window at every rate, and the
// window's sidelobes (-92 dB) keep a loud band from showing in a quiet one.
std::vector<double> bandPowers(const std::vector<float>& x, int rate, double bandHz)
{
    // The transform's size n is the first power of two that is at least four segments long. At
    // 22050 Hz a segment is 4410 samples and n is 32768; at 8000 Hz they are 1600 and 8192.
    const size_t length = size_t(rate / 5);
    size_t n = 1;
    while (n < 4 * length)
        n <<= 1;
    std::vector<double> window(length);
    double windowPower = 0;
    for (size_t i = 0; i < length; ++i) {
        const double t = 2 * M_PI * double(i) / double(length);
        // The four terms add up to 1 at the middle of the segment and nearly cancel at its ends.
        // The sum of the squares is kept to divide the window's own effect out of the powers
        // below.
        window[i] = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowPower += window[i] * window[i];
    }
    // The extra entry takes the incomplete band under the Nyquist frequency: at 22050 Hz with 250
    // Hz bands, 11025 / 250 = 44.1, so there are 45 bands. The bins used lie below rate / 2, which
    // keeps their index inside the vector.
    std::vector<double> power(size_t(rate / 2 / bandHz) + 1, 0.0);
    int segments = 0;
    std::vector<std::complex<double>> a(n);
    // Segments overlap by half, and a tail shorter than a whole segment is not measured.
    for (size_t start = 0; start + length <= x.size(); start += length / 2, ++segments) {
        // The transform works in place, so the buffer still holds the last segment's spectrum
        // here. Clearing it all also restores the zeros that pad the segment from length up to n.
        std::fill(a.begin(), a.end(), 0.0);
        for (size_t i = 0; i < length; ++i)
            a[i] = x[start + i] * window[i];
        fourierTransform(a);
        // Bin 0, the constant offset, is skipped. The other bins count twice, for the mirrored
        // half of a real signal's spectrum. Divided by the window's power and n, the bands add up
        // to about the mean square of the signal: a full-scale sine comes to 0.5, or -3 dB.
        for (size_t k = 1; k < n / 2; ++k) {
            const double hz = double(k) * rate / double(n);
            power[size_t(hz / bandHz)] += 2 * std::norm(a[k]) / (windowPower * double(n));
        }
    }
    // Input shorter than one segment leaves segments at 0; dividing by 1 then returns bands of
    // zero power instead of NaN.
    for (double& p : power)
        p /= std::max(segments, 1);
    return power;
}

double decibels(double power)
{
    // The floor turns zero power into -300 dB rather than minus infinity, so empty bands can still
    // be subtracted and compared.
    return 10 * std::log10(std::max(power, 1e-30));
}

// Integrated loudness and true peak as ffmpeg's ebur128 filter measures
// them, of one file or of several played one after the other.
struct Measured {
    // Both start as NaN because a comparison with NaN fails: if no summary is found, the checks on
    // these figures fail too, where a 0 could pass for a measurement.
    double integrated = NAN;  // LUFS
    double truePeak = NAN;    // dBTP
};

// Gives each test a folder of its own and the steps to work in it. tune() writes a song with its
// bank and lyrics, render() runs the program on it, and probe(), tags(), loudness() and decode()
// have other programs read the result. All of these go through shell(), which overwrites the same
// two output files each time, so an Outcome carries copies of their text.
class Exports : public ::testing::Test {
protected:
    // Runs command through the shell in the fixture's folder.
    Outcome shell(const std::string& command, const std::string& setup = {})
    {
        // These two files land in the folder under test, so a test that lists that folder after a
        // run has to leave them out.
        const std::string out = folder.path("stdout.txt"), err = folder.path("stderr.txt");
        std::string line = "cd " + quote(folder.folder()) + " && ";
        if (!setup.empty())
            line += setup + " && ";
        // setup runs in the same shell as the command, so a ulimit or an export holds for that
        // command and ends with it. The && skips the command when setup fails. The redirections
        // belong to the command alone.
        line += command + " >" + quote(out) + " 2>" + quote(err);
        Outcome result;
        const int status = std::system(line.c_str());
        // -1 is no possible exit code, so a shell ended by a signal matches neither the 0 nor the
        // 1 that the tests expect.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    Outcome render(const std::string& args, const std::string& setup = {})
    {
        // args reaches the shell unquoted, so that it splits into separate words; a file name with
        // a space in it would need its own quotes.
        return shell(quote(CHORLET_RENDER) + " " + args, setup);
    }

    // A song of about seconds: three voices in arpeggios, at level (0 the
    // loudest), titled "한글 Song", with its bank and, when asked, Korean
    // lyrics of three lines sung by "별".
    std::string tune(const std::string& name, int level, int seconds, bool lyrics = false)
    {
        ImsHeaderFields header;
        header.title = johabText({0xD065, 0x8B69, ' ', 'S', 'o', 'n', 'g'});
        ImsEventBuilder events;
        for (int voice = 0; voice < 3; ++voice)
            events.program(voice, 0);
        // 120 beats a minute of 48 ticks: a step of 12 ticks is an eighth of a second.
        const int steps = seconds * 8;
        // A note starts at step s on voice s % 3 and ends after step s + 2, so it lasts 36 ticks,
        // 3/8 of a second, and stops just before its voice plays again. The root climbs by 2 each
        // second from 48 to 56 and then starts over; the velocity runs from 100 to 126.
        for (int step = 0; step < steps; ++step) {
            const int root = 48 + (step / 8) % 5 * 2;
            events.noteOn(step % 3, root + 12 * (step % 3) + (step * 7) % 12, 100 + step % 27).wait(12);
            // The + 84, a multiple of 12, keeps the remainder from going negative in the first two
            // steps: step 0 gives -14 + 84 = 70 and 70 % 12 = 10, where -14 % 12 is -2 in C++.
            events.noteOff((step + 1) % 3, root + 12 * ((step + 1) % 3) + ((step - 2) * 7 + 84) % 12);
        }
        // Bank, song and lyrics share one stem in one folder. The tests name only the .ims file on
        // the command line, yet expect the singer from the .iss file in the tags.
        folder.writeBank(name + ".bnk", {{"BRASS", brass(level)}});
        const std::string path = folder.writeSong(name + ".ims", header, events.finish(), {"BRASS"});
        // At 96 ticks a second the cues fall at 0.75, 2.25, 3.75 and 5.25 seconds (9 x 8 = 72
        // ticks, 72 / 96 = 0.75). The --start 2.2 of the lyrics test therefore begins just before
        // the second line. The last cue has index -1 and points at none of the three lines.
        if (lyrics) {
            IssContent content;
            content.singer = johabText({0xA569});
            content.lines = {johabText({0xB461, 0x9FA1, 0x9C77}), johabText({0xB461, 0x8861}),
                             johabText({0x8B61, 0x9481})};
            // In units of 8 ticks: a line each second and a half.
            content.cues = {{9, 0}, {27, 1}, {45, 2}, {63, -1}};
            folder.writeLyrics(name + ".iss", content);
        } else {
            // Without lyrics the file still names the singer, so the artist tag can be checked for
            // these songs too.
            IssContent content;
            content.singer = johabText({0xA569});
            folder.writeLyrics(name + ".iss", content);
        }
        return path;
    }

    // ffprobe's view of a file: codec_name, sample_rate, channels, duration,
    // and the title and artist tags as tag:title and tag:artist, wherever
    // the container keeps them.
    std::map<std::string, std::string> probe(const std::string& path)
    {
        // Tags are asked for at both levels because containers differ in where they keep them: Ogg
        // files in the stream, others in the format section. Without wrappers, the output is plain
        // key=value lines.
        const Outcome r =
            shell(quote(FFPROBE) +
                  " -v error -show_entries "
                  "stream=codec_name,sample_rate,channels:stream_tags=title,artist:"
                  "format=duration,start_time:format_tags=title,artist -of default=noprint_wrappers=1 " +
                  quote(path));
        // EXPECT and not ASSERT, here and in the other helpers that return a value: a fatal
        // assertion returns without one, so it compiles only in a void function.
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> values;
        for (const std::string& line : linesOf(r.out)) {
            // Only the first equals sign splits the line, so a value may contain others.
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            std::string key = line.substr(0, equals);
            // The case of tag names varies with the container, so they are lowered to give the
            // callers one spelling. When a key comes twice, emplace keeps the first value.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            values.emplace(key, line.substr(equals + 1));
        }
        return values;
    }

    // mutagen's reading of a file's tags (tests/read_tags.py), as name and
    // value pairs in the file's order; an MP3's SYLT entries come as
    // ("SYLT", "MS<TAB>TEXT").
    std::vector<std::pair<std::string, std::string>> tags(const std::string& path)
    {
        const Outcome r = shell(quote(PYTHON) + " " + quote(READ_TAGS) + " " + quote(path));
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const std::string& line : linesOf(r.out)) {
            const size_t tab = line.find('\t');
            std::string value;
            // The first tab ends the name; a line without one is all name, with an empty value. In
            // the value, backslash-n becomes a line break, backslash-t a tab, and a backslash
            // before another character yields that character. A lone backslash at the end stays as
            // it is.
            for (size_t i = tab == std::string::npos ? line.size() : tab + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char next = line[++i];
                    value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else {
                    value += line[i];
                }
            }
            pairs.emplace_back(line.substr(0, tab), value);
        }
        return pairs;
    }

    // Returns all the values under a name, in order, so that one comparison with a one-element
    // vector catches a missing tag, a wrong one and a tag written twice.
    static std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& pairs,
                                             const std::string& name)
    {
        std::vector<std::string> values;
        for (const auto& [key, value] : pairs)
            if (key == name)
                values.push_back(value);
        return values;
    }

    Measured loudness(const std::vector<std::string>& paths)
    {
        // Two paths give the filter "[0:a][1:a]concat=n=2:v=0:a=1,ebur128=peak=true": the files
        // are joined first and measured as one programme. A single path goes the same way with
        // n=1.
        std::string inputs, joined;
        for (size_t i = 0; i < paths.size(); ++i) {
            inputs += " -i " + quote(paths[i]);
            joined += "[" + std::to_string(i) + ":a]";
        }
        const std::string filter =
            joined + "concat=n=" + std::to_string(paths.size()) + ":v=0:a=1,ebur128=peak=true";
        const Outcome r = shell(quote(FFMPEG) + " -hide_banner -nostats" + inputs + " -filter_complex " +
                                quote(filter) + " -f null -");
        EXPECT_EQ(r.status, 0) << r.err;
        // The summary at the end: "I:   -19.6 LUFS" and, under "True peak:", "Peak:  -0.8 dBFS".
        Measured measured;
        // ffmpeg logs to stderr, and the filter can print running figures there with the same "I:"
        // label. Reading starts at the last summary so that only the final values count.
        const size_t summary = r.err.rfind("Summary:");
        EXPECT_NE(summary, std::string::npos) << r.err;
        // Returns early because substr would throw when given npos.
        if (summary == std::string::npos)
            return measured;
        std::istringstream in(r.err.substr(summary));
        // Whole words are compared, so "LRA:" is not taken for "I:", nor the heading "True peak:"
        // for "Peak:".
        for (std::string word; in >> word;) {
            if (word == "I:")
                in >> measured.integrated;
            else if (word == "Peak:")
                in >> measured.truePeak;
        }
        return measured;
    }

    // The samples ffmpeg decodes from a file, at rate Hz, scaled to +-1.
    std::vector<float> decode(const std::string& path, int rate)
    {
        // The same raw file serves each call, hence -y, which lets ffmpeg overwrite it without
        // asking. ffmpeg resamples when the file's own rate differs from the one asked for.
        const std::string raw = folder.path("decoded.f32");
        const Outcome r = shell(quote(FFMPEG) + " -v error -y -i " + quote(path) + " -f f32le -ac 1 -ar " +
                                std::to_string(rate) + " " + quote(raw));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string bytes = readText(raw);
        // Whole floats only; stray bytes at the end are dropped. The bytes are copied into the
        // vector rather than read through a cast pointer, as a string's data need not be aligned
        // for floats. The format f32le assumes a little-endian machine.
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::copy(bytes.data(), bytes.data() + samples.size() * sizeof(float),
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    FixtureFolder folder;
};

// A gain text as ReplayGain writes it: "-7.03 dB".
double gainOf(const std::string& text)
{
    // A text of three characters or fewer is compared as an empty string and so fails. strtod
    // stops at the space before the unit.
    EXPECT_EQ(text.size() > 3 ? text.substr(text.size() - 3) : "", " dB") << text;
    return std::strtod(text.c_str(), nullptr);
}

TEST_F(Exports, EveryKindReadsBackWithItsCodecRateLengthAndTags)
{
    tune("tune", 0, 5);
    ASSERT_EQ(render("tune.ims -o tune.wav").status, 0);
    // The length comes from the rendered samples at the song's own rate, one channel, and is what
    // the cases marked 0 are held against. The check below also makes sure that the excerpts,
    // which end at 3.5 seconds at the latest, lie within the song.
    const double seconds = double(readShorts(folder.path("tune.wav")).size()) / 22050;
    ASSERT_GT(seconds, 4.5);

    struct Case {
        const char* file;
        const char* options;
        const char* codec;
        int rate;
        double seconds;  // 0: the whole song
    } cases[] = {
        {"a.wav", "", "pcm_s16le", 22050, 0},
        {"b.flac", "--rate 44100", "flac", 44100, 0},
        {"c.ogg", "--rate 48000", "vorbis", 48000, 0},
        {"d.mp3", "", "mp3", 22050, 0},
        {"e.mp3", "--rate 44100 --quality 0", "mp3", 44100, 0},
        {"f.opus", "", "opus", 48000, 0},
        {"g.opus", "--quality 32 --start 1 --seconds 2.5", "opus", 48000, 2.5},
        {"h.mp3", "--rate 8000 --start 1 --seconds 2.5", "mp3", 8000, 2.5},
        {"i.wav", "--rate 96000 --seconds 2", "pcm_s16le", 96000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome r = render("tune.ims " + std::string(c.options) + " -o " + c.file);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Not const, because operator[] inserts an empty string for a key that ffprobe did not
        // print; the comparison then fails, or the duration reads as 0.
        std::map<std::string, std::string> read = probe(folder.path(c.file));
        EXPECT_EQ(read["codec_name"], c.codec);
        EXPECT_EQ(read["sample_rate"], std::to_string(c.rate));
        EXPECT_EQ(read["channels"], "1");
        // An MP3's start is the encoder's delay, which the LAME tag tells
        // decoders to skip, and ffprobe counts it into the duration.
        double probed = std::strtod(read["duration"].c_str(), nullptr);
        if (read["codec_name"] == "mp3")
            probed -= std::strtod(read["start_time"].c_str(), nullptr);
        EXPECT_NEAR(probed, c.seconds ? c.seconds : seconds, 0.06);
        EXPECT_EQ(read["tag:title"], Title);
        EXPECT_EQ(read["tag:artist"], Singer);
    }
}

// The program's own --lyrics output is the yardstick: the tags in each file, and the .lrc beside
// it, must hold the same lines at the same times, also when rendering starts partway into the
// song.
TEST_F(Exports, LyricsTravelInsideTheFileTimedAsTheyArePrinted)
{
    tune("sung", 0, 8, true);
    struct Case {
        const char* options;
        const char* file;
    } cases[] = {{"", "sung.mp3"},
                 {"--start 2.2 --rate 44100", "later.mp3"},
                 {"", "sung.flac"},
                 {"--no-lrc", "bare.ogg"},
                 {"--start 2.2", "later.opus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Only --start is passed on to the --lyrics runs. It shifts the times, so both sides need
        // it, while --rate is refused together with --lyrics.
        const std::string start =
            std::string(c.options).find("--start") != std::string::npos ? "--start 2.2 " : "";
        const Outcome r = render("sung.ims " + std::string(c.options) + " -o " + c.file);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> printed = linesOf(render(start + "--lyrics sung.ims").out);
        const std::string lrc = render(start + "--lyrics --format lrc sung.ims").out;
        ASSERT_GE(printed.size(), 2u);
        const auto read = tags(folder.path(c.file));
        const std::string name = fs::path(c.file).stem().string();
        const bool lrcBeside = std::string(c.options).find("--no-lrc") == std::string::npos;
        // Two cases share the stem "sung" and so write the same .lrc. The --no-lrc case needs a
        // stem of its own, or a file left by an earlier case would be found here.
        EXPECT_EQ(namesIn(folder.folder()).count(name + ".lrc"), lrcBeside ? 1u : 0u);
        if (lrcBeside) {
            EXPECT_EQ(readText(folder.path(name + ".lrc")), lrc);
        }

        if (fs::path(c.file).extension() != ".mp3") {
            // This holds for bare.ogg too: --no-lrc leaves out the file beside the song, not the
            // lyrics inside it.
            EXPECT_EQ(valuesOf(read, "LYRICS"), std::vector<std::string>{lrc});
            continue;
        }
        EXPECT_EQ(valuesOf(read, "id3-version"), std::vector<std::string>{"2.3"});
        EXPECT_EQ(valuesOf(read, "TIT2"), std::vector<std::string>{Title});
        EXPECT_EQ(valuesOf(read, "TPE1"), std::vector<std::string>{Singer});
        // Milliseconds, one entry per line --lyrics prints, at its time.
        EXPECT_EQ(valuesOf(read, "SYLT-format"), std::vector<std::string>{"2"});
        const std::vector<std::string> synced = valuesOf(read, "SYLT");
        ASSERT_EQ(synced.size(), printed.size());
        std::string plain;
        for (size_t i = 0; i < printed.size(); ++i) {
            // A printed line has three fields, the time first and the text last; a synced entry
            // has two, milliseconds and text.
            const std::vector<std::string> line = split(printed[i], '\t'), entry = split(synced[i], '\t');
            ASSERT_EQ(line.size(), 3u);
            ASSERT_EQ(entry.size(), 2u);
            const long ms = std::strtol(entry[0].c_str(), nullptr, 10);
            char time[48];
            // Milliseconds are cut down to the minutes, seconds and hundredths that --lyrics
            // prints: 2250 becomes 00:02.25 and 75250 becomes 01:15.25.
            std::snprintf(time, sizeof time, "%02ld:%02ld.%02ld", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
            EXPECT_EQ(time, line[0]);
            EXPECT_EQ(entry[1], line[2]);
            // An entry with no text has its own place in the synced lyrics but adds no line to the
            // plain ones.
            if (!line[2].empty())
                plain += (plain.empty() ? "" : "\n") + line[2];
        }
        // The value is the language code, a tab and the text of the unsynchronized lyrics.
        EXPECT_EQ(valuesOf(read, "USLT"), std::vector<std::string>{"kor\t" + plain});
    }
}

TEST_F(Exports, WrittenGainsAgreeWithWhatFfmpegMeasures)
{
    // Three songs some 8 dB apart, into one folder of each kind.
    const std::vector<std::string> songs = {"loud", "middle", "quiet"};
    tune("loud", 0, 6, true);
    tune("middle", 10, 6);
    tune("quiet", 20, 6);
    // Filled only in the FLAC round, in the order of songs: 0 is loud, 1 middle and 2 quiet.
    std::vector<double> loudnessOf;
    for (const std::string kind : {"flac", "ogg", "mp3", "opus"}) {
        SCOPED_TRACE(kind);
        const Outcome r =
            render("--loudness --type " + kind + " loud.ims middle.ims quiet.ims -o " + kind + "/");
        ASSERT_EQ(r.status, 0) << r.err;
        // Exact equality also shows that no temporary file stays behind. The songs without lyric
        // lines still get an .lrc.
        EXPECT_EQ(namesIn(folder.path(kind)),
                  (std::set<std::string>{"loud." + kind, "loud.lrc", "middle." + kind, "middle.lrc",
                                         "quiet." + kind, "quiet.lrc"}));
        std::vector<std::string> paths;
        // A set, so that the three songs leave a single entry only when they all carry the same
        // album gain.
        std::set<std::string> albumGains;
        for (const std::string& song : songs) {
            SCOPED_TRACE(song);
            const std::string path = folder.path(kind + "/" + song + "." + kind);
            paths.push_back(path);
            const Measured measured = loudness({path});
            if (kind == "flac")
                loudnessOf.push_back(measured.integrated);
            const auto read = tags(path);
            if (kind == "opus") {
                const std::vector<std::string> gain = valuesOf(read, "R128_TRACK_GAIN");
                ASSERT_EQ(gain.size(), 1u);
                // Opus stores the gain in 1/256 dB relative to -23 LUFS. A song measured at -19.6
                // LUFS needs -3.4 dB, written as about -870.
                EXPECT_NEAR(std::strtol(gain[0].c_str(), nullptr, 10) / 256.0, -23 - measured.integrated,
                            0.1);
                EXPECT_TRUE(valuesOf(read, "REPLAYGAIN_TRACK_GAIN").empty());
                EXPECT_TRUE(valuesOf(read, "REPLAYGAIN_TRACK_PEAK").empty());
                const std::vector<std::string> album = valuesOf(read, "R128_ALBUM_GAIN");
                ASSERT_EQ(album.size(), 1u);
                albumGains.insert(album[0]);
                continue;
            }
            // In an MP3 these values sit in user-defined text frames, which the tag reader lists
            // under TXXX: and the name.
            const std::string prefix = kind == "mp3" ? "TXXX:" : "";
            const std::vector<std::string> gain = valuesOf(read, prefix + "REPLAYGAIN_TRACK_GAIN");
            const std::vector<std::string> peak = valuesOf(read, prefix + "REPLAYGAIN_TRACK_PEAK");
            ASSERT_EQ(gain.size(), 1u);
            ASSERT_EQ(peak.size(), 1u);
            // ReplayGain refers to -18 LUFS, 5 dB above the Opus reference: the same -19.6 LUFS
            // song gets about +1.60 dB.
            EXPECT_NEAR(gainOf(gain[0]), -18 - measured.integrated, 0.1);
            const double writtenPeak = std::strtod(peak[0].c_str(), nullptr);
            EXPECT_GT(writtenPeak, 0);
            // ffmpeg finds the true peak at 48000 Hz and prints it to a tenth.
            if (kind == "flac") {
                // The tag holds a linear peak, where 1 is full scale and 0.5 is about -6 dB;
                // ffmpeg's figure is already in decibels.
                EXPECT_NEAR(20 * std::log10(writtenPeak), measured.truePeak, 0.3);
            }
            const std::vector<std::string> album = valuesOf(read, prefix + "REPLAYGAIN_ALBUM_GAIN");
            ASSERT_EQ(album.size(), 1u);
            albumGains.insert(album[0]);
            EXPECT_EQ(valuesOf(read, prefix + "REPLAYGAIN_ALBUM_PEAK").size(), 1u);
        }
        // One album value, that of the songs heard one after the other.
        ASSERT_EQ(albumGains.size(), 1u);
        // The files are measured as one long programme. Averaging the three track gains would give
        // another number, since loudness adds up as energy and the loud song weighs most.
        const Measured album = loudness(paths);
        const double written = kind == "opus" ? std::strtol(albumGains.begin()->c_str(), nullptr, 10) / 256.0
                                              : gainOf(*albumGains.begin());
        EXPECT_NEAR(written, (kind == "opus" ? -23 : -18) - album.integrated, 0.2);
    }
    // The songs differ in loudness, or the test shows nothing.
    ASSERT_EQ(loudnessOf.size(), 3u);
    EXPECT_GT(loudnessOf[0] - loudnessOf[1], 3);
    EXPECT_GT(loudnessOf[1] - loudnessOf[2], 3);

    // Tagged, a FLAC file at the song's rate still holds the player's samples.
    ASSERT_EQ(render("middle.ims -o middle.wav").status, 0);
    // Equality sample by sample is possible because FLAC is lossless and neither file is
    // resampled.
    EXPECT_EQ(readShorts(folder.path("flac/middle.flac")), readShorts(folder.path("middle.wav")));

    // --info --loudness prints what the tags hold.
    const Outcome info = render("--info --loudness middle.ims");
    ASSERT_EQ(info.status, 0) << info.err;
    const auto read = tags(folder.path("flac/middle.flac"));
    const std::vector<std::string> lines = linesOf(info.out);
    // The last three lines are read from the end, in the order loudness, true-peak, track-gain, so
    // lines printed before them do not matter. The 10 skipped below is the length of "loudness: ".
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 1], "track-gain: " + valuesOf(read, "REPLAYGAIN_TRACK_GAIN").at(0));
    EXPECT_EQ(lines[lines.size() - 3].rfind("loudness: ", 0), 0u);
    EXPECT_NEAR(std::strtod(lines[lines.size() - 3].substr(10).c_str(), nullptr), loudnessOf[1], 0.1);
    EXPECT_EQ(lines[lines.size() - 2].rfind("true-peak: ", 0), 0u);
}

TEST_F(Exports, NormalizeLandsOnItsTargetAndNeverPastFullScale)
{
    tune("quiet", 24, 6);
    tune("loud", 0, 6);
    struct Case {
        const char* song;
        const char* file;
        const char* options;
        double target;
        // True where reaching the target would push the peak past full scale, so that the program
        // has to settle for less and say so.
        bool lowered;
    } cases[] = {
        {"quiet", "a.flac", "--rate 48000", -16, false},
        {"quiet", "b.wav", "", -20, false},
        {"loud", "c.flac", "--rate 44100", -23, false},
        {"loud", "d.wav", "--rate 48000", -3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The target goes through int because std::to_string of a double would write -16.000000.
        const Outcome r = render(std::string(c.song) + ".ims " + c.options + " --normalize " +
                                 std::to_string(int(c.target)) + " -o " + c.file);
        ASSERT_EQ(r.status, 0) << r.err;
        const Measured measured = loudness({folder.path(c.file)});
        EXPECT_LE(measured.truePeak, 0.0);
        if (!c.lowered) {
            EXPECT_EQ(r.err, "");
            EXPECT_NEAR(measured.integrated, c.target, 0.5);
            continue;
        }
        // "... the gain is lowered to G dB, for L LUFS and a true peak of 0 dBTP"
        const std::vector<std::string> lines = linesOf(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("the gain is lowered"), std::string::npos) << lines[0];
        const size_t for_ = lines[0].find(", for ");
        ASSERT_NE(for_, std::string::npos) << lines[0];
        // The 6 skips ", for " itself, leaving strtod at the loudness the program says it reached.
        const double reached = std::strtod(lines[0].c_str() + for_ + 6, nullptr);
        EXPECT_LT(reached, c.target);
        EXPECT_NEAR(measured.integrated, reached, 0.5);
        // The peak must also come close to full scale: a gain lowered further than necessary would
        // pass the checks above but not this one.
        EXPECT_GT(measured.truePeak, -0.5);
    }
}

TEST_F(Exports, LossyFilesDecodeBackToTheSong)
{
    tune("tune", 4, 6);
    struct Case {
        const char* file;
        const char* options;
        int rate;
    } cases[] = {
        {"a.mp3", "", 22050},
        {"b.mp3", "--rate 44100", 44100},
        {"c.opus", "", 48000},
        {"d.ogg", "", 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(render("tune.ims " + std::string(c.options) + " -o " + c.file).status, 0);
        // The reference is rendered at the rate the lossy file is decoded to, so that sample i of
        // one stands for the same moment as sample i of the other, apart from a constant delay.
        const std::string reference = std::string(c.file) + ".wav";
        ASSERT_EQ(render("tune.ims --rate " + std::to_string(c.rate) + " -o " + reference).status, 0);
        const std::vector<float> rendered = readSamples<float>(folder.path(reference));
        const std::vector<float> decoded = decode(folder.path(c.file), c.rate);
        // Two samples of tolerance: the encoder's delay and padding must not show up as extra
        // length.
        EXPECT_NEAR(double(decoded.size()), double(rendered.size()), 2);
        EXPECT_GT(alignedCorrelation(rendered, decoded, 2048, c.rate), 0.99);
    }
}

TEST_F(Exports, AnotherRateKeepsTheSpectrumBelowTheSongsTopAndAddsNothingAbove)
{
    tune("tune", 0, 6);
    ASSERT_EQ(render("tune.ims -o tune.wav").status, 0);
    const std::vector<float> original = readSamples<float>(folder.path("tune.wav"));
    const double band = 250;
    const std::vector<double> before = bandPowers(original, 22050, band);
    // The song's total power is the yardstick for both limits below, -50 dB for bands worth
    // comparing and -80 dB for noise.
    double total = 0;
    for (double p : before)
        total += p;
    for (int rate : {8000, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const std::string file = "tune" + std::to_string(rate) + ".wav";
        ASSERT_EQ(render("tune.ims --rate " + std::to_string(rate) + " -o " + file).status, 0);
        SF_INFO read;
        const std::vector<float> converted = readSamples<float>(folder.path(file), &read);
        ASSERT_EQ(read.samplerate, rate);
        EXPECT_NEAR(double(converted.size()), original.size() * double(rate) / 22050, 1.0);
        const std::vector<double> after = bandPowers(converted, rate, band);
        // Below the filters' edges (90% of the lower Nyquist), the same power
        // band by band, wherever a band holds any.
        const double top = 0.9 * std::min(11025, rate / 2);
        int compared = 0;
        // Only bands that lie wholly under the edge count. At 8000 Hz the edge is 3600 Hz, which
        // leaves 14 bands; at 44100 Hz it is 9922.5 Hz, which leaves 39.
        for (size_t b = 0; (b + 1) * band <= top; ++b) {
            // In a band more than 50 dB below the whole, small errors would weigh too much for a
            // half-decibel comparison.
            if (decibels(before[b]) < decibels(total) - 50)
                continue;
            ++compared;
            EXPECT_NEAR(decibels(after[b]), decibels(before[b]), 0.5) << b * band << " Hz";
        }
        // Without this count the loop could skip each band and the test would pass having compared
        // nothing.
        EXPECT_GT(compared, 5);
        // Above the song's own top (11025 Hz), nothing but rounding noise.
        double above = 0;
        // The first band is number 45, from 11250 Hz: 11025 x 1.02 / 250 is 44.98, cut to 44, plus
        // 1. That leaves a small margin over the song's top. At 8000 Hz there are no such bands,
        // so the sum stays 0 and the check is skipped.
        for (size_t b = size_t(11025 * 1.02 / band) + 1; b < after.size() && (b + 1) * band < rate / 2; ++b)
            above += after[b];
        if (rate > 22050) {
            EXPECT_LT(decibels(above), decibels(total) - 80);
        }
    }
}

TEST_F(Exports, StemsAtAnotherRateAddUpToTheMixAtThatRate)
{
    tune("tune", 20, 4);
    ASSERT_EQ(render("tune.ims --rate 44100 -o mix.wav").status, 0);
    ASSERT_EQ(render("tune.ims --stems --rate 44100 -o stems/").status, 0);
    EXPECT_EQ(namesIn(folder.path("stems")),
              (std::set<std::string>{"tune.v01.wav", "tune.v02.wav", "tune.v03.wav"}));
    const std::vector<int16_t> mix = readShorts(folder.path("mix.wav"));
    ASSERT_FALSE(mix.empty());
    // Summed as int, since three 16-bit samples can add up to more than 16 bits hold.
    std::vector<int> sum(mix.size(), 0);
    int stems = 0;
    for (const std::string& name : namesIn(folder.path("stems"))) {
        const std::vector<int16_t> stem = readShorts(folder.path("stems/" + name));
        ASSERT_EQ(stem.size(), mix.size()) << name;
        for (size_t i = 0; i < stem.size(); ++i)
            sum[i] += stem[i];
        ++stems;
    }
    // Each file rounds its own samples: half a step each, and the mix's own.
    int worst = 0;
    for (size_t i = 0; i < mix.size(); ++i)
        worst = std::max(worst, std::abs(sum[i] - mix[i]));
    // With three stems and the mix, four roundings of half a step can add up to 2, and (3 + 1 + 1)
    // / 2 is 2. The division rounds up for an even number of stems.
    EXPECT_LE(worst, (stems + 1 + 1) / 2);
    // Silent files would add up perfectly too, so the mix has to contain real sound.
    EXPECT_GT(*std::max_element(mix.begin(), mix.end()), 1000);

    // Any kind: an Opus stem per voice, tagged, without lyrics.
    ASSERT_EQ(render("tune.ims --stems --type opus -o opus/").status, 0);
    EXPECT_EQ(namesIn(folder.path("opus")),
              (std::set<std::string>{"tune.v01.opus", "tune.v02.opus", "tune.v03.opus"}));
    EXPECT_EQ(probe(folder.path("opus/tune.v02.opus"))["tag:title"], Title);
}

TEST_F(Exports, BadValuesSayWhyInOneLineAndWriteNothing)
{
    tune("tune", 0, 2);
    // Taken before the first run, so it holds neither of the two output files; they are removed
    // from the later listings before comparing.
    const std::set<std::string> before = namesIn(folder.folder());
    // A libsndfile built without LAME, as some systems have it.
    const std::string noLame =
        "export LD_PRELOAD=" + quote(LAME_MISSING) + " ASAN_OPTIONS=verify_asan_link_order=0";
    struct Case {
        std::string args;
        std::string setup;
        std::string says;
    } cases[] = {
        {"tune.ims --rate 0 -o x.wav", "", "--rate needs a rate in Hz from 8000 to 192000, not '0'"},
        {"tune.ims --rate 1e9 -o x.wav", "", "not '1e9'"},
        {"tune.ims --rate 44100.5 -o x.flac", "", "not '44100.5'"},
        {"tune.ims --rate 192001 -o x.flac", "", "not '192001'"},
        {"tune.ims --normalize abc -o x.flac", "",
         "--normalize needs a loudness in LUFS from -70 to 0, not 'abc'"},
        {"tune.ims --normalize 3 -o x.flac", "", "not '3'"},
        {"tune.ims --quality best -o x.mp3", "", "--quality needs a number, not 'best'"},
        {"tune.ims --quality 10 -o x.mp3", "", "MP3 takes --quality 0 (best) to 9"},
        {"tune.ims --quality 300 -o x.opus", "", "Opus takes --quality 6 to 256"},
        {"tune.ims --quality 11 -o x.ogg", "", "Ogg Vorbis takes --quality 0 to 10"},
        {"tune.ims --quality 2 -o x.flac", "", "--quality applies to MP3, Ogg Vorbis and Opus files only"},
        {"tune.ims --rate 96000 -o x.mp3", "", "--rate: MP3 holds 8000, 11025"},
        {"tune.ims --rate 44100 -o x.opus", "", "--rate: Opus files are always 48000 Hz, not 44100"},
        {"tune.ims --loudness -o x.wav", "", "--loudness writes tags, which WAV and raw files do not hold"},
        {"tune.ims --loudness --raw -o x.raw", "", "--loudness writes tags"},
        {"tune.ims --type aac -o out/", "", "--type is wav, flac, ogg, mp3 or opus, not 'aac'"},
        {"tune.ims --type mp3 -o x.flac", "", "--type mp3 does not match the extension of x.flac"},
        {"tune.ims --raw --type mp3 -o out/", "", "--raw and --type cannot be combined"},
        {"--info --quality 2 tune.ims", "", "--type, --quality and --normalize only apply when rendering"},
        {"--lyrics --rate 44100 tune.ims", "",
         "--rate and --loudness only apply when rendering, or with --info"},
        {"--playlist l.m3u --loudness tune.ims", "", "--rate and --loudness only apply when rendering"},
        {"--info --rate 44100 tune.ims", "", "with --info, --rate only applies together with --loudness"},
        {"tune.ims -o x.mp3", noLame, "this libsndfile cannot write .mp3 files"},
        {"tune.ims tune.ims --type mp3 -o out/", noLame, "this libsndfile cannot write .mp3 files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = render(c.args, c.setup);
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = linesOf(r.err);
        // Exactly one line: a second message, or a usage text after the first, fails the case.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("chorlet-render: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        std::set<std::string> now = namesIn(folder.folder());
        now.erase("stdout.txt");
        now.erase("stderr.txt");
        // An empty output folder left behind would fail this as well, since several cases name
        // out/ as their target.
        EXPECT_EQ(now, before);
    }
    // The same library writes MP3 when LAME is there.
    EXPECT_EQ(render("tune.ims -o x.mp3").status, 0);
}

TEST_F(Exports, AFailedOrInterruptedFileOfAnyKindLeavesNothing)
{
    tune("tune", 0, 4, true);
    tune("other", 10, 4);
    struct Case {
        const char* args;
    } cases[] = {
        {"tune.ims -o out/x.mp3"},
        {"tune.ims --rate 48000 -o out/x.flac"},
        {"tune.ims -o out/x.opus"},
        {"tune.ims other.ims --loudness --type ogg -o out/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(folder.path("out"));
        fs::create_directories(folder.path("out"));
        // The limit counts blocks of 512 bytes, so no file may grow past 4096. Going over it
        // raises SIGXFSZ, which ends a process by default; the exit status 1 and the message
        // expected here mean the program has to survive the signal and report the failed write.
        const Outcome r = render(c.args, "ulimit -f 8");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(namesIn(folder.path("out")), std::set<std::string>{});
    }

    // Tagging that runs out of room halfway: lyrics too long for the space
    // the file has before its samples, in a file that may not grow.
    ASSERT_EQ(render("tune.ims --no-lrc -o out/whole.flac").status, 0);
    // The size of the complete, tagged file sets the limit for the next run: at least 100 bytes
    // less, rounded down to whole blocks. For 100000 bytes that is 195 blocks, or 99840 bytes. The
    // file is then removed so that the folder starts empty.
    const uintmax_t size = fs::file_size(folder.path("out/whole.flac"));
    fs::remove(folder.path("out/whole.flac"));
    const Outcome r =
        render("tune.ims --no-lrc -o out/x.flac", "ulimit -f " + std::to_string((size - 100) / 512));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(namesIn(folder.path("out")), std::set<std::string>{});
}

TEST_F(Exports, AnInterruptedAlbumLeavesNoFileOfIt)
{
    tune("short", 0, 2);
    // Two hours of one held note: far from done when the signal comes.
    writeHeldNote(folder, "long.ims", 120);

    // With one job the songs are rendered in order, so the short one is done once the long one has
    // a file. The program is started directly, so the signal goes to it and the status is its own.
    BackgroundRender render({"-j", "1", "--loudness", "--type", "mp3", "short.ims", "long.ims", "-o", "out/"},
                            folder.folder(), folder.path("stderr.txt"));
    ASSERT_GT(render.pid, 0);
    // The short song finished and waiting for the album, the long one under way.
    auto bothPending = [&] {
        const std::set<std::string> names = namesIn(folder.path("out"));
        auto pending = [&](const std::string& prefix) {
            return std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
        };
        return pending(".short.mp3.") && pending(".long.mp3.");
    };
    // Also stops waiting when the program ends early, so a failure shows at once and not after two
    // minutes. The assertion that follows tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return bothPending() || !render.running(); }, std::chrono::seconds(120)))
        << readText(folder.path("stderr.txt"));
    ASSERT_TRUE(bothPending()) << readText(folder.path("stderr.txt"));
    ASSERT_EQ(::kill(render.pid, SIGTERM), 0);
    const int status = render.wait();
    // The program must die of the signal itself after cleaning up, not exit with a code, so that
    // its parent can see it was interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(linesOf(readText(folder.path("stderr.txt"))),
              std::vector<std::string>{
                  "chorlet-render: long.ims: interrupted by SIGTERM; out/long.mp3 was not written"});
    // The short song's finished file goes too: its album gain was never known.
    EXPECT_EQ(namesIn(folder.path("out")), std::set<std::string>{});
}

TEST_F(Exports, AnAlbumOfMoreSongsThanFilesMayBeOpenIsWrittenWhole)
{
    // Each song's file stays open until the album is measured: sixty of them
    // under a limit of forty-eight open files.
    std::string songs;
    for (int i = 0; i < 60; ++i) {
        tune("s" + std::to_string(i), 10, 1);
        songs += " s" + std::to_string(i) + ".ims";
    }
    // -S lowers only the soft limit, which a process may raise again as far as the hard one
    // allows.
    const Outcome r = render("-j 2 --loudness --no-lrc --type ogg" + songs + " -o out/", "ulimit -Sn 48");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(folder.path("out")).size(), 60u);
}

TEST_F(Exports, SeveralAtOnceWriteWhatOneAtATimeWrites)
{
    std::string songs;
    for (int i = 0; i < 4; ++i) {
        // The songs differ in level (0, 4, 8, 12), in length (2 or 3 seconds) and in whether they
        // have lyrics, so files swapped between parallel jobs would not compare equal.
        tune("s" + std::to_string(i), 4 * i, 2 + i % 2, i % 2 == 0);
        songs += " s" + std::to_string(i) + ".ims";
    }
    for (const std::string kind : {"mp3", "flac"}) {
        SCOPED_TRACE(kind);
        const std::string options = " --loudness --rate 44100 --type " + kind;
        ASSERT_EQ(render("-j 1" + options + songs + " -o one/").status, 0);
        ASSERT_EQ(render("-j 3" + options + songs + " -o three/").status, 0);
        const std::set<std::string> names = namesIn(folder.path("one"));
        // Four songs and an .lrc for each of them.
        EXPECT_EQ(names.size(), 8u);
        EXPECT_EQ(namesIn(folder.path("three")), names);
        // Compared byte for byte, tags included, so neither the order in which jobs finish nor the
        // album gain may depend on -j.
        for (const std::string& name : names)
            EXPECT_EQ(readText(folder.path("three/" + name)), readText(folder.path("one/" + name))) << name;
        fs::remove_all(folder.path("one"));
        fs::remove_all(folder.path("three"));
    }
}

}  // namespace
