#pragma once
// A deliberately plain renderer for OplChip: one step at a time, in the order
// the chip's sample loop is defined (LFOs, channels, clip, then envelopes in
// slot order tick by tick, phases, noise), with no caching and no reordering.
// The production renderer is tuned for speed; tests hold it to this one
// sample for sample and field for field.

#include "opl/opl_chip.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The chip's constant tables, built here from the rules that define them (or,
// where a table is only a list, written out afresh from it) and never taken
// from the chip, so that a wrong entry in the chip's tables shows as a
// difference from this renderer.
struct OplReferenceTables {
    std::vector<int32_t> level = std::vector<int32_t>(6144);
    std::vector<uint32_t> sine = std::vector<uint32_t>(4096);
    uint8_t envelopeSteps[15 * 8] = {};  // rows of 8, a row addressed by its offset
    std::vector<uint8_t> tremolo;
    int8_t vibrato[8][16] = {};

    OplReferenceTables()
    {
        // Rounding to even steps: halve, and round an odd half up.
        auto evenStep = [](int n) { return ((n & 1) ? (n >> 1) + 1 : n >> 1) * 2; };
        // One octave of 256 steps of the exponential, each a positive and a
        // negative entry; every octave after it halves the one before.
        for (int x = 0; x < 256; ++x) {
            const int n =
                evenStep(static_cast<int>(std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0))) >> 4);
            for (int octave = 0; octave < 12; ++octave) {
                level[2 * x + 512 * octave] = n >> octave;
                level[2 * x + 1 + 512 * octave] = -(n >> octave);
            }
        }
        // The log-sine in 1/32 steps of the 8-bit attenuation scale, the sign in bit 0.
        for (int i = 0; i < 1024; ++i) {
            const double value = std::sin((2 * i + 1) * M_PI / 1024);
            const double logarithm = 8 * std::log(1 / std::fabs(value)) / 0.6931471805599453 / (1.0 / 32);
            sine[i] = static_cast<uint32_t>(evenStep(static_cast<int>(2 * logarithm)) + (value < 0 ? 1 : 0));
        }
        const uint32_t silent = 6144;
        for (uint32_t i = 0; i < 1024; ++i) {
            sine[1024 + i] = (i & 0x200) ? silent : sine[i];
            sine[2048 + i] = sine[i & 511];
            sine[3072 + i] = (i & 0x100) ? silent : sine[i & 255];
        }
        const char* rows[15] = {"01010101", "01011101", "01110111", "01111111", "11111111",
                                "11121112", "12121212", "12221222", "22222222", "22242224",
                                "24242424", "24442444", "44444444", "88888888", "00000000"};
        for (int row = 0; row < 15; ++row)
            for (int k = 0; k < 8; ++k)
                envelopeSteps[row * 8 + k] = static_cast<uint8_t>(rows[row][k] - '0');
        // A triangle: a pause, up in steps of four samples, a short top, down.
        tremolo.assign(7, 0);
        for (int v = 1; v <= 25; ++v)
            tremolo.insert(tremolo.end(), 4, static_cast<uint8_t>(v));
        tremolo.insert(tremolo.end(), 3, 26);
        for (int v = 25; v >= 1; --v)
            tremolo.insert(tremolo.end(), 4, static_cast<uint8_t>(v));
        for (int f = 0; f < 8; ++f) {
            const int h = f >> 1, q = f >> 2;
            const int normal[8] = {h, q, 0, -q, -h, -q, 0, q};
            const int deep[8] = {f, h, 0, -h, -f, -h, 0, h};
            for (int k = 0; k < 8; ++k) {
                vibrato[f][k] = static_cast<int8_t>(normal[k]);
                vibrato[f][8 + k] = static_cast<int8_t>(deep[k]);
            }
        }
    }
};

struct OplReference {
    static const OplReferenceTables& tables()
    {
        static const OplReferenceTables built;
        return built;
    }

    struct Work {
        int32_t modulationSum;
        int32_t outputSum;
        uint32_t tremoloLevel;
        uint32_t vibratoIndex;
    };

    static uint32_t attenuation(const OplSlot& s, const Work& w)
    {
        return static_cast<uint32_t>(s.baseAttenuation + s.envelope) + (w.tremoloLevel & s.tremoloMask);
    }

    static int32_t out(uint32_t p, uint32_t att, int32_t m, uint32_t waveBase)
    {
        int32_t x = static_cast<int32_t>((p & 0xFFFF0000u) + static_cast<uint32_t>(m)) >> 16;
        uint32_t index = att * 16 + tables().sine[waveBase + (x & 0x3FF)];
        if (index >= 6144)
            return 0;
        return tables().level[index];
    }

    // Steps 2 and 3 of a channel: the modulator. `dropAdditive` is the bass drum's
    // rule: in additive connection the previous output goes nowhere.
    static void modulator(OplSlot& s1, Work& w, bool dropAdditive)
    {
        uint32_t a1 = attenuation(s1, w);
        int32_t f = s1.history[0] + s1.history[1];
        s1.history[0] = s1.history[1];
        if (s1.additive) {
            if (!dropAdditive)
                w.outputSum += s1.history[0];
        } else {
            w.modulationSum += s1.history[0];
        }
        s1.history[1] = 0;
        if (a1 < 384) {
            if (s1.feedbackShift == 0)
                f = 0;
            s1.history[1] =
                out(s1.phase, a1, static_cast<int32_t>(static_cast<uint32_t>(f) << s1.feedbackShift),
                    s1.waveBase);
        }
    }

    static void channel(OplChannel& ch, Work& w)
    {
        w.modulationSum = 0;
        modulator(ch.slots[0], w, false);
        uint32_t a2 = attenuation(ch.slots[1], w);
        if (a2 < 384)
            w.outputSum += out(ch.slots[1].phase, a2,
                               static_cast<int32_t>(static_cast<uint32_t>(w.modulationSum) * 65536u),
                               ch.slots[1].waveBase);
    }

    static void rhythmSection(OplChip& chip, Work& w, uint32_t n)
    {
        w.modulationSum = 0;
        OplChannel& bd = chip.channels[6];
        modulator(bd.slots[0], w, true);
        uint32_t a2 = attenuation(bd.slots[1], w);
        if (a2 < 384)
            w.outputSum += 2 * out(bd.slots[1].phase, a2,
                                   static_cast<int32_t>(static_cast<uint32_t>(w.modulationSum) * 65536u),
                                   bd.slots[1].waveBase);

        OplSlot& hh = chip.channels[7].slots[0];
        OplSlot& sd = chip.channels[7].slots[1];
        OplSlot& tt = chip.channels[8].slots[0];
        OplSlot& tc = chip.channels[8].slots[1];
        uint32_t h = hh.phase;
        uint32_t c = tc.phase;
        uint32_t r1 = (((h >> 18) & 1) ^ ((h >> 23) & 1)) | ((h >> 19) & 1);
        uint32_t r2 = ((c >> 19) & 1) ^ ((c >> 21) & 1);

        uint32_t a = attenuation(hh, w);
        if (a < 384) {
            uint32_t p = r1 ? 0x234 : 0xD0;
            if (r2)
                p = 0x234;
            if (p & 0x200) {
                if (n == 1)
                    p = 0x2D0;
            } else if (n == 1) {
                p = 0x34;
            }
            w.outputSum += 2 * out(p * 65536, a, 0, hh.waveBase);
        }
        a = attenuation(sd, w);
        if (a < 384) {
            uint32_t p = (h & (1u << 24)) ? 0x200 : 0x100;
            if (n == 1)
                p ^= 0x100;
            w.outputSum += 2 * out(p * 65536, a, 0, sd.waveBase);
        }
        a = attenuation(tt, w);
        if (a < 384)
            w.outputSum += 2 * out(tt.phase, a, 0, tt.waveBase);
        a = attenuation(tc, w);
        if (a < 384) {
            uint32_t p = r1 ? 0x300 : 0x100;
            if (r2)
                p = 0x300;
            w.outputSum += 2 * out(p * 65536, a, 0, tc.waveBase);
        }
    }

    static bool due(uint32_t c, uint32_t shift) { return (c & ((1u << shift) - 1)) == 0; }

    static int32_t increment(uint32_t c, uint32_t shift, uint32_t select)
    {
        return tables().envelopeSteps[select + ((c >> shift) & 7)];
    }

    static void envelopeStep(OplSlot& s, uint32_t c)
    {
        switch (s.envPhase) {
        case 4:
            if (due(c, s.attackShift)) {
                // NOT envelope is -envelope - 1; the product is signed.
                const int32_t d = increment(c, s.attackShift, s.attackSelect);
                s.envelope += ((-s.envelope - 1) * d) >> 3;
                if (s.envelope <= 0) {
                    s.envelope = 0;
                    s.envPhase = 3;
                }
            }
            break;
        case 3:
            if (due(c, s.decayShift)) {
                s.envelope += increment(c, s.decayShift, s.decaySelect);
                if (static_cast<uint32_t>(s.envelope) >= s.sustainLevel)
                    s.envPhase = 2;
            }
            break;
        case 2:
            if (s.sustained)
                break;
            if (due(c, s.releaseShift)) {
                s.envelope += increment(c, s.releaseShift, s.releaseSelect);
                if (s.envelope > 510)
                    s.envelope = 511;
            }
            break;
        case 1:
            if (due(c, s.releaseShift)) {
                s.envelope += increment(c, s.releaseShift, s.releaseSelect);
                if (s.envelope > 510) {
                    s.envelope = 511;
                    s.envPhase = 0;
                }
            }
            break;
        default:
            break;
        }
    }

    static void render(OplChip& chip, int16_t* buffer, int count)
    {
        Work w{};
        const uint32_t rhythmOn = chip.rhythm & 0x20;
        for (int i = 0; i < count; ++i) {
            w.outputSum = 0;

            chip.tremoloPos += chip.tremoloStep;
            // Repeated so that absurd rates can never index past the table.
            while (chip.tremoloPos >= 0xD2000000u)
                chip.tremoloPos -= 0xD2000000u;
            uint32_t t = tables().tremolo[chip.tremoloPos >> 24];
            w.tremoloLevel = chip.tremoloDepth ? t : t >> 2;
            chip.vibratoPos += chip.vibratoStep;
            w.vibratoIndex = ((chip.vibratoPos >> 24) & 7) | chip.vibratoDepth;

            for (int c = 0; c < 6; ++c)
                channel(chip.channels[c], w);
            if (rhythmOn) {
                rhythmSection(chip, w, chip.noiseRegister & 1);
            } else {
                for (int c = 6; c < 9; ++c)
                    channel(chip.channels[c], w);
            }
            int32_t v = w.outputSum;
            buffer[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);

            chip.envTimer += chip.envTimerStep;
            while (chip.envTimer >= chip.envTimerPeriod) {
                chip.envTimer -= chip.envTimerPeriod;
                uint32_t c = ++chip.envCounter;
                for (OplChannel& ch : chip.channels)
                    for (OplSlot& s : ch.slots)
                        envelopeStep(s, c);
            }

            for (OplChannel& ch : chip.channels) {
                for (OplSlot& s : ch.slots) {
                    if (s.vibrato) {
                        uint32_t b = ch.blockFnum;
                        int32_t o = tables().vibrato[(b & 0x380) >> 7][w.vibratoIndex];
                        if (o != 0) {
                            b = b + static_cast<uint32_t>(o);
                            uint32_t block = (b & 0x1C00) >> 10;
                            s.phase += (chip.fnumStep[b & 0x3FF] >> (7 - block)) * s.multiple;
                        } else {
                            s.phase += s.phaseStep;
                        }
                    } else {
                        s.phase += s.phaseStep;
                    }
                }
            }

            chip.noisePos += chip.noiseStep;
            uint32_t n = chip.noisePos >> 16;
            chip.noisePos &= 0xFFFF;
            for (uint32_t k = 0; k < n; ++k) {
                if (chip.noiseRegister & 1)
                    chip.noiseRegister ^= 0x800302;
                chip.noiseRegister >>= 1;
            }
        }
    }
};
