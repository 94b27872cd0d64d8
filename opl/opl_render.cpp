// Sample generation.
//
// The renderer relies on two facts to stay fast without changing a single
// sample. Register writes never happen inside a render call, so the per-slot
// phase increments change only when the vibrato column does (they are cached
// and rebuilt then), and a slot whose envelope has come to rest stays at rest
// (only moving envelopes are ticked, and a channel at rest below hearing is
// not computed at all). And the envelope, phase and noise updates of one
// sample read nothing the others write, so all ticks of one slot's envelope
// for a sample are run together rather than tick by tick across all slots.

#include "opl/opl_chip.h"
#include "opl/opl_render_tables.h"

static constexpr uint32_t silentAttenuation = 384;

static inline uint32_t attenuationOf(const OplSlot& s, uint32_t tremoloLevel)
{
    return static_cast<uint32_t>(s.baseAttenuation + s.envelope) + (tremoloLevel & s.tremoloMask);
}

// Operator output: phase P (top 16 bits used) plus modulation M, looked up in
// the slot's waveform and attenuated by att envelope units.
static inline int32_t operatorOut(uint32_t p, uint32_t att, uint32_t m, uint32_t waveBase)
{
    int32_t x = static_cast<int32_t>((p & 0xFFFF0000u) + m) >> 16;
    return oplPaddedLevelTable[att * 16 + OplChip::sineTable[waveBase + (x & 0x3FF)]];
}

static inline int32_t stepOf(uint32_t c, uint32_t shift, uint32_t select)
{
    return OplChip::envelopeStepTable[select + ((c >> shift) & 7)];
}

// Off, holding its sustain level, or a percussive sustain already silent: no
// tick can change this slot's envelope.
static inline bool envelopeAtRest(const OplSlot& s)
{
    return s.envPhase == 0 || (s.envPhase == 2 && (s.sustained || s.envelope == 511));
}

// Runs envelope ticks first..first+count-1 (counter values, wrapping) of one
// slot. A tick on which the slot's current phase is not due changes nothing,
// not even the phase, so the loop jumps from one due tick to the next.
// Inlined into every sample loop even though there are several of them: in
// busy songs it runs for many slots every sample, and a call there costs
// whole songs some 5% more instructions.
[[gnu::always_inline]] static inline void advanceEnvelope(OplSlot& s, uint32_t first, uint32_t count)
{
    uint32_t k = 0;
    while (k < count) {
        uint32_t shift;
        switch (s.envPhase) {
        case 4:
            shift = s.attackShift;
            break;
        case 3:
            shift = s.decayShift;
            break;
        case 2:
            if (s.sustained || s.envelope == 511)
                return;
            shift = s.releaseShift;
            break;
        case 1:
            shift = s.releaseShift;
            break;
        default:
            return;
        }
        // Ticks until the counter is next a multiple of 2^shift.
        const uint32_t wait = (0u - (first + k)) & ((1u << shift) - 1);
        if (wait >= count - k)
            return;
        k += wait;
        const uint32_t c = first + k;
        ++k;

        switch (s.envPhase) {
        case 4: {
            int32_t d = stepOf(c, s.attackShift, s.attackSelect);
            s.envelope += ((~s.envelope) * d) >> 3;
            if (s.envelope <= 0) {
                s.envelope = 0;
                s.envPhase = 3;
            }
            break;
        }
        case 3:
            s.envelope += stepOf(c, s.decayShift, s.decaySelect);
            if (static_cast<uint32_t>(s.envelope) >= s.sustainLevel)
                s.envPhase = 2;
            break;
        case 2:
            s.envelope += stepOf(c, s.releaseShift, s.releaseSelect);
            if (s.envelope > 510)
                s.envelope = 511;
            break;
        default:
            s.envelope += stepOf(c, s.releaseShift, s.releaseSelect);
            if (s.envelope > 510) {
                s.envelope = 511;
                s.envPhase = 0;
            }
            break;
        }
    }
}

// The phase increment of a slot for one vibrato column.
static inline uint32_t phaseIncrement(const OplChip& chip, const OplChannel& ch, const OplSlot& s,
                                      uint32_t vibratoIndex)
{
    if (!s.vibrato)
        return s.phaseStep;
    uint32_t b = ch.blockFnum;
    int32_t o = OplChip::vibratoTable[(b & 0x380) >> 7][vibratoIndex];
    if (o == 0)
        return s.phaseStep;
    b += static_cast<uint32_t>(o);
    uint32_t block = (b & 0x1C00) >> 10;
    return (chip.fnumStep[b & 0x3FF] >> (7 - block)) * s.multiple;
}

// The first slot of a melodic channel or of the bass drum: hands its previous
// output on and computes this sample's. Returns the modulation for the carrier.
static inline int32_t runModulator(OplSlot& s1, uint32_t tremoloLevel, int32_t& outputSum, bool dropAdditive)
{
    const uint32_t a1 = attenuationOf(s1, tremoloLevel);
    int32_t f = s1.history[0] + s1.history[1];
    const int32_t previous = s1.history[1];
    s1.history[0] = previous;
    int32_t modulation = 0;
    if (s1.additive) {
        if (!dropAdditive)
            outputSum += previous;
    } else {
        modulation = previous;
    }
    int32_t current = 0;
    if (a1 < silentAttenuation) {
        if (s1.feedbackShift == 0)
            f = 0;
        current = operatorOut(s1.phase, a1, static_cast<uint32_t>(f) << s1.feedbackShift, s1.waveBase);
    }
    s1.history[1] = current;
    return modulation;
}

// One melodic channel, its output added to outputSum.
static inline void runChannel(OplChannel& ch, uint32_t tremoloLevel, int32_t& outputSum)
{
    OplSlot& s2 = ch.slots[1];
    const int32_t modulation = runModulator(ch.slots[0], tremoloLevel, outputSum, false);
    const uint32_t a2 = attenuationOf(s2, tremoloLevel);
    if (a2 < silentAttenuation)
        outputSum += operatorOut(s2.phase, a2, static_cast<uint32_t>(modulation) << 16, s2.waveBase);
}

// How the sample loop mixes, one type per kind of render so that each pays
// only for what it was asked. The plain mix adds every output straight into
// the sample, as the chip itself does. The others sum each voice on its own
// first: the muting mix leaves out the muted ones, the metering mix also
// keeps each voice's peak.
struct PlainMix {
    static constexpr bool perVoice = false;
    void add(int32_t& outputSum, int, int32_t out) { outputSum += out; }
};

struct MutingMix {
    static constexpr bool perVoice = true;
    int32_t kept[OplChip::VoiceCount];  // all ones for a voice that is heard, else 0

    explicit MutingMix(uint32_t muted)
    {
        for (int v = 0; v < OplChip::VoiceCount; ++v)
            kept[v] = ((muted >> v) & 1) ? 0 : -1;
    }
    void add(int32_t& outputSum, int voice, int32_t out) { outputSum += out & kept[voice]; }
};

struct MeteringMix : MutingMix {
    uint32_t peak[OplChip::VoiceCount] = {};

    using MutingMix::MutingMix;
    void add(int32_t& outputSum, int voice, int32_t out)
    {
        MutingMix::add(outputSum, voice, out);
        const uint32_t magnitude = out < 0 ? 0u - static_cast<uint32_t>(out) : static_cast<uint32_t>(out);
        peak[voice] = magnitude > peak[voice] ? magnitude : peak[voice];
    }
};

// One sample of the rhythm section, added to outputSum: the bass drum pair, the
// tom-tom, and the hi-hat, snare and cymbal, whose phases come from bits of the
// hi-hat and cymbal phases and the noise bit. Every drum sounds at twice a
// melodic carrier's level. Its only call is in the sample loop, where it is
// inlined.
template <class Mix>
static inline void mixRhythm(OplChip& chip, uint32_t tremoloLevel, int32_t& outputSum, Mix& mix)
{
    const uint32_t noise = chip.noiseRegister & 1;

    // Bass drum: a melodic pair whose modulator is never heard directly, so
    // the modulator adds nothing to the sum it is given.
    OplChannel& bd = chip.channels[6];
    const int32_t modulation = runModulator(bd.slots[0], tremoloLevel, outputSum, true);
    uint32_t a = attenuationOf(bd.slots[1], tremoloLevel);
    if (a < silentAttenuation)
        mix.add(outputSum, OplChip::BassDrum,
                2 * operatorOut(bd.slots[1].phase, a, static_cast<uint32_t>(modulation) << 16,
                                bd.slots[1].waveBase));

    OplSlot& hiHat = chip.channels[7].slots[0];
    OplSlot& snare = chip.channels[7].slots[1];
    OplSlot& tomTom = chip.channels[8].slots[0];
    OplSlot& cymbal = chip.channels[8].slots[1];
    const uint32_t h = hiHat.phase;
    const uint32_t cp = cymbal.phase;
    const uint32_t r1 = (((h >> 18) ^ (h >> 23)) | (h >> 19)) & 1;
    const uint32_t r2 = ((cp >> 19) ^ (cp >> 21)) & 1;

    a = attenuationOf(hiHat, tremoloLevel);
    if (a < silentAttenuation) {
        uint32_t p = (r1 | r2) ? 0x234 : 0xD0;
        if (noise)
            p = (p & 0x200) ? 0x2D0 : 0x34;
        mix.add(outputSum, OplChip::HiHat, 2 * operatorOut(p << 16, a, 0, hiHat.waveBase));
    }
    a = attenuationOf(snare, tremoloLevel);
    if (a < silentAttenuation) {
        uint32_t p = (h & (1u << 24)) ? 0x200 : 0x100;
        if (noise)
            p ^= 0x100;
        mix.add(outputSum, OplChip::SnareDrum, 2 * operatorOut(p << 16, a, 0, snare.waveBase));
    }
    a = attenuationOf(tomTom, tremoloLevel);
    if (a < silentAttenuation)
        mix.add(outputSum, OplChip::TomTom, 2 * operatorOut(tomTom.phase, a, 0, tomTom.waveBase));
    a = attenuationOf(cymbal, tremoloLevel);
    if (a < silentAttenuation) {
        uint32_t p = (r1 | r2) ? 0x300 : 0x100;
        mix.add(outputSum, OplChip::TopCymbal, 2 * operatorOut(p << 16, a, 0, cymbal.waveBase));
    }
}

template <class Mix>
void OplChip::renderSamples(int16_t* buffer, int count, Mix& mix)
{
    const bool rhythmOn = (rhythm & 0x20) != 0;
    const int melodicChannels = rhythmOn ? 6 : 9;

    uint32_t increments[18];
    uint32_t cachedVibratoIndex = 0xFFFFFFFFu;

    // Slots whose envelope can still move; a slot at rest stays so until the
    // next register write. A melodic channel whose slots are both at rest below
    // hearing, with nothing left in its modulator history, stays silent for the
    // whole call: only its phases move.
    uint32_t movingEnvelopes = 0;
    int soundingChannels[9];
    int soundingCount = 0;
    for (int c = 0; c < 9; ++c) {
        const OplChannel& ch = channels[c];
        bool silent = ch.slots[0].history[0] == 0 && ch.slots[0].history[1] == 0;
        for (int k = 0; k < 2; ++k) {
            const OplSlot& slot = ch.slots[k];
            if (!envelopeAtRest(slot))
                movingEnvelopes |= 1u << (c * 2 + k);
            if (!envelopeAtRest(slot) ||
                static_cast<uint32_t>(slot.baseAttenuation + slot.envelope) < silentAttenuation)
                silent = false;
        }
        if (!silent && c < melodicChannels)
            soundingChannels[soundingCount++] = c;
    }

    for (int i = 0; i < count; ++i) {
        int32_t outputSum = 0;

        tremoloPos += tremoloStep;
        // Repeated, not once, so that absurd rates cannot index past the table.
        while (tremoloPos >= 0xD2000000u)
            tremoloPos -= 0xD2000000u;
        const uint32_t t = tremoloTable[tremoloPos >> 24];
        const uint32_t tremoloLevel = tremoloDepth ? t : t >> 2;
        vibratoPos += vibratoStep;
        const uint32_t vibratoIndex = ((vibratoPos >> 24) & 7) | vibratoDepth;
        if (vibratoIndex != cachedVibratoIndex) {
            cachedVibratoIndex = vibratoIndex;
            for (int c = 0; c < 9; ++c)
                for (int k = 0; k < 2; ++k)
                    increments[c * 2 + k] =
                        phaseIncrement(*this, channels[c], channels[c].slots[k], vibratoIndex);
        }

        // The envelope clock of this sample; its ticks are applied slot by slot below.
        envTimer += envTimerStep;
        const uint32_t ticks = envTimer >> 16;
        envTimer &= 0xFFFF;
        const uint32_t firstTick = envCounter + 1;
        envCounter += ticks;

        for (int n = 0; n < soundingCount; ++n) {
            const int c = soundingChannels[n];
            if constexpr (Mix::perVoice) {
                int32_t channelSum = 0;
                runChannel(channels[c], tremoloLevel, channelSum);
                mix.add(outputSum, c, channelSum);
            } else {
                runChannel(channels[c], tremoloLevel, outputSum);
            }
        }

        if (rhythmOn)
            mixRhythm(*this, tremoloLevel, outputSum, mix);

        if (ticks) {
            for (uint32_t moving = movingEnvelopes; moving; moving &= moving - 1) {
                const int n = __builtin_ctz(moving);
                OplSlot& slot = channels[n >> 1].slots[n & 1];
                advanceEnvelope(slot, firstTick, ticks);
                if (envelopeAtRest(slot))
                    movingEnvelopes &= ~(1u << n);
            }
        }
        for (int c = 0; c < 9; ++c) {
            channels[c].slots[0].phase += increments[c * 2];
            channels[c].slots[1].phase += increments[c * 2 + 1];
        }

        buffer[i] = static_cast<int16_t>(outputSum > 32767 ? 32767 : outputSum < -32768 ? -32768 : outputSum);

        noisePos += noiseStep;
        uint32_t shifts = noisePos >> 16;
        noisePos &= 0xFFFF;
        while (shifts--) {
            if (noiseRegister & 1)
                noiseRegister ^= 0x800302;
            noiseRegister >>= 1;
        }
    }
}

void OplChip::render(int16_t* buffer, int count)
{
    if (count <= 0)
        return;
    if (metering) {
        MeteringMix mix(mutedVoices);
        renderSamples(buffer, count, mix);
        for (int v = 0; v < VoiceCount; ++v)
            if (mix.peak[v] > levels.peak[v])
                levels.peak[v] = static_cast<uint16_t>(mix.peak[v]);
    } else if (mutedVoices != 0) {
        MutingMix mix(mutedVoices);
        renderSamples(buffer, count, mix);
    } else {
        PlainMix mix;
        renderSamples(buffer, count, mix);
    }
}
