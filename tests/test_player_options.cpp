// The player's command line: what the parser makes of the arguments, and what
// the built program does with --help, --version and a mistake, with no
// display to open a window on.

#include "app/player_options.h"
#include "fixture_builder.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

// Checks the option parser inside the test process, then the built program as a child process. The
// PlayerOptions tests walk tables of arguments, with a new PlayerOptions and error string for each
// row. The PlayerProgram test goes through runPlayer, which spawns CHORLET_PROGRAM with its two
// output streams sent to files, polls for its end and returns an Outcome. Runs that share a folder
// must follow one another, because each overwrites the same two files.
extern char** environ;

namespace {

TEST(PlayerOptions, ArgumentsAreOptionsUntilTheDoubleDashAndPathsAsTheirBytes)
{
    const std::string korean = "\xB3\xEB\xB7\xA1.IMS";  // EUC-KR bytes, not UTF-8
    // For a row with accepted false, the task, fresh and paths columns are fillers: the loop
    // checks only the error text there.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool accepted;
        PlayerTask task;
        bool fresh;
        std::vector<std::string> paths;
    } cases[] = {
        {"nothing", {}, true, PlayerTask::Play, false, {}},
        {"files and folders in order",
         {"a.ims", "songs", korean},
         true,
         PlayerTask::Play,
         false,
         {"a.ims", "songs", korean}},
        {"--fresh among the paths",
         {"a.ims", "--fresh", "b.ims"},
         true,
         PlayerTask::Play,
         true,
         {"a.ims", "b.ims"}},
        {"-- ends the options",
         {"--", "-x.ims", "--fresh", "--help", "--"},
         true,
         PlayerTask::Play,
         false,
         {"-x.ims", "--fresh", "--help", "--"}},
        {"options before --", {"--fresh", "--", "-x.ims"}, true, PlayerTask::Play, true, {"-x.ims"}},
        {"a lone dash and an empty argument are paths", {"-", ""}, true, PlayerTask::Play, false, {"-", ""}},
        {"-h", {"-h"}, true, PlayerTask::Help, false, {}},
        {"--help acts at once: nothing after it is read",
         {"a.ims", "--help", "--bogus"},
         true,
         PlayerTask::Help,
         false,
         {"a.ims"}},
        {"--version", {"--version"}, true, PlayerTask::Version, false, {}},
        {"the first of --version and --help", {"--version", "--help"}, true, PlayerTask::Version, false, {}},
        {"unknown long option", {"a.ims", "--bogus"}, false, PlayerTask::Play, false, {}},
        {"a file named like an option, without --", {"-x.ims"}, false, PlayerTask::Play, false, {}},
        {"an option never takes a value", {"--fresh=yes"}, false, PlayerTask::Play, false, {}},
        {"short options are not combined", {"-hv"}, false, PlayerTask::Play, false, {}},
        {"a mistake before --help", {"--bogus", "--help"}, false, PlayerTask::Play, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each row, so that a fresh flag or path from an earlier row cannot leak into this
        // one.
        PlayerOptions options;
        std::string error;
        ASSERT_EQ(parsePlayerOptions(c.arguments, options, error), c.accepted) << error;
        if (!c.accepted) {
            // rfind with position 0 can match only at the start, so the result is 0 for a message
            // with this prefix and npos otherwise.
            EXPECT_EQ(error.rfind("unknown option ", 0), 0u) << error;
            continue;
        }
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(options.task, c.task);
        EXPECT_EQ(options.fresh, c.fresh);
        // Order and bytes both count. For a.ims, --help, --bogus the list is just a.ims: the path
        // before --help is kept.
        EXPECT_EQ(options.paths, c.paths);
    }
}

TEST(PlayerOptions, EnqueueOnlyAddsTheSongsItsLongOrShortFormAnywhereBeforeTheDoubleDash)
{
    // The last row holds both spellings after the double dash, where they must come back as paths
    // and leave enqueue false.
    struct Case {
        std::vector<std::string> arguments;
        bool enqueue;
        std::vector<std::string> paths;
    } cases[] = {
        {{"a.ims"}, false, {"a.ims"}},
        {{"--enqueue", "a.ims"}, true, {"a.ims"}},
        {{"a.ims", "-e", "b.ims"}, true, {"a.ims", "b.ims"}},
        {{"--", "-e", "--enqueue"}, false, {"-e", "--enqueue"}},
    };
    for (const Case& c : cases) {
        PlayerOptions options;
        std::string error;
        ASSERT_TRUE(parsePlayerOptions(c.arguments, options, error)) << error;
        EXPECT_EQ(options.enqueue, c.enqueue) << c.arguments.front();
        EXPECT_EQ(options.paths, c.paths);
    }
    EXPECT_NE(std::string(playerUsage()).find("-e, --enqueue"), std::string::npos);
}

TEST(PlayerOptions, TheErrorIsOneLineThatNamesTheOptionWithItsControlBytesEscaped)
{
    // named is the argument as the message must show it: a newline becomes the four characters
    // \x0a, while the bytes B3 EB, which lie above 7F, stay as they are.
    struct Case {
        std::string argument;
        std::string named;
    } cases[] = {
        {"--bogus", "--bogus"},
        {"-x.ims", "-x.ims"},
        {"--a\nb\x1B[2J\x7F", "--a\\x0ab\\x1b[2J\\x7f"},
        {"-\xB3\xEB", "-\xB3\xEB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        PlayerOptions options;
        std::string error;
        ASSERT_FALSE(parsePlayerOptions({c.argument}, options, error));
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // The space after the name marks its end, so a message that named a longer option, such as
        // --bogus2 for --bogus, would not match.
        EXPECT_EQ(error.rfind("unknown option " + c.named + " ", 0), 0u) << error;
        EXPECT_NE(error.find("--help"), std::string::npos) << "the line points to the usage: " << error;
    }
}

// The defaults describe a program that did not start or had to be killed. An exit status lies
// between 0 and 255, so -1 cannot be mistaken for one.
struct Outcome {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

// Gives an empty string for a file that cannot be opened as well as for an empty one.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the built player with arguments and without a display: DISPLAY and
// WAYLAND_DISPLAY are left out of its environment. A program that opened a
// window instead would fail on the missing display or wait; it is ended
// after a generous limit.
Outcome runPlayer(const FixtureFolder& files, const std::vector<std::string>& arguments)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The equals sign belongs to the prefix, so a variable whose name merely begins with
        // DISPLAY is kept.
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(variable);
    }
    // Filled only after environment is complete: a later push_back could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // argv needs writable char pointers, which the const arguments cannot give; the copies must
    // live until the spawn.
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argv{const_cast<char*>(CHORLET_PROGRAM)};
    for (std::string& argument : argumentCopies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string out = files.path("stdout.txt"), err = files.path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC drops what an earlier run left in the same folder, so each Outcome holds the text of
    // its own run.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    Outcome outcome;
    // Returns an error number instead of setting errno, and takes the program as a path, without a
    // search through PATH.
    const int spawned = posix_spawn(&pid, CHORLET_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and the call that finds it ended
    // also reaps it.
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; })) {
        kill(pid, SIGKILL);
        // Blocks until the killed child is gone, so no zombie stays behind and its output files
        // are final before they are read.
        waitpid(pid, &status, 0);
        outcome.out = readText(out);
        outcome.err = readText(err);
        return outcome;
    }
    // A program ended by a signal, as in a crash, counts as not ended by itself and keeps status
    // -1.
    outcome.ended = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readText(out);
    outcome.err = readText(err);
    return outcome;
}

TEST(PlayerProgram, HelpVersionAndMistakesNeedNoDisplay)
{
    // No songs are written here, so the a.ims given with -h does not exist and the usage must
    // appear all the same.
    FixtureFolder files;
    const std::string version = std::string("chorlet ") + CHORLET_PROJECT_VERSION + "\n";
    const std::string unknownLine = "chorlet: unknown option ";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string errStart;  // "" for an empty stderr
    } cases[] = {
        {"--help", {"--help"}, 0, playerUsage(), ""},
        {"-h, with songs", {"a.ims", "-h"}, 0, playerUsage(), ""},
        {"--version", {"--version"}, 0, version, ""},
        {"an unknown option", {"--bogus"}, 2, "", unknownLine + "--bogus "},
        {"a file named like an option, without --", {"-x.ims"}, 2, "", unknownLine + "-x.ims "},
        {"a mistake before --help", {"--bogus", "--help"}, 2, "", unknownLine + "--bogus "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runPlayer(files, c.arguments);
        // Checked before the status, and with stderr in the message, as a killed program has no
        // exit status to compare.
        ASSERT_TRUE(outcome.ended) << "the program did not end by itself: " << outcome.err;
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        if (c.errStart.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            // Also catches an empty stderr, which the newline check alone would accept: find gives
            // npos, and size 0 minus 1 wraps to the same value.
            EXPECT_EQ(outcome.err.rfind(c.errStart, 0), 0u) << outcome.err;
            // One line, ended by its newline.
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
    }
}

}  // namespace
