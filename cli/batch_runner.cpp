/*
 * Hands songs to a pool of worker threads while the calling thread does the printing. Workers take
 * indices from a shared counter and store each outcome in its song's slot; the caller waits on the
 * condition variable and prints the slots from the front, so a song that finishes early stays in
 * its slot until its turn.
 */
#include "cli/batch_runner.h"

#include "base/text_marks.h"
#include "cli/interruption.h"
#include "cli/safe_text.h"
#include "engine/block_renderer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const char Program[] = "chorlet-render";

}  // namespace

std::string messageLine(const std::string& text)
{
    return visibleText(std::string(Program) + ": " + text);
}

void SongOutcome::tell(const std::string& subject, const std::string& reason)
{
    messages.push_back(messageLine(subject + ": " + reason));
}

void SongOutcome::fail(const std::string& subject, const std::string& reason)
{
    tell(subject, reason);
    ok = false;
}

BatchResult runBatch(size_t count, int jobs, bool progress, const SongTask& task)
{
    // Guarded by mutex: the next song to take, the number of songs done and
    // their outcomes, the number of workers still running.
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    size_t done = 0;
    std::vector<std::optional<SongOutcome>> outcomes(count);
    // At least one thread is asked for, and no more than there are songs: jobs 8 with 3 songs
    // gives 3. With no songs there are no threads, running starts at 0 and the printing loop ends
    // at once.
    const size_t threads = std::min<size_t>(size_t(std::max(jobs, 1)), count);
    size_t running = threads;
    BatchProgress counters;

    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Checked only between songs, under the same lock that hands out the index, so a
                // worker that has taken a song stores its outcome before it leaves.
                if (next == count || interruption()) {
                    --running;
                    changed.notify_all();
                    return;
                }
                index = next++;
            }
            SongOutcome outcome = task(index, counters);
            std::lock_guard<std::mutex> lock(mutex);
            outcomes[index] = std::move(outcome);
            ++done;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i < threads; ++i)
        workers.emplace_back(work);

    // Only this thread writes to stdout and stderr, so lines never mix.
    BatchResult result;
    bool lineShown = false;
    auto clearLine = [&] {
        if (lineShown)
            std::fputs("\r\033[K", stderr);
        lineShown = false;
    };
    size_t printed = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        while (printed < count && outcomes[printed]) {
            // Moved out under the lock and printed without it, so a slow terminal does not hold up
            // the workers.
            SongOutcome outcome = std::move(*outcomes[printed]);
            outcomes[printed].reset();
            lock.unlock();
            std::fputs(outcome.out.c_str(), stdout);
            std::fflush(stdout);
            if (!outcome.messages.empty())
                clearLine();
            for (const std::string& line : outcome.messages)
                std::fprintf(stderr, "%s\n", line.c_str());
            result.ok = result.ok && outcome.ok;
            lock.lock();
            ++printed;
        }
        // Indices go out in order and each one taken gets an outcome, so once running is 0 the
        // loop above has printed every song that was started.
        if (printed == count || running == 0)
            break;
        if (progress) {
            const size_t finished = done;
            lock.unlock();
            std::fputs("\r\033[K", stderr);
            std::fprintf(stderr, _("%s: %zu of %zu songs, %lld s of audio"), Program, finished, count,
                         static_cast<long long>(counters.samples.load() / SampleRate));
            lineShown = true;
            lock.lock();
        }
        // The timeout refreshes the seconds of audio, which grow without a notification, and makes
        // up for one sent while the lock was released for the progress line.
        changed.wait_for(lock, std::chrono::milliseconds(250));
    }
    lock.unlock();
    clearLine();
    for (std::thread& worker : workers)
        worker.join();
    result.notStarted = count - printed;
    return result;
}
