// The player's stream as a sound server sees it. The test starts a PulseAudio
// server of its own (its own runtime folder and socket, one null sink), opens
// the sound device as the window does, and reads the server's list of
// streams and its log: the stream says whose sound it is and what it is, and
// the server was asked for the player's safety margin, unless the user set
// names or a margin of their own, which win.
#include "app/sdl_audio.h"
#include "fixture_builder.h"
#include "wait_until.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// Environment variables set for a while and put back as they were, whatever
// the code under test added to the environment meanwhile.
class KeptEnvironment {
public:
    explicit KeptEnvironment(std::vector<std::string> names)
    {
        for (const std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            kept[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name.c_str());
        }
    }
    ~KeptEnvironment()
    {
        for (const auto& [name, value] : kept) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value)
    {
        ASSERT_TRUE(kept.count(name)) << name << " would not be put back";
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::optional<std::string>> kept;
};

// A PulseAudio server with a null sink on a socket in a folder of its own.
class SoundServer {
public:
    SoundServer()
    {
        socketPath = folder.path("native");
        logPath = folder.path("server.log");
        std::vector<std::string> arguments{"pulseaudio",
                                           "--daemonize=no",
                                           "-n",
                                           "--use-pid-file=no",
                                           "--exit-idle-time=-1",
                                           "--realtime=no",
                                           "--high-priority=no",
                                           "--log-level=info",
                                           "--log-target=file:" + logPath,
                                           "--load=module-null-sink sink_name=speakers",
                                           "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                               socketPath};
        // The server's runtime and configuration folders are the fixture's.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && variable.rfind("HOME=", 0) != 0)
                environment.push_back(variable);
        }
        environment.push_back("XDG_RUNTIME_DIR=" + folder.folder());
        environment.push_back("HOME=" + folder.folder());
        std::vector<char*> argv, envp;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        // What it says before its log is open goes beside the log.
        const std::string early = folder.path("server.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, early.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SoundServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    std::string address() const { return "unix:" + socketPath; }
    bool answers() const { return pid > 0 && std::system(pactl("info >/dev/null 2>&1").c_str()) == 0; }
    std::string pactl(const std::string& arguments) const
    {
        return "pactl --server=" + address() + " " + arguments;
    }
    std::string log() const { return readFile(logPath); }
    // The client's own settings and cookie live here too.
    const FixtureFolder& files() const { return folder; }

private:
    FixtureFolder folder;
    std::string socketPath;
    std::string logPath;
    pid_t pid = -1;
};

// The properties of this process's stream in `pactl list sink-inputs`; empty
// while it has none.
std::map<std::string, std::string> ownStreamProperties(const SoundServer& server)
{
    const std::string pid = std::to_string(getpid());
    std::istringstream listing(commandOutput(server.pactl("list sink-inputs 2>/dev/null")));
    std::map<std::string, std::string> properties, own;
    std::string line;
    auto finish = [&] {
        if (properties["application.process.id"] == pid)
            own = properties;
        properties.clear();
    };
    while (std::getline(listing, line)) {
        if (line.rfind("Sink Input #", 0) == 0)
            finish();
        // Property lines: two tabs, key = "value".
        const size_t equals = line.find(" = \"");
        if (line.rfind("\t\t", 0) == 0 && equals != std::string::npos && line.back() == '"')
            properties[line.substr(2, equals - 2)] = line.substr(equals + 4, line.size() - equals - 5);
    }
    finish();
    return own;
}

// The icon the desktop file gives the program.
std::string desktopIcon()
{
    std::istringstream desktop(readFile(std::string(CHORLET_SOURCE_DIR) + "/desktop/chorlet.desktop"));
    std::string line;
    while (std::getline(desktop, line))
        if (line.rfind("Icon=", 0) == 0)
            return line.substr(5);
    return "";
}

// The buffer a playback stream asked for, in ms, as the server logs it
// ("Requested tlength=79.98 ms": whole frames); -1 before it did.
double requestedBufferMs(const std::string& log)
{
    const std::string said = "Requested tlength=";
    const size_t at = log.rfind(said);
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + said.size());
}

}  // namespace

TEST(SoundServer, TheStreamSaysWhoseSoundItIsAndAsksForTheMargin)
{
    const std::string icon = desktopIcon();
    ASSERT_FALSE(icon.empty());

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> userSets;
        std::string application, iconName, stream, role;
        int bufferMs;
    };
    const std::vector<Case> cases{
        {"the player's own", {}, "Chorlet", icon, SoundStreamName, "music", SoundServerMarginMs},
        {"the user's own",
         {{"PULSE_LATENCY_MSEC", "150"},
          {"SDL_AUDIO_DEVICE_APP_NAME", "Jukebox"},
          {"SDL_AUDIO_DEVICE_STREAM_NAME", "Loud"},
          {"PULSE_PROP_application.icon_name", "jukebox"},
          {"PULSE_PROP_media.role", "video"}},
         "Jukebox",
         "jukebox",
         "Loud",
         "video",
         150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundServer server;
        ASSERT_TRUE(waitUntil([&] { return server.answers(); })) << "the sound server did not come up";
        KeptEnvironment environment({"PULSE_SERVER", "SDL_AUDIODRIVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
                                     "PULSE_LATENCY_MSEC", "PULSE_PROP_application.icon_name",
                                     "PULSE_PROP_media.role", "SDL_AUDIO_DEVICE_APP_NAME",
                                     "SDL_AUDIO_DEVICE_STREAM_NAME", "SDL_AUDIO_DEVICE_STREAM_ROLE"});
        environment.set("PULSE_SERVER", server.address());
        environment.set("SDL_AUDIODRIVER", "pulseaudio");
        // Nothing of the user's own client settings is read or written.
        environment.set("PULSE_COOKIE", server.files().path("cookie"));
        environment.set("PULSE_CLIENTCONFIG", server.files().path("client.conf"));
        for (const auto& [name, value] : c.userSets)
            environment.set(name, value);

        SDL_AudioSpec spec{};
        spec.freq = 22050;
        spec.format = AUDIO_S16LSB;
        spec.channels = 1;
        spec.samples = 512;
        spec.callback = [](void*, Uint8* stream, int len) {
            std::memset(stream, 0, static_cast<size_t>(len));
        };
        std::string error;
        ASSERT_EQ(openSoundDevice(spec, error), SoundDeviceOpened) << error;
        resumeSoundDevice();

        std::map<std::string, std::string> stream;
        EXPECT_TRUE(waitUntil([&] {
            stream = ownStreamProperties(server);
            return !stream.empty();
        })) << "the server lists no stream of this process";
        EXPECT_EQ(stream["application.name"], c.application);
        EXPECT_EQ(stream["application.icon_name"], c.iconName);
        EXPECT_EQ(stream["media.name"], c.stream);
        EXPECT_EQ(stream["media.role"], c.role);
        double bufferMs = -1;
        EXPECT_TRUE(waitUntil([&] { return (bufferMs = requestedBufferMs(server.log())) >= 0; }));
        EXPECT_NEAR(bufferMs, c.bufferMs, 0.1);

        closeSoundDevice();
    }
}
