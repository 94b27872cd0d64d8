// chorlet-heardclock: when the player's shown position changes, against when
// the sound of that position reached the sound server's sink. It reads the
// sink's monitor (signed 16-bit mono at 22050 Hz, as `parec --raw` writes it,
// started before the song) on standard input and notes when each piece
// arrives, while it reads the player's position through the media-player
// interface on the session bus every millisecond or so. The song's first
// sample is found in the recording by the song's own samples (RENDER, what
// chorlet-render --raw writes for it). For every block of the song, the time
// its first sample arrived at the sink is set against the first read that
// showed the position at or past it. Blocks are found in the recording by
// their samples, so a stream that ran dry (samples lost or late) does not
// shift the blocks after it.
//
// Usage: chorlet-heardclock RENDER SECONDS
// Prints one line: blocks compared, and the offset shown - heard in ms
// (mean, median, 10th and 90th percentile, least, most); negative: the
// position ran ahead of the sound.

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SampleRate = 22050;
constexpr int BlockFrames = 512;

struct Arrival {
    Clock::time_point at;
    int64_t samplesBefore;  // samples received before this piece arrived
    int64_t samplesAfter;
};

struct Reading {
    Clock::time_point at;
    int64_t position;  // samples
};

std::vector<int16_t> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

size_t firstSound(const std::vector<int16_t>& samples)
{
    return std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: chorlet-heardclock RENDER SECONDS < monitor.raw\n");
        return 2;
    }
    const std::vector<int16_t> render = readRaw(argv[1]);
    const auto until = Clock::now() + std::chrono::seconds(std::atoi(argv[2]));

    std::mutex guard;
    std::vector<int16_t> recorded;
    std::vector<Arrival> arrivals;
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        std::vector<char> carry;
        while (true) {
            const ssize_t got = read(0, buffer.data(), buffer.size());
            const Clock::time_point at = Clock::now();
            if (got <= 0)
                return;
            carry.insert(carry.end(), buffer.begin(), buffer.begin() + got);
            const size_t whole = carry.size() / 2;
            std::lock_guard<std::mutex> hold(guard);
            const int64_t before = static_cast<int64_t>(recorded.size());
            for (size_t i = 0; i < whole; ++i)
                recorded.push_back(static_cast<int16_t>(static_cast<uint8_t>(carry[2 * i]) |
                                                        static_cast<uint8_t>(carry[2 * i + 1]) << 8));
            carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(2 * whole));
            if (whole > 0)
                arrivals.push_back({at, before, static_cast<int64_t>(recorded.size())});
        }
    });
    reader.detach();

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "chorlet-heardclock: no session bus: %s\n", error->message);
        return 1;
    }
    std::vector<Reading> readings;
    while (Clock::now() < until) {
        const Clock::time_point asked = Clock::now();
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.mpris.MediaPlayer2.chorlet", "/org/mpris/MediaPlayer2",
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "Position"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        const Clock::time_point answered = Clock::now();
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            const int64_t micros = g_variant_get_int64(value);
            g_variant_unref(value);
            g_variant_unref(reply);
            // The player answered somewhere between the two: the middle is
            // at most half a round trip off.
            readings.push_back({asked + (answered - asked) / 2, (micros * SampleRate + 500000) / 1000000});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    std::lock_guard<std::mutex> hold(guard);
    const size_t renderStart = firstSound(render);
    const size_t recordStart = firstSound(recorded);
    if (renderStart >= render.size() || recordStart >= recorded.size() || recordStart < renderStart) {
        std::fprintf(stderr, "chorlet-heardclock: the song's sound is not in the recording\n");
        return 1;
    }
    // Where each block of the song lies in the recording: found by its own
    // samples near where the block before it lay, since a stream that ran
    // dry loses or shifts some of its samples at the sink.
    int64_t expected = static_cast<int64_t>(recordStart - renderStart);
    const int64_t recordedCount = static_cast<int64_t>(recorded.size());
    constexpr int64_t Matched = 64, Drift = 4096;
    auto lies = [&](int64_t block, int64_t at) {
        for (int64_t i = 0; i < Matched; ++i)
            if (recorded[static_cast<size_t>(at + i)] != render[static_cast<size_t>(block * BlockFrames + i)])
                return false;
        return true;
    };
    std::vector<double> offsets;
    size_t found = 0, blocks = 0, r = 1;
    for (int64_t block = 1; (block + 1) * BlockFrames <= static_cast<int64_t>(render.size()); ++block) {
        expected += BlockFrames;
        const int16_t* own = render.data() + block * BlockFrames;
        if (expected > recordedCount)
            break;
        if (std::all_of(own, own + Matched, [](int16_t s) { return s == 0; }))
            continue;
        ++blocks;
        int64_t at = -1;
        for (int64_t d = 0; d <= Drift && at < 0; ++d)
            for (int64_t candidate : {expected + d, expected - d})
                if (at < 0 && candidate >= 0 && candidate + Matched <= recordedCount &&
                    lies(block, candidate))
                    at = candidate;
        if (at < 0)
            continue;
        ++found;
        expected = at;
        auto arrival = std::find_if(arrivals.begin(), arrivals.end(),
                                    [&](const Arrival& a) { return a.samplesAfter > at; });
        if (arrival == arrivals.end())
            break;
        const int64_t first = block * BlockFrames;
        while (r < readings.size() && readings[r].position < first)
            ++r;
        if (r >= readings.size())
            break;
        // Counted only where the change itself was seen: the read before
        // showed an earlier position.
        if (readings[r - 1].position < first && readings[r].position < first + BlockFrames)
            offsets.push_back(ms(readings[r].at - arrival->at));
    }
    if (offsets.empty()) {
        std::fprintf(stderr, "chorlet-heardclock: no position change was seen while the song sounded\n");
        return 1;
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double o : offsets)
        sum += o;
    auto at = [&](double q) {
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    std::printf(
        "%zu position changes against the sink's samples (%zu of %zu sounding blocks found in the "
        "recording): shown - heard mean %.1f ms, median %.1f, 10%% %.1f, 90%% %.1f, least %.1f, most %.1f\n",
        offsets.size(), found, blocks, sum / static_cast<double>(offsets.size()), at(0.5), at(0.1), at(0.9),
        sorted.front(), sorted.back());
    std::fflush(stdout);
    _exit(0);
}
