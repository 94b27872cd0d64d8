/*
 * Moves blocks from the sound callback to the displays: publish copies a block into a slot and
 * advances published, takeDue folds the slots whose time has come into one block and advances
 * taken. Each index is stored with release and loaded by the other side with acquire, which
 * carries the slot contents across with it.
 */
#include "engine/display_hand_over.h"

bool DisplayHandOver::publish(const HeardBlock& block)
{
    const uint32_t index = published.load(std::memory_order_relaxed);
    // Unsigned subtraction counts the waiting blocks even across the wrap: index 3 less taken
    // 4294967295 is 4.
    if (index - taken.load(std::memory_order_acquire) >= Capacity) {
        if (block.newLine) {
            lineLeftOut = true;
            lineLeft = block.line;
        }
        return false;
    }
    HeardBlock& slot = slots[index % Capacity];
    slot = block;
    // A line change of the block's own supersedes the one held over.
    if (lineLeftOut && !block.newLine) {
        slot.newLine = true;
        slot.line = lineLeft;
    }
    lineLeftOut = false;
    // The slot is filled before the reader can see it.
    published.store(index + 1, std::memory_order_release);
    return true;
}

bool DisplayHandOver::takeDue(std::chrono::steady_clock::time_point now, HeardBlock& shown)
{
    const uint32_t end = published.load(std::memory_order_acquire);
    uint32_t index = taken.load(std::memory_order_relaxed);
    if (index == end || slots[index % Capacity].due > now)
        return false;
    // Each due block overwrites shown whole, so the line is kept apart: with a change only in the
    // second of three, shown ends with the third's position and the second's line.
    bool newLine = false;
    std::array<char, LineBytes> line{};
    for (; index != end && slots[index % Capacity].due <= now; ++index) {
        const HeardBlock& block = slots[index % Capacity];
        if (block.newLine) {
            newLine = true;
            line = block.line;
        }
        shown = block;
    }
    shown.newLine = newLine;
    shown.line = line;
    // The slots are read before the writer may fill them again.
    taken.store(index, std::memory_order_release);
    return true;
}

bool DisplayHandOver::nextDue(std::chrono::steady_clock::time_point& due) const
{
    const uint32_t index = taken.load(std::memory_order_relaxed);
    if (index == published.load(std::memory_order_acquire))
        return false;
    due = slots[index % Capacity].due;
    return true;
}

void DisplayHandOver::discard()
{
    taken.store(published.load(std::memory_order_acquire), std::memory_order_release);
    lineLeftOut = false;
}
