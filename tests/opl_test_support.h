#pragma once
// Small helpers shared by the chip's tests.

#include "opl/opl_chip.h"

#include <gtest/gtest.h>

// Owns one chip for the length of a test.
class OplChipHandle {
public:
    OplChipHandle(int32_t clock, int32_t rate) : chip(OplChip::create(clock, rate))
    {
        EXPECT_NE(chip, nullptr);
    }
    ~OplChipHandle() { OplChip::destroy(chip); }
    OplChipHandle(const OplChipHandle&) = delete;
    OplChipHandle& operator=(const OplChipHandle&) = delete;
    OplChip* get() const { return chip; }
    OplChip* operator->() const { return chip; }

private:
    OplChip* chip;
};

// Register offset (low 5 bits of a 20h..F5h register) of operator op (0 the
// modulator, 1 the carrier) of channel ch.
inline int oplOperatorOffset(int ch, int op)
{
    return (ch / 3) * 8 + ch % 3 + op * 3;
}
