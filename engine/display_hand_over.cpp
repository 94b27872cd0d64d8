#include "engine/display_hand_over.h"

#include <cstring>

void DisplayHandOver::publishPosition(int ticks)
{
    const uint64_t sequence = (position.load(std::memory_order_relaxed) >> 32) + 1;
    position.store(sequence << 32 | static_cast<uint32_t>(ticks), std::memory_order_release);
}

bool DisplayHandOver::takePosition(int& ticks)
{
    const uint64_t now = position.load(std::memory_order_acquire);
    const uint32_t sequence = static_cast<uint32_t>(now >> 32);
    if (sequence == positionTaken)
        return false;
    positionTaken = sequence;
    ticks = static_cast<int>(static_cast<uint32_t>(now));
    return true;
}

void DisplayHandOver::publishLine(const unsigned char* record)
{
    const uint32_t sequence = lineSequence.load(std::memory_order_relaxed);
    lineSequence.store(sequence + 1, std::memory_order_relaxed);
    // The odd sequence must be visible before any word of the new line.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < lineWords.size(); ++i) {
        uint64_t word;
        std::memcpy(&word, record + 8 * i, 8);
        lineWords[i].store(word, std::memory_order_relaxed);
    }
    lineSequence.store(sequence + 2, std::memory_order_release);
}

bool DisplayHandOver::takeLine(std::array<char, LineBytes>& line)
{
    const uint32_t before = lineSequence.load(std::memory_order_acquire);
    if (before == lineTaken || (before & 1) != 0)
        return false;
    uint64_t words[LineBytes / 8];
    for (size_t i = 0; i < lineWords.size(); ++i)
        words[i] = lineWords[i].load(std::memory_order_relaxed);
    // The words must be read before the sequence is checked again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (lineSequence.load(std::memory_order_relaxed) != before)
        return false;
    std::memcpy(line.data(), words, LineBytes);
    lineTaken = before;
    return true;
}

void DisplayHandOver::discard()
{
    positionTaken = static_cast<uint32_t>(position.load(std::memory_order_acquire) >> 32);
    lineTaken = lineSequence.load(std::memory_order_acquire);
}
