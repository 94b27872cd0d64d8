// The built player as the desktop ends it: SIGTERM at logout or shutdown,
// SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal goes. Each closes
// the player as its close button does, idle or playing: exit status 0,
// nothing left in the runtime folder. The player runs on a display (Xvfb) and
// a session bus of this test's own, through which the song is started.

#include "fixture_builder.h"
#include "wait_until.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

extern char** environ;

namespace {

const char BusName[] = "org.mpris.MediaPlayer2.chorlet";
const char ObjectPath[] = "/org/mpris/MediaPlayer2";

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool nameOwned(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", BusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

std::string playbackStatus(GDBusConnection* bus)
{
    GVariant* reply =
        g_dbus_connection_call_sync(bus, BusName, ObjectPath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string status = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return status;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

class PlayerSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        ASSERT_NE(display, nullptr) << "the player needs a display (ctest gives the test one)";
        const std::string displayName = display;
        testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Starting the bus clears DISPLAY, so that nothing reaches the user's
        // desktop; the player gets the test's display back.
        g_test_dbus_up(testBus);
        setenv("DISPLAY", displayName.c_str(), 1);
        const char* address = g_test_dbus_get_bus_address(testBus);
        ASSERT_NE(address, nullptr);
        busAddress = address;
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(bus, nullptr);

        // A song that plays for minutes, named like an option: it reaches the
        // player after "--".
        ImsEventBuilder events;
        for (int beat = 0; beat < 400; ++beat)
            events.noteOn(0, 60, 100).wait(24).noteOff(0, 60).wait(24);
        ImsHeaderFields header;
        header.title = "Long";
        header.totalTicks = events.totalTicks();
        song = files.writeSong("-x.ims", header, events.finish());
    }

    void TearDown() override
    {
        if (player > 0) {
            kill(player, SIGKILL);
            waitpid(player, nullptr, 0);
        }
        if (bus)
            g_object_unref(bus);
        if (testBus) {
            g_test_dbus_down(testBus);
            g_object_unref(testBus);
        }
    }

    // Starts the built player on the song, with a runtime folder of its own
    // (where it keeps its single-instance socket and lock) and SDL's dummy
    // sound driver; waits until it is on the bus, its window built. Without
    // play, the song is only enqueued.
    void startPlayer(const std::string& runtime, bool play)
    {
        std::vector<std::string> environment;
        auto replaced = [](const std::string& variable) {
            for (const char* name : {"XDG_RUNTIME_DIR=", "XDG_STATE_HOME=", "DBUS_SESSION_BUS_ADDRESS=",
                                     "SDL_AUDIODRIVER=", "NO_AT_BRIDGE="})
                if (variable.rfind(name, 0) == 0)
                    return true;
            return false;
        };
        for (char** entry = environ; *entry; ++entry)
            if (!replaced(*entry))
                environment.push_back(*entry);
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        // The playlist it keeps goes beside, not into the user's home.
        environment.push_back("XDG_STATE_HOME=" + runtime + "-state");
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
        environment.push_back("SDL_AUDIODRIVER=dummy");
        // No accessibility bus to look for on this private bus.
        environment.push_back("NO_AT_BRIDGE=1");
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {CHORLET_PROGRAM, "--", song};
        if (!play)
            arguments.insert(arguments.begin() + 1, "--enqueue");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const std::string log = files.path("player.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_addchdir_np(&actions, files.folder().c_str());
        const int spawned =
            posix_spawn(&player, CHORLET_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        ASSERT_TRUE(waitUntil([&] { return nameOwned(bus); }))
            << "the player did not come up: " << readText(log);
    }

    // Waits for the player to end; the seconds it took, or -1 when it did not
    // end within the limit. status receives waitpid's status.
    double awaitEnd(int& status)
    {
        const auto start = std::chrono::steady_clock::now();
        bool ended = waitUntil([&] { return waitpid(player, &status, WNOHANG) == player; });
        if (!ended)
            return -1;
        player = -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    FixtureFolder files;
    std::string song;
    GTestDBus* testBus = nullptr;
    GDBusConnection* bus = nullptr;
    std::string busAddress;
    pid_t player = -1;
};

TEST_F(PlayerSignals, EachSignalClosesThePlayerIdleOrPlayingWithStatusZeroAndLeavesNothingBehind)
{
    struct Case {
        int signal;
        const char* name;
        bool playing;
    } cases[] = {
        {SIGTERM, "SIGTERM", false}, {SIGTERM, "SIGTERM", true}, {SIGINT, "SIGINT", false},
        {SIGINT, "SIGINT", true},    {SIGHUP, "SIGHUP", false},  {SIGHUP, "SIGHUP", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.playing ? ", playing" : ", idle"));
        const std::string runtime = files.path("run" + std::to_string(round++));
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        startPlayer(runtime, c.playing);
        if (HasFatalFailure())
            return;
        const std::string instanceFolder = runtime + "/chorlet";
        EXPECT_FALSE(namesIn(instanceFolder).empty()) << "the player keeps no socket or lock to remove";
        if (c.playing) {
            // The song given after "--" plays once it is listed, as a song
            // opened does.
            ASSERT_TRUE(waitUntil([&] { return playbackStatus(bus) == "Playing"; }))
                << "the song did not start: " << readText(files.path("player.log"));
        } else {
            ASSERT_EQ(playbackStatus(bus), "Stopped") << "an enqueued song started";
        }

        ASSERT_EQ(kill(player, c.signal), 0);
        int status = 0;
        const double seconds = awaitEnd(status);
        ASSERT_GE(seconds, 0) << "the player did not end";
        std::printf("%s, %s: ended after %.3f s\n", c.name, c.playing ? "playing" : "idle", seconds);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(namesIn(instanceFolder), std::vector<std::string>{});
        if (c.playing) {
            // A signal keeps the playlist as closing the window does.
            EXPECT_NE(readText(runtime + "-state/chorlet/playlist.m3u").find("\n" + song + "\n"),
                      std::string::npos);
            EXPECT_NE(readText(runtime + "-state/chorlet/state").find("\nlast-played=0\n"),
                      std::string::npos);
        }
        EXPECT_TRUE(waitUntil([&] { return !nameOwned(bus); }));
    }
}

}  // namespace
