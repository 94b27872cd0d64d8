#include "cli/interruption.h"

#include "base/text_marks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

// Written by the handler, read by every thread: lock-free, so async-signal-safe.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

const int Handled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void recordSignal(int signal)
{
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

}  // namespace

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write interrupted by the signal completes, and the
    // block loop sees the signal right after it.
    action.sa_flags = SA_RESTART;
    for (int signal : Handled) {
        // A signal ignored by whoever started the program (nohup, a
        // background job of a script) stays ignored.
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

int interruption()
{
    return caught.load();
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    }
    return _("a signal");
}

void endByInterruption()
{
    const int signal = caught.load();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
