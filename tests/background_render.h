#pragma once
// chorlet-render started in the background, for the tests that signal it
// while it works.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs the program with args from cwd, its standard output thrown away and
// its standard error into the file err. Killed, if still running, when the
// object goes.
class BackgroundRender {
public:
    BackgroundRender(const std::vector<std::string>& args, const std::string& cwd, const std::string& err)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> argv{const_cast<char*>(CHORLET_RENDER)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, CHORLET_RENDER, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundRender()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            wait();
        }
    }
    BackgroundRender(const BackgroundRender&) = delete;
    BackgroundRender& operator=(const BackgroundRender&) = delete;

    bool running() { return pid > 0 && !reaped && ::waitpid(pid, &status, WNOHANG) == 0; }
    int wait()
    {
        if (!reaped && pid > 0 && ::waitpid(pid, &status, 0) == pid)
            reaped = true;
        return status;
    }

    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
};
