#pragma once
// The IBM PC character set: the Unicode character drawn for each byte value,
// control codes included (0x01 is the smiling face, 0x7F the house).

#include <cstdint>

// 0 for byte 0, which draws nothing.
uint32_t codePage437(uint8_t byte);
