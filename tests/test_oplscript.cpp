/*
 * Checks that register scripts drive the chip exactly as direct calls do, first through
 * OplScript::run in process, then through the built command-line program. One tone script is the
 * common reference: its output must equal, sample for sample, what the same writes, renders and
 * reset give on a chip driven by hand. Malformed scripts must stop at the right line with a
 * fitting message. The program's tests are built only when OPLSCRIPT_PROGRAM is defined, and
 * exchange scripts, raw samples and error text with it through files in a temporary directory.
 */
#include "opl/opl_chip.h"
#include "tools/oplscript/opl_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Appends every block the script renders to one vector, so a run that fails still returns the
// samples made before the bad line. ok, line and message report how the run ended.
static std::vector<int16_t> runScript(const std::string& text, bool& ok, int& line, std::string& message)
{
    std::istringstream in(text);
    std::vector<int16_t> samples;
    OplChip* chip = OplChip::create(3579545, 22050);
    ok = OplScript::run(
        in, chip, [&](const int16_t* s, int n) { samples.insert(samples.end(), s, s + n); }, line, message);
    OplChip::destroy(chip);
    return samples;
}

// A short tone set up by hand, the same as the script below.
static const char* toneScript = "# one channel, carrier only\n"
                                "w 01 20\n"
                                "\n"
                                "w 23 21\n"
                                "w 43 0\n"
                                "   w 63 f0   \n"
                                "w E3 1\n"
                                "w A0 41\n"
                                "w b0 32\n"
                                "r 300\n"
                                "w B0 12\r\n"
                                "r 200\n"
                                "reset\n"
                                "r 0\n"
                                "r 50\n";

static std::vector<int16_t> toneByHand()
{
    OplChip* chip = OplChip::create(3579545, 22050);
    // Same writes and order as the script. B0h = 32h holds key-on (20h), block 4 and the pitch's
    // high bits 2; the later 12h drops only the key bit, so the note is released at the same
    // pitch.
    const int writes[][2] = {{0x01, 0x20}, {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0},
                             {0xE3, 0x01}, {0xA0, 0x41}, {0xB0, 0x32}};
    for (const auto& w : writes)
        chip->writeRegister(w[0], w[1]);
    // 300 + 200 + 50 samples; the script's "r 0" adds none.
    std::vector<int16_t> s(550);
    chip->render(s.data(), 300);
    chip->writeRegister(0xB0, 0x12);
    chip->render(s.data() + 300, 200);
    chip->reset();
    chip->render(s.data() + 500, 50);
    OplChip::destroy(chip);
    return s;
}

TEST(OplScript, RunsWritesRendersAndResets)
{
    bool ok;
    int line = 0;
    std::string message;
    auto samples = runScript(toneScript, ok, line, message);
    ASSERT_TRUE(ok) << line << ": " << message;
    auto expected = toneByHand();
    ASSERT_EQ(samples, expected);
    // Equality alone would also hold for two silent renders, so the keyed stretch must be audible.
    int nonzero = 0;
    for (int i = 0; i < 300; ++i)
        nonzero += samples[i] != 0;
    EXPECT_GT(nonzero, 100) << "the script must have made a sound (a half sine: half the cycle is silent)";
    for (int i = 500; i < 550; ++i)
        EXPECT_EQ(samples[i], 0) << "silent after reset";
}

TEST(OplScript, MalformedLinesStopWithTheirNumber)
{
    struct Case {
        const char* script;
        int line;
        const char* words;  // part of the message
    } cases[] = {
        {"x 20 01\n", 1, "unknown command"},
        {"w 20\n", 1, "w RR VV"},
        {"w 20 01 02\n", 1, "w RR VV"},
        {"# fine\n\nw 0x20 01\n", 3, "register"},
        {"w 20 1G\n", 1, "value"},
        {"w 120 01\n", 1, "register"},
        {"r\n", 1, "r N"},
        {"r -5\n", 1, "sample count"},
        {"r 10\nr ten\n", 2, "sample count"},
        {"r 99999999999\n", 1, "sample count"},
        {"reset now\n", 1, "no arguments"},
        {"W 20 01\n", 1, "unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        bool ok;
        int line = 0;
        std::string message;
        runScript(c.script, ok, line, message);
        EXPECT_FALSE(ok);
        EXPECT_EQ(line, c.line);
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
    }
}

TEST(OplScript, StopsAtTheMalformedLineWithoutRunningLaterOnes)
{
    bool ok;
    int line = 0;
    std::string message;
    // The 10 samples before the bad line are kept, while the 20 asked for after it must not
    // appear.
    auto samples = runScript("r 10\nbad\nr 20\n", ok, line, message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(samples.size(), 10u);
}

#ifdef OPLSCRIPT_PROGRAM
class OplScriptProgram : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        // Process id and test name together keep test processes running at the same time out of
        // each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("chorlet-oplscript-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void writeFile(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the script's "\r\n" as written, and the temporary stream closes at the
        // end of the statement, before the program reads the file.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string readFile(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the program, returning its exit status; stderr goes to err.txt.
    int run(const std::string& args)
    {
        std::string command =
            std::string("'") + OPLSCRIPT_PROGRAM + "' " + args + " 2>'" + (dir / "err.txt").string() + "'";
        int status = std::system(command.c_str());
        // std::system returns a wait status that must be unpacked; -1 equals no status the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string path(const std::string& name) { return "'" + (dir / name).string() + "'"; }
};

TEST_F(OplScriptProgram, WritesLittleEndianSamples)
{
    writeFile("tone.txt", toneScript);
    ASSERT_EQ(run(path("tone.txt") + " " + path("out.raw")), 0) << readFile("err.txt");
    std::string bytes = readFile("out.raw");
    auto expected = toneByHand();
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Going through unsigned char stops sign extension: a low byte of F0h taken as negative
        // would set all the high bits. Bytes 34h 12h give 1234h.
        auto lo = static_cast<unsigned char>(bytes[2 * i]);
        auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        ASSERT_EQ(static_cast<int16_t>(lo | (hi << 8)), expected[i]) << i;
    }
}

TEST_F(OplScriptProgram, ClockAndRateOptions)
{
    writeFile("tone.txt", toneScript);
    ASSERT_EQ(run("--rate 44100 --clock 3579545 " + path("tone.txt") + " " + path("a.raw")), 0)
        << readFile("err.txt");
    // 550 samples of two bytes: the script counts samples, so the rate does not change the length.
    EXPECT_EQ(readFile("a.raw").size(), 1100u);

    // The same script by hand at 44100 Hz.
    OplChip* chip = OplChip::create(3579545, 44100);
    std::istringstream in(toneScript);
    std::vector<int16_t> s;
    int line;
    std::string message;
    OplScript::run(
        in, chip, [&](const int16_t* p, int n) { s.insert(s.end(), p, p + n); }, line, message);
    OplChip::destroy(chip);
    EXPECT_EQ(readFile("a.raw"), std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2));
    // The first 600 bytes are the 300 samples before key-off, which must not be pure silence.
    EXPECT_NE(readFile("a.raw").substr(0, 600), std::string(600, '\0'));
}

TEST_F(OplScriptProgram, MalformedLineExitsWithStatus2AndNamesTheLine)
{
    writeFile("bad.txt", "w 01 20\n\n# comment\nw zz 00\n");
    EXPECT_EQ(run(path("bad.txt") + " " + path("out.raw")), 2);
    EXPECT_NE(readFile("err.txt").find(":4:"), std::string::npos) << readFile("err.txt");
}

TEST_F(OplScriptProgram, BadCommandLines)
{
    writeFile("ok.txt", "r 1\n");
    // Status 2 is for a command line that cannot be used, status 1 for a missing input or an
    // output directory that does not exist.
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {path("ok.txt"), 2},
        {"--rate " + path("ok.txt") + " " + path("o.raw"), 2},
        {"--rate fast " + path("ok.txt") + " " + path("o.raw"), 2},
        {path("missing.txt") + " " + path("o.raw"), 1},
        {path("ok.txt") + " " + path("no/such/dir/o.raw"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.args), c.status) << c.args;
}
#endif
