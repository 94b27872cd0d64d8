#pragma once
// Sample-exact model of the Yamaha YM3812 (OPL2): nine two-operator channels,
// the rhythm section, four waveforms, tremolo and vibrato LFOs, two timers and
// the status register. The voice driver writes its registers; the block
// renderer asks it for signed 16-bit mono samples at the output rate.
//
// Not thread-safe per instance: register writes and renders of one instance
// must not overlap. Distinct instances may render at the same time (the
// render's working values live in the call), and instances may be created and
// destroyed on any thread while others render: creation and destruction count
// the live instances under one lock, and the shared tables are only built
// when the first instance comes to life, while no other can be reading them.

#include <cstdint>
#include <memory>

// One operator. Rates are kept as "16 + 4 x register value" (0 for a register
// value of 0) so that adding the key-scaling `rateKey` gives the index into the
// rate tables directly.
struct OplSlot {
    uint32_t attackRate;
    uint32_t decayRate;
    uint32_t releaseRate;
    uint8_t ksrShift;  // 0 with KSR set, else 2
    uint8_t kslShift;  // 31 for KSL 0 (no scaling), else 3 - KSL
    uint8_t rateKey;   // channel keyCode >> ksrShift
    uint8_t multiple;  // frequency multiple in half units
    uint32_t phase;    // bits 16..25 index the waveform, 0..15 are the fraction
    uint32_t phaseStep;
    uint8_t feedbackShift;  // first slot only: 0 (none) or 8..14
    uint8_t additive;       // first slot only: 1 = output heard directly, 0 = modulates
    int32_t history[2];     // first slot only: last two outputs, older first
    uint8_t sustained;
    uint8_t envPhase;  // 4 attack, 3 decay, 2 sustain, 1 release, 0 off
    uint32_t totalLevel;
    int32_t baseAttenuation;
    int32_t envelope;  // 0 (loudest) .. 511 (silent)
    uint32_t sustainLevel;
    uint8_t attackShift, attackSelect;
    uint8_t decayShift, decaySelect;
    uint8_t releaseShift, releaseSelect;
    uint32_t keyFlags;  // 1 channel key (B0h), 2 rhythm key (BDh), 4 CSM key
    uint32_t tremoloMask;
    uint8_t vibrato;
    uint32_t waveBase;  // waveform x 1024
};

struct OplChannel {
    OplSlot slots[2];    // modulator, carrier
    uint32_t blockFnum;  // block x 1024 + F-number
    uint32_t baseStep;
    uint32_t kslBase;
    uint8_t keyCode;
};

// Everything of one chip that register writes and renders change: a copy
// holds where the chip stands, and a chip given it back (restoreState) renders
// from there exactly the samples the original renders. What an instance derives
// from its clock and output rate, and the host's handlers, are not part of it.
// A plain value: copying it copies the chip's whole sounding state.
struct OplChipState {
    OplChannel channels[9];
    uint32_t envCounter;
    uint32_t envTimer;
    uint8_t rhythm;
    uint8_t tremoloDepth;
    uint8_t vibratoDepth;
    uint32_t tremoloPos;
    uint32_t vibratoPos;
    uint32_t noiseRegister;
    uint32_t noisePos;
    uint8_t waveSelect;
    uint32_t timerPeriod[2];
    uint8_t timerOn[2];
    uint8_t address;
    uint8_t status;
    uint8_t statusMask;
    uint8_t mode;
};

// Per voice (see OplChip::VoiceCount), the largest magnitude its own
// contribution to the mix reached: the sum of its operators' outputs before
// the final clip, drums counted double as the chip mixes them. At most 8168
// (two operators at full level), so no single voice ever clips.
struct OplVoiceLevels {
    uint16_t peak[11] = {};
};

class OplChip : public OplChipState {
public:
    // The voices the chip mixes: the outputs that can be heard apart, numbered
    // as the voice driver numbers its voices. Voice n is channel n (0..8),
    // both operators when the channel is additive. In rhythm mode channels 6
    // to 8 become five drums, voices 6 to 10 in the order of their key bits in
    // BDh from bit 4 down: the bass drum is all of channel 6, the snare drum
    // channel 7's second slot, the tom-tom channel 8's first, the top cymbal
    // channel 8's second and the hi-hat channel 7's first.
    static constexpr int VoiceCount = 11;
    static constexpr int MelodicVoiceCount = 9;
    enum Drum { BassDrum = 6, SnareDrum = 7, TomTom = 8, TopCymbal = 9, HiHat = 10 };

    // Called with the timer (0 or 1) and its period; a period of 0 asks the
    // host to stop the timer.
    using TimerHandler = void (*)(void* context, int timer, double periodSeconds);
    // Called whenever the IRQ bit of the status register changes.
    using IrqHandler = void (*)(void* context, int asserted);
    // Called (with 0) before a data write and before a CSM key-on, so that a
    // host could first render up to that moment.
    using UpdateHandler = void (*)(void* context, int unused);

    // A new instance, reset, with waveform select supported; nullptr when out
    // of memory. Any thread.
    static OplChip* create(int32_t clock, int32_t rate);
    // Releases an instance from create, counting it gone. Any thread.
    static void destroy(OplChip* chip);

    // Even port latches the address, odd port writes the latched register.
    // Returns bit 7 of the status register.
    int write(int port, int value);
    uint8_t read(int port);
    // Both the register number and the value are taken modulo 256.
    void writeRegister(int reg, int value);
    void reset();
    // The host reports that timer 0 (timer 1) or 1 (timer 2) expired; other
    // numbers are ignored. Returns bit 7 of the status register.
    int timerOver(int timer);

    void setTimerHandler(TimerHandler handler, void* context);
    void setIrqHandler(IrqHandler handler, void* context);
    void setUpdateHandler(UpdateHandler handler, void* context);

    // Writes count samples; a count of 0 or less writes nothing.
    void render(int16_t* buffer, int count);

    // What the listener asks of the render; neither is part of OplChipState,
    // so restoreState and reset keep them. Set them on the thread that
    // renders, between renders; each render call takes them at its start.
    //
    // Bit n of the mask leaves voice n out of the samples. Only the output
    // changes: phases, envelopes, histories, noise, timers and every register
    // run as without it, so a voice let back in sounds where it would have
    // been. Bits of voices the current mode lacks are ignored. With a mask of
    // 0 the render takes the same path, and costs the same, as with none.
    void setMuteMask(uint32_t mask) { mutedVoices = mask; }
    uint32_t muteMask() const { return mutedVoices; }
    // While on, each render keeps every voice's peak, muted or not, in the
    // levels that takeVoiceLevels hands out; off (the default) costs nothing.
    void setVoiceMetering(bool on)
    {
        metering = on;
        levels = OplVoiceLevels{};
    }
    bool voiceMetering() const { return metering; }
    // The peaks since the previous call (or since metering was turned on),
    // and starts over. A plain copy: the caller hands it to other threads.
    OplVoiceLevels takeVoiceLevels()
    {
        const OplVoiceLevels taken = levels;
        levels = OplVoiceLevels{};
        return taken;
    }

    // Tables shared by every instance. levelTable and sineTable are built when
    // the first live instance is created; the others are constant.
    static int32_t levelTable[6144];
    static uint32_t sineTable[4096];
    static const uint8_t envelopeStepTable[15 * 8];
    static const uint8_t rateSelectTable[96];
    static const uint8_t rateShiftTable[96];
    static const uint8_t multiplierTable[16];
    static const uint32_t kslTable[128];
    static const uint32_t sustainLevelTable[16];
    static const uint8_t tremoloTable[210];
    static const int8_t vibratoTable[8][16];
    static const int8_t slotIndexTable[32];
    // Number of live instances. Any thread.
    static int liveCount();

    // The sounding state (the OplChipState members) and what the instance
    // derives from its clock and rate. Other code may read them (inspection
    // tools, tests); only the operations above change them.
    const OplChipState& state() const { return *this; }
    // Takes over a state saved from a chip of the same clock and rate: from
    // here on this chip renders what that chip rendered from the moment of the
    // copy. Calls no handler: a host that runs the timers restarts them itself.
    void restoreState(const OplChipState& saved) { static_cast<OplChipState&>(*this) = saved; }

    uint32_t envTimerStep;
    uint32_t envTimerPeriod;
    uint32_t fnumStep[1024];
    uint32_t tremoloStep;
    uint32_t vibratoStep;
    uint32_t noiseStep;
    TimerHandler timerHandler;
    void* timerContext;
    IrqHandler irqHandler;
    void* irqContext;
    UpdateHandler updateHandler;
    void* updateContext;
    uint8_t chipType;
    int32_t clock;
    int32_t rate;
    double freqBase;
    double timerBase;

private:
    OplChip() = default;
    // The sample loop, for each way of mixing the voices (opl_render.cpp).
    template <class Mix>
    void renderSamples(int16_t* buffer, int count, Mix& mix);
    void keyOn(OplSlot& slot, uint32_t source);
    void keyOff(OplSlot& slot, uint32_t source);
    void refreshRates(OplChannel& channel, OplSlot& slot);
    void setFrequency(OplChannel& channel, uint32_t blockFnum);
    void setStatusFlags(uint8_t flags);
    void clearStatusFlags(uint8_t flags);
    void setStatusMask(uint8_t mask);
    void startTimer(int timer, uint8_t on);
    void writeRhythm(uint8_t value);

    uint32_t mutedVoices = 0;
    bool metering = false;
    OplVoiceLevels levels;
};

// An instance from OplChip::create, destroyed when the pointer lets go of it.
struct OplChipDeleter {
    void operator()(OplChip* chip) const { OplChip::destroy(chip); }
};
using OplChipPointer = std::unique_ptr<OplChip, OplChipDeleter>;
