// chorlet-render's voices: --mute, --solo, --stems and the voices --info
// lists, driven through the built program.

#include "fixture_builder.h"
#include "program_output.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both slots heard (fm 0 is additive) at the level given: at 0 each voice
// comes near 8168, and several at once clip.
std::array<int, 28> organ(int level)
{
    // The level works downwards: a higher number is quieter, which is why 16 leaves room for
    // several voices where 0 does not.
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    return timbreValues(modulator, carrier);
}

std::array<int, 28> drum()
{
    // One set of values fills both slots, so the sound does not depend on which slot a drum voice
    // uses.
    OperatorSpec op{.mult = 1, .feedback = 4, .attack = 15, .sustain = 2, .decay = 4, .release = 5};
    return timbreValues(op, op);
}

// One song shape and what its render must give. The playing voices count from 0 while file tags
// and options count from 1, so voice 4 appears as v05. In a percussive song 6, 7 and 10 appear as
// bd, sd and hh.
struct ModeCase {
    const char* name;
    bool percussive;
    int level;
    std::vector<int> playing;  // the voices (driver numbering) that play notes
    std::set<std::string> stems;
    // Whether the sum of the voices must leave the 16-bit range somewhere.
    bool clips;
};

// Nine voices near 8168 each pass the limit easily, as four reach 32672 and a fifth goes beyond
// 32767. The name doubles as the file name, so the stem names must begin with it.
const ModeCase modeCases[] = {
    {"melodic", false, 16, {0, 1, 4}, {"melodic.v01.wav", "melodic.v02.wav", "melodic.v05.wav"}, false},
    {"drums",
     true,
     16,
     {0, 5, 6, 7, 10},
     {"drums.v01.wav", "drums.v06.wav", "drums.bd.wav", "drums.sd.wav", "drums.hh.wav"},
     false},
    {"loud",
     false,
     0,
     {0, 1, 2, 3, 4, 5, 6, 7, 8},
     {"loud.v01.wav", "loud.v02.wav", "loud.v03.wav", "loud.v04.wav", "loud.v05.wav", "loud.v06.wav",
      "loud.v07.wav", "loud.v08.wav", "loud.v09.wav"},
     true},
};

class RenderVoices : public ::testing::Test {
protected:
    // Runs the built program through the shell. The arguments are inserted as they are, so callers
    // must quote their paths. Both output files are overwritten by the next run, which is why
    // their text is copied into the result.
    Outcome run(const std::string& args)
    {
        const std::string out = folder.path("stdout.txt"), err = folder.path("stderr.txt");
        const std::string command =
            quote(CHORLET_RENDER) + " " + args + " >" + quote(out) + " 2>" + quote(err);
        Outcome result;
        const int status = std::system(command.c_str());
        // Gives -1 when the program did not exit normally, for example when a signal ended it, so
        // that no expected status can match by accident.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    // Every playing voice strikes a note of its own each beat, voice 0
    // changing instrument halfway; a percussive song's drums take DRUM.
    std::string song(const ModeCase& c, int beats = 6)
    {
        const std::string name = c.name;
        // The bank shares the song's folder and base name, and the commands in these tests name
        // the song alone. Event programs 0, 1 and 2 index the names passed to writeSong below,
        // which must keep this meaning.
        folder.writeBank(name + ".bnk",
                         {{"ORGAN", organ(c.level)}, {"FLUTE", organ(c.level + 6)}, {"DRUM", drum()}});
        ImsEventBuilder events;
        for (int v : c.playing)
            events.program(v, c.percussive && v >= 6 ? 2 : 0).volume(v, 127);
        for (int beat = 0; beat < beats; ++beat) {
            // With six beats the change comes at beat 3. Voice 0 plays in each of the mode cases,
            // and the --info test relies on it using ORGAN first and FLUTE second.
            if (beat == beats / 2)
                events.program(0, 1);
            // Voice 4 on beat 2 plays 45 + 8 + 2 = 55. The note-off below has to name the same
            // number.
            for (int v : c.playing)
                events.noteOn(v, 45 + v * 2 + beat, 120);
            // Twenty ticks held and four released make 24 a beat, so six beats and the closing
            // wait of 12 come to 156 ticks.
            events.wait(20);
            for (int v : c.playing)
                events.noteOff(v, 45 + v * 2 + beat);
            events.wait(4);
        }
        ImsHeaderFields header;
        header.soundMode = c.percussive ? 1 : 0;
        return folder.writeSong(name + ".ims", header, events.wait(12).finish(), {"ORGAN", "FLUTE", "DRUM"});
    }

    FixtureFolder folder;
};

TEST_F(RenderVoices, HelpNamesTheVoiceOptions)
{
    const Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"--mute LIST", "--solo LIST", "--stems", "bd", "NAME.v01.wav", "voice-1:"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(RenderVoices, EachStemIsItsSoloAndTheStemsAddUpToTheMixWhereItDoesNotClip)
{
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(c.name);
        const std::string path = song(c);
        // The trailing slash makes the output a folder to fill; the mix and solo paths below have
        // none and name single files.
        const std::string out = folder.path(std::string(c.name) + "-stems") + "/";
        const Outcome r = run("--stems " + quote(path) + " -o " + quote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        // The sets must match exactly, so a voice that plays nothing must not get a file.
        EXPECT_EQ(namesIn(out), c.stems);

        const std::string mixPath = folder.path(std::string(c.name) + "-mix.wav");
        ASSERT_EQ(run(quote(path) + " -o " + quote(mixPath)).status, 0);
        const std::vector<int16_t> mix = readShorts(mixPath);
        ASSERT_FALSE(mix.empty());
        // Wide sums, so that adding up to nine 16-bit voices cannot overflow before it is compared
        // with the range.
        std::vector<int64_t> sum(mix.size(), 0);
        for (const std::string& stem : c.stems) {
            // NAME.TAG.wav: the tag is what --solo takes (v01 is voice 1).
            const size_t nameSize = std::string(c.name).size();
            // For "melodic.v05.wav" the name takes 7 characters and the whole 15, so this cuts 3
            // characters from position 8, "v05". For "drums.bd.wav" it gives "bd".
            const std::string tag = stem.substr(nameSize + 1, stem.size() - nameSize - 1 - 4);
            // Converting to a number drops the leading zero, turning "v05" into "5". Drum tags
            // pass unchanged, as none begins with v.
            const std::string voice = tag[0] == 'v' ? std::to_string(std::stoi(tag.substr(1))) : tag;
            const std::string soloPath = folder.path(std::string(c.name) + "-solo-" + tag + ".wav");
            ASSERT_EQ(run("--solo " + voice + " " + quote(path) + " -o " + quote(soloPath)).status, 0);
            // Compares the whole files, header included.
            EXPECT_EQ(readText(out + stem), readText(soloPath)) << stem;
            const std::vector<int16_t> alone = readShorts(out + stem);
            // Must stop here on a mismatch, since the loop below indexes the stem by the size of
            // the mix.
            ASSERT_EQ(alone.size(), mix.size()) << stem;
            for (size_t i = 0; i < mix.size(); ++i)
                sum[i] += alone[i];
        }
        size_t clipped = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            // A sum of 40840 must appear in the mix as 32767. Within the range the mix has to
            // equal the sum exactly, with no tolerance for rounding.
            if (sum[i] > 32767 || sum[i] < -32768) {
                ++clipped;
                EXPECT_EQ(mix[i], sum[i] > 0 ? 32767 : -32768) << i;
            } else {
                ASSERT_EQ(mix[i], sum[i]) << "sample " << i;
            }
        }
        // Works both ways: the loud song must clip at least once and the other two not at all.
        EXPECT_EQ(clipped > 0, c.clips) << clipped;
    }
}

TEST_F(RenderVoices, MutesComposeWithStartSecondsAndJobs)
{
    const std::string melodic = song(modeCases[0], 12);
    const std::string drums = song(modeCases[1], 12);
    // Every voice soloed is no mute at all: the plain render's bytes.
    const std::string plain = folder.path("plain.wav"), all = folder.path("all.wav");
    ASSERT_EQ(run(quote(melodic) + " -o " + quote(plain)).status, 0);
    // The melodic mode has nine voices, so this list names them all.
    ASSERT_EQ(run("--solo 1,2,3,4,5,6,7,8,9 " + quote(melodic) + " -o " + quote(all)).status, 0);
    EXPECT_EQ(readText(all), readText(plain));

    // A segment with mutes, two songs at once and one at a time: the same bytes.
    const std::string segment = "--start 0.7 --seconds 1.3 --mute 1,hh,bd";
    const std::string one = folder.path("one") + "/", two = folder.path("two") + "/";
    // bd and hh are drums: the melodic song lacks them.
    Outcome r = run(segment + " -j 2 " + quote(melodic) + " " + quote(drums) + " -o " + quote(two));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("melodic.ims: voice hh"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(two));

    // Voices 1 and 6 exist in both modes, so this list is accepted. The melodic song plays nothing
    // on voice 6 anyway, while the drum song loses both its melodic voices.
    const std::string segmentOk = "--start 0.7 --seconds 1.3 --mute 1,6";
    r = run(segmentOk + " -j 2 --stems " + quote(melodic) + " " + quote(drums) + " -o " + quote(two));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(segmentOk + " -j 1 --stems " + quote(melodic) + " " + quote(drums) + " -o " + quote(one));
    ASSERT_EQ(r.status, 0) << r.err;
    // Voice 1 and 6 are left out; every other voice that sounds has its file.
    EXPECT_EQ(namesIn(two), (std::set<std::string>{"melodic.v02.wav", "melodic.v05.wav", "drums.bd.wav",
                                                   "drums.sd.wav", "drums.hh.wav"}));
    for (const std::string& name : namesIn(two))
        EXPECT_EQ(readText(two + name), readText(one + name)) << name;
    // A stem of the segment is the segment of the voice alone.
    const std::string alone = folder.path("alone.wav");
    // No mute list here: muting voices 1 and 6 must leave the sd stem unchanged.
    ASSERT_EQ(run("--start 0.7 --seconds 1.3 --solo sd " + quote(drums) + " -o " + quote(alone)).status, 0);
    EXPECT_EQ(readText(two + "drums.sd.wav"), readText(alone));
    // 1.3 seconds at 22050 samples a second, in one channel.
    EXPECT_EQ(readShorts(alone).size(), size_t(28665));
}

TEST_F(RenderVoices, AVoiceThatIsNoneOrThatTheModeLacksIsNamedAndNothingIsWritten)
{
    const std::string melodic = song(modeCases[0]);
    const std::string drums = song(modeCases[1]);
    // Status 2 goes with a voice that cannot be used and status 1 with an option lacking its
    // value. A word that is no voice is quoted alone, while a voice the mode lacks is reported
    // with the song's name. SD gets the second kind of message, so capitals are recognised and
    // echoed as typed.
    struct Case {
        std::string args;
        int status;
        std::string named;
    } cases[] = {
        {"--mute 12", 2, "'12'"},
        {"--solo 0", 2, "'0'"},
        {"--mute 2,,3", 2, "''"},
        {"--mute kick", 2, "'kick'"},
        {"--mute 10 " + quote(drums), 2, "melodic.ims: voice 10: the song is melodic"},
        {"--solo SD", 2, "melodic.ims: voice SD"},
        {"--stems --solo 2 --mute cy", 2, "melodic.ims: voice cy"},
        {"--mute", 1, "--mute needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = folder.path("out") + "/";
        // The case's arguments come last on purpose: a bare --mute must be the final word, or it
        // would take the next one as its value.
        const Outcome r = run(quote(melodic) + " -o " + quote(out) + " " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // One newline means a single line of complaint, even with two songs given.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // Every voice muted is allowed: silence as long as the song.
    const std::string silent = folder.path("silent.wav"), plain = folder.path("plain.wav");
    // The percussive mode has eleven voices, six melodic and five drums, and the numbers 7 to 11
    // reach the drums.
    ASSERT_EQ(run("--mute 1,2,3,4,5,6,7,8,9,10,11 " + quote(drums) + " -o " + quote(silent)).status, 0);
    ASSERT_EQ(run(quote(drums) + " -o " + quote(plain)).status, 0);
    const std::vector<int16_t> none = readShorts(silent);
    EXPECT_EQ(none.size(), readShorts(plain).size());
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(RenderVoices, InfoListsEachVoicesInstrumentsInTheOrderOfFirstUse)
{
    const std::string melodic = song(modeCases[0]);
    const std::string drums = song(modeCases[1]);
    const Outcome r = run("--info " + quote(melodic) + " " + quote(drums));
    ASSERT_EQ(r.status, 0) << r.err;
    // A voice without a program still has its line, with nothing after the space that follows the
    // colon.
    const std::string melodicVoices = "voice-1: ORGAN,FLUTE\nvoice-2: ORGAN\nvoice-3: \nvoice-4: \n"
                                      "voice-5: ORGAN\nvoice-6: \nvoice-7: \nvoice-8: \nvoice-9: \n";
    // The drum song's voice 5, counted from 0, is listed as voice-6 and takes ORGAN; the drums
    // follow under their tags in driver order.
    const std::string drumVoices = "voice-1: ORGAN,FLUTE\nvoice-2: \nvoice-3: \nvoice-4: \nvoice-5: \n"
                                   "voice-6: ORGAN\nvoice-bd: DRUM\nvoice-sd: DRUM\nvoice-tt: \nvoice-cy: \n"
                                   "voice-hh: DRUM\n";
    // Tying the list to the empty "missing" line before it and to the next "file: " after it rules
    // out extra voice lines, such as drums in a melodic song.
    EXPECT_NE(r.out.find("missing: \n" + melodicVoices + "file: "), std::string::npos) << r.out;
    // The second song's voices must be the very end of the output.
    EXPECT_EQ(r.out.substr(r.out.size() - drumVoices.size()), drumVoices) << r.out;
}

}  // namespace
