/*
 * Generates the benchmarks' songs by arithmetic on step and voice alone, so every run plays the
 * same notes. The event stream and the ROL song repeat the same formulas, one with relative waits,
 * the other with absolute ticks; a change to one must go into the other for them to stay equal.
 */
#include "bench_songs.h"

#include "tools/writers/ims_writer.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

std::vector<BankInstrumentEntry> denseBank(const std::string& prefix, int feedback, int levelBase)
{
    std::vector<BankInstrumentEntry> bank;
    for (int i = 0; i < 6; ++i) {
        // Thirteen values for the modulator, thirteen for the carrier, then their two waveforms at
        // 26 and 27.
        std::array<int, 28> t{};
        // modulator: ksl mult feedback attack sustain sustaining decay release level am vib ksr fm
        const int modulator[13] = {1, 1 + i, feedback, 15, 4, 1, 5, 6, levelBase + 3 * i, i & 1, 1, 0, 1};
        const int carrier[13] = {0, 1, 0, 14, 3, 1, 4, 5, 0, 0, 1, 1, 0};
        for (int k = 0; k < 13; ++k) {
            t[k] = modulator[k];
            t[13 + k] = carrier[k];
        }
        t[26] = i % 4;
        t[27] = (i + 1) % 4;
        bank.push_back({prefix + std::to_string(i), t});
    }
    return bank;
}

std::vector<std::string> denseBankNames(const std::string& prefix)
{
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

std::vector<uint8_t> denseEvents(int voices, int steps)
{
    ImsEventBuilder events;
    for (int v = 0; v < voices; ++v)
        events.program(v, v % 6);
    for (int step = 0; step < steps; ++step) {
        for (int v = 0; v < voices; ++v) {
            // Notes stay within 36 to 83 and volumes within 90 to 126; voice 1 at step 0 gets note
            // 41 at 91.
            events.noteOn(v, 36 + (step * 7 + v * 5) % 48, 90 + (step + v) % 37);
            if ((step + v) % 3 == 0)
                events.pitchBend(v, 8192 + ((step * 613) % 4096) - 2048);
        }
        // The two waits add up to the step's five ticks and put the volume change inside the
        // notes.
        events.wait(2);
        if (step % 4 == 0)
            events.volume(step % voices, 80 + step % 47);
        events.wait(3);
    }
    return events.finish();
}

RolSongFields denseRolSong(int voices, int steps)
{
    RolSongFields song;
    song.ticksPerBeat = 48;
    song.basicTempo = 120;
    song.mode = voices > 9 ? 0 : 1;
    song.voices.resize(static_cast<size_t>(voices));
    const std::vector<std::string> names = denseBankNames();
    for (int v = 0; v < voices; ++v)
        song.voices[v].timbres.push_back({0, names[static_cast<size_t>(v % 6)]});
    for (int step = 0; step < steps; ++step) {
        const int tick = step * 5;
        for (int v = 0; v < voices; ++v) {
            RolVoice& voice = song.voices[static_cast<size_t>(v)];
            voice.notes.push_back({36 + (step * 7 + v * 5) % 48, 5});
            voice.volumes.push_back({tick, (90 + (step + v) % 37) / 127.0f});
            // A bend of 8192 becomes 1.0, so the values run from 0.75 to just under 1.25.
            if ((step + v) % 3 == 0)
                voice.pitches.push_back({tick, (8192 + ((step * 613) % 4096) - 2048) / 8192.0f});
        }
        // Two ticks in falls before the next step's volume at tick + 5, so each voice's volumes
        // stay in tick order.
        if (step % 4 == 0)
            song.voices[static_cast<size_t>(step % voices)].volumes.push_back(
                {tick + 2, (80 + step % 47) / 127.0f});
    }
    return song;
}

BenchFolder::BenchFolder(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp writes the real name over the X's in pattern; on failure root stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data()))
        root = pattern;
}

BenchFolder::~BenchFolder()
{
    std::error_code ignored;
    if (!root.empty())
        std::filesystem::remove_all(root, ignored);
}
