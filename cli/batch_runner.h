#pragma once
// Songs done several at a time, with what each prints told in the order the
// songs were given, as if they had been done one after the other.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What one song came to: its standard output, and its lines for standard
// error (whole lines without the newline, already safe for a terminal).
struct SongOutcome {
    bool ok = true;
    std::string out;
    std::vector<std::string> messages;

    // Adds "chorlet-render: SUBJECT: REASON", control characters escaped.
    void tell(const std::string& subject, const std::string& reason);
    // tell, and the song counts as failed.
    void fail(const std::string& subject, const std::string& reason);
};

// "chorlet-render: TEXT" with control characters escaped.
std::string messageLine(const std::string& text);

// Samples of audio the songs under way have come to, for the progress line.
struct BatchProgress {
    std::atomic<int64_t> samples{0};
};

// Does one song; called on a worker thread, for several songs at once.
using SongTask = std::function<SongOutcome(size_t index, BatchProgress& progress)>;

struct BatchResult {
    bool ok = true;         // every song that was done succeeded
    size_t notStarted = 0;  // songs left undone after an interruption
};

// Does songs 0 .. count - 1 on up to jobs threads, taking them in order.
// Each song's output and messages are printed once those of every earlier
// song are. With progress, stderr carries a line counting the songs done and
// the seconds of audio, cleared before messages and at the end. Once the
// program is interrupted no further song starts; the songs under way finish
// as their task decides.
BatchResult runBatch(size_t count, int jobs, bool progress, const SongTask& task);
