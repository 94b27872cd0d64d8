#pragma once
// What the sound-device callback hands the window's displays with each block
// it plays: the song position, the spectrum levels and, when the line
// changes, the 64-byte record of the lyric line, what each voice holds (when
// a view of the voices watches them), with the time the block will
// be heard. A sound server plays a block only once the sound it already holds
// has played, so the displays must wait until then; the callback may neither
// allocate nor wait, and the window may only be touched on the GUI thread, so
// the blocks wait here, in order, until a GUI-thread timer takes those whose
// time has come.
//
// Threads: one writer (the sound-device thread, through publish) and one
// reader (the GUI thread, through takeDue, nextDue and discard). A ring with
// one index for each side: the writer fills a slot before it moves its
// index on, the reader empties slots before it moves its own, so neither
// ever sees a slot the other is using.

#include "controls/spectrum.h"
#include "engine/block_renderer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

struct HeardBlock {
    static constexpr int LineBytes = 64;

    // When the block's first sample is heard.
    std::chrono::steady_clock::time_point due;
    int ticks = 0;         // the position slider's value
    int64_t position = 0;  // samples from the start of the pass
    bool newLine = false;  // the lyric line changes to line
    std::array<char, LineBytes> line{};
    bool hasLevels = false;  // the meter shows levels
    std::array<int, SpectrumBandCount> levels{};
    bool hasVoices = false;  // the voices were watched as the block was rendered
    BlockVoices voices{};
};

class DisplayHandOver {
public:
    static constexpr int LineBytes = HeardBlock::LineBytes;
    // Blocks that can wait: far more than a sound server buffers ahead
    // (1.5 s of sound), so only a GUI thread that stopped taking them fills it.
    static constexpr uint32_t Capacity = 64;

    // Sound-device thread. Never allocates, locks or waits. When the ring is
    // full the block is left out (false), but a line change it carries goes
    // on with the next block that gets in, so no line is lost.
    bool publish(const HeardBlock& block);

    // GUI thread. Takes every block due by now, in order, and leaves in shown
    // what the displays show after them: the position and the levels of the
    // last, and the last line change among them (newLine false when none
    // changed it). False when none was due.
    bool takeDue(std::chrono::steady_clock::time_point now, HeardBlock& shown);
    // GUI thread. When the next waiting block is due; false when none waits.
    bool nextDue(std::chrono::steady_clock::time_point& due) const;
    // GUI thread. Forgets what is waiting (a song that was stopped, sought in
    // or is being replaced); call only while the writer is not publishing.
    void discard();

private:
    std::array<HeardBlock, Capacity> slots;
    // Blocks published and blocks taken, counted from the start; slot
    // index % Capacity. Each side writes its own and reads the other's.
    std::atomic<uint32_t> published{0};
    std::atomic<uint32_t> taken{0};
    // Writer only: a line change whose block found the ring full.
    bool lineLeftOut = false;
    std::array<char, LineBytes> lineLeft{};

    static_assert(std::atomic<uint32_t>::is_always_lock_free,
                  "the sound-device thread must not wait for a lock");
    static_assert((Capacity & (Capacity - 1)) == 0, "indices wrap around uint32_t");
};
