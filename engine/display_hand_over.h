#pragma once
// What the sound-device callback hands the window's displays with each block
// it plays: the song position and, when the line changes, the 64-byte record
// of the lyric line. The callback may neither allocate nor wait, and the
// window may only be touched on the GUI thread, so the values wait here in
// lock-free atomics until a GUI-thread timer takes them.
//
// Threads: one writer (the sound-device thread, through publish*) and one
// reader (the GUI thread, through take* and discard). The reader never sees a
// record half written: a sequence number, odd while the writer copies, tells
// it to leave the record for its next poll.

#include <array>
#include <atomic>
#include <cstdint>

class DisplayHandOver {
public:
    static constexpr int LineBytes = 64;

    // Sound-device thread. Never allocates, locks or waits.
    void publishPosition(int ticks);
    // Copies the LineBytes bytes of record.
    void publishLine(const unsigned char* record);

    // GUI thread. The position published since the last take, if any.
    bool takePosition(int& ticks);
    // GUI thread. The line published since the last take, if any. When the
    // writer is copying a newer line at that moment, false: the next poll
    // takes the newer line.
    bool takeLine(std::array<char, LineBytes>& line);
    // GUI thread. Forgets what is waiting (a song that was stopped or is
    // being replaced); call only while the writer is not publishing.
    void discard();

private:
    // Sequence in the high half, ticks in the low: one load gives a pair.
    std::atomic<uint64_t> position{0};
    uint32_t positionTaken = 0;

    std::atomic<uint32_t> lineSequence{0};  // odd while a line is being copied in
    std::array<std::atomic<uint64_t>, LineBytes / 8> lineWords{};
    uint32_t lineTaken = 0;

    static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                  "the sound-device thread must not wait for a lock");
};
