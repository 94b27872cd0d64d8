/*
 * Drives an emulated OPL sound chip through its register writes and data ports, then checks the
 * decoded fields, envelope and key state, timers and callbacks. Tests build fresh chips at one
 * clock and output rate, write registers, sometimes render samples so that phases and envelopes
 * move, and read the chip's members directly. Two helpers carry the less direct checks: byte
 * snapshots show that a write had no effect or that two chips agree, and a call log shows which
 * callbacks came and in what order. Expected numbers are worked out from the register layout, so a
 * change to how the chip stores a field shows up here even if the sound stays the same.
 */
#include "opl/opl_chip.h"
#include "opl_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Timer periods count in ticks of 72 clocks, about 20.1 microseconds at this rate.
static constexpr int32_t ntscClock = 3579545;
static constexpr int32_t outputRate = 22050;

// A byte copy of a chip's whole state, to prove that a write changed nothing.
static std::vector<unsigned char> snapshot(const OplChip* chip)
{
    // The copy takes in padding and stored pointers but not the memory they point to. Comparing
    // two chips therefore needs both to be built alike, down to the unused bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(chip);
    return std::vector<unsigned char>(bytes, bytes + sizeof(OplChip));
}

// Records every callback in order, as text.
struct CallLog {
    // One list for all three kinds of callback, so their order relative to each other can be
    // checked.
    std::vector<std::string> calls;
    static void timer(void* context, int timer, double period)
    {
        static_cast<CallLog*>(context)->calls.push_back("timer " + std::to_string(timer) + " " +
                                                        std::to_string(period));
    }
    static void irq(void* context, int level)
    {
        static_cast<CallLog*>(context)->calls.push_back("irq " + std::to_string(level));
    }
    static void update(void* context, int value)
    {
        static_cast<CallLog*>(context)->calls.push_back("update " + std::to_string(value));
    }
    // The chip hands this object's address back with each callback, so the log must not move or go
    // away while callbacks can still arrive.
    void install(OplChip* chip)
    {
        chip->setTimerHandler(&CallLog::timer, this);
        chip->setIrqHandler(&CallLog::irq, this);
        chip->setUpdateHandler(&CallLog::update, this);
    }
};

// Must format exactly as the timer callback above does, because the tests compare strings. Both
// keep six decimals, so periods that differ by less than a microsecond can look the same.
static std::string periodText(double seconds)
{
    return std::to_string(seconds);
}

TEST(OplRegisters, OperatorRegistersReachTheirSlot)
{
    // Registers come in groups of eight with six in use: three first slots, then three second
    // slots. 2Bh is offset 0Bh, so group 1, position 3, which is the second slot of channel 3.
    struct Case {
        int reg;
        int channel;
        int slot;
    } cases[] = {
        {0x20, 0, 0}, {0x23, 0, 1}, {0x21, 1, 0}, {0x25, 2, 1}, {0x28, 3, 0}, {0x2B, 3, 1}, {0x2D, 5, 1},
        {0x30, 6, 0}, {0x33, 6, 1}, {0x31, 7, 0}, {0x34, 7, 1}, {0x32, 8, 0}, {0x35, 8, 1},
    };
    for (const auto& c : cases) {
        OplChipHandle chip(ntscClock, outputRate);
        // The multiple is stored doubled so that field 0, which means one half, stays an integer:
        // field 15 gives 30, and an untouched slot holds 1.
        chip->writeRegister(c.reg, 0x0F);
        for (int ch = 0; ch < 9; ++ch)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(chip->channels[ch].slots[s].multiple, (ch == c.channel && s == c.slot) ? 30 : 1)
                    << "register " << std::hex << c.reg << " channel " << ch << " slot " << s;
    }
}

TEST(OplRegisters, WritesThatDecodeToNothingAreIgnored)
{
    // These are the gaps in the map: positions 6 and 7 of an operator group, offsets past the last
    // operator, and channel numbers of 9 and up. BDh is left out because it is the rhythm
    // register.
    const int regs[] = {0x00, 0x05, 0x07, 0x09, 0x1F, 0x26, 0x27, 0x2E, 0x36, 0x3F, 0x47, 0x5E, 0x66, 0x7F,
                        0x86, 0x9F, 0xA9, 0xAF, 0xB9, 0xBA, 0xBE, 0xBF, 0xC9, 0xCF, 0xD9, 0xDF, 0xE6, 0xFF};
    OplChipHandle chip(ntscClock, outputRate);
    // With waveform select on, E6h and FFh can only be ignored because of their address, not
    // because waveform writes are locked.
    chip->writeRegister(0x01, 0x20);
    for (int reg : regs) {
        // Taken again for each register, so a failure points at the one write that caused it.
        auto before = snapshot(chip.get());
        chip->writeRegister(reg, 0xFF);
        EXPECT_TRUE(before == snapshot(chip.get())) << "register " << std::hex << reg;
    }
}

TEST(OplRegisters, D0hGroupActsAsC0h)
{
    OplChipHandle a(ntscClock, outputRate);
    OplChipHandle b(ntscClock, outputRate);
    // 0Bh is 1011b: the low bit sets the connection and the three bits above it hold feedback 5.
    a->writeRegister(0xC3, 0x0B);
    b->writeRegister(0xD3, 0x0B);
    EXPECT_TRUE(snapshot(a.get()) == snapshot(b.get()));
    EXPECT_EQ(b->channels[3].slots[0].feedbackShift, 5 + 7);
    EXPECT_EQ(b->channels[3].slots[0].additive, 1);
}

TEST(OplRegisters, RegisterAndValueAreTakenModulo256)
{
    OplChipHandle a(ntscClock, outputRate);
    OplChipHandle b(ntscClock, outputRate);
    a->writeRegister(0xA2, 0x55);
    b->writeRegister(0x1A2, 0x355);
    b->writeRegister(-0x5E, -0xAB);  // -5Eh is A2h modulo 256, -ABh is 55h
    EXPECT_TRUE(snapshot(a.get()) == snapshot(b.get()));
    EXPECT_EQ(a->channels[2].blockFnum, 0x55u);
}

TEST(OplRegisters, FeedbackAndConnection)
{
    struct Case {
        int value;
        uint8_t shift;
        uint8_t additive;
    } cases[] = {{0x00, 0, 0}, {0x01, 0, 1}, {0x02, 8, 0}, {0x0E, 14, 0}, {0xFF, 14, 1}, {0x0C, 13, 0}};
    for (const auto& c : cases) {
        OplChipHandle chip(ntscClock, outputRate);
        chip->writeRegister(0xC8, c.value);
        EXPECT_EQ(chip->channels[8].slots[0].feedbackShift, c.shift) << c.value;
        EXPECT_EQ(chip->channels[8].slots[0].additive, c.additive) << c.value;
    }
}

TEST(OplRegisters, WaveformWritesBeforeSelectEnableAreLost)
{
    OplChipHandle chip(ntscClock, outputRate);
    chip->writeRegister(0xE3, 0x02);
    EXPECT_EQ(chip->channels[0].slots[1].waveBase, 0u);
    chip->writeRegister(0x01, 0x20);
    EXPECT_EQ(chip->channels[0].slots[1].waveBase, 0u) << "enabling later does not apply it";
    // Only the low two bits count: FEh selects waveform 2, which starts at 2 * 1024 in the wave
    // table.
    chip->writeRegister(0xE3, 0xFE);
    EXPECT_EQ(chip->channels[0].slots[1].waveBase, 2048u);
    chip->writeRegister(0x01, 0x00);
    chip->writeRegister(0xE3, 0x03);
    EXPECT_EQ(chip->channels[0].slots[1].waveBase, 2048u) << "disabling keeps the waveform";
}

TEST(OplRegisters, OperatorFieldDecoding)
{
    OplChipHandle chip(ntscClock, outputRate);
    // A reference into the live chip, so every later write shows through it without fetching the
    // slot again.
    const OplSlot& s = chip->channels[0].slots[0];
    // F5h sets all four flag bits and multiple 5. The key scale rate bit works in reverse on its
    // field: set gives shift 0, the whole key code, and clear gives shift 2, a quarter of it.
    chip->writeRegister(0x20, 0xF5);
    EXPECT_EQ(s.tremoloMask, 0xFFFFFFFFu);
    EXPECT_NE(s.vibrato, 0);
    EXPECT_NE(s.sustained, 0);
    EXPECT_EQ(s.ksrShift, 0);
    EXPECT_EQ(s.multiple, 10);
    chip->writeRegister(0x20, 0x00);
    EXPECT_EQ(s.tremoloMask, 0u);
    EXPECT_EQ(s.vibrato, 0);
    EXPECT_EQ(s.sustained, 0);
    EXPECT_EQ(s.ksrShift, 2);
    EXPECT_EQ(s.multiple, 1);

    // The low six bits are the level in steps of 4, so 3Fh gives 63 * 4 = 252. The top two bits
    // pick the shift applied to the key scaling base, and they do not run in order: 0, 1, 2, 3
    // give 31, 2, 1, 0. Shift 31 brings the base down to zero, which turns scaling off without a
    // branch.
    struct KslCase {
        int value;
        uint8_t kslShift;
        uint32_t totalLevel;
    } ksl[] = {{0x00, 31, 0}, {0x3F, 31, 252}, {0x41, 2, 4}, {0x80, 1, 0}, {0xC5, 0, 20}};
    for (const auto& c : ksl) {
        chip->writeRegister(0x40, c.value);
        EXPECT_EQ(s.kslShift, c.kslShift) << c.value;
        EXPECT_EQ(s.totalLevel, c.totalLevel) << c.value;
    }

    // A nonzero rate r is stored as 16 + 4r, so 5 becomes 36 and 10 becomes 56. Rate 0 is stored
    // as plain 0, which keeps it apart from the others.
    chip->writeRegister(0x60, 0x5A);
    EXPECT_EQ(s.attackRate, 16u + 4 * 5);
    EXPECT_EQ(s.decayRate, 16u + 4 * 10);
    chip->writeRegister(0x60, 0x00);
    EXPECT_EQ(s.attackRate, 0u);
    EXPECT_EQ(s.decayRate, 0u);
    // Sustain 15 is a special case: it stands for level 31, so 31 * 16 = 496 and not 15 * 16 =
    // 240. Release 3 gives 16 + 12 = 28, and that is also the table index because no frequency has
    // been set and the key code adds nothing.
    chip->writeRegister(0x80, 0xF3);
    EXPECT_EQ(s.sustainLevel, 496u);
    EXPECT_EQ(s.releaseRate, 16u + 4 * 3);
    EXPECT_EQ(s.releaseShift, OplChip::rateShiftTable[28]);
    EXPECT_EQ(s.releaseSelect, OplChip::rateSelectTable[28]);
}

TEST(OplRegisters, KeyScalingFollowsTheFrequency)
{
    OplChipHandle chip(ntscClock, outputRate);
    chip->writeRegister(0x43, 0x85);  // KSL 2, TL 5
    chip->writeRegister(0xA0, 0x80);
    // 16h is 10110b: the low two bits are F-number bits 8 and 9 (200h), the next three the block.
    // The key bit 20h is clear, so only the frequency changes.
    chip->writeRegister(0xB0, 0x16);  // block 5, F-number 280h
    const OplChannel& ch = chip->channels[0];
    EXPECT_EQ(ch.blockFnum, 5u * 1024 + 0x280);
    EXPECT_EQ(ch.kslBase, OplChip::kslTable[(5 * 1024 + 0x280) >> 6]);
    // The step for block 7 is shifted right by 7 - block, here by 2.
    EXPECT_EQ(ch.baseStep, chip->fnumStep[0x280] >> 2);
    // The key code is twice the block plus one F-number bit, by default bit 9, which is set in
    // 280h.
    EXPECT_EQ(ch.keyCode, 5 * 2 + 1);
    // Level 5 gives 20, and key scaling 2 halves the base from the table.
    EXPECT_EQ(ch.slots[1].baseAttenuation, static_cast<int32_t>(20 + (ch.kslBase >> 1)));
    EXPECT_EQ(ch.slots[0].baseAttenuation, 0) << "KSL 0 never scales";
    EXPECT_EQ(ch.slots[1].phaseStep, ch.baseStep * ch.slots[1].multiple);
    // The key scale rate bit is clear in this slot, so 11 >> 2 = 2.
    EXPECT_EQ(ch.slots[1].rateKey, (5 * 2 + 1) >> 2);
}

TEST(OplRegisters, NoteSelectIsReadOnlyAtTheNextFrequencyChange)
{
    OplChipHandle chip(ntscClock, outputRate);
    chip->writeRegister(0x20, 0x10);  // KSR: rateKey is the whole key code
    chip->writeRegister(0xA0, 0x00);
    chip->writeRegister(0xB0, 0x09);  // block 2, F-number 100h: bit 8 set, bit 9 clear
    EXPECT_EQ(chip->channels[0].keyCode, 4);
    // Note select makes the key code use F-number bit 8 instead of bit 9. The write itself leaves
    // the stored key code alone.
    chip->writeRegister(0x08, 0x40);
    chip->writeRegister(0xA0, 0x00);  // same frequency: no refresh
    EXPECT_EQ(chip->channels[0].keyCode, 4);
    EXPECT_EQ(chip->channels[0].slots[0].rateKey, 4);
    // F-number 101h differs from 100h, so the key code is worked out again: 2 * 2 plus bit 8 gives
    // 5.
    chip->writeRegister(0xA0, 0x01);
    EXPECT_EQ(chip->channels[0].keyCode, 5);
    EXPECT_EQ(chip->channels[0].slots[0].rateKey, 5);
}

TEST(OplRegisters, FastestAttackNeedsAKeyOfTwo)
{
    struct Case {
        int blockRegister;  // B0h value without the key bit
        uint8_t select;
    } cases[] = {
        {0x00, 96},   // key code 0: index 76
        {0x02, 96},   // F-number bit 9 alone: key code 1, index 77
        {0x04, 104},  // block 1: key code 2, index 78
        {0x1F, 104},  // key code 15
    };
    for (const auto& c : cases) {
        OplChipHandle chip(ntscClock, outputRate);
        // Without this bit the key code would be divided by 4, and key code 2 would add nothing to
        // the rate.
        chip->writeRegister(0x20, 0x10);
        // Attack 15 is stored as 16 + 60 = 76. The key code is added to that, and the fastest
        // setting starts at index 78.
        chip->writeRegister(0x60, 0xF0);
        chip->writeRegister(0xB0, c.blockRegister);
        EXPECT_EQ(chip->channels[0].slots[0].attackSelect, c.select) << c.blockRegister;
        EXPECT_EQ(chip->channels[0].slots[0].attackShift, 0);
    }
}

TEST(OplRegisters, ChannelKeyRestartsOnlyFromSilence)
{
    OplChipHandle chip(ntscClock, outputRate);
    chip->writeRegister(0x63, 0xF0);
    chip->writeRegister(0xA0, 0x40);
    // 31h is the key bit 20h, block 4 and F-number high bits 1. Writing 11h later keeps the same
    // frequency and drops only the key.
    chip->writeRegister(0xB0, 0x31);
    int16_t buffer[64];
    chip->render(buffer, 64);
    const OplSlot& car = chip->channels[0].slots[1];
    ASSERT_NE(car.phase, 0u);
    auto before = snapshot(chip.get());
    chip->writeRegister(0xB0, 0x31);
    EXPECT_TRUE(before == snapshot(chip.get())) << "key held, same frequency: nothing changes";
    chip->writeRegister(0xB0, 0x11);
    // Envelope phase 1 is release and 4 is attack.
    EXPECT_EQ(car.envPhase, 1);
    EXPECT_EQ(car.keyFlags, 0u);
    chip->render(buffer, 8);
    // Saved after the release has run for a few samples, since the new key-on resets the phase but
    // must not move the envelope.
    const int32_t envelope = car.envelope;
    chip->writeRegister(0xB0, 0x31);
    EXPECT_EQ(car.phase, 0u);
    EXPECT_EQ(car.envPhase, 4);
    EXPECT_EQ(car.envelope, envelope) << "the attack starts where the envelope is";
}

TEST(OplRegisters, ChannelAndRhythmKeysHoldOneSlotTogether)
{
    OplChipHandle chip(ntscClock, outputRate);
    const OplSlot& hiHat = chip->channels[7].slots[0];
    const OplSlot& snare = chip->channels[7].slots[1];
    chip->writeRegister(0xB7, 0x20);
    // Key flag 1 belongs to the channel key and 2 to the drum key. A slot starts when its first
    // flag is set and is released when the last one goes.
    EXPECT_EQ(hiHat.keyFlags, 1u);
    chip->writeRegister(0xBD, 0x21);  // rhythm mode, hi-hat
    EXPECT_EQ(hiHat.keyFlags, 3u);
    // The drum bit names a single slot, so the other slot of the channel sees only the channel
    // key.
    EXPECT_EQ(snare.keyFlags, 1u);
    chip->writeRegister(0xB7, 0x00);
    EXPECT_EQ(hiHat.keyFlags, 2u);
    EXPECT_EQ(hiHat.envPhase, 4) << "still held by the drum key";
    EXPECT_EQ(snare.envPhase, 1);
    chip->writeRegister(0xB7, 0x20);
    chip->writeRegister(0xBD, 0x00);  // leaving rhythm mode drops only the drum keys
    EXPECT_EQ(hiHat.keyFlags, 1u);
    EXPECT_EQ(hiHat.envPhase, 4);
    chip->writeRegister(0xB7, 0x00);
    EXPECT_EQ(hiHat.envPhase, 1);
}

TEST(OplRegisters, DrumBitsKeyTheirSlots)
{
    // Drum bit 10h keys both slots of channel 6. The other four key one slot each in channels 7
    // and 8.
    struct Case {
        int bit;
        int channel;
        int slotMask;  // 1 first slot, 2 second
    } cases[] = {{0x10, 6, 3}, {0x01, 7, 1}, {0x08, 7, 2}, {0x04, 8, 1}, {0x02, 8, 2}};
    for (const auto& c : cases) {
        OplChipHandle chip(ntscClock, outputRate);
        chip->writeRegister(0xBD, 0x20 | c.bit);
        for (int ch = 6; ch < 9; ++ch) {
            for (int s = 0; s < 2; ++s) {
                bool keyed = ch == c.channel && (c.slotMask & (1 << s));
                EXPECT_EQ(chip->channels[ch].slots[s].keyFlags, keyed ? 2u : 0u)
                    << c.bit << " ch " << ch << " slot " << s;
            }
        }
        // The drum bit stays set while the mode bit 20h goes, so this also shows that leaving the
        // mode releases a drum that was keyed.
        chip->writeRegister(0xBD, c.bit);  // drum bit without rhythm mode keys nothing on
        for (int ch = 6; ch < 9; ++ch)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(chip->channels[ch].slots[s].keyFlags, 0u);
    }
}

TEST(OplRegisters, DepthBits)
{
    OplChipHandle chip(ntscClock, outputRate);
    // Bits 7 and 6 are the tremolo and vibrato depths. The low six bits, the mode bit and five
    // drum bits, are kept together in the rhythm field.
    chip->writeRegister(0xBD, 0xC0);
    EXPECT_EQ(chip->tremoloDepth, 0x80);
    EXPECT_EQ(chip->vibratoDepth, 8);
    EXPECT_EQ(chip->rhythm, 0);
    chip->writeRegister(0xBD, 0x3F);
    EXPECT_EQ(chip->tremoloDepth, 0);
    EXPECT_EQ(chip->vibratoDepth, 0);
    EXPECT_EQ(chip->rhythm, 0x3F);
}

TEST(OplReset, PowerOnState)
{
    OplChipHandle chip(ntscClock, outputRate);
    // Dirty every part of the state first.
    chip->writeRegister(0x01, 0x20);
    chip->writeRegister(0x02, 0x10);
    chip->writeRegister(0x03, 0x20);
    chip->writeRegister(0x04, 0x03);
    chip->writeRegister(0x08, 0xC0);
    // The range also runs over the gaps between operators, where the writes have no effect.
    for (int r = 0x20; r < 0xA0; ++r)
        chip->writeRegister(r, 0x5A);
    chip->writeRegister(0xE0, 0x03);
    for (int ch = 0; ch < 9; ++ch) {
        chip->writeRegister(0xA0 + ch, 0x44);
        chip->writeRegister(0xB0 + ch, 0x35);
        chip->writeRegister(0xC0 + ch, 0x0F);
    }
    chip->writeRegister(0xBD, 0xFF);
    chip->timerOver(0);
    int16_t buffer[100];
    chip->render(buffer, 100);
    // Saved to show later that reset does not touch them. The phase must be nonzero, or the
    // comparison after reset would prove nothing.
    const uint32_t phase = chip->channels[4].slots[1].phase;
    const uint32_t tremoloPos = chip->tremoloPos;
    const int32_t history = chip->channels[4].slots[0].history[1];
    ASSERT_NE(phase, 0u);

    chip->reset();
    // The periods for a timer value of 0: 256 * 4 and 256 * 16 ticks.
    EXPECT_EQ(chip->timerPeriod[0], 1024u);
    EXPECT_EQ(chip->timerPeriod[1], 4096u);
    EXPECT_EQ(chip->timerOn[0], 0);
    EXPECT_EQ(chip->timerOn[1], 0);
    EXPECT_EQ(chip->statusMask, 0x78);
    EXPECT_EQ(chip->status, 0);
    EXPECT_EQ(chip->waveSelect, 0);
    EXPECT_EQ(chip->mode, 0);
    EXPECT_EQ(chip->rhythm, 0);
    EXPECT_EQ(chip->envCounter, 0u);
    EXPECT_EQ(chip->envTimer, 0u);
    EXPECT_EQ(chip->noiseRegister, 1u);
    for (const OplChannel& ch : chip->channels) {
        EXPECT_EQ(ch.blockFnum, 0u);
        EXPECT_EQ(ch.keyCode, 0);
        for (const OplSlot& s : ch.slots) {
            EXPECT_EQ(s.keyFlags, 0u);
            EXPECT_EQ(s.envPhase, 0);
            // 511 is the silent end of the envelope scale.
            EXPECT_EQ(s.envelope, 511);
            EXPECT_EQ(s.waveBase, 0u);
            EXPECT_EQ(s.totalLevel, 0u);
            EXPECT_EQ(s.multiple, 1);
            EXPECT_EQ(s.phaseStep, 0u);
            EXPECT_EQ(s.feedbackShift, 0);
            EXPECT_EQ(s.attackSelect, 112);
            EXPECT_EQ(s.releaseSelect, 112);
        }
    }
    // What reset leaves alone.
    EXPECT_EQ(chip->channels[4].slots[1].phase, phase);
    EXPECT_EQ(chip->tremoloPos, tremoloPos);
    EXPECT_EQ(chip->channels[4].slots[0].history[1], history);
}

TEST(OplPorts, AddressThenDataAndStatusRead)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog log;
    log.install(chip.get());
    // The address is cut to eight bits, so 1A0h latches A0h. The result is the IRQ state, here not
    // raised.
    EXPECT_EQ(chip->write(0, 0x1A0), 0);
    EXPECT_EQ(chip->address, 0xA0);
    EXPECT_TRUE(log.calls.empty()) << "an address write is not a data write";
    chip->write(1, 0x77);
    EXPECT_EQ(chip->channels[0].blockFnum, 0x77u);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "update 0");
    // The latched address survives a data write, so this goes to A0h again.
    chip->write(3, 0x12);  // any odd port writes data, any even port latches
    EXPECT_EQ(chip->channels[0].blockFnum, 0x12u);
    chip->write(2, 0xB1);
    chip->write(1, 0x20);
    EXPECT_EQ(chip->channels[1].slots[0].keyFlags, 1u);

    // Even ports return the status, in which bits 06h are always set. Odd ports return FFh.
    EXPECT_EQ(chip->read(0), 0x06);
    EXPECT_EQ(chip->read(1), 0xFF);
    EXPECT_EQ(chip->read(5), 0xFF);
}

TEST(OplTimers, StartStopAndPeriods)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog log;
    log.install(chip.get());
    // Timer 1 counts (256 - value) * 4 ticks and timer 2 counts (256 - value) * 16: FFh gives 4,
    // and F0h gives 16 * 16 = 256.
    chip->writeRegister(0x02, 0xFF);
    chip->writeRegister(0x03, 0xF0);
    EXPECT_EQ(chip->timerPeriod[0], 4u);
    EXPECT_EQ(chip->timerPeriod[1], 256u);
    chip->writeRegister(0x04, 0x03);
    // The expected texts come out as 0.005149 for 256 ticks and 0.000080 for 4.
    const double tick = 72.0 / ntscClock;
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], "timer 1 " + periodText(256 * tick)) << "timer 2 first";
    EXPECT_EQ(log.calls[1], "timer 0 " + periodText(4 * tick));
    log.calls.clear();
    chip->writeRegister(0x04, 0x03);
    EXPECT_TRUE(log.calls.empty()) << "no change, no call";
    chip->writeRegister(0x04, 0x01);
    ASSERT_EQ(log.calls.size(), 1u);
    // A period of 0 asks the host to stop the timer. The timer that keeps running is not reported
    // again.
    EXPECT_EQ(log.calls[0], "timer 1 " + periodText(0));
    EXPECT_EQ(chip->timerOn[0], 1);
    EXPECT_EQ(chip->timerOn[1], 0);
}

TEST(OplTimers, ExpiryRaisesFlagsAndIrq)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog log;
    log.install(chip.get());
    // The argument is a zero-based index: 0 raises flag 40h and 1 raises flag 20h. Bit 80h is
    // added when an unmasked flag is up, and the result tells whether the IRQ is raised.
    EXPECT_EQ(chip->timerOver(1), 1);
    EXPECT_EQ(chip->status, 0x80 | 0x20);
    EXPECT_EQ(chip->read(0), 0x80 | 0x20 | 0x06);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], "irq 1");
    EXPECT_EQ(log.calls[1], "timer 1 " + periodText(4096 * 72.0 / ntscClock)) << "restart request";
    log.calls.clear();
    EXPECT_EQ(chip->timerOver(0), 1);
    EXPECT_EQ(chip->status, 0x80 | 0x40 | 0x20);
    // The single call is the restart request for timer 0. The IRQ handler is called only when the
    // level changes.
    ASSERT_EQ(log.calls.size(), 1u) << "IRQ already up";
    // Resetting the flags drops the IRQ.
    EXPECT_EQ(chip->write(0, 0x04), 1);
    EXPECT_EQ(chip->write(1, 0x80), 0);
    EXPECT_EQ(chip->status, 0);
    EXPECT_EQ(log.calls.back(), "irq 0");
    EXPECT_EQ(chip->timerOver(2), 0) << "no such timer";
    EXPECT_EQ(chip->timerOver(-1), 0);
}

TEST(OplTimers, MaskedFlagsDoNotRaiseIrq)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog log;
    log.install(chip.get());
    chip->writeRegister(0x04, 0x40);  // mask timer 1's flag
    EXPECT_EQ(chip->statusMask, 0x38);
    log.calls.clear();
    // The flag is recorded even while masked, but bit 80h is not added and no IRQ is reported.
    EXPECT_EQ(chip->timerOver(0), 0);
    EXPECT_EQ(chip->status, 0x40);
    EXPECT_EQ(chip->read(0), 0x06) << "masked flags are not shown";
    EXPECT_EQ(chip->timerOver(1), 1);
    EXPECT_EQ(chip->read(0), 0x80 | 0x20 | 0x06);
    // Unmasking is re-evaluated at once; clearing flags through 04h drops it.
    chip->writeRegister(0x04, 0x20);
    EXPECT_EQ(chip->status, 0x80 | 0x40);
    chip->writeRegister(0x04, 0x40);
    EXPECT_EQ(chip->status, 0) << "flag 40h cleared, flag 20h already gone";
}

TEST(OplTimers, FlagResetKeepsMaskAndTimers)
{
    OplChipHandle chip(ntscClock, outputRate);
    chip->writeRegister(0x04, 0x21);
    chip->timerOver(1);
    chip->timerOver(0);
    const uint8_t mask = chip->statusMask;
    // When bit 80h is set the other bits are not used. Otherwise this value would stop timer 0 and
    // lift the mask, as its low bits are all clear.
    chip->writeRegister(0x04, 0x80);
    EXPECT_EQ(chip->statusMask, mask);
    EXPECT_EQ(chip->timerOn[0], 1);
    EXPECT_EQ(chip->timerOn[1], 0);
    EXPECT_EQ(chip->status & 0x7F, 0);
}

TEST(OplTimers, CsmKeyRestartsSilentSlotsIntoRelease)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog log;
    log.install(chip.get());
    chip->writeRegister(0x08, 0x80);
    chip->writeRegister(0x63, 0xF0);
    chip->writeRegister(0xA0, 0x40);
    chip->writeRegister(0xB0, 0x31);  // channel 0 keyed by its own key
    chip->writeRegister(0xA1, 0x40);
    // A frequency without a key: the phase still advances while rendering, which gives the restart
    // below something to reset.
    chip->writeRegister(0xB1, 0x11);
    int16_t buffer[32];
    chip->render(buffer, 32);
    const uint32_t heldPhase = chip->channels[0].slots[1].phase;
    ASSERT_NE(chip->channels[1].slots[1].phase, 0u);
    log.calls.clear();
    // In CSM mode, chosen by bit 80h of register 08h, the first timer keys the slots on and off
    // again within this one call. A silent slot restarts its phase and ends in release with no key
    // flags left.
    chip->timerOver(0);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0], "irq 1");
    EXPECT_EQ(log.calls[1], "update 0") << "before the CSM key-on";
    // Only the start of the text is compared, since the period does not matter here.
    EXPECT_EQ(log.calls[2].substr(0, 8), "timer 0 ");
    EXPECT_EQ(chip->channels[1].slots[1].phase, 0u);
    EXPECT_EQ(chip->channels[1].slots[1].envPhase, 1);
    EXPECT_EQ(chip->channels[1].slots[1].keyFlags, 0u);
    EXPECT_EQ(chip->channels[0].slots[1].phase, heldPhase) << "a held slot is not restarted";
    EXPECT_EQ(chip->channels[0].slots[1].keyFlags, 1u);
    EXPECT_NE(chip->channels[0].slots[1].envPhase, 1);
}

TEST(OplCallbacks, ReplacingAndRemovingHandlers)
{
    OplChipHandle chip(ntscClock, outputRate);
    CallLog first, second;
    first.install(chip.get());
    second.install(chip.get());
    // Each handler has a single place, so the second log has replaced the first instead of joining
    // it.
    chip->write(1, 0);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 1u);
    chip->setUpdateHandler(nullptr, nullptr);
    chip->setIrqHandler(nullptr, nullptr);
    chip->setTimerHandler(nullptr, nullptr);
    chip->write(1, 0);
    // Expiry would normally call the IRQ and timer handlers. With both removed, the flag 40h and
    // the IRQ bit 80h must still be set.
    chip->timerOver(0);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(chip->status, 0xC0) << "works without any handler";
}
