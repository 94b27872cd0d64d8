/*
 * Turns voice requests into OPL2 register values by way of a stored copy of the settings: the
 * store is updated first, the affected registers are then rebuilt from it, and the writes all
 * leave through writeRegister. Melodic notes are keyed by bit 20h of the channel's B0h register,
 * drums by percussionBits in BDh. The percussive flag picks the slot and voice tables that the
 * other operations read, so setMode sets it before loading the default timbres. init clears the
 * registers and then fills them through these same setters.
 */
#include "driver/adlib_driver.h"

#include "opl/opl_chip.h"

namespace {

// Operator positions within a slot's 13 values.
enum Operator {
    Ksl,
    Mult,
    Feedback,
    Attack,
    Sustain,
    Sustaining,
    Decay,
    Release,
    Level,
    Am,
    Vib,
    Ksr,
    Fm,
};

constexpr int None = -1;

// Added to the bases 20h, 40h, 60h, 80h and E0h. The numbering skips 6, 7, 14 and 15, so slot 12
// has offset 16 and its level register is 50h.
constexpr int slotOffsetTable[AdlibDriver::SlotCount] = {
    0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21,
};
constexpr int slotIsCarrier[AdlibDriver::SlotCount] = {
    0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1,
};
// [percussive][slot]: the voice whose volume scales the slot.
constexpr int slotVoiceTable[2][AdlibDriver::SlotCount] = {
    {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8},
    {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 10, 8, 6, 7, 9},
};
// [percussive][voice]: first and second slot.
constexpr int voiceSlotTable[2][AdlibDriver::PercussiveVoices][2] = {
    {{0, 3},
     {1, 4},
     {2, 5},
     {6, 9},
     {7, 10},
     {8, 11},
     {12, 15},
     {13, 16},
     {14, 17},
     {None, None},
     {None, None}},
    {{0, 3},
     {1, 4},
     {2, 5},
     {6, 9},
     {7, 10},
     {8, 11},
     {12, 15},
     {16, None},
     {14, None},
     {17, None},
     {13, None}},
};
constexpr int percussionBitTable[5] = {0x10, 0x08, 0x04, 0x02, 0x01};

constexpr int32_t defaultModulator[13] = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1};
constexpr int32_t defaultCarrier[13] = {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0};

struct PercussionDefault {
    int slot;
    int32_t values[13];
};
// Loaded in this order when percussive mode is selected.
constexpr PercussionDefault percussionDefaults[] = {
    {12, {0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1}},  // bass drum, first slot
    {15, {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1}},   // bass drum, second slot
    {16, {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0}},  // snare drum
    {14, {0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}},   // tom-tom
    {17, {0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0}},   // top cymbal
    {13, {0, 1, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}},   // hi-hat
};

// F-numbers by semitone and sixteenth of a semitone. Negative entries would
// exceed 1023 in the octave's block: their low 10 bits are the F-number one
// block higher.
constexpr int16_t fnumTable[12][16] = {
    {690, 692, 695, 697, 700, 702, 705, 707, 710, 713, 715, 718, 720, 723, 726, 728},
    {731, 733, 736, 739, 741, 744, 747, 749, 752, 755, 758, 760, 763, 766, 769, 771},
    {774, 777, 780, 783, 785, 788, 791, 794, 797, 800, 803, 806, 809, 811, 814, 817},
    {820, 823, 826, 829, 832, 835, 838, 841, 844, 847, 850, 854, 857, 860, 863, 866},
    {869, 872, 875, 879, 882, 885, 888, 891, 895, 898, 901, 904, 908, 911, 914, 917},
    {921, 924, 927, 931, 934, 937, 941, 944, 948, 951, 955, 958, 961, 965, 968, 972},
    {975, 979, 983, 986, 990, 993, 997, 1000, 1004, 1008, 1011, 1015, 1019, 1022, -511, -509},
    {-507, -505, -504, -502, -500, -498, -496, -494, -492, -490, -488, -486, -484, -482, -480, -479},
    {-477, -475, -473, -471, -469, -467, -465, -463, -460, -458, -456, -454, -452, -450, -448, -446},
    {-444, -442, -440, -438, -436, -433, -431, -429, -427, -425, -423, -420, -418, -416, -414, -412},
    {-409, -407, -405, -403, -401, -398, -396, -394, -391, -389, -387, -385, -382, -380, -378, -375},
    {-373, -371, -368, -366, -363, -361, -359, -356, -354, -351, -349, -347, -344, -342, -339, -337},
};

// The frequency arithmetic wraps like the 16-bit registers it was written for.
inline int16_t wrap16(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace

void AdlibDriver::setWriteObserver(WriteObserver newObserver, void* context)
{
    observer = newObserver;
    observerContext = context;
}

void AdlibDriver::writeRegister(int reg, int value)
{
    // The register number must reach port 0 before the value goes to port 1. Without a chip the
    // observer still sees the write.
    if (chip) {
        chip->write(0, reg);
        chip->write(1, value);
    }
    if (observer)
        observer(observerContext, reg, value);
}

void AdlibDriver::init()
{
    for (int reg = 0x01; reg <= 0xF5; ++reg)
        writeRegister(reg, 0);
    writeRegister(0x04, 6);
    for (int v = 0; v < MelodicVoices; ++v) {
        voiceBend[v] = 8192;
        voiceKey[v] = 0;
        voiceNote[v] = 0;
    }
    // Volumes have to be set before setMode, whose loadSlot calls scale the levels by them.
    for (int v = 0; v < PercussiveVoices; ++v)
        voiceVolume[v] = 127;
    setMode(0);
    setGlobalParams(0, 0, 0);
    setPitchRange(1);
    setWaveSelect(1);
}

void AdlibDriver::setMode(int percussiveMode)
{
    if (percussiveMode) {
        // Channels 7 and 8 carry the pitches of the snare/hi-hat and the tom-tom/cymbal.
        voiceNote[8] = 24;
        voiceBend[8] = 8192;
        updateFrequency(8);
        // 31 is 24 + 7, the same fifth above the tom-tom that noteOn keeps. The bends are centred
        // here because setPitchBend refuses voices 7 and 8 in this mode.
        voiceNote[7] = 31;
        voiceBend[7] = 8192;
        updateFrequency(7);
    }
    // Must precede loadSlot, since writeLevel and writeRhythm read the flag. Clearing
    // percussionBits releases any drum still held.
    percussive = percussiveMode;
    voiceCount = percussiveMode ? PercussiveVoices : MelodicVoices;
    percussionBits = 0;

    for (int slot = 0; slot < SlotCount; ++slot)
        loadSlot(slot, slotIsCarrier[slot] ? defaultCarrier : defaultModulator, 0);
    for (int& tag : voiceTimbreTag)
        tag = NoTag;
    if (percussiveMode) {
        for (const auto& drum : percussionDefaults)
            loadSlot(drum.slot, drum.values, 0);
    }
    writeRhythm();
}

void AdlibDriver::setWaveSelect(int enable)
{
    // The waveforms held in slotValues stay; a register gets one again when loadSlot next runs for
    // the slot with selection enabled.
    waveSelectBits = enable ? 0x20 : 0;
    for (int slot = 0; slot < SlotCount; ++slot)
        writeRegister(0xE0 + slotOffsetTable[slot], 0);
    writeRegister(0x01, waveSelectBits);
}

void AdlibDriver::setPitchRange(int semitones)
{
    if (semitones > 12)
        semitones = 12;
    if (semitones < 1)
        semitones = 1;
    pitchRange = semitones;
}

void AdlibDriver::setGlobalParams(int tremolo, int vibrato, int noteSel)
{
    deepTremolo = tremolo;
    deepVibrato = vibrato;
    noteSelect = noteSel;
    writeRhythm();
    writeNoteSelect();
}

void AdlibDriver::setTimbre(int voice, const Timbre& timbre, int tag)
{
    // The check against voiceCount also keeps melodic mode away from its two {None, None} rows,
    // which would index slotValues at -1.
    if (voice < 0 || voice >= voiceCount)
        return;
    voiceTimbreTag[voice] = tag;
    const int* slots = voiceSlotTable[percussive ? 1 : 0][voice];
    // A single-slot drum takes the first half even when its slot is a
    // channel's second operator (snare drum, top cymbal).
    loadSlot(slots[0], &timbre.values[0], timbre.values[26]);
    if (slots[1] != None)
        loadSlot(slots[1], &timbre.values[13], timbre.values[27]);
}

AdlibVoices AdlibDriver::voices() const
{
    // The channel whose frequency registers tune each voice; drums share them.
    static constexpr int tuningChannel[PercussiveVoices] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 7};

    AdlibVoices all;
    all.voiceCount = voiceCount;
    all.percussive = percussive != 0;
    const int mode = percussive ? 1 : 0;
    for (int voice = 0; voice < voiceCount; ++voice) {
        AdlibVoice& v = all.voices[voice];
        // Undoes the 12 taken off in noteOn: 60 is stored as 48 and shown as 60, while a note
        // below 12 was clamped and shows as 12.
        v.note = voiceNote[tuningChannel[voice]] + 12;
        v.keyed =
            isDrumVoice(voice) ? (percussionBits & percussionBitTable[voice - 6]) != 0 : voiceKey[voice] != 0;
        v.volume = voiceVolume[voice];
        v.timbreTag = voiceTimbreTag[voice];
        const int* slots = voiceSlotTable[mode][voice];
        v.slotCount = slots[1] == None ? 1 : 2;
        for (int half = 0; half < v.slotCount; ++half) {
            const int* held = slotValues[slots[half]];
            for (int i = 0; i < 13; ++i)
                v.timbre.values[half * 13 + i] = held[i];
            v.timbre.values[26 + half] = held[13];
        }
    }
    return all;
}

void AdlibDriver::setVolume(int voice, int volume)
{
    if (voice < 0 || voice >= voiceCount)
        return;
    if (volume > 127)
        volume = 127;
    voiceVolume[voice] = volume;
    const int* slots = voiceSlotTable[percussive ? 1 : 0][voice];
    writeLevel(slots[0]);
    if (slots[1] != None)
        writeLevel(slots[1]);
}

void AdlibDriver::setPitchBend(int voice, int bend)
{
    // In percussive mode the bass drum still has channel 6 to itself, while channels 7 and 8 are
    // each shared by two drums.
    const int last = percussive ? 6 : 8;
    if (voice < 0 || voice > last)
        return;
    if (bend > 16383)
        bend = 16383;
    voiceBend[voice] = bend;
    updateFrequency(voice);
}

bool AdlibDriver::isMelodicVoice(int voice) const
{
    return voice >= 0 && voice < (percussive ? 6 : MelodicVoices);
}

bool AdlibDriver::isDrumVoice(int voice) const
{
    return percussive && voice >= 6 && voice < PercussiveVoices;
}

void AdlibDriver::noteOn(int voice, int note)
{
    int halfTone = note - 12;
    if (halfTone < 0)
        halfTone = 0;

    if (isMelodicVoice(voice)) {
        voiceNote[voice] = halfTone;
        voiceKey[voice] = 0x20;
        updateFrequency(voice);
        return;
    }
    if (!isDrumVoice(voice))
        return;

    // Snare drum, top cymbal and hi-hat ignore the note and sound at whatever channels 7 and 8 are
    // tuned to.
    if (voice == 6) {
        voiceNote[6] = halfTone;
        updateFrequency(6);
    } else if (voice == 8) {
        if (halfTone != voiceNote[8]) {
            // Channel 7 follows the tom-tom a fifth higher, tuning snare and hi-hat.
            voiceNote[8] = halfTone;
            voiceNote[7] = halfTone + 7;
            updateFrequency(8);
            updateFrequency(7);
        }
    }
    // A drum already held gives the same BDh value, so noteOff must come between two strokes for
    // the bit to change.
    percussionBits |= percussionBitTable[voice - 6];
    writeRhythm();
}

void AdlibDriver::noteOff(int voice)
{
    if (isMelodicVoice(voice)) {
        // Clearing voiceKey as well keeps a later bend from keying the voice again.
        voiceKey[voice] = 0;
        // F-number and block stay, so the release sounds at the note's pitch.
        voiceB0[voice] &= ~0x20;
        writeRegister(0xB0 + voice, voiceB0[voice]);
        return;
    }
    if (!isDrumVoice(voice))
        return;
    percussionBits &= ~percussionBitTable[voice - 6];
    writeRhythm();
}

void AdlibDriver::updateFrequency(int voice)
{
    if (voice < 0 || voice >= MelodicVoices)
        return;
    int bend = voiceBend[voice];
    // Voices 0..6 sound a quarter of the bend range sharp; 7 and 8 (the drum
    // channels in percussive mode) do not.
    if (voice <= 6) {
        // The stored bend is untouched. A centred 8192 becomes 10240, a quarter semitone at range
        // 1 and three semitones at range 12.
        bend += 2048;
        if (bend > 16383)
            bend = 16383;
    }
    voiceB0[voice] = computeFrequency(voice, voiceNote[voice], bend, voiceKey[voice]);
}

// Worked case: half-tone 48, bend 10240, range 1, key 20h. d and scaled are 64, p = 12360 >> 4 =
// 772, so s = 48 with fraction 4. The table gives 700 and block is 3, which writes BCh to A0h and
// 20h + 0Ch + 2 = 2Eh to B0h.
int AdlibDriver::computeFrequency(int voice, int halfTone, int bend, int keyBit)
{
    const uint16_t n = static_cast<uint16_t>(halfTone);
    const int16_t b = wrap16(bend);
    const int16_t k = wrap16(keyBit);

    // d counts 256ths of a semitone, p sixteenths of a semitone above C of octave 0.
    const int16_t d = wrap16(wrap16(b - 8192) >> 5);
    const int16_t scaled = wrap16(d * pitchRange);
    int16_t p = wrap16(wrap16(wrap16(n * 256) + scaled) + 8);
    p = static_cast<int16_t>(p >> 4);
    // Negative means bent below the lowest C, or a sum that wrapped: half-tone 128 times 256 is
    // 32768, which turns into -32768.
    if (p < 0)
        p = 0;
    // 1535 is semitone 95, fraction 15. Its table entry is negative, so block becomes 6 + 1 = 7,
    // the largest that fits its three bits.
    if (p > 1534)
        p = 1535;

    const int s = p >> 4;
    int16_t f = fnumTable[s % 12][p & 15];
    int block = s / 12 - 1;
    // -511 has the low ten bits 513, half of 1026, so the block rises by one to keep the pitch.
    if (f < 0)
        block += 1;
    // The lowest octave would need block -1, so the F-number is halved instead: 690 becomes 345.
    // Negative entries have already reached block 0 and are not halved.
    if (block < 0) {
        block = 0;
        f = static_cast<int16_t>(f >> 1);
    }

    writeRegister(0xA0 + voice, f & 0xFF);
    const int16_t r = wrap16(k + block * 4 + ((f >> 8) & 3));
    writeRegister(0xB0 + voice, r);
    return r;
}

void AdlibDriver::loadSlot(int slot, const int32_t* values, int waveform)
{
    int* v = slotValues[slot];
    for (int i = 0; i < 13; ++i)
        v[i] = values[i];
    v[13] = waveform & 3;

    const int o = slotOffsetTable[slot];
    writeRhythm();
    writeNoteSelect();
    writeLevel(slot);
    // The channel's connection register is written from its first slot. The melodic table row
    // serves both modes because it gives the channel; the percussive row would give 10 for slot
    // 13.
    if (!slotIsCarrier[slot])
        writeRegister(0xC0 + slotVoiceTable[0][slot], (v[Feedback] << 1) | (v[Fm] == 0 ? 1 : 0));
    writeRegister(0x60 + o, (v[Attack] << 4) | (v[Decay] & 0x0F));
    writeRegister(0x80 + o, (v[Sustain] << 4) | (v[Release] & 0x0F));
    writeRegister(0x20 + o, (v[Am] ? 0x80 : 0) + (v[Vib] ? 0x40 : 0) + (v[Sustaining] ? 0x20 : 0) +
                                (v[Ksr] ? 0x10 : 0) + (v[Mult] & 0x0F));
    writeRegister(0xE0 + o, waveSelectBits ? v[13] : 0);
}

void AdlibDriver::writeLevel(int slot)
{
    const int* v = slotValues[slot];
    const int voice = slotVoiceTable[percussive ? 1 : 0][slot];
    // Level counts attenuation, so a is the loudness, 63 being full. Volume 127 keeps 63, as (8001
    // + 64) >> 7 = 63, and volume 64 makes it 32, written back as attenuation 31.
    int a = 63 - (v[Level] & 0x3F);
    // Only slots heard directly follow the voice volume: carriers, first slots
    // in additive connection, and the single-slot drums.
    if (slotIsCarrier[slot] || v[Fm] == 0 || (percussive && voice > 6))
        a = (voiceVolume[voice] * a + 64) >> 7;
    writeRegister(0x40 + slotOffsetTable[slot], (63 - a) | (v[Ksl] << 6));
}

void AdlibDriver::writeRhythm()
{
    // The depth flags, the mode and the drum keys share BDh, so the whole byte is rebuilt for a
    // change in any of them.
    writeRegister(0xBD, (deepTremolo ? 0x80 : 0) | (deepVibrato ? 0x40 : 0) | (percussive ? 0x20 : 0) |
                            percussionBits);
}

void AdlibDriver::writeNoteSelect()
{
    writeRegister(0x08, noteSelect ? 0x40 : 0);
}
