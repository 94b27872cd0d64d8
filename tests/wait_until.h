#pragma once
// The one way a test waits: for a condition, never for a time. The limit only
// keeps a broken program from hanging the run; it is generous because the
// tests also run under the sanitizers on a busy machine.

#include <chrono>
#include <functional>
#include <thread>

// Checks condition until it holds or limit passes; returns whether it held.
// Between checks runs meanwhile, if given (a GUI test lets its toolkit
// handle events there), and pauses for 2 ms so as not to spin.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60),
                      const std::function<void()>& meanwhile = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
