#pragma once
// Public face of the OPL2 (YM3812) chip model. This header is the contract the
// voice driver and the renderer code against; the chip's internals are filled
// in behind it.

#include <cstdint>

class OplChip {
public:
    using TimerHandler = void (*)(void* context, int timer, double periodSeconds);
    using IrqHandler = void (*)(void* context, int asserted);
    using UpdateHandler = void (*)(void* context);

    // A new instance, reset, with waveform select supported; nullptr when out of memory.
    static OplChip* create(int32_t clock, int32_t rate);
    static void destroy(OplChip* chip);

    // Even port latches the address, odd port writes the latched register.
    // Returns bit 7 of the status register.
    int write(int port, int value);
    uint8_t read(int port);
    void writeRegister(int reg, int value);
    void reset();
    int timerOver(int timer);

    void setTimerHandler(TimerHandler handler, void* context);
    void setIrqHandler(IrqHandler handler, void* context);
    void setUpdateHandler(UpdateHandler handler, void* context);

    // Writes count samples; a count of 0 or less writes nothing.
    void render(int16_t* buffer, int count);
};
