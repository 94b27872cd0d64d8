// Drives the built chorlet-render program.

#include "background_render.h"
#include "base/play_state.h"
#include "callback_samples.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/playlist_files.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "engine/song_rows.h"
#include "fixture_builder.h"
#include "hangul/hangul_text.h"
#include "program_output.h"
#include "rol_hostile_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Samples of an audio file as libsndfile reads them back.
std::vector<int16_t> readAudio(const std::string& path, SF_INFO& info)
{
    return readSamples<int16_t>(path, &info);
}

// Each entry gets the same two operators whatever its name, so banks built from it differ only in
// which names they hold. A test can then leave a name out or change its letter case without
// changing how the found instruments sound.
BankInstrumentEntry organ(const std::string& name)
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 4, .level = 40};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 4, .level = 0};
    return {name, timbreValues(modulator, carrier)};
}

// Whether a line holds a byte that a terminal would act on (anything below a
// blank but TAB, DEL, or a C1 control in UTF-8).
bool holdsControl(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        // The cast to unsigned matters where char is signed: there a UTF-8 byte such as 0xED would
        // be negative, compare as below 0x20 and be reported as a control.
        const unsigned char c = line[i];
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
        // UTF-8 writes U+0080 to U+009F as 0xC2 followed by 0x80 to 0x9F, so U+009B arrives as C2
        // 9B and is caught here, while C2 A9 (a printable sign) is not. The length test keeps a
        // 0xC2 at the end of the line from reading past it.
        if (c == 0xC2 && i + 1 < line.size() && (unsigned char)line[i + 1] <= 0x9F)
            return true;
    }
    return false;
}

// gtest builds a new fixture object for each test, so the songs, banks and captured output of one
// test belong to that object's folder. The tests write their input through folder, start the real
// program through run() and compare its files with engineSamples().
class RenderCli : public ::testing::Test {
protected:
    // Runs the program with args from cwd; setup (a shell command such as a
    // ulimit) runs first in the same shell.
    Outcome run(const std::string& args, const std::string& cwd = {},
                const std::string& program = CHORLET_RENDER, const std::string& setup = {})
    {
        // Both captures lie in the fixture folder and are overwritten by the next run, which is
        // why the texts are copied into the Outcome before returning. The shell opens them after
        // the cd added below, so the paths must not depend on the working folder.
        const std::string out = folder.path("stdout.txt"), err = folder.path("stderr.txt");
        // Only the program and the two redirections are quoted here. args reaches the shell as it
        // stands, so callers quote file names themselves and can pass several options in one
        // string.
        std::string command = quote(program) + " " + args + " >" + quote(out) + " 2>" + quote(err);
        // The command is built from the inside out: setup goes in front first, then the cd, which
        // gives "cd folder && setup && program args". A limit set by setup therefore holds for the
        // program, and if either step fails the program is not started.
        if (!setup.empty())
            command = setup + " && " + command;
        if (!cwd.empty())
            command = "cd " + quote(cwd) + " && " + command;
        Outcome result;
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, so it has to be unpacked. A shell
        // that did not exit normally becomes -1, which no exit code (0 to 255) can equal, so a
        // test expecting 0 or 1 fails on it.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    // A song of a few beats with its bank beside it; name may lie in a sub-folder.
    std::string song(const std::string& name, int beats = 4)
    {
        // For a name such as "a/song" this makes the sub-folder "a" before the files are written.
        // For a plain name the parent is the fixture folder itself, and create_directories does
        // nothing for a folder that exists.
        fs::create_directories(fs::path(folder.path(name)).parent_path());
        ImsHeaderFields header;
        header.ticksPerBeat = 48;
        // This agrees with the events below, where each beat waits 24 + 24 ticks: four beats give
        // 192 ticks both in the header and in the stream.
        header.totalTicks = beats * 48;
        ImsEventBuilder events;
        events.program(0, 0).program(1, 0);
        // Each beat starts a note on both voices and releases only voice 1 half way through, so
        // voice 0 sounds on until its next note. Pitches rise with the beat, which makes songs of
        // different lengths differ in content too.
        for (int i = 0; i < beats; ++i)
            events.noteOn(0, 60 + i, 127).noteOn(1, 48 + i, 100).wait(24).noteOff(1, 48 + i).wait(24);
        // The bank takes the song's own name with another ending. That is how the program finds it
        // without --bank, and how engineSamples() works out its default bank.
        folder.writeBank(name + ".bnk", {organ("ORGAN")});
        return folder.writeSong(name + ".ims", header, events.finish(), {"ORGAN"});
    }

    // What the player's callback mixes at full volume for the song, block by block.
    std::vector<int16_t> engineSamples(const std::string& songPath, int repeat = NoRepeat, size_t limit = 0,
                                       std::string bankPath = {})
    {
        // Without a bank given, the last three characters of the song's path are replaced, so
        // "x/tune.ims" gives "x/tune.bnk". This needs a three-letter ending and a bank spelled in
        // lower case; tests whose bank is named otherwise pass its path.
        if (bankPath.empty())
            bankPath = songPath.substr(0, songPath.size() - 3) + "bnk";
        // limit counts samples, not seconds or blocks: a caller that wants 2.5 s passes 55125. A
        // song that repeats needs one, as it has no end of its own.
        return callbackSamples({bankPath, songPath, "", repeat, 0, limit});
    }

    FixtureFolder folder;
};

// The words looked for go beyond the options: file endings, the RF64 form, the standard bank's
// name and the sample rate have to stay in the help text as well. A failure prints the word that
// was not found.
TEST_F(RenderCli, HelpDocumentsEveryOption)
{
    Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"-o", "--raw", "--bank", "--repeat-this", "--seconds", "--info", "--lyrics", "-j", "--max-seconds",
          "--no-lrc", "--format", ".wav", ".flac", ".ogg", ".lrc", "RF64", "STANDARD.BNK", "22050"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The reference comes from the engine's own callback path, not from stored audio, so a change to
// the synthesis moves both sides together and this test fails only when the program departs from
// the engine.
TEST_F(RenderCli, WritesExactlyTheBlocksTheCallbackMixes)
{
    const std::string path = song("tune");
    const std::vector<int16_t> expected = engineSamples(path);
    ASSERT_FALSE(expected.empty());
    // The callback delivers whole blocks, so a reference that is not a multiple of BlockFrames
    // would mean the helper had cut it, and the comparisons below would test something else.
    ASSERT_EQ(expected.size() % BlockFrames, 0u);
    // Guards against a silent reference: if every sample were zero, a program that wrote silence
    // of the right length would pass. The cast matches the signed type std::count returns.
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), long(expected.size()));

    // The upper-case .FLAC checks that the format is chosen from the ending whatever its letter
    // case.
    struct Case {
        const char* name;
        int format;
    } cases[] = {
        {"tune.wav", SF_FORMAT_WAV},
        {"tune.FLAC", SF_FORMAT_FLAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder.path(c.name);
        Outcome r = run(quote(path) + " -o " + quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        SF_INFO info;
        std::vector<int16_t> samples = readAudio(out, info);
        // libsndfile packs the container and the sample encoding into one integer, and the two
        // masks take them apart. Both files must be 16-bit PCM, since any other depth could not
        // promise the exact samples compared below.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.format);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.samplerate, 22050);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(samples, expected);
    }

    // Raw: the same samples, signed 16-bit little-endian, nothing else.
    const std::string raw = folder.path("tune.pcm");
    ASSERT_EQ(run(quote(path) + " --raw -o " + quote(raw)).status, 0);
    const std::string bytes = readText(raw);
    // Two bytes a sample and not one more: a header of any kind, such as the 44 bytes of a plain
    // WAV file, would make the size differ.
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Each byte goes through uint8_t first, as a signed char of 0x80 or more would extend its
        // sign into the upper byte. The bytes 34 12 give 0x1234, and FF FF gives -1.
        const int16_t sample = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        // An assertion, not an expectation, so that a shifted file stops at the first wrong sample
        // and doesn't print one failure for each that follows. The index tells where the two part.
        ASSERT_EQ(sample, expected[i]) << i;
    }

    // Ogg Vorbis is lossy: only its shape can be checked.
    const std::string ogg = folder.path("tune.ogg");
    ASSERT_EQ(run(quote(path) + " -o " + quote(ogg)).status, 0);
    SF_INFO info;
    std::vector<int16_t> vorbis = readAudio(ogg, info);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    // Lossy coding changes the values but must not change the length, so the frame count has to
    // match the engine's exactly, without padding at either end.
    EXPECT_EQ(vorbis.size(), expected.size());
}

TEST_F(RenderCli, RepeatThisStopsAfterTheGivenSeconds)
{
    // One beat at the default 120 a minute lasts about half a second, so the 2.5 s asked for below
    // need the song to start over several times.
    const std::string path = song("loop", 1);
    // 2.5 s at 22050 samples a second is 44100 + 11025 = 55125 samples. That is no multiple of a
    // 512-sample block (107 blocks and 341 samples), so the render also has to stop inside a
    // block.
    const std::vector<int16_t> expected = engineSamples(path, RepeatThis, 44100 + 11025);
    const std::string out = folder.path("loop.wav");
    Outcome r = run("--repeat-this --seconds 2.5 " + quote(path) + " -o " + quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info;
    std::vector<int16_t> samples = readAudio(out, info);
    EXPECT_EQ(samples.size(), 55125u);
    EXPECT_EQ(samples, expected);
}

TEST_F(RenderCli, SeveralSongsGoIntoAFolderAndABadSongDoesNotStopTheBatch)
{
    const std::string a = song("alpha"), b = song("beta", 2);
    // Sixty bytes of 0xFF do not read as a song. The bad file stands between the two good ones on
    // the command line, so beta is written only if the batch goes on after a failure.
    const std::string bad = folder.writeBytes("bad.ims", std::vector<uint8_t>(60, 0xFF));
    const std::string out = folder.path("rendered");
    // The output folder does not exist yet and its name has no trailing slash. With several songs
    // the program has to take it as a folder and create it.
    Outcome r = run(quote(a) + " " + quote(bad) + " " + quote(b) + " -o " + quote(out));
    // The exit status is 1 as soon as one song fails, even though the others were written, so a
    // script can notice a partly failed batch.
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> errors = linesOf(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_NE(errors[0].find(bad), std::string::npos);
    SF_INFO info;
    EXPECT_EQ(readAudio(out + "/alpha.wav", info), engineSamples(a));
    EXPECT_EQ(readAudio(out + "/beta.wav", info), engineSamples(b));
    // A refused song must not leave an empty or partial file behind under its output name.
    EXPECT_FALSE(fs::exists(out + "/bad.wav"));
}

// Rendering the song alone gives the reference, and rendering it after another song must give the
// same samples. Player state kept from one song to the next, such as the running status, would
// show up as a difference.
TEST_F(RenderCli, ASongRendersTheSameWhateverCameBeforeItInTheBatch)
{
    // The second song begins with data bytes and no status: it must not pick
    // up the note-on status the first song ended with.
    const std::string first = song("first");
    ImsHeaderFields header;
    // 60 and 100 are both below 0x80 and so are data bytes, which gain a meaning only from a
    // status byte before them. A leftover note-on status would turn them into an audible note.
    const std::string headless = folder.writeSong("headless.ims", header, {60, 100, 0x30, 0xFC}, {});
    ASSERT_EQ(run(quote(headless) + " -o " + quote(folder.path("alone.wav"))).status, 0);
    ASSERT_EQ(run(quote(first) + " " + quote(headless) + " -o " + quote(folder.path("batch"))).status, 0);
    SF_INFO info;
    const std::vector<int16_t> alone = readAudio(folder.path("alone.wav"), info);
    // Two empty files would compare equal and prove nothing, so the lone render must hold samples.
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(readAudio(folder.path("batch/headless.wav"), info), alone);
}

// Every case must end with status 1 and one line on stderr that starts with the program's name and
// holds the text in named. For a file error that text is the file's name, for a usage error the
// option or the value at fault. The wording of the reason itself is not compared.
TEST_F(RenderCli, ErrorsNameTheFileAndTheReasonOnOneLine)
{
    const std::string good = song("good");
    const std::string notSong = folder.writeBytes("text.ims", std::vector<uint8_t>(200, 'a'));
    // One byte more than 1 MiB, which is 1048576 bytes.
    const std::string big = folder.writeBytes("big.ims", std::vector<uint8_t>(1048577, 0));
    struct Case {
        const char* name;
        std::string args;
        std::string named;
    } cases[] = {
        {"missing song", quote(folder.path("nothing.ims")) + " -o " + quote(folder.path("x.wav")),
         "nothing.ims"},
        {"not a song", quote(notSong) + " -o " + quote(folder.path("x.wav")), "text.ims"},
        {"too large", quote(big) + " -o " + quote(folder.path("x.wav")), "big.ims"},
        {"folder as song", quote(folder.folder()) + " -o " + quote(folder.path("x.wav")), folder.folder()},
        {"unwritable output", quote(good) + " -o " + quote(folder.path("no/such/dir/x.wav")), "x.wav"},
        {"unknown format", quote(good) + " -o " + quote(folder.path("x.m4a")), "x.m4a"},
        {"missing bank", "--bank " + quote(folder.path("none.bnk")) + " " + quote(good) + " -o x.wav",
         "none.bnk"},
        {"info of missing song", "--info " + quote(folder.path("nothing.ims")), "nothing.ims"},
        {"repeat without end", "--repeat-this " + quote(good) + " -o x.wav", "--seconds"},
        {"no output", quote(good), "-o"},
        {"unknown option", "--loud " + quote(good), "--loud"},
        {"bad seconds", "--seconds soon " + quote(good) + " -o x.wav", "soon"},
        {"no jobs", "-j 0 " + quote(good) + " -o x.wav", "-j"},
        {"no maximum", "--max-seconds 0 " + quote(good) + " -o x.wav", "--max-seconds"},
        {"format without lyrics", "--format lrc " + quote(good) + " -o x.wav", "--format"},
        {"unknown lyrics format", "--lyrics --format srt " + quote(good), "srt"},
        {"output is a FIFO", quote(good) + " -o " + quote(folder.path("pipe.wav")), "pipe.wav"},
    };
    // The FIFO has to exist before the last case runs. Opening a FIFO for writing waits for a
    // reader, and none ever comes here, so the program must recognise it and refuse; otherwise
    // run() would not return.
    ASSERT_EQ(::mkfifo(folder.path("pipe.wav").c_str(), 0644), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture folder is the working folder because several cases name their output as
        // plain "x.wav"; run from elsewhere, a failing case could leave that file outside the
        // fixture.
        Outcome r = run(c.args, folder.folder());
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> errors = linesOf(r.err);
        // One line even where more than one thing is amiss: "--loud" is given without -o, yet only
        // the unknown option may be reported. A usage text after the error would fail here as
        // well.
        ASSERT_EQ(errors.size(), 1u) << r.err;
        EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // a prefix.
        EXPECT_EQ(errors[0].rfind("chorlet-render: ", 0), 0u) << errors[0];
    }
}

TEST_F(RenderCli, BankIsChosenAsThePlayerChoosesItUnlessOneIsNamed)
{
    const std::string path = song("choice");
    // song() wrote a bank under the song's own name, which would be chosen before the standard
    // one, so it has to go first.
    fs::remove(folder.path("choice.bnk"));
    const std::string standard = folder.writeBank("STANDARD.BNK", {organ("ORGAN")});
    // This timbre is made to sound unlike organ(), while the bank entry below keeps the name
    // ORGAN. The song finds its instrument in both banks, and only the sound tells which bank was
    // used.
    OperatorSpec bright{.mult = 4, .attack = 15, .sustaining = 1, .level = 0, .fm = 1};
    const std::string other = folder.writeBank("other.bnk", {{"ORGAN", timbreValues(bright, bright, 1, 2)}});

    Outcome r = run(quote(path) + " -o standard.wav", folder.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("--bank other.bnk " + quote(path) + " -o other.wav", folder.folder());
    ASSERT_EQ(r.status, 0) << r.err;

    SF_INFO info;
    const std::vector<int16_t> withStandard = readAudio(folder.path("standard.wav"), info);
    const std::vector<int16_t> withOther = readAudio(folder.path("other.wav"), info);
    EXPECT_EQ(withStandard, engineSamples(path, NoRepeat, 0, standard));
    EXPECT_EQ(withOther, engineSamples(path, NoRepeat, 0, other));
    // Without this, the two comparisons above could both hold even if --bank were ignored, should
    // the two timbres ever come to sound alike.
    EXPECT_NE(withStandard, withOther);
}

TEST_F(RenderCli, WithoutAnyBankTheSongRendersAndTheMissingBankIsNamed)
{
    // A copy of the program away from the build tree, whose data it would find.
    const std::string program = folder.path("chorlet-render");
    fs::copy_file(CHORLET_RENDER, program);
    // The copied program still looks in the installed data folder. If a standard bank lies there
    // it would be found and no message would appear, so the test is skipped on such a machine and
    // does not fail.
    if (fs::exists(fs::path(installedDataFolder()) / "STANDARD.BNK"))
        GTEST_SKIP() << "a STANDARD.BNK lies in " << installedDataFolder();
    ImsHeaderFields header;
    ImsEventBuilder events;
    events.program(0, 0).noteOn(0, 60, 127).wait(48);
    const std::string path = folder.writeSong("bare.ims", header, events.finish(), {"ORGAN"});
    Outcome r = run(quote(path) + " -o bare.wav", folder.folder(), program);
    // A bank that cannot be found is a warning: the song still renders, so the status stays 0
    // while stderr says what is lacking.
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = linesOf(r.err);
    // Two lines in a fixed order: first the bank that was not found, then the instruments the song
    // wanted from it.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("chorlet-render: STANDARD.BNK: bank not found", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("ORGAN"), std::string::npos) << lines[1];
    EXPECT_TRUE(fs::exists(folder.path("bare.wav")));
}

TEST_F(RenderCli, MissingInstrumentsAreListedButTheSongRenders)
{
    ImsHeaderFields header;
    ImsEventBuilder events;
    // Program 1 picks the second name of the song's table, HARP, which the bank lacks; numbering
    // starts at 0. The one note of the song is therefore played on an instrument that is not
    // there.
    events.program(0, 1).noteOn(0, 60, 127).wait(48);
    folder.writeBank("odd.bnk", {organ("ORGAN")});
    const std::string path = folder.writeSong("odd.ims", header, events.finish(), {"ORGAN", "HARP", "tuba"});
    Outcome r = run(quote(path) + " -o " + quote(folder.path("odd.wav")));
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // The names come in the order and spelling of the song's own table. "tuba" is listed although
    // no event selects it, so the list is taken from the table and not from what is played.
    EXPECT_NE(lines[0].find("HARP, tuba"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::exists(folder.path("odd.wav")));
}

// A bank beside the song that is no bank is named with its reason, not only
// through the instruments it lacks.
TEST_F(RenderCli, ABankBesideTheSongThatDoesNotLoadIsNamed)
{
    // The bank file written below has the song's name and an upper-case ending but ten bytes of
    // plain text inside. It counts as the song's bank, so its failure to load must be reported
    // along with the instrument that is then not found.
    ImsEventBuilder events;
    events.program(0, 0).noteOn(0, 60, 127).wait(48);
    const std::string path = folder.writeSong("junk.ims", ImsHeaderFields{}, events.finish(), {"ORGAN"});
    folder.writeBytes("junk.BNK", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
    Outcome r = run(quote(path) + " -o " + quote(folder.path("junk.wav")));
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    // The whole line is compared, so the path keeps the spelling found on disk (junk.BNK) and the
    // message also tells what happens next, namely that the song plays without instruments.
    EXPECT_EQ(lines[0], "chorlet-render: " + folder.path("junk.BNK") +
                            ": not a BNK instrument bank; playing without instruments");
    EXPECT_NE(lines[1].find("ORGAN"), std::string::npos) << lines[1];
}

// --start T gives the whole render's samples from floor(T x 22050) on, to
// the sample, worked out from T's decimal digits; with --seconds a segment.
TEST_F(RenderCli, StartingLaterGivesTheWholeRendersSamplesFromThatSampleOn)
{
    const std::string path = song("tune", 8);
    const std::string wholePath = folder.path("whole.wav");
    ASSERT_EQ(run(quote(path) + " -o " + quote(wholePath)).status, 0);
    SF_INFO info;
    const std::vector<int16_t> whole = readAudio(wholePath, info);
    // The table below slices this render at up to sample 33075, so it must be longer than that for
    // the iterators to stay in range. Eight beats at 120 a minute make about four seconds, or
    // roughly 88200 samples.
    ASSERT_GT(whole.size(), 40000u);
    const int64_t last = static_cast<int64_t>(whole.size());
    struct Case {
        const char* start;
        int64_t sample;
        const char* seconds;  // "" for to the end
    } cases[] = {
        {"0", 0, ""},          {"0.0000454", 1, ""},  // 1.001 samples
        {"0.02318", 511, ""},                         // a block boundary less one
        {"0.02322", 512, ""},                         // the boundary itself (512.0001)
        {"0.02327", 513, ""},                         // and one past it
        {"0.7", 15435, ""},                           // 0.7 x 22050 as a double is 15434.999...
        {"1", 22050, "0.5"},                          // a segment of half a second
        {"1.5", 33075, "100"},                        // a segment cut by the song's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string out = folder.path("part.wav");
        std::string args = quote(path) + " --start " + c.start + " -o " + quote(out);
        if (*c.seconds)
            args += std::string(" --seconds ") + c.seconds;
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        int64_t end = last;
        // The segment's end is its start plus the rounded length, cut to the song's end. From
        // 22050, 0.5 s adds 11025 and ends at 33075; from 33075, 100 s would add 2205000 and is
        // cut to the last sample.
        if (*c.seconds)
            end = std::min<int64_t>(last, c.sample + std::llround(std::stod(c.seconds) * 22050));
        // The expected part is cut out of the whole render, not rendered again, so a start that
        // reset or skipped some of the player's state would be noticed in the samples and not just
        // in the length.
        const std::vector<int16_t> expected(whole.begin() + c.sample, whole.begin() + end);
        EXPECT_EQ(readAudio(out, info), expected);
    }
    // The last block's start, and past the end: a line naming the song's length.
    Outcome lastBlock = run(quote(path) + " --start " + std::to_string((last - 512) / 22050.0) + " -o " +
                            quote(folder.path("tail.wav")));
    // Only success is checked here. std::to_string rounds to six decimals, so the start may fall a
    // sample before the block, and the exact samples are already covered by the table above.
    EXPECT_EQ(lastBlock.status, 0) << lastBlock.err;
    Outcome past = run(quote(path) + " --start 100 -o " + quote(folder.path("past.wav")));
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("lies past the song's end"), std::string::npos) << past.err;
    // The start has to be checked against the song's length before the output is put in place, so
    // a refusal leaves no file.
    EXPECT_FALSE(fs::exists(folder.path("past.wav")));
    // A sign, an exponent, letters, a second point and an empty value are all refused. The single
    // quotes in the command keep the empty value as an argument; without them the shell would drop
    // it and --start would take "-o" as its value.
    for (const char* bad : {"-1", "1e3", "x", "1.2.3", ""})
        EXPECT_EQ(run(quote(path) + " --start '" + bad + "' -o " + quote(folder.path("bad.wav"))).status, 1)
            << bad;
}

// The lyrics of a render that starts later count from its start: the line
// heard there comes first, at 00:00.00, then the changes the whole song's
// lyrics make after that point, in order.
TEST_F(RenderCli, LyricsOfALaterStartBeginWithTheLineHeardThere)
{
    ImsEventBuilder events;
    // Twenty-four notes 8 ticks apart make 192 ticks, two seconds at 96 ticks a second. A cue
    // counts in steps of 8 ticks, so cues 0, 6, 12 and 18 fall at about 0, 0.5, 1 and 1.5 s.
    for (int i = 0; i < 24; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    const std::string path = folder.writeSong("sing.ims", ImsHeaderFields{}, events.finish(), {});
    IssContent content;
    content.lines = {"line zero", "line one", "line two", "line three"};
    content.cues = {{0, 0}, {6, 1}, {12, 2}, {18, 3}};
    folder.writeLyrics("sing.iss", content);

    // Each record: hundredths of a second, tab, line, tab, text.
    const auto recordsOf = [](const std::string& out) {
        std::vector<std::pair<int, std::string>> records;
        for (const std::string& line : linesOf(out)) {
            // The time has fixed columns, minutes at 0, seconds at 3 and hundredths at 6, so
            // "00:01.25" becomes 0 x 6000 + 1 x 100 + 25 = 125. Whole hundredths can be compared
            // and halved without rounding trouble.
            const int hundredths = std::stoi(line.substr(0, 2)) * 6000 + std::stoi(line.substr(3, 2)) * 100 +
                                   std::stoi(line.substr(6, 2));
            // Cutting at the first tab only keeps the line number and its text together as one
            // string, so a record with the right text but the wrong number is caught too.
            records.emplace_back(hundredths, line.substr(line.find('\t') + 1));
        }
        return records;
    };
    Outcome whole = run("--lyrics " + quote(path));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto all = recordsOf(whole.out);
    ASSERT_EQ(all.size(), 4u) << whole.out;

    // Half way between the second and the third change.
    const int start = (all[1].first + all[2].first) / 2;
    char startText[16];
    // The two-digit padding matters: 105 hundredths must become "1.05", as "1.5" would ask for
    // another start.
    std::snprintf(startText, sizeof startText, "%d.%02d", start / 100, start % 100);
    Outcome later = run("--lyrics --start " + std::string(startText) + " " + quote(path));
    ASSERT_EQ(later.status, 0) << later.err;
    const auto from = recordsOf(later.out);
    ASSERT_EQ(from.size(), 3u) << later.out;
    // The line already being sung at the start belongs to a change made earlier, so the program
    // has to work out which line is current there and report it at time 0.
    EXPECT_EQ(from[0], std::make_pair(0, all[1].second));
    EXPECT_EQ(from[1].second, all[2].second);
    EXPECT_EQ(from[2].second, all[3].second);
    // Line changes are timed by blocks of 512 samples, about 2.3 hundredths each, and the blocks
    // of a later start need not line up with those of the whole song. Both times are also cut to
    // hundredths, hence the tolerance of 2.
    EXPECT_NEAR(from[1].first, all[2].first - start, 2);
}

// --playlist writes the songs as an extended M3U playlist, in order, with
// their lengths, singers and titles; a song that does not load is named on
// stderr and left out. M3U keeps a path's bytes, M3U8 stays UTF-8 by writing
// a path that is not as its file URL; both read back to the songs' paths.
TEST_F(RenderCli, APlaylistListsTheSongsWithTheirLengthsSingersAndTitles)
{
    const std::vector<CollectionSong> songs = writeCollection(folder);
    // Three bytes are too few for a song's header. The file goes last on the command line, and the
    // list must still be written with the songs before it.
    folder.writeBytes("broken.ims", {1, 2, 3});
    std::string args;
    std::vector<std::string> paths;
    for (const CollectionSong& song : songs) {
        args += " " + quote(song.path);
        paths.push_back(song.path);
    }
    args += " " + quote(folder.path("broken.ims"));
    for (const char* name : {"list.m3u", "list.m3u8"}) {
        SCOPED_TRACE(name);
        const std::string out = folder.path(name);
        Outcome r = run("--playlist " + quote(out) + args);
        // As with a batch render, one song that does not load makes the status 1 although the
        // playlist itself is complete for the others.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(linesOf(r.err),
                  std::vector<std::string>{"chorlet-render: " + folder.path("broken.ims") +
                                           ": not an IMS song (its header or tables do not fit "
                                           "the file)"});
        const std::string text = readText(out);
        std::vector<std::string> expected{"#EXTM3U"};
        for (const CollectionSong& song : songs) {
            // Whole seconds, with the fraction dropped: a song of 39939 samples is 1.81 s long and
            // is listed as 1.
            const int seconds = static_cast<int>(song.lengthSamples / 22050);
            expected.push_back("#EXTINF:" + std::to_string(seconds) + "," + song.singer + " - " + song.title);
            // The byte 0xB3 marks the collection's path that is not UTF-8. Only the .m3u8 list
            // writes that path as a file URL; the .m3u list keeps its raw bytes.
            expected.push_back(std::string(name) == "list.m3u8" && song.path.find('\xB3') != std::string::npos
                                   ? fileUrl(song.path)
                                   : song.path);
        }
        EXPECT_EQ(linesOf(text), expected);
        // Line ends are a bare line feed. This and the next check look at the raw text, as a
        // comparison of split lines need not notice a carriage return style or a last line left
        // open.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.back(), '\n');
        if (std::string(name) == "list.m3u8") {
            EXPECT_EQ(displayText(text), text) << "not UTF-8";
        }
        // The list reads back to the songs, by its own rules as any M3U reader's.
        EXPECT_EQ(playlistEntries(text, "/elsewhere", false), paths);
    }
}

TEST_F(RenderCli, InfoPrintsTheTextsThePlayerShows)
{
    ImsHeaderFields header;
    header.title = johabText({0xD065, 0x8B69, ' ', 'S', 'o', 'n', 'g'});
    header.ticksPerBeat = 48;
    // Taken at the song's own tempo of 132, these 12000 ticks would last 113.6 s and show as
    // 01:53. The 02:05 expected below therefore has to come from the events and not from the
    // header's total at that tempo.
    header.totalTicks = 960 * 12 + 480;  // 125 s at 120 bpm, which the song never plays at
    header.basicTempo = 132;
    header.soundMode = 1;
    // These events are for the second song: 48 ticks at the default tempo last half a second,
    // which --info shows as 00:00 because the duration drops fractions of a second.
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(48);
    ImsEventBuilder long125;  // 13200 ticks at 132 x 48 a minute: 125 s
    long125.noteOn(0, 60, 127).wait(13200).noteOff(0, 60);
    const std::string rain =
        folder.writeSong("rain.ims", header, long125.finish(), {"ORGAN", "BASS", "SNARE"});
    // BASS is left out on purpose. The standard bank written below does hold it, yet the expected
    // text says "missing: BASS", because a song with a bank of its own does not fall back to the
    // standard one for single instruments.
    folder.writeBank("rain.bnk", {organ("ORGAN"), organ("SNARE")});
    IssContent lyrics;
    lyrics.singer = johabText({0xA569});  // "별"
    folder.writeLyrics("rain.iss", lyrics);
    folder.writeBank("STANDARD.BNK", {organ("ORGAN"), organ("BASS"), organ("PIANO")});
    ImsHeaderFields plainHeader;
    // The song asks for "organ" while the standard bank holds "ORGAN". The expected empty
    // "missing:" line shows that instrument names match whatever their letter case.
    const std::string plain = folder.writeSong("plain.ims", plainHeader, events.finish(), {"organ"});

    // One song is given by its full path and one relative to the working folder, since the "file:"
    // line repeats each name as it was typed.
    Outcome r = run("--info " + quote(rain) + " plain.ims", folder.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected{
        "file: " + rain,
        "title: 한글 Song",
        "duration: 02:05",
        "total-ticks: 12000",
        "ticks-per-beat: 48",
        "basic-tempo: 132",
        "mode: percussive",
        "bank: rain.bnk (2)",
        "lyrics: rain.iss",
        "singer: 별",
        "instruments: 3",
        "missing: BASS",
        // Its only note is on voice 1, which no instrument was given.
        "voice-1: (default)",
        "voice-2: ",
        "voice-3: ",
        "voice-4: ",
        "voice-5: ",
        "voice-6: ",
        "voice-bd: ",
        "voice-sd: ",
        "voice-tt: ",
        "voice-cy: ",
        "voice-hh: ",
        "file: plain.ims",
        "title: ",
        "duration: 00:00",
        "total-ticks: 0",
        "ticks-per-beat: 48",
        "basic-tempo: 120",
        "mode: melodic",
        "bank: STANDARD.BNK (3)",
        "lyrics: No Lyrics.",
        "singer: ",
        "instruments: 1",
        "missing: ",
        "voice-1: (default)",
        "voice-2: ",
        "voice-3: ",
        "voice-4: ",
        "voice-5: ",
        "voice-6: ",
        "voice-7: ",
        "voice-8: ",
        "voice-9: ",
    };
    EXPECT_EQ(linesOf(r.out), expected);
}

TEST_F(RenderCli, LyricsPrintEachLineChangeAtTheTimeItsBlockIsHeard)
{
    // One tick of 8 every 1838 samples (tempo 120, 48 per beat): elapsed / 8
    // reaches 4 in block 11 and 5 in block 15.
    ImsEventBuilder events;
    for (int i = 0; i < 12; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    ImsHeaderFields header;
    const std::string path = folder.writeSong("sing.ims", header, events.finish(), {});
    IssContent content;
    content.lines = {"line zero", johabText({0xD065, 0x8B69}), std::string(64, 'x')};
    content.cues = {{0, 0}, {1, 0}, {2, 5}, {3, -1}, {4, 2}, {5, 1}};
    folder.writeLyrics("sing.iss", content);

    Outcome r = run("--lyrics " + quote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    // Block 11 starts at 5632 / 22050 s = 0.255 s, block 15 at 0.348 s.
    const std::vector<std::string> expected{
        "00:00.00\t0\tline zero",
        "00:00.25\t2\t" + std::string(64, 'x'),
        "00:00.34\t1\t한글",
    };
    // Times are cut to hundredths, not rounded: block 11 starts at 0.255 s and prints as 00:00.25,
    // and block 15 at 0.348 s prints as 00:00.34.
    EXPECT_EQ(linesOf(r.out), expected);
}

// A song that claims more than thirty hours: one note held for 1842 ticks of
// a minute each (tempo 1, one tick per beat) in a file of a few hundred bytes.
std::string hugeSong(FixtureFolder& folder, const std::string& name)
{
    ImsHeaderFields header;
    header.ticksPerBeat = 1;
    header.basicTempo = 1;
    ImsEventBuilder events;
    // 1842 minutes are 30 hours and 42 minutes, the 30:42:00 that the messages about this song
    // show. The wait takes little room in the file, so the length can be known only by adding up
    // the events.
    events.noteOn(0, 60, 127).wait(1842).noteOff(0, 60);
    return folder.writeSong(name, header, events.finish(), {});
}

// Lyrics of two lines beside a song, the second cued at tick 64.
void lyricsBeside(FixtureFolder& folder, const std::string& songName, const std::string& first)
{
    IssContent content;
    content.singer = "Singer";
    content.lines = {first, "second line"};
    content.cues = {{8, 0}, {16, 1}};
    // songName comes without its ending, unlike the name handed to writeSong, so that the same
    // string can serve for song() and for its lyrics.
    folder.writeLyrics(songName + ".iss", content);
}

// Each case runs in an emptied output folder and fixes four things: the exit status, each stderr
// line in order, that no line can act on a terminal, and the exact files left behind. Most bad
// inputs are followed by good.ims, whose file proves that the batch went on.
TEST_F(RenderCli, HostileBatchesLoseNothingHangNowhereAndSayWhy)
{
    // a/song and b/song share a file name, so in one output folder they would both become
    // song.wav. The second must be renamed and must not overwrite the first.
    const std::string a = song("a/song"), b = song("b/song", 2), good = song("good", 2);
    lyricsBeside(folder, "a/song", "from a");
    lyricsBeside(folder, "b/song", "from b");
    // Opening a FIFO for reading waits until someone writes to it. The program has to look at the
    // kind of file before it opens it, or the whole batch would stand still.
    ASSERT_EQ(::mkfifo(folder.path("fifo.ims").c_str(), 0644), 0);
    // Read as a song this link would deliver zeros without end. Since it is a link, the check for
    // a regular file must look at what it points to.
    fs::create_symlink("/dev/zero", folder.path("zero.ims"));
    // The link points to itself, so the system gives up resolving it with the error ELOOP, whose
    // text is the one expected below.
    fs::create_symlink(folder.path("loop.ims"), folder.path("loop.ims"));
    hugeSong(folder, "huge.ims");
    // A name that would set the terminal's title and break the line; its
    // instrument is missing, so that a message names it.
    const std::string odd = "odd\x1b]0;owned\x07\nname";
    ImsEventBuilder oddEvents;
    oddEvents.program(0, 0).noteOn(0, 60, 127).wait(48);
    folder.writeSong(odd + ".ims", ImsHeaderFields{}, oddEvents.finish(), {"NOSUCH1"});
    // A plain file where an output path needs a folder: creating blocker/out must fail with "Not a
    // directory".
    folder.writeBytes("blocker", {1});

    struct Case {
        const char* name;
        std::string args;
        std::string setup;
        int status;
        std::vector<std::string> errors;            // what each stderr line holds, in order
        std::optional<std::set<std::string>> left;  // the output folder afterwards
    } cases[] = {
        {"same name in two folders",
         "a/song.ims b/song.ims -o out/",
         "",
         0,
         {"b/song.ims: song.wav is taken by an earlier song of this run; writing song (2).wav"},
         std::set<std::string>{"song.wav", "song.lrc", "song (2).wav", "song (2).lrc"}},
        {"FIFO",
         "fifo.ims good.ims -o out/",
         "",
         1,
         {"fifo.ims: is not a regular file"},
         std::set<std::string>{"good.wav"}},
        {"device behind a link",
         "zero.ims good.ims -o out/",
         "",
         1,
         {"zero.ims: is not a regular file"},
         std::set<std::string>{"good.wav"}},
        {"link loop",
         "loop.ims good.ims -o out/",
         "",
         1,
         {"loop.ims: cannot be read: Too many levels of symbolic links"},
         std::set<std::string>{"good.wav"}},
        {"thirty hours under a small maximum",
         "--max-seconds 60 huge.ims good.ims -o out/",
         "",
         1,
         {"huge.ims: plays 30:42:00, longer than --max-seconds allows (0:01:00)"},
         std::set<std::string>{"good.wav"}},
        {"thirty hours under the default maximum",
         "huge.ims -o out/huge.wav",
         "",
         1,
         {"huge.ims: plays 30:42:00, longer than --max-seconds allows (3:00:00)"},
         std::set<std::string>{}},
        {"control characters in a file name",
         quote(odd + ".ims") + " -o out/",
         "",
         0,
         {"odd\\x1b]0;owned\\x07\\x0aname.ims: instruments not found in bank"},
         std::set<std::string>{odd + ".wav"}},
        {"output folder below a file",
         "good.ims -o blocker/out/",
         "",
         1,
         {"blocker/out/: cannot create the output folder: Not a directory"},
         std::nullopt},
        {"output folder nobody may write in",
         "good.ims -o /sys/",
         "",
         1,
         {"/sys/: cannot write in the output folder: Permission denied"},
         std::nullopt},
        {"file size limit",
         "good.ims a/song.ims -o out/",
         "ulimit -f 16",
         1,
         {"good.ims: cannot write out/good.wav: File too large",
          "a/song.ims: cannot write out/song.wav: File too large"},
         std::set<std::string>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path("out"));
        fs::create_directories(folder.path("out"));
        // The case with ulimit -f 16 allows files of at most 16 KiB, while two beats are about a
        // second, or 44100 bytes of audio. Passing the limit raises SIGXFSZ, which ends a program
        // by default, so the expected "File too large" message also needs the program to outlive
        // that signal.
        Outcome r = run(c.args, folder.folder(), CHORLET_RENDER, c.setup);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::vector<std::string> lines = linesOf(r.err);
        // An assertion, because the loop below uses the same index into both lists and would run
        // past the expected errors if the program printed more lines.
        ASSERT_EQ(lines.size(), c.errors.size()) << r.err;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("chorlet-render: ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(c.errors[i]), std::string::npos) << lines[i];
            EXPECT_FALSE(holdsControl(lines[i])) << lines[i];
        }
        if (c.left) {
            // The set must match exactly, so neither a partial file nor a temporary one may
            // remain. Cases that write elsewhere have no set and skip this.
            EXPECT_EQ(namesIn(folder.path("out")), *c.left);
        }
    }
    EXPECT_FALSE(fs::exists(folder.path("blocker/out")));
}

TEST_F(RenderCli, ValidSongsOfAMixedBatchAreByteForByteTheirRenderAlone)
{
    const std::string a = song("a/song"), b = song("b/song", 2), good = song("good", 3);
    lyricsBeside(folder, "a/song", "from a");
    lyricsBeside(folder, "b/song", "from b");
    ASSERT_EQ(::mkfifo(folder.path("fifo.ims").c_str(), 0644), 0);
    hugeSong(folder, "huge.ims");
    folder.writeBytes("bad.ims", std::vector<uint8_t>(60, 0xFF));

    // The bad inputs stand before, between and after the good ones, so each good song follows some
    // failure or a song of the same name.
    Outcome r = run("a/song.ims fifo.ims huge.ims b/song.ims bad.ims good.ims -o batch/", folder.folder());
    EXPECT_EQ(r.status, 1);
    // Three lines for the FIFO, the overlong song and the bad bytes, and a fourth for b/song.ims,
    // whose output is renamed because song.wav is taken.
    EXPECT_EQ(linesOf(r.err).size(), 4u) << r.err;
    const struct {
        const char* song;
        const char* inBatch;
    } alone[] = {{"a/song.ims", "song"}, {"b/song.ims", "song (2)"}, {"good.ims", "good"}};
    for (const auto& c : alone) {
        SCOPED_TRACE(c.song);
        ASSERT_EQ(run(std::string(c.song) + " -o alone.wav", folder.folder()).status, 0);
        const std::string bytes = readText(folder.path("alone.wav"));
        // A plain WAV header takes 44 bytes, so anything longer holds audio and the comparison
        // below is not between two bare headers.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(readText(folder.path("batch/" + std::string(c.inBatch) + ".wav")), bytes);
        EXPECT_EQ(readText(folder.path("batch/" + std::string(c.inBatch) + ".lrc")),
                  readText(folder.path("alone.lrc")));
        // alone.wav is overwritten by the next song, but good.ims has no lyrics and writes no LRC
        // file. Left in place, the one from b/song.ims would be taken for its own.
        fs::remove(folder.path("alone.lrc"));
    }
    EXPECT_EQ(namesIn(folder.path("batch")),
              (std::set<std::string>{"song.wav", "song.lrc", "song (2).wav", "song (2).lrc", "good.wav"}));
}

TEST_F(RenderCli, SongTextsReachTheTerminalEscapedAndOneRecordPerLine)
{
    ImsHeaderFields header;
    // The title, the singer, a lyric line and even the file name carry bytes a terminal would act
    // on, such as ESC, BEL and a carriage return. Each of them reaches the output by its own way,
    // so each needs its own check.
    header.title = "Rain\x1b]0;owned\x07";
    ImsEventBuilder events;
    for (int i = 0; i < 8; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    const std::string name = "odd\rname";
    folder.writeSong(name + ".ims", header, events.finish(), {});
    IssContent content;
    content.singer = "Sing\r\x1b[2Jer";
    content.lines = {"clear\x1b[2J\x1b[H", "tab\there\nand a new line", ""};
    content.cues = {{0, 0}, {2, 1}, {4, 2}};
    folder.writeLyrics(name + ".iss", content);

    Outcome info = run("--info " + quote(name + ".ims"), folder.folder());
    EXPECT_EQ(info.status, 0) << info.err;
    const std::vector<std::string> lines = linesOf(info.out);
    // Twelve lines of texts, then one per voice of the melodic song.
    ASSERT_EQ(lines.size(), 12u + 9u) << info.out;
    // An escaped byte is written as four plain characters, a backslash, an x and two hexadecimal
    // digits, so the carriage return in the name becomes \x0d and cannot move the cursor.
    EXPECT_EQ(lines[0], "file: odd\\x0dname.ims");
    EXPECT_EQ(lines[1], "title: Rain\\x1b]0;owned\\x07");
    EXPECT_EQ(lines[8], "lyrics: odd\\x0dname.iss");
    EXPECT_EQ(lines[9], "singer: Sing\\x0d\\x1b[2Jer");

    // Three records of three fields, whatever the text holds.
    Outcome lyrics = run("--lyrics " + quote(name + ".ims"), folder.folder());
    EXPECT_EQ(lyrics.status, 0) << lyrics.err;
    // A tab or line feed inside a text must be escaped too, because they separate the fields and
    // records of this output. An empty line still gives a full record with an empty third field,
    // as it is a change that clears the text.
    const std::vector<std::string> texts = {"0\tclear\\x1b[2J\\x1b[H", "1\ttab\\x09here\\x0aand a new line",
                                            "2\t"};
    const std::vector<std::string> records = linesOf(lyrics.out);
    ASSERT_EQ(records.size(), texts.size()) << lyrics.out;
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].substr(records[i].find('\t') + 1), texts[i]);

    Outcome lrc = run("--lyrics --format lrc " + quote(name + ".ims"), folder.folder());
    EXPECT_EQ(lrc.status, 0) << lrc.err;
    for (const std::string& line : linesOf(lrc.out + info.out + lyrics.out))
        EXPECT_FALSE(holdsControl(line)) << line;
    // Six lines: title, singer, the three lyric lines and the closing time stamp. The line feed
    // inside the second lyric would make it seven if it were passed through.
    EXPECT_EQ(linesOf(lrc.out).size(), 6u) << lrc.out;
}

TEST_F(RenderCli, ExportedFilesCarryTheTitleAndSingerAsTags)
{
    ImsHeaderFields header;
    header.title = johabText({0xD065, 0x8B69, ' ', 'S', 'o', 'n', 'g', 0xB4});  // cut off after its lead byte
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(48);
    const std::string tagged = folder.writeSong("tagged.ims", header, events.finish(), {});
    IssContent content;
    content.singer = johabText({0xA569});  // "별"
    folder.writeLyrics("tagged.iss", content);
    const std::string plain = folder.writeSong("plain.ims", ImsHeaderFields{}, events.finish(), {});
    // The title's last byte starts a two-byte character that never ends. It must turn into one
    // U+FFFD, so the tag stays valid UTF-8 and the rest of the title is kept.
    const std::string title = "한글 Song\uFFFD", singer = "별";

    struct Case {
        const char* extension;
        const char* tool;  // the command that lists the file's comments, "" for none
    } cases[] = {{"wav", ""}, {"flac", "metaflac --export-tags-to=-"}, {"ogg", "vorbiscomment -l"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        for (const std::string& path : {tagged, plain}) {
            const bool withTags = path == tagged;
            const std::string out = replaceExtension(path, c.extension);
            ASSERT_EQ(run(quote(path) + " -o " + quote(out)).status, 0);
            // libsndfile expects the format field to be zero when a file is opened for reading,
            // hence the braces.
            SF_INFO info{};
            SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr);
            const char* readTitle = sf_get_string(file, SF_STR_TITLE);
            const char* readArtist = sf_get_string(file, SF_STR_ARTIST);
            // sf_get_string returns null when there is no such tag. Mapping that to "(none)" keeps
            // an absent tag apart from one that is present but empty, and the untitled song must
            // have none at all. The strings belong to the open file, so they are compared before
            // sf_close.
            EXPECT_EQ(readTitle ? std::string(readTitle) : "(none)", withTags ? title : "(none)");
            EXPECT_EQ(readArtist ? std::string(readArtist) : "(none)", withTags ? singer : "(none)");
            sf_close(file);
            if (!*c.tool)
                continue;

            // What other players read: field names in any case, as Vorbis comments allow.
            const std::string listing = folder.path("tags.txt");
            ASSERT_EQ(std::system((std::string(c.tool) + " " + quote(out) + " >" + quote(listing)).c_str()),
                      0)
                << c.tool << " failed: install it with scripts/setup";
            std::set<std::string> comments;
            for (std::string line : linesOf(readText(listing))) {
                const size_t equals = line.find('=');
                ASSERT_NE(equals, std::string::npos) << line;
                // Only the field name before the equals sign is raised to upper case; the value
                // has to match as it stands. The cast is needed because toupper is undefined for
                // negative values.
                for (size_t i = 0; i < equals; ++i)
                    line[i] = char(std::toupper((unsigned char)line[i]));
                // The encoder comment is put in by the audio libraries and varies with them, so it
                // is left out of the comparison.
                if (line.rfind("ENCODER=", 0) != 0)
                    comments.insert(line);
            }
            const std::set<std::string> expected =
                withTags ? std::set<std::string>{"TITLE=" + title, "ARTIST=" + singer}
                         : std::set<std::string>{};
            EXPECT_EQ(comments, expected);
        }
    }
}

// The LRC file is checked against the program's other outputs: its two heading lines against
// --info, its lyric lines against --lyrics, and its last stamp against the length of the audio
// written in the same run.
TEST_F(RenderCli, LrcFilesHoldTheLinesOfLyricsAtTheirTimes)
{
    // The demo songs, with their bank and lyrics, as people would get them.
    for (const char* name : {"arirang.ims", "arirang.iss", "starlight.ims", "starlight.iss"})
        fs::copy_file(std::string(BUILT_DATA_DIR) + "/demo/" + name, folder.path(name));
    fs::copy_file(std::string(BUILT_DATA_DIR) + "/STANDARD.BNK", folder.path("STANDARD.BNK"));

    Outcome r = run("arirang.ims starlight.ims -o out/", folder.folder());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"arirang", "starlight"}) {
        SCOPED_TRACE(name);
        const std::string song = std::string(name) + ".ims";
        const std::vector<std::string> lrc =
            linesOf(readText(folder.path("out/" + std::string(name) + ".lrc")));
        const std::vector<std::string> lyrics = linesOf(run("--lyrics " + song, folder.folder()).out);
        const std::vector<std::string> info = linesOf(run("--info " + song, folder.folder()).out);
        // Asserted before info[6] is read in the next check, so a failed --info run cannot lead to
        // reading past the end.
        ASSERT_GE(info.size(), 12u);
        // Twelve lines of texts, then one per voice of the song's mode.
        ASSERT_EQ(info.size(), 12u + (info[6] == "mode: percussive" ? 11u : 9u));
        ASSERT_GE(lyrics.size(), 2u);
        // Three lines more than the lyrics: the title and singer in front and the empty line that
        // ends the song.
        ASSERT_EQ(lrc.size(), lyrics.size() + 3);

        // The offsets skip the labels, seven characters of "title: " here and eight of "singer: "
        // below.
        EXPECT_EQ(lrc[0], "[ti:" + info[1].substr(7) + "]");
        EXPECT_EQ(lrc[1], "[ar:" + info[9].substr(8) + "]");
        for (size_t i = 0; i < lyrics.size(); ++i) {
            // The record is time, line number and text. The number is dropped and the rest rebuilt
            // in LRC form, so "00:01.20", "3" and "word" become "[00:01.20]word".
            const size_t tab = lyrics[i].find('\t'), text = lyrics[i].find('\t', tab + 1) + 1;
            EXPECT_EQ(lrc[i + 2], "[" + lyrics[i].substr(0, tab) + "]" + lyrics[i].substr(text));
        }
        // The bar is cleared where the audio ends.
        SF_INFO audio;
        const size_t frames = readAudio(folder.path("out/" + std::string(name) + ".wav"), audio).size();
        // The product is formed before the division so that the fraction is cut only once: 55125
        // frames give 250 hundredths, printed as [00:02.50].
        const long long hundredths = (long long)frames * 100 / 22050;
        char end[32];
        std::snprintf(end, sizeof end, "[%02lld:%02lld.%02lld]", hundredths / 6000, hundredths / 100 % 60,
                      hundredths % 100);
        EXPECT_EQ(lrc.back(), end);

        // Printed, it is the same file.
        EXPECT_EQ(run("--lyrics --format lrc " + song, folder.folder()).out,
                  readText(folder.path("out/" + std::string(name) + ".lrc")));
    }

    ASSERT_EQ(run("--no-lrc arirang.ims -o plain/", folder.folder()).status, 0);
    EXPECT_EQ(namesIn(folder.path("plain")), std::set<std::string>{"arirang.wav"});
}

// Everything is run with one job and then with two, and status, both outputs and all files must
// agree. Work done in parallel may finish in any order, but its messages and texts have to come
// out in the order of the command line.
TEST_F(RenderCli, SeveralSongsAtOnceGiveWhatOneAtATimeGives)
{
    std::string songs;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "s" + std::to_string(i);
        // The lengths jump about, 2, 7, 5, 3, 8, 6, 4, 2 and 7 beats, so with two jobs a song
        // often finishes before one that was started earlier.
        song(name, 2 + (i * 5) % 7);
        if (i % 3 == 0)
            lyricsBeside(folder, name, "song " + std::to_string(i));
        songs += name + ".ims ";
        if (i == 4)
            songs += "missing.ims ";
    }
    // An instrument the bank lacks: a message in the middle of the batch.
    ImsEventBuilder events;
    events.program(0, 0).noteOn(0, 60, 127).wait(96);
    // This replaces the s7.ims written by the loop but leaves its bank, which holds only ORGAN, so
    // the song renders with one message about its instrument.
    folder.writeSong("s7.ims", ImsHeaderFields{}, events.finish(), {"NOSUCH1"});

    const struct {
        const char* options;
        size_t messages;
    } tasks[] = {{"-o j%d/", 2}, {"--info", 1}, {"--lyrics", 2}, {"--lyrics --format lrc", 2}};
    // Two messages are due for the song that does not exist and the instrument not in the bank.
    // --info gives only the first, since it reports instruments in its own output.
    for (const auto& [task, messages] : tasks) {
        SCOPED_TRACE(task);
        std::vector<Outcome> outcomes;
        for (int jobs : {1, 2}) {
            char options[64];
            // task serves as the format string, so only the first one takes in the job count and
            // writes to j1 or j2; the others have no placeholder and stay as they are. The
            // messages are compared between the runs, so they must not depend on the folder's
            // name.
            std::snprintf(options, sizeof options, task, jobs);
            outcomes.push_back(run("-j " + std::to_string(jobs) + " " + songs + options, folder.folder()));
        }
        EXPECT_EQ(outcomes[0].status, 1);
        EXPECT_EQ(outcomes[1].status, outcomes[0].status);
        EXPECT_EQ(outcomes[1].out, outcomes[0].out);
        EXPECT_EQ(outcomes[1].err, outcomes[0].err);
        EXPECT_EQ(linesOf(outcomes[0].err).size(), messages) << outcomes[0].err;
    }
    const std::set<std::string> names = namesIn(folder.path("j1"));
    // Nine audio files, plus LRC files for s0, s3 and s6, the songs given lyrics.
    EXPECT_EQ(names.size(), 9u + 3u);
    EXPECT_EQ(namesIn(folder.path("j2")), names);
    for (const std::string& name : names)
        EXPECT_EQ(readText(folder.path("j2/" + name)), readText(folder.path("j1/" + name))) << name;
}

TEST_F(RenderCli, OnATerminalALineCountsTheSongsAndSecondsDoneAndIsClearedForMessages)
{
    song("first", 2);
    folder.writeBytes("bad.ims", std::vector<uint8_t>(60, 0xFF));
    // Ten minutes of a held note, first: the line is drawn while it renders,
    // and the messages of the songs after it wait for it.
    writeHeldNote(folder, "long.ims", 10);

    // script(1) gives the program a terminal and copies what it writes there.
    const std::string command = quote(CHORLET_RENDER) + " -j 2 long.ims first.ims bad.ims -o out/";
    // Here the program run is script, with the real command as one quoted argument. -e makes
    // script return that command's exit status, which the next check relies on, and /dev/null
    // takes the copy it would otherwise save. The terminal joins stdout and stderr, so the
    // messages are looked for in r.out.
    Outcome r = run("-qec " + quote(command) + " /dev/null", folder.folder(), "script");
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    // The carriage return goes back to the first column and ESC [ K erases from there to the end
    // of the line, so a shorter text leaves nothing of the longer one before it.
    const std::string clear = "\r\033[K";
    const size_t line = r.out.find(clear + "chorlet-render: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" of 3 songs, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" s of audio"), std::string::npos) << r.out;
    // The message starts on a cleared line, and the line is gone at the end.
    EXPECT_NE(r.out.find(clear + "chorlet-render: bad.ims: not an IMS song"), std::string::npos) << r.out;
    // What follows the last erase is what stays on the screen. It may be empty or hold whole
    // messages, but not a count of songs. The searches above have already shown that the erase
    // sequence occurs.
    const std::string last = r.out.substr(r.out.rfind(clear) + clear.size());
    EXPECT_EQ(last.find(" songs, "), std::string::npos) << last;
    EXPECT_TRUE(last.empty() || last.back() == '\n') << last;
    EXPECT_EQ(namesIn(folder.path("out")), (std::set<std::string>{"first.wav", "long.wav"}));
}

TEST_F(RenderCli, ASignalRemovesTheUnfinishedFileAndEndsTheProgramByIt)
{
    song("short", 2);
    // Two hours of one held note: far from done when the signal comes.
    writeHeldNote(folder, "long.ims", 120);
    writeHeldNote(folder, "later.ims", 120);

    // The program is started directly and not through run(), which would block until the end and
    // would not give the program's own process id to send a signal to. One job at a time fixes the
    // state at the signal: short done, long under way, later not begun.
    BackgroundRender render({"-j", "1", "short.ims", "long.ims", "later.ims", "-o", "out/"}, folder.folder(),
                            folder.path("stderr.txt"));
    ASSERT_GT(render.pid, 0);
    // Wait until the short song is done and the long one is being written.
    auto writingLong = [&] {
        // A file being written has a hidden name, a dot, the final name and a further ending, so
        // long.wav itself appears only when complete. Seeing short.wav and such a hidden name
        // together means the second song is in progress.
        const std::set<std::string> names = namesIn(folder.path("out"));
        return names.count("short.wav") && std::any_of(names.begin(), names.end(), [](const std::string& n) {
                   return n.rfind(".long.wav.", 0) == 0;
               });
    };
    // The wait also ends when the program does, so an early failure is reported at once with its
    // stderr and does not use up the sixty seconds.
    waitUntil([&] { return writingLong() || !render.running(); }, std::chrono::seconds(60));
    ASSERT_TRUE(writingLong()) << readText(folder.path("stderr.txt"));
    ASSERT_EQ(::kill(render.pid, SIGTERM), 0);

    const int status = render.wait();
    // The program must clean up and then still die by the signal, not exit with a code of its own,
    // so that a calling shell can tell that it was interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const std::vector<std::string> expected = {
        "chorlet-render: long.ims: interrupted by SIGTERM; out/long.wav was not written",
        "chorlet-render: interrupted by SIGTERM; 1 of 3 songs not started",
    };
    EXPECT_EQ(linesOf(readText(folder.path("stderr.txt"))), expected);
    // The finished song stays, and the hidden file of the interrupted one is gone.
    EXPECT_EQ(namesIn(folder.path("out")), std::set<std::string>{"short.wav"});
}

// A collection as it lies on disk: every song's --info names its own bank
// and lyrics whatever their letter case or encoding, with no instrument
// missing, and the song renders as long as it plays.
TEST_F(RenderCli, ACollectionAsItLiesOnDiskUsesEachSongsOwnBankAndLyrics)
{
    const std::vector<CollectionSong> songs = writeCollection(folder);
    for (const CollectionSong& song : songs) {
        SCOPED_TRACE(song.fileShown);
        Outcome info = run("--info " + quote(song.path));
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        const std::vector<std::string> lines = linesOf(info.out);
        // The lyrics are expected under the song's own name on disk with the ending as lyricsShown
        // spells it, so the letter case of that ending is checked as well.
        const std::string lyricsFile = fs::path(song.path).replace_extension().filename().string() + "." +
                                       song.lyricsShown.substr(song.lyricsShown.rfind('.') + 1);
        // Whole lines are searched for, so "missing: " matches only when nothing follows it. It is
        // wrapped in std::string because the elements of the list must share one type.
        for (const std::string& expected :
             {"title: " + song.title, "duration: " + song.duration, "bank: " + song.bank + " (1)",
              "lyrics: " + lyricsFile, "singer: " + song.singer, std::string("missing: ")})
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n"
                                                                                    << info.out;

        const std::string out = folder.path("out.wav");
        Outcome render = run(quote(song.path) + " -o " + quote(out));
        EXPECT_EQ(render.status, 0) << render.err;
        EXPECT_EQ(render.err, "");
        SF_INFO format{};
        EXPECT_EQ(static_cast<int64_t>(readAudio(out, format).size()), song.lengthSamples);
    }
}

// A ROL song of three notes on two voices, its bank beside it spelled
// neither in lower case nor like the song's extension, and lyrics beside it
// that belong to no ROL song. 4 ticks a beat at 132.5 beats a minute.
RolSongFields rolTune()
{
    // The two voices name their timbre "organ" and "ORGAN", which count as one instrument. The
    // pitch 0 on the first voice is a pause from tick 4 to 6, and its notes end the song at tick
    // 12. The tempo event halves the speed from tick 8.
    RolSongFields song;
    song.ticksPerBeat = 4;
    song.basicTempo = 132.5f;
    song.tempoEvents = {{8, 0.5f}};
    song.voices.resize(2);
    song.voices[0].timbres = {{0, "organ"}};
    song.voices[0].notes = {{60, 4}, {0, 2}, {64, 6}};
    song.voices[1].timbres = {{0, "ORGAN"}};
    song.voices[1].volumes = {{0, 0.5f}, {6, 1}};
    song.voices[1].pitches = {{4, 1.25f}};
    song.voices[1].notes = {{48, 10}};
    return song;
}

TEST_F(RenderCli, RolSongsRenderAsTheEngineRendersThemTitledByTheirFileName)
{
    const std::string path = folder.writeRolSong("Tune.rol", rolTune());
    const std::string bank = folder.writeBank("Tune.Bnk", {organ("ORGAN")});
    IssContent lyrics;
    // These lyrics have the song's name, but ROL songs take none, so this singer must not appear
    // among the tags and no LRC file may be written.
    lyrics.singer = "nobody";
    folder.writeLyrics("Tune.iss", lyrics);
    const std::vector<int16_t> expected = engineSamples(path, NoRepeat, 0, bank);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), long(expected.size()));
    // The length read without rendering has to agree with what the engine really mixes, as the
    // duration and the check of --start depend on it.
    EXPECT_EQ(int64_t(expected.size()), readSongInfo(path).lengthSamples);

    for (const char* name : {"tune.wav", "tune.flac"}) {
        SCOPED_TRACE(name);
        fs::remove_all(folder.path("out"));
        fs::create_directories(folder.path("out"));
        const std::string out = folder.path("out/") + name;
        Outcome r = run(quote(path) + " -o " + quote(out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        SF_INFO info{};
        EXPECT_EQ(readAudio(out, info), expected);
        SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        const char* title = sf_get_string(file, SF_STR_TITLE);
        // The song is titled by its file's name without the ending, in the spelling on disk, so it
        // is "Tune" although the output is called tune.wav.
        EXPECT_EQ(title ? std::string(title) : "(none)", "Tune");
        EXPECT_EQ(sf_get_string(file, SF_STR_ARTIST), nullptr);
        sf_close(file);
        // No lyrics, so no LRC file.
        EXPECT_EQ(namesIn(folder.path("out")), std::set<std::string>{name});
    }
    const std::string raw = folder.path("tune.pcm");
    ASSERT_EQ(run(quote(path) + " --raw -o " + quote(raw)).status, 0);
    EXPECT_EQ(readText(raw).size(), expected.size() * 2);

    // Starting later gives the whole render's samples from there on.
    const std::string later = folder.path("later.wav");
    ASSERT_EQ(run("--start 0.5 " + quote(path) + " -o " + quote(later)).status, 0);
    SF_INFO info{};
    // Half a second is 11025 samples, which is 21 blocks of 512 and 273 samples, so the start
    // falls inside a block.
    EXPECT_EQ(readAudio(later, info), std::vector<int16_t>(expected.begin() + 11025, expected.end()));

    // Repeat This plays the song again from its start for as long as asked.
    const std::string repeated = folder.path("repeated.wav");
    ASSERT_EQ(run("--repeat-this --seconds 5 " + quote(path) + " -o " + quote(repeated)).status, 0);
    // The song lasts about 1.8 s, so 5 s end in its third pass. Starting again must reset the
    // tempo, volumes and pitches the first pass changed, or the later samples would differ from
    // the engine's.
    EXPECT_EQ(readAudio(repeated, info), engineSamples(path, RepeatThis, 5 * 22050, bank));

    Outcome lyricsOut = run("--lyrics " + quote(path));
    EXPECT_EQ(lyricsOut.status, 0) << lyricsOut.err;
    EXPECT_EQ(lyricsOut.err, "");
}

TEST_F(RenderCli, InfoOfARolSongSaysWhatItsPlayerShows)
{
    // 132.5 beats a minute, 4 ticks a beat (2496.23 samples a tick), half
    // that from tick 8: steps at ticks 0, 4, 6, 8, 10 and 12, 9985 + 4992 +
    // 4992 + 9985 + 9985 = 39939 samples, 1.81 s.
    const std::string path = folder.writeRolSong("Tune.rol", rolTune());
    folder.writeBank("Tune.Bnk", {organ("ORGAN")});
    // The second song is the same tune in mode 0, shown as percussive. Its added voice has index
    // 7, which is the snare, since six melodic voices and the bass drum come before it. The voices
    // between stay empty and must be listed with no instrument.
    RolSongFields drums = rolTune();
    drums.mode = 0;
    drums.voices.resize(8);
    drums.voices[7].timbres = {{0, "SNARE"}};
    drums.voices[7].notes = {{60, 2}};
    folder.writeRolSong("drums.ROL", drums);
    // drums.ROL has no bank of its own and so falls back to this one, which lacks its SNARE, while
    // Tune.rol keeps using Tune.Bnk.
    folder.writeBank("STANDARD.BNK", {organ("ORGAN")});
    // 39939 / 22050 is 1.81 s, which --info cuts to 00:01 and the playlist to 1.
    EXPECT_EQ(readSongRow(path).durationSamples, 39939);

    Outcome r = run("--info Tune.rol drums.ROL", folder.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected = {
        "file: Tune.rol",
        "title: Tune",
        "duration: 00:01",
        "total-ticks: 12",
        "ticks-per-beat: 4",
        "basic-tempo: 132.5",
        "mode: melodic",
        "bank: Tune.Bnk (1)",
        "lyrics: No Lyrics.",
        "singer: ",
        "instruments: 1",
        "missing: ",
        "voice-1: organ",
        "voice-2: organ",
        "voice-3: ",
        "voice-4: ",
        "voice-5: ",
        "voice-6: ",
        "voice-7: ",
        "voice-8: ",
        "voice-9: ",
        "file: drums.ROL",
        "title: drums",
        "duration: 00:01",
        "total-ticks: 12",
        "ticks-per-beat: 4",
        "basic-tempo: 132.5",
        "mode: percussive",
        "bank: STANDARD.BNK (1)",
        "lyrics: No Lyrics.",
        "singer: ",
        "instruments: 2",
        "missing: SNARE",
        // The snare the bank lacks sounds with the mode's own timbre.
        "voice-1: organ",
        "voice-2: organ",
        "voice-3: ",
        "voice-4: ",
        "voice-5: ",
        "voice-6: ",
        "voice-bd: ",
        "voice-sd: (default)",
        "voice-tt: ",
        "voice-cy: ",
        "voice-hh: ",
    };
    EXPECT_EQ(linesOf(r.out), expected);

    // A playlist of it names it by its file name, with its seconds and no singer.
    Outcome list = run("--playlist list.m3u8 Tune.rol", folder.folder());
    EXPECT_EQ(list.status, 0) << list.err;
    // The song was named relative to the working folder, but the list holds the path writeRolSong
    // returned, so it can be used from another folder.
    EXPECT_EQ(readText(folder.path("list.m3u8")), m3uText({{path, 1, "", "Tune"}}));
}

// Bad ROL files among good songs of both formats, rendered two at a time:
// each bad one is named with its reason on one line, the good ones are
// written as they are alone.
TEST_F(RenderCli, BadRolFilesInABatchSayWhyAndTheRestIsRendered)
{
    song("good");
    folder.writeRolSong("tune.rol", rolTune());
    folder.writeBank("tune.bnk", {organ("ORGAN")});
    std::string args = "-j 2";
    std::vector<std::string> reasons;
    // The reasons are gathered in the order of the command line, and stderr must follow that order
    // even though two songs are handled at a time.
    for (const HostileRol& bad : hostileRols()) {
        folder.writeBytes(bad.name, bad.bytes);
        args += " " + std::string(bad.name);
        reasons.push_back(std::string(bad.name) + ": " + bad.reason);
    }
    args += " good.ims tune.rol -o batch/";

    Outcome r = run(args, folder.folder());
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), reasons.size()) << r.err;
    // Whole lines are compared here, so a changed wording, or a detail added to a reason, has to
    // be changed in hostileRols() too.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "chorlet-render: " + reasons[i]);
    EXPECT_EQ(namesIn(folder.path("batch")), (std::set<std::string>{"good.wav", "tune.wav"}));
    for (const char* name : {"good", "tune"}) {
        SCOPED_TRACE(name);
        const std::string songFile = std::string(name) + (name == std::string("good") ? ".ims" : ".rol");
        ASSERT_EQ(run(songFile + " -o alone.wav", folder.folder()).status, 0);
        EXPECT_EQ(readText(folder.path("batch/" + std::string(name) + ".wav")),
                  readText(folder.path("alone.wav")));
    }

    // --info refuses the file with the very message the render gives, so both ways of reading a
    // song report the same reason.
    Outcome info = run("--info " + std::string(hostileRols()[0].name), folder.folder());
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "chorlet-render: " + reasons[0] + "\n");
}

}  // namespace
