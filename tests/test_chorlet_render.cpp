// Drives the built chorlet-render program.

#include "base/play_state.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/song_player.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Samples of an audio file as libsndfile reads them back.
std::vector<int16_t> readAudio(const std::string& path, SF_INFO& info)
{
    info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<int16_t> samples(size_t(info.frames) * info.channels);
    sf_read_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return samples;
}

BankInstrumentEntry organ(const std::string& name)
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 4, .level = 40};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 4, .level = 0};
    return {name, timbreValues(modulator, carrier)};
}

class RenderCli : public ::testing::Test {
protected:
    Outcome run(const std::string& args, const std::string& cwd = {},
                const std::string& program = CHORLET_RENDER)
    {
        const std::string out = folder.path("stdout.txt"), err = folder.path("stderr.txt");
        std::string command = quote(program) + " " + args + " >" + quote(out) + " 2>" + quote(err);
        if (!cwd.empty())
            command = "cd " + quote(cwd) + " && " + command;
        Outcome result;
        int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    // A song of a few beats with its bank beside it.
    std::string song(const std::string& name, int beats = 4)
    {
        ImsHeaderFields header;
        header.ticksPerBeat = 48;
        header.totalTicks = beats * 48;
        ImsEventBuilder events;
        events.program(0, 0).program(1, 0);
        for (int i = 0; i < beats; ++i)
            events.noteOn(0, 60 + i, 127).noteOn(1, 48 + i, 100).wait(24).noteOff(1, 48 + i).wait(24);
        folder.writeBank(name + ".bnk", {organ("ORGAN")});
        return folder.writeSong(name + ".ims", header, events.finish(), {"ORGAN"});
    }

    // What the player's callback mixes at full volume for the song, block by block.
    std::vector<int16_t> engineSamples(const std::string& songPath, int repeat = NoRepeat, size_t limit = 0,
                                       std::string bankPath = {})
    {
        if (bankPath.empty())
            bankPath = songPath.substr(0, songPath.size() - 3) + "bnk";
        PlayState.store(Playing);
        RepeatMode.store(repeat);
        std::vector<int16_t> samples;
        {
            SongPlayer player;
            player.load(bankPath, songPath, "", nullptr);
            EXPECT_TRUE(player.startRendering());
            while (!limit || samples.size() < limit) {
                CallbackBlock block = takeBlock(player.ring, player.lyrics.get());
                samples.insert(samples.end(), block.samples, block.samples + BlockFrames);
                if (finishBlock(player.ring, player, BlockBytes))
                    break;
            }
        }
        PlayState.store(Idle);
        RepeatMode.store(RepeatAll);
        if (limit && samples.size() > limit)
            samples.resize(limit);
        return samples;
    }

    FixtureFolder folder;
};

TEST_F(RenderCli, HelpDocumentsEveryOption)
{
    Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"-o", "--raw", "--bank", "--repeat-this", "--seconds", "--info", "--lyrics",
                               ".wav", ".flac", ".ogg", "STANDARD.BNK", "22050"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(RenderCli, WritesExactlyTheBlocksTheCallbackMixes)
{
    const std::string path = song("tune");
    const std::vector<int16_t> expected = engineSamples(path);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected.size() % BlockFrames, 0u);
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), long(expected.size()));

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
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        const int16_t sample = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        ASSERT_EQ(sample, expected[i]) << i;
    }

    // Ogg Vorbis is lossy: only its shape can be checked.
    const std::string ogg = folder.path("tune.ogg");
    ASSERT_EQ(run(quote(path) + " -o " + quote(ogg)).status, 0);
    SF_INFO info;
    std::vector<int16_t> vorbis = readAudio(ogg, info);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    EXPECT_EQ(vorbis.size(), expected.size());
}

TEST_F(RenderCli, RepeatThisStopsAfterTheGivenSeconds)
{
    const std::string path = song("loop", 1);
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
    const std::string bad = folder.writeBytes("bad.ims", std::vector<uint8_t>(60, 0xFF));
    const std::string out = folder.path("rendered");
    Outcome r = run(quote(a) + " " + quote(bad) + " " + quote(b) + " -o " + quote(out));
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> errors = linesOf(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_NE(errors[0].find(bad), std::string::npos);
    SF_INFO info;
    EXPECT_EQ(readAudio(out + "/alpha.wav", info), engineSamples(a));
    EXPECT_EQ(readAudio(out + "/beta.wav", info), engineSamples(b));
    EXPECT_FALSE(fs::exists(out + "/bad.wav"));
}

TEST_F(RenderCli, ASongRendersTheSameWhateverCameBeforeItInTheBatch)
{
    // The second song begins with data bytes and no status: it must not pick
    // up the note-on status the first song ended with.
    const std::string first = song("first");
    ImsHeaderFields header;
    const std::string headless = folder.writeSong("headless.ims", header, {60, 100, 0x30, 0xFC}, {});
    ASSERT_EQ(run(quote(headless) + " -o " + quote(folder.path("alone.wav"))).status, 0);
    ASSERT_EQ(run(quote(first) + " " + quote(headless) + " -o " + quote(folder.path("batch"))).status, 0);
    SF_INFO info;
    const std::vector<int16_t> alone = readAudio(folder.path("alone.wav"), info);
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(readAudio(folder.path("batch/headless.wav"), info), alone);
}

TEST_F(RenderCli, ErrorsNameTheFileAndTheReasonOnOneLine)
{
    const std::string good = song("good");
    const std::string notSong = folder.writeBytes("text.ims", std::vector<uint8_t>(200, 'a'));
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
        {"unknown format", quote(good) + " -o " + quote(folder.path("x.mp3")), "x.mp3"},
        {"missing bank", "--bank " + quote(folder.path("none.bnk")) + " " + quote(good) + " -o x.wav",
         "none.bnk"},
        {"info of missing song", "--info " + quote(folder.path("nothing.ims")), "nothing.ims"},
        {"repeat without end", "--repeat-this " + quote(good) + " -o x.wav", "--seconds"},
        {"no output", quote(good), "-o"},
        {"unknown option", "--loud " + quote(good), "--loud"},
        {"bad seconds", "--seconds soon " + quote(good) + " -o x.wav", "soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(c.args, folder.folder());
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> errors = linesOf(r.err);
        ASSERT_EQ(errors.size(), 1u) << r.err;
        EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].rfind("chorlet-render: ", 0), 0u) << errors[0];
    }
}

TEST_F(RenderCli, BankIsChosenAsThePlayerChoosesItUnlessOneIsNamed)
{
    const std::string path = song("choice");
    fs::remove(folder.path("choice.bnk"));
    const std::string standard = folder.writeBank("STANDARD.BNK", {organ("ORGAN")});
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
    EXPECT_NE(withStandard, withOther);
}

TEST_F(RenderCli, WithoutAnyBankTheSongRendersAndTheMissingBankIsNamed)
{
    // A copy of the program away from the build tree, whose data it would find.
    const std::string program = folder.path("chorlet-render");
    fs::copy_file(CHORLET_RENDER, program);
    if (fs::exists(fs::path(installedDataFolder()) / "STANDARD.BNK"))
        GTEST_SKIP() << "a STANDARD.BNK lies in " << installedDataFolder();
    ImsHeaderFields header;
    ImsEventBuilder events;
    events.program(0, 0).noteOn(0, 60, 127).wait(48);
    const std::string path = folder.writeSong("bare.ims", header, events.finish(), {"ORGAN"});
    Outcome r = run(quote(path) + " -o bare.wav", folder.folder(), program);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("chorlet-render: STANDARD.BNK: bank not found", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("ORGAN"), std::string::npos) << lines[1];
    EXPECT_TRUE(fs::exists(folder.path("bare.wav")));
}

TEST_F(RenderCli, MissingInstrumentsAreListedButTheSongRenders)
{
    ImsHeaderFields header;
    ImsEventBuilder events;
    events.program(0, 1).noteOn(0, 60, 127).wait(48);
    folder.writeBank("odd.bnk", {organ("ORGAN")});
    const std::string path = folder.writeSong("odd.ims", header, events.finish(), {"ORGAN", "HARP", "tuba"});
    Outcome r = run(quote(path) + " -o " + quote(folder.path("odd.wav")));
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("HARP, tuba"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::exists(folder.path("odd.wav")));
}

TEST_F(RenderCli, InfoPrintsTheTextsThePlayerShows)
{
    ImsHeaderFields header;
    header.title = johabText({0xD065, 0x8B69, ' ', 'S', 'o', 'n', 'g'});
    header.ticksPerBeat = 48;
    header.totalTicks = 960 * 12 + 480;  // 125 s at 120 bpm, which the song never plays at
    header.basicTempo = 132;
    header.soundMode = 1;
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(48);
    ImsEventBuilder long125;  // 13200 ticks at 132 x 48 a minute: 125 s
    long125.noteOn(0, 60, 127).wait(13200).noteOff(0, 60);
    const std::string rain =
        folder.writeSong("rain.ims", header, long125.finish(), {"ORGAN", "BASS", "SNARE"});
    folder.writeBank("rain.bnk", {organ("ORGAN"), organ("SNARE")});
    IssContent lyrics;
    lyrics.singer = johabText({0xA569});  // "별"
    folder.writeLyrics("rain.iss", lyrics);
    folder.writeBank("STANDARD.BNK", {organ("ORGAN"), organ("BASS"), organ("PIANO")});
    ImsHeaderFields plainHeader;
    const std::string plain = folder.writeSong("plain.ims", plainHeader, events.finish(), {"organ"});

    Outcome r = run("--info " + quote(rain) + " plain.ims", folder.folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected{
        "file: " + rain,      "title: 한글 Song", "duration: 02:05",  "total-ticks: 12000",
        "ticks-per-beat: 48", "basic-tempo: 132", "mode: percussive", "bank: rain.bnk (2)",
        "lyrics: rain.iss",   "singer: 별",       "instruments: 3",   "missing: BASS",
        "file: plain.ims",    "title: ",          "duration: 00:00",  "total-ticks: 0",
        "ticks-per-beat: 48", "basic-tempo: 120", "mode: melodic",    "bank: STANDARD.BNK (3)",
        "lyrics: No Lyrics.", "singer: ",         "instruments: 1",   "missing: ",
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
    EXPECT_EQ(linesOf(r.out), expected);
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
        const std::string lyricsFile = fs::path(song.path).replace_extension().filename().string() + "." +
                                       song.lyricsShown.substr(song.lyricsShown.rfind('.') + 1);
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

}  // namespace
