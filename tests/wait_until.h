#pragma once
// Waiting for a condition in a test that runs no event loop (another
// process's doing, a server's): the condition is retried every 20 ms until it
// holds or the limit runs out. The limits are generous: they only keep a
// broken program from hanging the run.

#include <chrono>
#include <functional>
#include <thread>

inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
