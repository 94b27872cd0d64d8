#pragma once
// The driver's voices as a listener names and picks them: one numbering for
// the view, the command line, the chip's mute mask and its levels.
//
// Voice v is AdlibDriver's voice v (0..8 melodic; 0..10 percussive, where 6
// to 10 are the bass drum, snare drum, tom-tom, top cymbal and hi-hat). People
// see it as number v + 1, and a drum also by its short name: bd, sd, tt, cy,
// hh. The chip mixes its voices in the same order (OplChip::VoiceCount,
// OplChip::Drum), so the bits of a VoiceSet are the chip's voice bits.

#include <cstdint>
#include <string_view>

class VoiceSet {
public:
    static constexpr int MaxVoices = 11;

    constexpr VoiceSet() = default;
    // Bits above the last voice are dropped.
    static constexpr VoiceSet fromBits(uint32_t bits) { return VoiceSet(bits & allBits); }
    // Every voice of a mode: 9 melodic, 11 percussive.
    static constexpr VoiceSet allOf(bool percussive) { return VoiceSet(percussive ? allBits : 0x1FFu); }

    constexpr bool contains(int voice) const { return validVoice(voice) && ((voiceBits >> voice) & 1); }
    // Voices outside 0..10 are ignored.
    constexpr VoiceSet with(int voice) const
    {
        return validVoice(voice) ? VoiceSet(voiceBits | (1u << voice)) : *this;
    }
    constexpr VoiceSet without(int voice) const
    {
        return validVoice(voice) ? VoiceSet(voiceBits & ~(1u << voice)) : *this;
    }
    constexpr bool empty() const { return voiceBits == 0; }
    constexpr uint32_t bits() const { return voiceBits; }
    constexpr bool operator==(const VoiceSet&) const = default;

private:
    static constexpr uint32_t allBits = (1u << MaxVoices) - 1;
    constexpr explicit VoiceSet(uint32_t bits) : voiceBits(bits) {}
    static constexpr bool validVoice(int voice) { return voice >= 0 && voice < MaxVoices; }

    uint32_t voiceBits = 0;
};

// The mask for OplChip::setMuteMask: the muted voices, and while any voice is
// soloed, every voice that is not. A voice both soloed and muted stays muted.
// Independent of the mode: bits of voices the chip's mode lacks do nothing.
constexpr uint32_t muteMaskFor(VoiceSet muted, VoiceSet soloed)
{
    const uint32_t notSoloed = soloed.empty() ? 0 : VoiceSet::allOf(true).bits() & ~soloed.bits();
    return muted.bits() | notSoloed;
}

// The drum's short name ("bd", "sd", "tt", "cy", "hh") for voices 6..10 in
// percussive mode; null for every other voice.
const char* drumName(int voice, bool percussive);
// The voice a listener names: its number (1..9 melodic, 1..11 percussive)
// or, in percussive mode, a drum's short name in any letter case. -1 for
// anything else, among them a number the mode lacks.
int voiceByName(std::string_view name, bool percussive);
