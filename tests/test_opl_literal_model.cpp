// An independent, literal model of the whole chip (its own tables built from
// their rules, its own register decoding, its own sample loop with the
// envelope clock stepped tick by tick over every slot), held sample for sample
// and field for field against OplChip on long random register traffic. It
// shares nothing with the chip but the public field names, so a slip in the
// register path shows here even where the plain renderer would agree with it.

#include "opl/opl_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// Construction builds the tables and then calls reset(). From there writeRegister() turns register
// bits into ready-made shifts, steps and attenuations at once, and render() consumes those values.
// A field that is derived from several registers has to be recomputed by whichever write changes
// one of its inputs, or the two sides drift apart.
struct LiteralOpl {
    // One operator. The three rates are stored as table offsets, 0 or 16 + 4 * field, and are
    // added to rateKey before the rate tables are looked up. history holds the last two outputs,
    // oldest first.
    struct Slot {
        uint32_t attackRate = 0, decayRate = 0, releaseRate = 0;
        uint8_t ksrShift = 0, kslShift = 0, rateKey = 0, multiple = 0;
        uint32_t phase = 0, phaseStep = 0;
        uint8_t feedbackShift = 0;
        int32_t history[2] = {0, 0};
        // envPhase runs downwards: 4 attack, 3 decay, 2 sustain, 1 release, 0 off. sustained keeps
        // the raw register bit, so it is 0 or 0x20, and vibrato likewise is 0 or 0x40; the
        // comparison with the chip needs these exact values.
        uint8_t additive = 0, sustained = 0, envPhase = 0;
        uint32_t totalLevel = 0;
        int32_t baseAttenuation = 0;
        // Attenuation, not loudness: 0 is loudest and 511 is the silent end.
        int32_t envelope = 0;
        uint32_t sustainLevel = 0;
        uint8_t attackShift = 0, attackSelect = 0, decayShift = 0, decaySelect = 0, releaseShift = 0,
                releaseSelect = 0;
        // keyFlags has one bit per source holding the key: 1 the channel's key bit, 2 the rhythm
        // register, 4 the timer. tremoloMask is all ones or 0, so it can be ANDed with the tremolo
        // level without a branch.
        uint32_t keyFlags = 0, tremoloMask = 0;
        uint8_t vibrato = 0;
        uint32_t waveBase = 0;
    };
    struct Channel {
        Slot slots[2];
        // blockFnum is 13 bits wide: the F-number in bits 0 to 9 and the block in bits 10 to 12.
        // The other fields here and keyCode are derived from it.
        uint32_t blockFnum = 0, baseStep = 0, kslBase = 0;
        uint8_t keyCode = 0;
    };

    // Tables, each from its own rule.
    int32_t level[6144];
    // Four waveforms of 1024 entries. An entry is a doubled logarithmic attenuation with the sign
    // in bit 0, so it can be added straight into an index of level, whose even entries are
    // positive and odd ones negative. 6144 is one past the end of level and stands for silence.
    uint32_t sine[4096];
    uint8_t steps[15 * 8];
    // The largest index is 76 + 15 = 91, the fastest rate plus the highest rate key, so 96 entries
    // cover each sum.
    uint8_t rateSelect[96], rateShift[96];
    uint32_t ksl[128];
    uint32_t sustainLevels[16];
    uint8_t tremolo[210];
    int8_t vibratoRows[8][16];

    Channel channels[9];
    uint32_t envCounter = 0, envTimer = 0, envTimerStep = 0, envTimerPeriod = 0;
    uint8_t rhythm = 0;
    uint32_t fnumStep[1024] = {};
    uint8_t tremoloDepth = 0, vibratoDepth = 0;
    // Both positions carry their table index in the top 8 bits and the fraction in the low 24.
    uint32_t tremoloPos = 0, tremoloStep = 0, vibratoPos = 0, vibratoStep = 0;
    uint32_t noiseRegister = 0, noisePos = 0, noiseStep = 0;
    uint8_t waveSelect = 0;
    uint32_t timerPeriod[2] = {0, 0};
    uint8_t timerOn[2] = {0, 0};
    uint8_t address = 0, status = 0, statusMask = 0, mode = 0;
    double freqBase = 0;

    // Render working values.
    int32_t modulationSum = 0, outputSum = 0;
    uint32_t tremoloLevel = 0, vibratoIndex = 0;

    // Halves n and rounds a half up: 4 gives 2, 5 gives 3.
    static int roundHalf(int n) { return (n & 1) ? (n >> 1) + 1 : n >> 1; }
    // Goes through a 64-bit integer so that a value beyond 32 bits wraps; converting such a double
    // straight to uint32_t would be undefined.
    static uint32_t low32(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }

    // Builds the tables before anything else, because the closing reset() writes registers and
    // those writes look values up in them.
    LiteralOpl(int32_t clock, int32_t rate)
    {
        for (int x = 0; x < 256; ++x) {
            // One octave of falling amplitude in 256 steps. For x = 0, m is 65358, 65358 >> 4 is
            // 4084, and halving with rounding and doubling again leaves 4084.
            double m = std::floor(65536 / std::pow(2.0, (x + 1) / 256.0));
            int n = roundHalf(static_cast<int>(m) >> 4) * 2;
            // Each block of 512 entries is half as loud as the one before: 4084 at index 0, 2042
            // at index 512. The negative entry negates the shifted value, since shifting a
            // negative odd number would round the other way and break the symmetry.
            for (int i = 0; i < 12; ++i) {
                level[2 * x + 512 * i] = n >> i;
                level[2 * x + 1 + 512 * i] = -(n >> i);
            }
        }
        for (int i = 0; i < 1024; ++i) {
            // Sampling at odd multiples of half a step keeps the sine away from 0, so the
            // logarithm below stays finite.
            double s = std::sin((2 * i + 1) * M_PI / 1024);
            // 8 * log2(1/|s|) divided by 1/32 gives 256 units per halving, the same scale as x in
            // the level table. For i = 0 that is about 2137.2, so the entry becomes 4274; near the
            // peak it is 0.
            double o = 8 * std::log(1 / std::fabs(s)) / 0.6931471805599453;
            o = o / (1.0 / 32);
            int n = roundHalf(static_cast<int>(2 * o));
            sine[i] = 2 * n + (s < 0);
        }
        // The other waves are cut from the first: the second silences the negative half, the third
        // repeats the positive half, and the fourth repeats the rising quarter with silence
        // between.
        for (int i = 0; i < 1024; ++i) {
            sine[1024 + i] = (i & 512) ? 6144 : sine[i];
            sine[2048 + i] = sine[i & 511];
            sine[3072 + i] = (i & 256) ? 6144 : sine[i & 255];
        }
        // Envelope increments over eight successive due ticks. Rows 0 to 12 grow from an average
        // of one half to 4, row 13 is the immediate attack, and row 14 does not move at all. The
        // select values are row * 8, so 112 means row 14.
        const uint8_t rows[15][8] = {
            {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1},
            {0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
            {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2},
            {2, 2, 2, 4, 2, 2, 2, 4}, {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
            {4, 4, 4, 4, 4, 4, 4, 4}, {8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0, 0, 0, 0, 0}};
        std::memcpy(steps, rows, sizeof steps);
        // Four indices share a shift and differ in row; the next four are due twice as often.
        // Index 20 gives row 0 with shift 11, index 64 row 0 with shift 0. From 68 on the shift
        // cannot shrink any more, so the rows rise instead, up to row 12.
        for (int i = 0; i < 96; ++i) {
            if (i < 16) {
                rateSelect[i] = 112;
                rateShift[i] = 0;
            } else if (i < 68) {
                rateSelect[i] = static_cast<uint8_t>(8 * ((i - 16) % 4));
                rateShift[i] = static_cast<uint8_t>(12 - (i - 16) / 4);
            } else if (i < 76) {
                rateSelect[i] = static_cast<uint8_t>(32 + 8 * (i - 68));
                rateShift[i] = 0;
            } else {
                rateSelect[i] = 96;
                rateShift[i] = 0;
            }
        }
        // Attenuation by the top four F-number bits at block 7; a block lower takes off 8, and the
        // result is clamped at 0. Block 4 with f = 8 gives 4 * (48 - 24) = 96.
        const int b[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
        for (int block = 0; block < 8; ++block)
            for (int f = 0; f < 16; ++f)
                ksl[block * 16 + f] = 4 * std::max(0, b[f] - 8 * (7 - block));
        // The last level breaks the pattern: 15 means 496 instead of 240, so decay runs almost to
        // the silent end.
        for (int i = 0; i < 16; ++i)
            sustainLevels[i] = i == 15 ? 496 : 16 * i;
        // A triangle from 0 to 26 and back. The dwell times add up to the table's length: 7 + 25 *
        // 4 + 3 + 25 * 4 = 210.
        int at = 0;
        for (int i = 0; i < 7; ++i)
            tremolo[at++] = 0;
        for (int v = 1; v <= 25; ++v)
            for (int k = 0; k < 4; ++k)
                tremolo[at++] = static_cast<uint8_t>(v);
        for (int k = 0; k < 3; ++k)
            tremolo[at++] = 26;
        for (int v = 25; v >= 1; --v)
            for (int k = 0; k < 4; ++k)
                tremolo[at++] = static_cast<uint8_t>(v);
        // f is the top three bits of the F-number. Columns 0 to 7 are the shallow vibrato and 8 to
        // 15 the deep one, twice as wide up to rounding. For f = 7 the shallow half is 3, 1, 0,
        // -1, -3, -1, 0, 1 and the deep half starts 7, 3, 0.
        for (int f = 0; f < 8; ++f) {
            const int h = f >> 1, q = f >> 2;
            const int row[16] = {h, q, 0, -q, -h, -q, 0, q, f, h, 0, -h, -f, -h, 0, h};
            for (int c = 0; c < 16; ++c)
                vibratoRows[f][c] = static_cast<int8_t>(row[c]);
        }

        // Chip samples per output sample, about 2.25 for 3579545 Hz at 22050. A rate of 0 gives 0
        // rather than a division by zero, and then each step below is 0 and the chip stands still.
        freqBase = rate ? (clock / 72.0) / rate : 0;
        // The phase step at block 7; a lower block shifts it right by 7 - block.
        for (int i = 0; i < 1024; ++i)
            fnumStep[i] = low32(i * 64 * freqBase * 64);
        // With 24 fraction bits, 262144 is 1/64 of an entry and 16384 is 1/1024, so per chip
        // sample tremolo moves one entry in 64 and vibrato one in 1024. Noise and envelope have 16
        // fraction bits, so 65536 is one whole tick per chip sample.
        tremoloStep = low32(freqBase * 262144);
        vibratoStep = low32(freqBase * 16384);
        noiseStep = low32(freqBase * 65536);
        envTimerStep = low32(freqBase * 65536);
        envTimerPeriod = 65536;
        reset();
    }

    // Maps a register's low five bits to channel * 2 + operator, or -1 for the gaps in the
    // register layout. Offset 3 gives 1, the second operator of channel 0; offset 1 gives 2, the
    // first operator of channel 1.
    static int slotIndex(uint32_t low5)
    {
        static const int map[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                    12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        return map[low5];
    }
    // Field 0 stays 0 instead of 16, so that adding a rate key of up to 15 still lands in the
    // first 16 table entries, where the envelope stands still. Field 1 gives 20 and field 15 gives
    // 76.
    static uint32_t rateOf(uint32_t field) { return field ? 16 + 4 * field : 0; }

    // Restarts the phase and the attack only when no source held the key yet; a second source just
    // adds its bit. The envelope is left alone, so a new attack climbs from the level the last
    // note had reached.
    void keyOn(Slot& s, uint32_t source)
    {
        if (s.keyFlags == 0) {
            s.phase = 0;
            s.envPhase = 4;
        }
        s.keyFlags |= source;
    }
    // Release begins when the last source lets go. The test for envPhase > 1 keeps an operator
    // that is already off from being put back into release.
    void keyOff(Slot& s, uint32_t source)
    {
        if (s.keyFlags != 0) {
            s.keyFlags &= ~source;
            if (s.keyFlags == 0 && s.envPhase > 1)
                s.envPhase = 1;
        }
    }
    void attackFromTables(Slot& s)
    {
        // 78 is rate field 15 (76) with a rate key of 2 or more. Those attacks use row 13, whose
        // step of 8 reaches 0 on the first tick; the shared table would give them row 12.
        if (s.attackRate + s.rateKey < 78) {
            s.attackShift = rateShift[s.attackRate + s.rateKey];
            s.attackSelect = rateSelect[s.attackRate + s.rateKey];
        } else {
            s.attackShift = 0;
            s.attackSelect = 104;
        }
    }
    // Called after a change of multiple, ksrShift or the channel's frequency. The phase step
    // depends on all of these, so it is recomputed before the early return.
    void refresh(Channel& ch, Slot& s)
    {
        s.phaseStep = ch.baseStep * s.multiple;
        // With the shift of 2 a key code of 13 becomes 3, with 0 it stays 13. If the rate key is
        // unchanged the table lookups still hold, because the writes that change a rate redo their
        // own.
        uint8_t k = ch.keyCode >> s.ksrShift;
        if (k == s.rateKey)
            return;
        s.rateKey = k;
        attackFromTables(s);
        s.decayShift = rateShift[s.decayRate + s.rateKey];
        s.decaySelect = rateSelect[s.decayRate + s.rateKey];
        s.releaseShift = rateShift[s.releaseRate + s.rateKey];
        s.releaseSelect = rateSelect[s.releaseRate + s.rateKey];
    }
    // Bit 7 sums up the others: it goes up when some flag is set that statusMask lets through.
    // clearFlags() is the counterpart. Calling either with 0 only re-evaluates bit 7.
    void setFlags(uint8_t f)
    {
        status |= f;
        if (!(status & 0x80) && (status & statusMask))
            status |= 0x80;
    }
    void clearFlags(uint8_t f)
    {
        status &= ~f;
        if ((status & 0x80) && (status & statusMask) == 0)
            status &= 0x7F;
    }

    // Both numbers are cut to 8 bits first, so negative and large ones wrap. The top three bits of
    // the register choose the group; unmapped operators and channels above 8 are dropped without a
    // change.
    void writeRegister(int reg, int value)
    {
        const uint32_t r = reg & 0xFF;
        const uint32_t v = value & 0xFF;
        const uint32_t group = r & 0xE0;
        if (group == 0x00) {
            if (r == 0x01) {
                // Gates later writes to the E0h group. Clearing it leaves a waveform that was
                // already chosen in place.
                waveSelect = v & 0x20;
            } else if (r == 0x02) {
                // A value of 0 gives the longest period: 256 * 4 = 1024 here and 256 * 16 = 4096
                // for the other timer.
                timerPeriod[0] = (256 - v) * 4;
            } else if (r == 0x03) {
                timerPeriod[1] = (256 - v) * 16;
            } else if (r == 0x04) {
                // With the top bit set the write only clears flags; the other bits must not reach
                // the mask or the timer switches, hence the return.
                if (v & 0x80) {
                    clearFlags(0x77);
                    return;
                }
                clearFlags(v & 0x70);
                // A set bit in v masks a flag out, so the stored mask is the inverse. A new mask
                // can raise or drop bit 7 without any flag changing, which the two calls with 0
                // take care of.
                statusMask = ~v & 0x78;
                setFlags(0);
                clearFlags(0);
                if (((v >> 1) & 1) != timerOn[1])
                    timerOn[1] = (v >> 1) & 1;
                if ((v & 1) != timerOn[0])
                    timerOn[0] = v & 1;
            } else if (r == 0x08) {
                // Bit 0x40 affects the key code, but nothing is recomputed here: it takes effect
                // at the channel's next change of frequency.
                mode = v;
            }
            return;
        }
        if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
            const int s = slotIndex(r & 0x1F);
            if (s < 0)
                return;
            Channel& ch = channels[s / 2];
            Slot& slot = ch.slots[s % 2];
            switch (group) {
            case 0x20: {
                // Multipliers are stored doubled so that register value 0, one half, is the whole
                // number 1. Values 11, 13 and 14 repeat a neighbour's multiplier.
                static const uint8_t multiples[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                      16, 18, 20, 20, 24, 24, 30, 30};
                slot.multiple = multiples[v & 15];
                slot.ksrShift = (v & 0x10) ? 0 : 2;
                slot.sustained = v & 0x20;
                slot.vibrato = v & 0x40;
                slot.tremoloMask = (v & 0x80) ? 0xFFFFFFFFu : 0;
                refresh(ch, slot);
                break;
            }
            case 0x40: {
                const uint32_t k = v >> 6;
                // A shift of 31 turns the key scale attenuation, at most 224, into 0. Settings 1,
                // 2 and 3 shift by 2, 1 and 0.
                slot.kslShift = k == 0 ? 31 : 3 - k;
                slot.totalLevel = (v & 0x3F) * 4;
                slot.baseAttenuation = slot.totalLevel + (ch.kslBase >> slot.kslShift);
                break;
            }
            case 0x60:
                // The attack has its own lookup for the immediate case; decay and release read the
                // tables directly. These derived values must be refreshed here, since refresh()
                // skips them while the rate key stays the same.
                slot.attackRate = rateOf(v >> 4);
                attackFromTables(slot);
                slot.decayRate = rateOf(v & 15);
                slot.decayShift = rateShift[slot.decayRate + slot.rateKey];
                slot.decaySelect = rateSelect[slot.decayRate + slot.rateKey];
                break;
            case 0x80:
                // The phase is not touched: a level moved below the current envelope ends the
                // decay at the next due tick.
                slot.sustainLevel = sustainLevels[v >> 4];
                slot.releaseRate = rateOf(v & 15);
                slot.releaseShift = rateShift[slot.releaseRate + slot.rateKey];
                slot.releaseSelect = rateSelect[slot.releaseRate + slot.rateKey];
                break;
            default:
                if (waveSelect)
                    slot.waveBase = (v & 3) * 1024;
                break;
            }
            return;
        }
        if (group == 0xA0) {
            // This register lies inside the channel group, so it must be handled before the
            // channel decoding below.
            if (r == 0xBD) {
                tremoloDepth = v & 0x80;
                // 8 is ORed into the vibrato column and so picks the deep half of the row.
                vibratoDepth = (v & 0x40) ? 8 : 0;
                rhythm = v & 0x3F;
                // Which operator each drum bit keys. The first drum uses both operators of channel
                // 6, the others one operator each.
                struct Drum {
                    uint32_t bit;
                    int channel, slot;
                } drums[] = {{0x10, 6, 0}, {0x10, 6, 1}, {0x01, 7, 0},
                             {0x08, 7, 1}, {0x04, 8, 0}, {0x02, 8, 1}};
                for (const Drum& d : drums) {
                    Slot& s = channels[d.channel].slots[d.slot];
                    // Drums use key source 2, so they and the channel's own key bit do not release
                    // each other. With bit 0x20 clear every drum is released, whatever its own bit
                    // says.
                    if ((v & 0x20) && (v & d.bit))
                        keyOn(s, 2);
                    else
                        keyOff(s, 2);
                }
                return;
            }
            const uint32_t c = r & 0x0F;
            if (c > 8)
                return;
            Channel& ch = channels[c];
            uint32_t next;
            // The B0h half supplies bits 8 to 12 and the key bit, the A0h half the low 8 bits;
            // either keeps the other's part of blockFnum. The key is handled even when the
            // frequency does not change.
            if (r & 0x10) {
                next = ((v & 0x1F) << 8) | (ch.blockFnum & 0xFF);
                for (Slot& s : ch.slots) {
                    if (v & 0x20)
                        keyOn(s, 1);
                    else
                        keyOff(s, 1);
                }
            } else {
                next = (ch.blockFnum & 0x1F00) | v;
            }
            if (next != ch.blockFnum) {
                // For block 4 and F-number 0x2AE, next is 0x12AE: kslBase is ksl[74] = 4 * (51 -
                // 24) = 108, baseStep is fnumStep[0x2AE] >> 3, and the key code is 9, from bit 9
                // being set, or 8 with mode bit 0x40, which takes bit 8 instead.
                const uint32_t block = next >> 10;
                ch.blockFnum = next;
                ch.kslBase = ksl[next >> 6];
                ch.baseStep = fnumStep[next & 0x3FF] >> (7 - block);
                ch.keyCode = block * 2 + ((mode & 0x40) ? (next >> 8) & 1 : (next >> 9) & 1);
                // Both operators depend on the channel values just set, so this loop has to come
                // after them.
                for (Slot& s : ch.slots) {
                    s.baseAttenuation = s.totalLevel + (ch.kslBase >> s.kslShift);
                    refresh(ch, s);
                }
            }
            return;
        }
        // C0h group, including D0h..DFh.
        const uint32_t c = r & 0x0F;
        if (c > 8)
            return;
        Slot& s = channels[c].slots[0];
        const uint32_t fb = (v >> 1) & 7;
        // Settings 1 to 7 become shifts of 8 to 14. 0 is kept as a mark for no feedback, which
        // channelStep() tests for.
        s.feedbackShift = fb ? fb + 7 : 0;
        s.additive = v & 1;
    }

    // Most of the state is cleared through ordinary register writes, which also keeps the derived
    // fields consistent. Phases, histories and the tremolo, vibrato and noise positions are not
    // cleared and run on from where they were.
    void reset()
    {
        envTimer = 0;
        envCounter = 0;
        // Must not be 0: the shift register only gets new bits when its lowest bit is set, so it
        // would stay 0 for good.
        noiseRegister = 1;
        mode = 0;
        clearFlags(0x7F);
        for (int r : {1, 2, 3, 4})
            writeRegister(r, 0);
        // These writes include B0h to B8h and BDh, so held keys are released on the way. That may
        // leave operators in release, which is why the phase and envelope are set after this loop.
        for (int r = 0xFF; r >= 0x20; --r)
            writeRegister(r, 0);
        for (Channel& ch : channels) {
            for (Slot& s : ch.slots) {
                // Writing 0 to register 1 has already closed the waveform gate, so the E0h writes
                // above did nothing and the waveform has to be cleared by hand.
                s.waveBase = 0;
                s.envPhase = 0;
                s.envelope = 511;
            }
        }
    }

    // Timer 1 just raises its flag. The other timer also keys each operator on and straight off
    // again when mode bit 0x80 is set: an idle operator ends up in release with its phase at 0,
    // while one held by another source does not notice.
    void timerOver(int timer)
    {
        if (timer == 1) {
            setFlags(0x20);
            return;
        }
        setFlags(0x40);
        if (mode & 0x80) {
            for (Channel& ch : channels) {
                for (Slot& s : ch.slots) {
                    keyOn(s, 4);
                    keyOff(s, 4);
                }
            }
        }
    }

    uint32_t attenuation(const Slot& s) const
    {
        return static_cast<uint32_t>(s.baseAttenuation + s.envelope +
                                     static_cast<int32_t>(tremoloLevel & s.tremoloMask));
    }

    int32_t out(uint32_t p, uint32_t att, uint32_t m, uint32_t waveBase) const
    {
        // The phase fraction is dropped before the modulation is added, so it cannot carry into
        // the table index. The index is then taken modulo 1024, which makes negative modulation
        // wrap correctly.
        const int32_t x = static_cast<int32_t>((p & 0xFFFF0000u) + m) >> 16;
        // One unit of attenuation is 16 entries, so 32 units halve the amplitude. An attenuation
        // of 384 alone gives 6144, past the table, which is why the callers skip operators from
        // 384 on.
        const uint32_t index = att * 16 + sine[waveBase + (x & 0x3FF)];
        return index >= 6144 ? 0 : level[index];
    }

    // One sample of a two-operator channel. The first operator is heard, or modulates the second,
    // one sample late: what is passed on is the output stored by the call before, and the new
    // output is only stored. As a bass drum the channel counts double and an additive first
    // operator is left out.
    void channelStep(Channel& ch, bool bassDrum)
    {
        modulationSum = 0;
        Slot& s1 = ch.slots[0];
        Slot& s2 = ch.slots[1];
        const uint32_t a1 = attenuation(s1);
        int32_t f = s1.history[0] + s1.history[1];
        s1.history[0] = s1.history[1];
        if (s1.additive == 0)
            modulationSum += s1.history[0];
        else if (!bassDrum)
            outputSum += s1.history[0];
        // A silent operator stores 0, yet the lines above have already passed on its previous
        // output. Its history therefore drains over the next two calls instead of stopping at
        // once.
        s1.history[1] = 0;
        if (a1 < 384) {
            // Feedback uses the sum of the last two outputs, taken before the history was shifted.
            if (s1.feedbackShift == 0)
                f = 0;
            s1.history[1] = out(s1.phase, a1, static_cast<uint32_t>(f) << s1.feedbackShift, s1.waveBase);
        }
        const uint32_t a2 = attenuation(s2);
        if (a2 < 384)
            outputSum += (bassDrum ? 2 : 1) *
                         out(s2.phase, a2, static_cast<uint32_t>(modulationSum) * 65536u, s2.waveBase);
    }

    // Channel 6 is the bass drum, and the four operators of channels 7 and 8 are separate drums
    // with doubled output. channelStep() is not run for those two channels, so their histories
    // stay as they were. n is the current noise bit.
    void rhythmStep(uint32_t n)
    {
        channelStep(channels[6], true);
        const uint32_t h = channels[7].slots[0].phase;
        const uint32_t c = channels[8].slots[1].phase;
        // The two metallic drums share a square pattern made from bits of both phases. The phases
        // are read even when their own operators are silent, since the other drum depends on them.
        const uint32_t r1 = (((h >> 18) & 1) ^ ((h >> 23) & 1)) | ((h >> 19) & 1);
        const uint32_t r2 = ((c >> 19) & 1) ^ ((c >> 21) & 1);
        Slot& hh = channels[7].slots[0];
        if (attenuation(hh) < 384) {
            // The phase picks one of two table positions, 0x234 or 0xD0, and noise moves these to
            // 0x2D0 or 0x34. Multiplying by 65536 puts the position into the index bits that out()
            // reads.
            uint32_t p = r1 ? 0x234 : 0xD0;
            if (r2)
                p = 0x234;
            if (p & 0x200) {
                if (n == 1)
                    p = 0x2D0;
            } else if (n == 1) {
                p = 0x34;
            }
            outputSum += 2 * out(p * 65536, attenuation(hh), 0, hh.waveBase);
        }
        Slot& sd = channels[7].slots[1];
        if (attenuation(sd) < 384) {
            // Bit 24 of channel 7's first operator, not of this one, chooses the half wave. Noise
            // flips bit 8: 0x200 becomes 0x300 and 0x100 becomes 0.
            uint32_t p = (h >> 24) & 1 ? 0x200 : 0x100;
            if (n == 1)
                p ^= 0x100;
            outputSum += 2 * out(p * 65536, attenuation(sd), 0, sd.waveBase);
        }
        Slot& tt = channels[8].slots[0];
        if (attenuation(tt) < 384)
            outputSum += 2 * out(tt.phase, attenuation(tt), 0, tt.waveBase);
        Slot& tc = channels[8].slots[1];
        if (attenuation(tc) < 384) {
            uint32_t p = r1 ? 0x300 : 0x100;
            if (r2)
                p = 0x300;
            outputSum += 2 * out(p * 65536, attenuation(tc), 0, tc.waveBase);
        }
    }

    // The three counter bits above the shift choose the column, so successive due ticks walk
    // through the row. With shift 11, counter 6144 is due and reads column 3.
    int32_t stepFor(uint32_t c, uint32_t shift, uint32_t select) const
    {
        return steps[select + ((c >> shift) & 7)];
    }
    // Due when the low shift bits of the counter are 0; with shift 0 that is each tick.
    static bool dueAt(uint32_t c, uint32_t shift) { return (c & ((1u << shift) - 1)) == 0; }

    // The branches exclude one another, so a phase entered in this tick takes its first step in
    // the next one at the earliest.
    void envelopeTick(Slot& s, uint32_t c)
    {
        if (s.envPhase == 4) {
            if (dueAt(c, s.attackShift)) {
                const int32_t d = stepFor(c, s.attackShift, s.attackSelect);
                // The step shrinks with the distance to 0, which gives the attack its curve: from
                // 511 with d = 1, -512 >> 3 is -64, giving 447, then -448 >> 3 is -56, giving 391.
                // It relies on the shift rounding down. With d = 8 the result is -1, which the
                // clamp below turns into 0.
                s.envelope += ((-s.envelope - 1) * d) >> 3;
                if (s.envelope <= 0) {
                    s.envelope = 0;
                    s.envPhase = 3;
                }
            }
        } else if (s.envPhase == 3) {
            if (dueAt(c, s.decayShift)) {
                s.envelope += stepFor(c, s.decayShift, s.decaySelect);
                // Tested after the increment and only on due ticks, so the envelope may overshoot
                // the sustain level and is not pulled back.
                if (static_cast<uint32_t>(s.envelope) >= s.sustainLevel)
                    s.envPhase = 2;
            }
        } else if (s.envPhase == 2) {
            // Without the sustain bit the envelope keeps falling at the release rate, stops at 511
            // and stays in this phase until the key is released.
            if (!s.sustained && dueAt(c, s.releaseShift)) {
                s.envelope += stepFor(c, s.releaseShift, s.releaseSelect);
                if (s.envelope > 510)
                    s.envelope = 511;
            }
        } else if (s.envPhase == 1) {
            if (dueAt(c, s.releaseShift)) {
                s.envelope += stepFor(c, s.releaseShift, s.releaseSelect);
                if (s.envelope > 510) {
                    s.envelope = 511;
                    s.envPhase = 0;
                }
            }
        }
    }

    // The order within a sample matters: tremolo and vibrato move first, then the channels sound
    // with the phases as they stand, and afterwards the envelopes, phases and noise advance for
    // the next sample. A count of 0 or less changes nothing.
    void render(int16_t* buffer, int count)
    {
        const uint32_t latched = rhythm & 0x20;
        for (int i = 0; i < count; ++i) {
            outputSum = 0;
            tremoloPos += tremoloStep;
            // 0xD2 is 210, the length of the tremolo table, so the top byte stays a valid index.
            // Vibrato needs no such step, as its index is cut to three bits.
            if (tremoloPos >= 0xD2000000u)
                tremoloPos -= 0xD2000000u;
            const uint32_t t = tremolo[tremoloPos >> 24];
            // Shallow tremolo is a quarter of the table value, so at most 6 instead of 26.
            tremoloLevel = tremoloDepth ? t : t >> 2;
            vibratoPos += vibratoStep;
            vibratoIndex = ((vibratoPos >> 24) & 7) | vibratoDepth;
            for (int c = 0; c < 6; ++c)
                channelStep(channels[c], false);
            if (latched) {
                rhythmStep(noiseRegister & 1);
            } else {
                for (int c = 6; c < 9; ++c)
                    channelStep(channels[c], false);
            }
            buffer[i] = static_cast<int16_t>(std::clamp(outputSum, -32768, 32767));

            envTimer += envTimerStep;
            // At 3579545 Hz and 22050 this runs two or three times per sample; the remainder stays
            // in envTimer. envCounter may wrap past 0.
            while (envTimer >= envTimerPeriod) {
                envTimer -= envTimerPeriod;
                ++envCounter;
                for (Channel& ch : channels)
                    for (Slot& s : ch.slots)
                        envelopeTick(s, envCounter);
            }
            for (Channel& ch : channels) {
                for (Slot& s : ch.slots) {
                    if (s.vibrato) {
                        uint32_t b = ch.blockFnum;
                        const int32_t o = vibratoRows[(b & 0x380) >> 7][vibratoIndex];
                        if (o != 0) {
                            // The offset is added to block and F-number together, so it can carry
                            // into the block. Block 7 with F-number 0x3FE plus 7 gives 0x2005; the
                            // mask drops the carry, leaving block 0 and F-number 5.
                            b = b + o;
                            const uint32_t block = (b & 0x1C00) >> 10;
                            s.phase += (fnumStep[b & 0x3FF] >> (7 - block)) * s.multiple;
                        } else {
                            s.phase += s.phaseStep;
                        }
                    } else {
                        s.phase += s.phaseStep;
                    }
                }
            }
            // Whole steps are taken now and the fraction is kept, so the noise speed does not
            // depend on the output rate.
            noisePos += noiseStep;
            const uint32_t n = noisePos >> 16;
            noisePos &= 0xFFFF;
            for (uint32_t k = 0; k < n; ++k) {
                if (noiseRegister & 1)
                    noiseRegister ^= 0x800302;
                noiseRegister >>= 1;
            }
        }
    }
};

// Every field the model keeps, compared one by one so a failure names it.
static void expectSameState(const OplChip& chip, const LiteralOpl& model, int step)
{
    SCOPED_TRACE(::testing::Message() << "after step " << step);
// Pastes the field path into both sides and prints it as text, so a failure names the field; the
// traces add step, channel and slot.
#define SAME(field) EXPECT_EQ(chip.field, model.field) << #field
    SAME(envCounter);
    SAME(envTimer);
    SAME(envTimerStep);
    SAME(rhythm);
    SAME(tremoloDepth);
    SAME(vibratoDepth);
    SAME(tremoloPos);
    SAME(tremoloStep);
    SAME(vibratoPos);
    SAME(vibratoStep);
    SAME(noiseRegister);
    SAME(noisePos);
    SAME(noiseStep);
    SAME(waveSelect);
    SAME(timerPeriod[0]);
    SAME(timerPeriod[1]);
    SAME(timerOn[0]);
    SAME(timerOn[1]);
    SAME(status);
    SAME(statusMask);
    SAME(mode);
    SAME(address);
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(::testing::Message() << "channel " << c);
        SAME(channels[c].blockFnum);
        SAME(channels[c].baseStep);
        SAME(channels[c].kslBase);
        SAME(channels[c].keyCode);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(::testing::Message() << "slot " << k);
            SAME(channels[c].slots[k].attackRate);
            SAME(channels[c].slots[k].decayRate);
            SAME(channels[c].slots[k].releaseRate);
            SAME(channels[c].slots[k].ksrShift);
            SAME(channels[c].slots[k].kslShift);
            SAME(channels[c].slots[k].rateKey);
            SAME(channels[c].slots[k].multiple);
            SAME(channels[c].slots[k].phase);
            SAME(channels[c].slots[k].phaseStep);
            SAME(channels[c].slots[k].feedbackShift);
            SAME(channels[c].slots[k].history[0]);
            SAME(channels[c].slots[k].history[1]);
            SAME(channels[c].slots[k].additive);
            SAME(channels[c].slots[k].sustained);
            SAME(channels[c].slots[k].envPhase);
            SAME(channels[c].slots[k].totalLevel);
            SAME(channels[c].slots[k].baseAttenuation);
            SAME(channels[c].slots[k].envelope);
            SAME(channels[c].slots[k].sustainLevel);
            SAME(channels[c].slots[k].attackShift);
            SAME(channels[c].slots[k].attackSelect);
            SAME(channels[c].slots[k].decayShift);
            SAME(channels[c].slots[k].decaySelect);
            SAME(channels[c].slots[k].releaseShift);
            SAME(channels[c].slots[k].releaseSelect);
            SAME(channels[c].slots[k].keyFlags);
            SAME(channels[c].slots[k].tremoloMask);
            SAME(channels[c].slots[k].vibrato);
            SAME(channels[c].slots[k].waveBase);
        }
    }
#undef SAME
}

// One reproducible run: the same seed gives the same writes and render lengths. startCounter lets
// a run begin shortly before the envelope counter wraps.
struct TrafficProfile {
    int32_t clock;
    int32_t rate;
    uint32_t seed;
    int steps;
    uint32_t startCounter;
};

// The counts let the tests demand that the traffic really made sound and reached rhythm mode, as
// two silent renderers would agree as well. sameSamples also turns false when a field differs.
struct TrafficResult {
    long samples = 0;
    long nonzero = 0;
    long rhythmSamples = 0;
    bool sameSamples = true;
};

// Drives the chip and the model with the same writes (through both ports and
// straight to the register), resets, timer expiries and renders of varied
// lengths, comparing every sample and then every field.
static TrafficResult runTraffic(const TrafficProfile& profile, const std::vector<int>& counts)
{
    TrafficResult result;
    std::mt19937 rng(profile.seed);
    // A number from 0 to n - 1. n must not be 0, so counts may not be empty. Changing the order of
    // calls changes the whole run for a given seed.
    auto pick = [&rng](uint32_t n) { return static_cast<int>(rng() % n); };
    OplChip* chip = OplChip::create(profile.clock, profile.rate);
    auto model = std::make_unique<LiteralOpl>(profile.clock, profile.rate);
    chip->envCounter = model->envCounter = profile.startCounter;
    std::vector<int16_t> a, b;
    // Ends at the first difference, since everything after it would differ too and bury the cause.
    for (int step = 0; step < profile.steps && result.sameSamples; ++step) {
        // One step in four, on average, gets a burst of up to 59 writes; the others get at most 5.
        const int writes = pick(4) == 0 ? pick(60) : pick(6);
        for (int w = 0; w < writes; ++w) {
            int reg;
            int value = pick(256);
            switch (pick(12)) {
            case 0:
                reg = 0xBD;
                break;
            case 1:
                reg = 0xA0 + pick(32);  // A0h..BFh, BDh and the unused channels included
                break;
            case 2:
            case 3:
                reg = 0xB0 + pick(9);
                // Sets the key bit in two writes out of three, so that notes start more often than
                // they end.
                value = (value & 0xDF) | (pick(3) ? 0x20 : 0);
                break;
            case 4:
                reg = 0xC0 + pick(32);
                break;
            case 5:
                reg = 0x40 + pick(32);
                // Two times out of three bits 3 to 5 are cleared, which keeps the total level
                // attenuation at 28 or less out of 252.
                value &= pick(3) ? 0xC7 : 0xFF;  // mostly loud
                break;
            case 6: {
                // Includes numbers that the decoder ignores, which must leave both sides
                // unchanged.
                static const int chipRegs[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x00, 0x05, 0x1F};
                reg = chipRegs[pick(8)];
                break;
            }
            case 7:
                reg = 0xE0 + pick(32);
                break;
            case 8:
                reg = 0x60 + pick(32);
                if (pick(2))
                    value |= 0xF0;  // fast attacks, immediate ones included
                break;
            default: {
                static const int bases[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
                reg = bases[pick(5)] + pick(32);
                break;
            }
            }
            if (pick(2)) {
                // Out-of-range numbers are taken modulo 256.
                const int highReg = reg + 256 * (pick(3) - 1);
                const int highValue = value + 256 * pick(3);
                chip->writeRegister(highReg, highValue);
                model->writeRegister(highReg, highValue);
            } else {
                // Port 0 takes the register number and port 1 the value. The model has no ports,
                // so its address is set by hand to match the field that is compared later.
                chip->write(0, reg);
                chip->write(1, value);
                model->address = static_cast<uint8_t>(reg);
                model->writeRegister(model->address, value);
            }
        }
        if (pick(150) == 0) {
            chip->reset();
            model->reset();
        }
        if (pick(15) == 0) {
            const int timer = pick(2);
            chip->timerOver(timer);
            model->timerOver(timer);
        }
        const int count = counts[pick(counts.size())];
        // At least one element, so that data() points at real storage when the count is 0 or
        // negative.
        a.assign(std::max(count, 1), 0x5A5A);
        b.assign(std::max(count, 1), 0x5A5A);
        chip->render(a.data(), count);
        model->render(b.data(), count);
        for (int i = 0; i < count; ++i) {
            if (a[i] != b[i]) {
                ADD_FAILURE() << "step " << step << " sample " << i << " of " << count << ": chip " << a[i]
                              << ", model " << b[i];
                result.sameSamples = false;
                break;
            }
            result.nonzero += a[i] != 0;
        }
        if (count > 0 && (model->rhythm & 0x20))
            result.rhythmSamples += count;
        result.samples += std::max(count, 0);
        expectSameState(*chip, *model, step);
        // Catches differing fields, which report a failure without touching sameSamples.
        if (::testing::Test::HasFailure())
            result.sameSamples = false;
    }
    OplChip::destroy(chip);
    return result;
}

TEST(OplLiteralModel, ChipMatchesLiteralModelOnRandomTraffic)
{
    const std::vector<int> counts = {1, 1, 2, 3, 7, 7, 64, 512, 10000, 0, -5};
    // The fourth profile starts 300000 ticks before the envelope counter wraps, and the sixth uses
    // four times the usual clock. With a rate of 0 the steps are all 0, so the demands on sound
    // below do not apply to the last one.
    const TrafficProfile profiles[] = {
        {3579545, 22050, 11, 600, 0}, {3579545, 22050, 12, 600, 0},
        {3579545, 22050, 13, 600, 0}, {3579545, 22050, 14, 600, 0xFFFFFFFFu - 300000},
        {3579545, 44100, 15, 400, 0}, {14318180, 22050, 16, 300, 0},
        {3579545, 8000, 17, 300, 0},  {3579545, 0, 18, 100, 0},
    };
    for (const TrafficProfile& p : profiles) {
        SCOPED_TRACE(::testing::Message() << "clock " << p.clock << " rate " << p.rate << " seed " << p.seed);
        const TrafficResult r = runTraffic(p, counts);
        ASSERT_TRUE(r.sameSamples);
        if (p.rate != 0) {
            EXPECT_GT(r.nonzero, r.samples / 4) << "the traffic must keep the chip sounding";
            EXPECT_GT(r.rhythmSamples, 10000) << "the traffic must reach rhythm mode";
        }
    }
}

TEST(OplLiteralModel, ChipMatchesLiteralModelOnSingleSampleRenders)
{
    // One sample per call: every call rebuilds whatever the renderer caches.
    const TrafficResult r = runTraffic({3579545, 22050, 21, 4000, 0}, {1});
    EXPECT_TRUE(r.sameSamples);
    EXPECT_GT(r.nonzero, 1000);
}

// Compares the tables directly, so a wrong entry is named even if no random note happens to reach
// it. fnumStep belongs to one chip and depends on clock and rate, so both sides are made with the
// same pair.
TEST(OplLiteralModel, SharedTablesEqualTheModelsTablesBuiltFromTheirRules)
{
    OplChip* chip = OplChip::create(3579545, 22050);
    auto model = std::make_unique<LiteralOpl>(3579545, 22050);
    for (int i = 0; i < 6144; ++i)
        ASSERT_EQ(OplChip::levelTable[i], model->level[i]) << "levelTable " << i;
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(OplChip::sineTable[i], model->sine[i]) << "sineTable " << i;
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(OplChip::envelopeStepTable[i], model->steps[i]) << "envelopeStepTable " << i;
    for (int i = 0; i < 96; ++i) {
        ASSERT_EQ(OplChip::rateSelectTable[i], model->rateSelect[i]) << "rateSelectTable " << i;
        ASSERT_EQ(OplChip::rateShiftTable[i], model->rateShift[i]) << "rateShiftTable " << i;
    }
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(OplChip::kslTable[i], model->ksl[i]) << "kslTable " << i;
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(OplChip::sustainLevelTable[i], model->sustainLevels[i]) << "sustainLevelTable " << i;
    for (int i = 0; i < 210; ++i)
        ASSERT_EQ(OplChip::tremoloTable[i], model->tremolo[i]) << "tremoloTable " << i;
    for (int f = 0; f < 8; ++f)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(OplChip::vibratoTable[f][c], model->vibratoRows[f][c])
                << "vibratoTable " << f << "," << c;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(OplChip::slotIndexTable[i], LiteralOpl::slotIndex(i)) << "slotIndexTable " << i;
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(chip->fnumStep[i], model->fnumStep[i]) << "fnumStep " << i;
    OplChip::destroy(chip);
}

// The inverse of slotIndex(): three channels per block of 8, with the second operator 3 further
// on. Base 0x40, channel 4, op 1 gives 0x40 + 8 + 1 + 3 = 0x4C.
static int operatorRegister(int base, int channel, int op)
{
    return base + (channel / 3) * 8 + channel % 3 + op * 3;
}

// A voice on one channel: both operators with the given 20h, 40h, 60h and 80h
// values, F-number and block, keyed on.
static std::vector<std::pair<int, int>> voice(int channel, int am, int level, int ad, int sr, int fnum,
                                              int block)
{
    std::vector<std::pair<int, int>> w;
    for (int op = 0; op < 2; ++op) {
        w.push_back({operatorRegister(0x20, channel, op), am});
        w.push_back({operatorRegister(0x40, channel, op), level});
        w.push_back({operatorRegister(0x60, channel, op), ad});
        w.push_back({operatorRegister(0x80, channel, op), sr});
    }
    w.push_back({0xA0 + channel, fnum & 0xFF});
    // Comes last, so the attack starts with the operators fully set up. F-number 0x2AE in block 4
    // gives 0xAE for the A0h register and 0x20 | 0x10 | 2 = 0x32 here.
    w.push_back({0xB0 + channel, 0x20 | (block << 2) | (fnum >> 8)});
    return w;
}

// Keeps the order of the parts, which matters because a later write to a register replaces an
// earlier one.
static std::vector<std::pair<int, int>> join(std::initializer_list<std::vector<std::pair<int, int>>> parts)
{
    std::vector<std::pair<int, int>> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Replays hand-picked situations with several call lengths. A shortcut taken inside a long call
// must end in the same samples and the same state as many short calls.
TEST(OplLiteralModel, OptimisedPathsMatchTheLiteralModelWhateverTheCallLengths)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> setup;
        // Written between calls once 3000 samples are out; a pair of -1 moves the
        // rest to the next call boundary.
        std::vector<std::pair<int, int>> later;
        uint32_t startCounter;
    };
    const Case cases[] = {
        {"an additive modulator's history drains after the channel falls silent",
         join({voice(0, 0x21, 0x00, 0xF0, 0x0F, 0x2AE, 4), {{0xC0, 0x0F}}}),
         {{0x40, 0x3F}, {0x43, 0x3F}, {0x80, 0x0F}, {0x83, 0x0F}, {0xB0, 0x11}},
         0},
        {"a held additive voice silenced by total level still hands on its last output",
         join({voice(1, 0x21, 0x00, 0xFC, 0x90, 0x200, 5), {{0xC1, 0x0D}}}),
         {{0x41, 0x3F}, {0x44, 0x3F}},
         0},
        {"a held additive voice heard for one sample between silences",
         join({voice(1, 0x21, 0x00, 0xFC, 0x90, 0x200, 5), {{0xC1, 0x0D}}}),
         {{0x41, 0x3F}, {0x44, 0x3F}, {-1, -1}, {0x41, 0x00}, {-1, -1}, {0x41, 0x3F}},
         0},
        {"a percussive sustain reaches the bottom and is released later",
         voice(2, 0x01, 0x00, 0xFC, 0x0C, 0x155, 3),
         {{0xB2, 0x0D}},
         0},
        {"a held sustain starts falling when its envelope type is cleared",
         voice(3, 0x21, 0x00, 0xF4, 0x43, 0x300, 4),
         {{operatorRegister(0x20, 3, 0), 0x01}, {operatorRegister(0x20, 3, 1), 0x01}},
         0},
        {"immediate attack with a rate key of 2 or more",
         voice(4, 0x31, 0x00, 0xF3, 0x25, 0x3FF, 7),
         {{0xB4, 0x1F}, {0xB4, 0x3F}},
         0},
        {"slow envelopes across the envelope counter wrap",
         voice(5, 0x21, 0x00, 0x32, 0x52, 0x1C0, 4),
         {{0xB5, 0x12}},
         0xFFFFFFFFu - 4000},
        {"deep vibrato carries out of block 7",
         join({voice(6, 0x61, 0x00, 0xF0, 0x00, 0x3FE, 7), {{0xBD, 0x40}}}),
         {{0xBD, 0x00}},
         0},
        {"rhythm mode switched on over held channel keys and off again",
         join({voice(6, 0x01, 0x00, 0xF2, 0x13, 0x2A0, 3),
               voice(7, 0x01, 0x00, 0xF2, 0x13, 0x1F0, 5),
               voice(8, 0x01, 0x00, 0xF2, 0x13, 0x3A0, 6),
               {{0xBD, 0xFF}}}),
         {{0xBD, 0x00}, {0xB7, 0x00}},
         0},
        {"tremolo on every slot of a quiet voice crossing the hearing bound",
         join({voice(0, 0xA1, 0x3A, 0xF0, 0x00, 0x2AE, 4), {{0xBD, 0x80}}}),
         {{0xBD, 0x00}},
         0},
    };
    for (const Case& c : cases) {
        for (int chunk : {1, 2, 3, 7, 512, 10000}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", calls of " << chunk);
            OplChip* chip = OplChip::create(3579545, 22050);
            auto model = std::make_unique<LiteralOpl>(3579545, 22050);
            chip->envCounter = model->envCounter = c.startCounter;
            // Opens the waveform gate on both sides, which is closed after a reset.
            chip->writeRegister(0x01, 0x20);
            model->writeRegister(0x01, 0x20);
            for (auto [r, v] : c.setup) {
                chip->writeRegister(r, v);
                model->writeRegister(r, v);
            }
            std::vector<int16_t> a(chunk), b(chunk);
            long nonzero = 0;
            bool same = true;
            size_t next = 0;
            for (int done = 0; done < 30000 && same; done += chunk) {
                // Later writes fall on the first call boundary at or after 3000 samples: 3003 for
                // calls of 7, 10000 for calls of 10000. Each call takes the writes up to the next
                // pair of -1.
                if (done >= 3000 && next < c.later.size()) {
                    for (; next < c.later.size() && c.later[next].first >= 0; ++next) {
                        chip->writeRegister(c.later[next].first, c.later[next].second);
                        model->writeRegister(c.later[next].first, c.later[next].second);
                    }
                    ++next;  // past the call boundary
                }
                chip->render(a.data(), chunk);
                model->render(b.data(), chunk);
                for (int i = 0; i < chunk && same; ++i) {
                    nonzero += a[i] != 0;
                    if (a[i] != b[i]) {
                        ADD_FAILURE() << "sample " << done + i << ": chip " << a[i] << ", model " << b[i];
                        same = false;
                    }
                }
            }
            // Run after a sample mismatch too, to show which fields went apart; the step of -1
            // marks a check outside random traffic.
            expectSameState(*chip, *model, -1);
            EXPECT_GT(nonzero, 0) << "the case must sound";
            OplChip::destroy(chip);
        }
    }
}
