#pragma once
// The AdLib-style voice driver: turns voice requests (instrument, volume,
// pitch bend, note on/off) into OPL2 register writes on the bound chip.
//
// Melodic mode has 9 voices (voice n = channel n). Percussive mode has 11:
// voices 0..5 are channels 0..5, 6 is the bass drum (channel 6), 7..10 are the
// snare drum, tom-tom, top cymbal and hi-hat, keyed through BDh.
//
// The driver keeps a copy of every slot's operator values and of every voice's
// note, bend, volume and key so that a change rewrites only what depends on it.
// No operation reports an error: voices a mode does not have are ignored,
// volumes above 127 and bends above 16383 are limited, everything else is
// passed on and the chip keeps the low 8 bits of each register value.
//
// Not thread-safe: a driver call must never overlap a render of the same chip.
// Whoever plays songs owns the driver they play through: the window keeps one
// for all its songs, so what a song leaves in it carries on to the next.

#include <cstdint>

class OplChip;

// One instrument as the driver takes it: the 13 operator values of the first
// slot (modulator), the 13 of the second slot (carrier), then the two
// waveforms (low 2 bits used). Operator order: ksl, mult, feedback, attack,
// sustain, sustaining, decay, release, level, am, vib, ksr, fm.
struct Timbre {
    int32_t values[28] = {};
};

// Everything the driver remembers between calls: a copy holds where the
// driver stands, and a driver given it back (restoreState) goes on exactly as
// the original would. The bound chip and the write observer are not part of it.
struct AdlibDriverState {
    static constexpr int SlotCount = 18;
    static constexpr int MelodicVoices = 9;
    static constexpr int PercussiveVoices = 11;

    int pitchRange = 1;
    int waveSelectBits = 0x20;
    int percussionBits = 0;
    int voiceNote[MelodicVoices] = {};
    int voiceKey[MelodicVoices] = {};
    int voiceBend[MelodicVoices] = {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192};
    int voiceB0[MelodicVoices] = {};
    int voiceVolume[PercussiveVoices] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
    int voiceCount = MelodicVoices;
    int slotValues[SlotCount][14] = {};
    int deepTremolo = 0;
    int deepVibrato = 0;
    int noteSelect = 0;
    int percussive = 0;
    // Per voice, the tag given with the timbre it last took; NoTag after a
    // mode change loaded the defaults.
    static constexpr int NoTag = -1;
    int voiceTimbreTag[PercussiveVoices] = {NoTag, NoTag, NoTag, NoTag, NoTag, NoTag,
                                            NoTag, NoTag, NoTag, NoTag, NoTag};
};

// What one voice holds now, as a view of the voices shows it.
struct AdlibVoice {
    // The note number (12 = C of the lowest octave, 60 = middle C) the
    // voice's channel is tuned to: what it sounds while keyed and while it
    // rings out after. A drum reports its channel: the bass drum channel 6,
    // snare drum and hi-hat channel 7, tom-tom and top cymbal channel 8.
    int note = 0;
    // A note (or the drum) is held now.
    bool keyed = false;
    // As last set, 0..127 (a negative value passed in stays as it was).
    int volume = 0;
    // The tag given to setTimbre with the timbre the voice holds;
    // AdlibDriverState::NoTag for the mode's default timbre or none given.
    int timbreTag = AdlibDriverState::NoTag;
    // 2, or 1 for a single-slot drum, which holds only the first half.
    int slotCount = 2;
    // The values its slots hold, in Timbre layout; waveforms as used (low 2
    // bits), the unused half of a single-slot drum zero.
    Timbre timbre;
};

// Every voice of the current mode; voices from voiceCount on are left default.
struct AdlibVoices {
    int voiceCount = 0;
    bool percussive = false;
    AdlibVoice voices[AdlibDriverState::PercussiveVoices];
};

class AdlibDriver : public AdlibDriverState {
public:
    // Sees every register write (register, value as passed to the chip) after
    // it reached the chip. Null in the player; tests use it because the chip's
    // registers cannot be read back.
    using WriteObserver = void (*)(void* context, int reg, int value);

    void setWriteObserver(WriteObserver observer, void* context);

    // Register number to port 0, value to port 1 of `chip`.
    void writeRegister(int reg, int value);

    // Warm start: clears registers 01h..F5h and selects melodic mode with the
    // default timbres. `chip` must be set.
    void init();
    void setMode(int percussiveMode);
    void setWaveSelect(int enable);
    void setPitchRange(int semitones);
    void setGlobalParams(int tremolo, int vibrato, int noteSel);
    // tag: the caller's own name for the timbre (the song's instrument
    // number), handed back by voices(); any value, kept as given.
    void setTimbre(int voice, const Timbre& timbre, int tag = NoTag);
    // volume 0..127; larger values count as 127.
    void setVolume(int voice, int volume);
    // bend 0..16383, 8192 = none; larger values count as 16383.
    void setPitchBend(int voice, int bend);
    // note: half-tones, 12 = C of the lowest octave, 60 = middle C.
    void noteOn(int voice, int note);
    void noteOff(int voice);

    // Voices 0..8: recomputes and writes A0h/B0h from the voice's note, bend
    // and key; keeps the B0h value in voiceB0.
    void updateFrequency(int voice);
    // Writes A0h + voice and B0h + voice for a half-tone, a bend and a key bit
    // in the 16-bit arithmetic of the original driver; returns the B0h value.
    int computeFrequency(int voice, int halfTone, int bend, int keyBit);

    // The remembered values (the AdlibDriverState members) are written only by
    // the operations above; `chip` by the player.
    OplChip* chip = nullptr;

    // What each voice holds now. Allocates nothing and changes nothing:
    // callable on the thread that renders, between its driver calls.
    AdlibVoices voices() const;

    const AdlibDriverState& state() const { return *this; }
    // Takes over values saved from another driver (or this one earlier); the
    // chip binding and the observer stay. Writes nothing to the chip: the chip
    // is restored with the state it had at the same moment.
    void restoreState(const AdlibDriverState& saved) { static_cast<AdlibDriverState&>(*this) = saved; }

private:
    bool isMelodicVoice(int voice) const;
    bool isDrumVoice(int voice) const;
    void loadSlot(int slot, const int32_t* values, int waveform);
    void writeLevel(int slot);
    void writeRhythm();
    void writeNoteSelect();

    WriteObserver observer = nullptr;
    void* observerContext = nullptr;
};
