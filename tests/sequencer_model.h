#pragma once
// A second, deliberately plain model of the voice driver and the sequencer,
// written for reading, not for speed: every 16-bit step of the pitch
// arithmetic is spelled out. The tests hold the real driver, sequencer and
// engine against it on generated songs and call sequences. Also the
// generators of those songs and banks, and a fixture that keeps the
// process-wide playback values as it found them.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "opl/opl_chip.h"
#include "process_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Writes = std::vector<std::pair<int, int>>;

inline int16_t s16(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// ---------------------------------------------------------------------------
// The voice driver's tables, each built from the rule that defines it rather
// than copied, so that a wrong entry in the driver disagrees with the model.
struct ModelDriverTables {
    int offsetOf[18];           // register offset of each driver slot
    int carrier[18];            // whether the slot is its channel's second operator
    int melodicVoiceOf[18];     // = the slot's channel
    int percussiveVoiceOf[18];  // the voice whose volume scales the slot in percussive mode
    int melodicSlots[9][2];
    int percussiveSlots[11][2];  // -1: a single-slot drum has no second slot
    int drumBit[5];              // register BDh key bit of voices 6 to 10
    int drumSlots[6];            // where the drum defaults go, in loading order
    std::array<int, 13> modulatorDefault, carrierDefault;
    std::array<int, 13> drumDefaults[6];
    int16_t fnum[12][16];
};

inline ModelDriverTables buildModelDriverTables()
{
    ModelDriverTables t{};
    // Driver slots run through the channels three at a time: 0 to 2 are the
    // first operators of channels 0 to 2, 3 to 5 their second operators, and
    // so on. The chip places the operators of channels 3c to 3c + 2 at
    // register offsets 8c, 8c + 1, 8c + 2 (first) and 8c + 3 to 8c + 5 (second).
    auto slotOf = [](int channel, int second) { return channel / 3 * 6 + second * 3 + channel % 3; };
    for (int slot = 0; slot < 18; ++slot) {
        const int group = slot / 6, within = slot % 6;
        t.offsetOf[slot] = group * 8 + within;
        t.carrier[slot] = within >= 3;
        t.melodicVoiceOf[slot] = group * 3 + within % 3;
    }
    for (int voice = 0; voice < 9; ++voice) {
        t.melodicSlots[voice][0] = slotOf(voice, 0);
        t.melodicSlots[voice][1] = slotOf(voice, 1);
    }
    // Percussive mode: voices 0 to 6 keep their channel's two operators (the
    // bass drum, voice 6, is both of channel 6); the single-operator drums sit
    // where rhythm mode keys them: snare drum on channel 7's second operator,
    // tom-tom on channel 8's first, top cymbal on channel 8's second, hi-hat on
    // channel 7's first. Their BDh bits run from 4 (bass drum) down to 0
    // (hi-hat).
    for (int voice = 0; voice < 7; ++voice) {
        t.percussiveSlots[voice][0] = t.melodicSlots[voice][0];
        t.percussiveSlots[voice][1] = t.melodicSlots[voice][1];
    }
    const int drumOperators[4][2] = {{7, 1}, {8, 0}, {8, 1}, {7, 0}};  // voices 7 to 10: channel, operator
    for (int i = 0; i < 4; ++i) {
        t.percussiveSlots[7 + i][0] = slotOf(drumOperators[i][0], drumOperators[i][1]);
        t.percussiveSlots[7 + i][1] = -1;
    }
    for (int voice = 0; voice < 11; ++voice)
        for (int slot : t.percussiveSlots[voice])
            if (slot >= 0)
                t.percussiveVoiceOf[slot] = voice;
    for (int i = 0; i < 5; ++i)
        t.drumBit[i] = 1 << (4 - i);
    // Defaults, operator by operator as the driver's design lists them; the
    // drums in the order they are loaded: bass drum (both), snare drum,
    // tom-tom, top cymbal, hi-hat.
    t.modulatorDefault = operatorValues({.ksl = 1,
                                         .mult = 1,
                                         .feedback = 3,
                                         .attack = 15,
                                         .sustain = 5,
                                         .decay = 1,
                                         .release = 3,
                                         .level = 15,
                                         .fm = 1});
    t.carrierDefault = operatorValues(
        {.mult = 1, .feedback = 1, .attack = 15, .sustain = 7, .decay = 2, .release = 4, .ksr = 1});
    const int drumOrder[6] = {6, 6, 7, 8, 9, 10};
    const OperatorSpec drums[6] = {
        {.attack = 10, .sustain = 4, .decay = 8, .release = 12, .level = 11, .fm = 1},
        {.attack = 13, .sustain = 4, .decay = 6, .release = 15, .fm = 1},
        {.mult = 12, .attack = 15, .sustain = 11, .decay = 8, .release = 5},
        {.mult = 4, .attack = 15, .sustain = 11, .decay = 7, .release = 5},
        {.mult = 1, .attack = 15, .sustain = 11, .decay = 5, .release = 5},
        {.mult = 1, .attack = 15, .sustain = 11, .decay = 7, .release = 5},
    };
    for (int i = 0; i < 6; ++i) {
        t.drumSlots[i] = t.percussiveSlots[drumOrder[i]][i == 1 ? 1 : 0];
        t.drumDefaults[i] = operatorValues(drums[i]);
    }
    // F-numbers of the equal-tempered scale, sixteen steps a semitone, from
    // middle C at 261.63 Hz in block 3 (the octave of half-tone 48): the chip
    // sounds f x 49716 / 2^(20 - block) Hz (its sample rate, 3.579545 MHz / 72).
    // An F-number past 1023 goes one block up, halved, and is kept as that
    // F-number minus 1024.
    for (int semitone = 0; semitone < 12; ++semitone)
        for (int step = 0; step < 16; ++step) {
            const double f = 261.63 * std::exp2((semitone * 16 + step) / 192.0) * 131072.0 / 49716.0;
            const long whole = std::lround(f);
            t.fnum[semitone][step] = static_cast<int16_t>(whole < 1024 ? whole : std::lround(f / 2) - 1024);
        }
    return t;
}

inline const ModelDriverTables& modelDriverTables()
{
    static const ModelDriverTables tables = buildModelDriverTables();
    return tables;
}

// ---------------------------------------------------------------------------
// The voice driver, rule by rule.
struct ModelDriver {
    OplChip* chip = nullptr;  // written to when set
    Writes writes;
    int pitchRange = 1;
    int waveSelectBits = 0x20;
    int percussionBits = 0;
    int voiceNote[9] = {};
    int voiceKey[9] = {};
    int voiceBend[9] = {};
    int voiceB0[9] = {};
    int voiceVolume[11] = {};
    int voiceCount = 9;
    int slotValues[18][14] = {};
    int deepTremolo = 0, deepVibrato = 0, noteSelect = 0;
    int percussive = 0;

    // The layout and default tables, built from their rules (see
    // ModelDriverTables), never copied from the driver.
    static inline const ModelDriverTables& tables = modelDriverTables();
    static inline const auto& offsetOf = tables.offsetOf;
    static inline const auto& carrier = tables.carrier;
    static inline const auto& melodicVoiceOf = tables.melodicVoiceOf;
    static inline const auto& percussiveVoiceOf = tables.percussiveVoiceOf;
    static inline const auto& melodicSlots = tables.melodicSlots;
    static inline const auto& percussiveSlots = tables.percussiveSlots;
    static inline const auto& drumBit = tables.drumBit;
    static inline const auto& drumSlots = tables.drumSlots;
    static inline const auto& fnum = tables.fnum;

    void out(int reg, int value)
    {
        writes.emplace_back(reg, value);
        if (chip) {
            chip->write(0, reg);
            chip->write(1, value);
        }
    }

    int voiceOfSlot(int slot) const { return percussive ? percussiveVoiceOf[slot] : melodicVoiceOf[slot]; }
    const int* slotsOf(int voice) const { return percussive ? percussiveSlots[voice] : melodicSlots[voice]; }

    void writeBD()
    {
        out(0xBD,
            (deepTremolo ? 0x80 : 0) | (deepVibrato ? 0x40 : 0) | (percussive ? 0x20 : 0) | percussionBits);
    }
    void write08() { out(0x08, noteSelect ? 0x40 : 0); }

    void writeLevelOf(int slot)
    {
        const int* v = slotValues[slot];
        const int u = voiceOfSlot(slot);
        int a = 63 - (v[8] & 0x3F);
        if (carrier[slot] || v[12] == 0 || (percussive && u > 6))
            a = (voiceVolume[u] * a + 64) >> 7;
        out(0x40 + offsetOf[slot], (63 - a) | (v[0] << 6));
    }

    void loadSlot(int slot, const int* values, int waveform)
    {
        int* v = slotValues[slot];
        for (int i = 0; i < 13; ++i)
            v[i] = values[i];
        v[13] = waveform & 3;
        const int o = offsetOf[slot];
        writeBD();
        write08();
        writeLevelOf(slot);
        if (!carrier[slot])
            out(0xC0 + melodicVoiceOf[slot], (v[2] << 1) | (v[12] == 0 ? 1 : 0));
        out(0x60 + o, (v[3] << 4) | (v[6] & 0x0F));
        out(0x80 + o, (v[4] << 4) | (v[7] & 0x0F));
        out(0x20 + o,
            (v[9] ? 0x80 : 0) + (v[10] ? 0x40 : 0) + (v[5] ? 0x20 : 0) + (v[11] ? 0x10 : 0) + (v[1] & 0x0F));
        out(0xE0 + o, waveSelectBits ? v[13] : 0);
    }

    int computeFrequency(int voice, int n, int b, int k)
    {
        const uint16_t un = static_cast<uint16_t>(n & 0xFFFF);
        const int16_t sb = s16(b);
        const int16_t sk = s16(k);
        int16_t d = s16(sb - 8192);
        d = s16(d >> 5);
        d = s16(d * pitchRange);
        int16_t p = s16(un * 256);
        p = s16(p + d);
        p = s16(p + 8);
        p = s16(p >> 4);
        if (p < 0)
            p = 0;
        if (p > 1534)
            p = 1535;
        const int16_t s = s16(p >> 4);
        int16_t f = fnum[s % 12][p & 15];
        int16_t block = s16(s / 12 - 1);
        if (f < 0)
            block = s16(block + 1);
        if (block < 0) {
            block = 0;
            f = s16(f >> 1);
        }
        out(0xA0 + voice, f & 0xFF);
        const int16_t r = s16(s16(sk + s16(block * 4)) + ((f >> 8) & 3));
        out(0xB0 + voice, r);
        return r;
    }

    void updateFrequency(int voice)
    {
        int b = voiceBend[voice];
        if (voice <= 6) {
            b += 2048;
            if (b > 16383)
                b = 16383;
        }
        voiceB0[voice] = computeFrequency(voice, voiceNote[voice], b, voiceKey[voice]);
    }

    void init()
    {
        for (int r = 0x01; r <= 0xF5; ++r)
            out(r, 0);
        out(0x04, 6);
        for (int v = 0; v < 9; ++v) {
            voiceBend[v] = 8192;
            voiceKey[v] = 0;
            voiceNote[v] = 0;
        }
        for (int v = 0; v < 11; ++v)
            voiceVolume[v] = 127;
        setMode(0);
        setGlobalParams(0, 0, 0);
        setPitchRange(1);
        setWaveSelect(1);
    }

    void setMode(int p)
    {
        // Percussive mode tunes the tom-tom's channel, then the snare drum's,
        // to fixed half-tones with the bend at rest.
        const int fixedPitches[2][2] = {{8, 24}, {7, 31}};
        for (const auto& [voice, halfTone] : fixedPitches) {
            if (!p)
                break;
            voiceNote[voice] = halfTone;
            voiceBend[voice] = 8192;
            updateFrequency(voice);
        }
        percussive = p;
        voiceCount = p ? 11 : 9;
        percussionBits = 0;
        for (int s = 0; s < 18; ++s)
            loadSlot(s, (carrier[s] ? tables.carrierDefault : tables.modulatorDefault).data(), 0);
        if (p)
            for (int i = 0; i < 6; ++i)
                loadSlot(drumSlots[i], tables.drumDefaults[i].data(), 0);
        writeBD();
    }

    void setWaveSelect(int e)
    {
        waveSelectBits = e ? 0x20 : 0;
        for (int s = 0; s < 18; ++s)
            out(0xE0 + offsetOf[s], 0);
        out(0x01, waveSelectBits);
    }

    void setPitchRange(int n) { pitchRange = n > 12 ? 12 : (n < 1 ? 1 : n); }

    void setGlobalParams(int t, int v, int n)
    {
        deepTremolo = t;
        deepVibrato = v;
        noteSelect = n;
        writeBD();
        write08();
    }

    void setTimbre(int voice, const int* timbre)
    {
        if (voice < 0 || voice >= voiceCount)
            return;
        const int* slots = slotsOf(voice);
        loadSlot(slots[0], timbre, timbre[26]);
        if (slots[1] >= 0)
            loadSlot(slots[1], timbre + 13, timbre[27]);
    }

    void setVolume(int voice, int volume)
    {
        if (voice < 0 || voice >= voiceCount)
            return;
        if (volume > 127)
            volume = 127;
        voiceVolume[voice] = volume;
        const int* slots = slotsOf(voice);
        writeLevelOf(slots[0]);
        if (slots[1] >= 0)
            writeLevelOf(slots[1]);
    }

    void setPitchBend(int voice, int bend)
    {
        if (voice < 0 || voice > (percussive ? 6 : 8))
            return;
        if (bend > 16383)
            bend = 16383;
        voiceBend[voice] = bend;
        updateFrequency(voice);
    }

    bool melodic(int voice) const { return voice >= 0 && voice <= (percussive ? 5 : 8); }
    bool drum(int voice) const { return percussive && voice >= 6 && voice <= 10; }

    void noteOn(int voice, int note)
    {
        int n = note - 12;
        if (n < 0)
            n = 0;
        if (melodic(voice)) {
            voiceNote[voice] = n;
            voiceKey[voice] = 0x20;
            updateFrequency(voice);
        } else if (drum(voice)) {
            if (voice == 6) {
                voiceNote[6] = n;
                updateFrequency(6);
            } else if (voice == 8 && n != voiceNote[8]) {
                voiceNote[8] = n;
                voiceNote[7] = n + 7;
                updateFrequency(8);
                updateFrequency(7);
            }
            percussionBits |= drumBit[voice - 6];
            writeBD();
        }
    }

    void noteOff(int voice)
    {
        if (melodic(voice)) {
            voiceKey[voice] = 0;
            voiceB0[voice] &= ~0x20;
            out(0xB0 + voice, voiceB0[voice]);
        } else if (drum(voice)) {
            percussionBits &= ~drumBit[voice - 6];
            writeBD();
        }
    }
};

// ---------------------------------------------------------------------------
// The sequencer, rule by rule, over the same event bytes and bank.
struct ModelSong {
    explicit ModelSong(ModelDriver& d) : driver(d) {}
    ModelDriver& driver;
    std::vector<uint8_t> data;
    std::vector<int> bankIndex;                // per song instrument, -1 unbound
    std::vector<std::array<int, 30>> records;  // the bank's widened records
    int basicTempo = 0;
    int mode = 0;
    int tempo = 120;
    size_t position = 0;
    int elapsed = 0;
    int repeats = 0;     // rewinds at the end marker under RepeatThis
    bool stuck = false;  // a read would have left the data: nothing more happens

    void rewind()
    {
        tempo = basicTempo;
        position = 0;
        elapsed = 0;
    }

    void reset()
    {
        if (driver.chip)
            driver.chip->reset();
        driver.out(0x01, 0x20);
        driver.setMode(mode);
        for (int v = 0; v <= 10; ++v) {
            driver.noteOff(v);
            driver.setVolume(v, 0);
        }
        rewind();
    }

    int pastTheEnd()
    {
        stuck = true;
        elapsed += 1;
        return 1;
    }

    int tick(int& runningStatus)
    {
        if (stuck)
            return pastTheEnd();
        int delay = 0;
        for (;;) {
            if (position >= data.size())
                return pastTheEnd();
            int status = runningStatus;
            if (data[position] & 0x80) {
                status = data[position++];
                runningStatus = status;
            }
            const int kind = status >> 4;
            const int voice = status & 15;
            const size_t count = kind == 8 || kind == 9 || kind == 14 ? 2
                                 : kind == 10 || kind == 12           ? 1
                                 : kind == 15                         ? 5
                                                                      : 0;
            if (position + count > data.size())
                return pastTheEnd();
            const uint8_t* b = data.data() + position;
            position += count;
            switch (kind) {
            case 8:
                driver.noteOff(voice);
                driver.setVolume(voice, b[1]);
                driver.noteOn(voice, b[0]);
                break;
            case 9:
                driver.noteOff(voice);
                if (b[1]) {
                    driver.setVolume(voice, b[1]);
                    driver.noteOn(voice, b[0]);
                }
                break;
            case 10:
                driver.setVolume(voice, b[0]);
                break;
            case 12:
                if (b[0] < bankIndex.size()) {
                    const int r = bankIndex[b[0]];
                    if (r >= 0 && r < static_cast<int>(records.size()))
                        driver.setTimbre(voice, records[static_cast<size_t>(r)].data() + 2);
                }
                break;
            case 14:
                driver.setPitchBend(voice, (b[0] | (b[1] << 8)) >> 1);
                break;
            case 15:
                tempo = basicTempo * b[2] + ((basicTempo * b[3]) >> 7);
                break;
            default:
                break;
            }
            bool ended = false;
            for (;;) {
                if (position >= data.size())
                    return pastTheEnd();
                const int d = data[position++];
                if (position < data.size() && data[position] == 0xFC) {
                    if (RepeatMode.load() == RepeatThis) {
                        rewind();
                        ++repeats;
                        return delay + d;
                    }
                    PlayState.store(SongEnded);
                    delay += d;
                    ended = true;
                    break;
                }
                if (d == 0xF8) {
                    delay += 240;
                    continue;
                }
                delay += d;
                break;
            }
            if (ended) {
                stuck = true;  // the position stays on the end marker
                elapsed += delay;
                return delay;
            }
            if (delay != 0)
                break;
        }
        elapsed += delay;
        return delay;
    }
};

// ---------------------------------------------------------------------------

inline std::vector<uint8_t> randomDelay(std::mt19937& rng)
{
    std::vector<uint8_t> bytes;
    const int kind = static_cast<int>(rng() % 10);
    if (kind == 0)
        return {0};
    if (kind == 1)
        for (int i = static_cast<int>(rng() % 3); i >= 0; --i)
            bytes.push_back(0xF8);
    uint8_t last = static_cast<uint8_t>(rng() % 256);
    if (last == 0xF8)
        last = 0x10;
    if (kind < 6)
        last = static_cast<uint8_t>(rng() % 40);
    bytes.push_back(last);
    return bytes;
}

// Units of every kind with any voice, data bytes of any value and running
// status wherever a reader can tell, ending in an end marker or cut off.
inline std::vector<uint8_t> randomEvents(std::mt19937& rng, int units, bool endMarker,
                                         int lowestMultiplier = 0)
{
    static const int kinds[] = {0x80, 0x90, 0x90, 0x90, 0xA0, 0xB0, 0xC0, 0xC0, 0xD0, 0xE0, 0xE0, 0xF0};
    std::vector<uint8_t> bytes;
    int last = -1;
    for (int u = 0; u < units; ++u) {
        const int status = kinds[rng() % std::size(kinds)] | static_cast<int>(rng() % 16);
        const int kind = status >> 4;
        const int count = kind == 8 || kind == 9 || kind == 14 ? 2
                          : kind == 10 || kind == 12           ? 1
                          : kind == 15                         ? 5
                                                               : 0;
        std::vector<uint8_t> payload;
        for (int i = 0; i < count; ++i) {
            int value = static_cast<int>(rng() % 128);
            if (kind == 9 && i == 1 && rng() % 4 == 0)
                value = 0;
            if (kind == 14 || kind == 15 || rng() % 8 == 0)
                value = static_cast<int>(rng() % 256);
            if (kind == 15 && i == 2)
                value = lowestMultiplier + static_cast<int>(rng() % 4);
            payload.push_back(static_cast<uint8_t>(value));
        }
        const bool reuse = status == last && count > 0 && payload[0] < 0x80 && rng() % 2 == 0;
        if (!reuse)
            bytes.push_back(static_cast<uint8_t>(status));
        last = status;
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        const auto delay = randomDelay(rng);
        bytes.insert(bytes.end(), delay.begin(), delay.end());
    }
    if (endMarker) {
        // The end may follow a long-delay byte, which then counts as its own value.
        if (rng() % 3 == 0)
            bytes.back() = 0xF8;
        bytes.push_back(0xFC);
    }
    return bytes;
}

// For each song instrument, the record index of the first bank name equal to
// it in any letter case, or -1.
inline std::vector<int> modelBankIndex(const std::vector<std::string>& songNames,
                                       const std::vector<std::string>& bankNames,
                                       const std::vector<int>& nameIndex)
{
    auto upper = [](std::string text) {
        for (char& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    std::vector<int> indexes;
    for (const auto& name : songNames) {
        int found = -1;
        for (size_t i = 0; i < bankNames.size() && found < 0; ++i)
            if (upper(bankNames[i]) == upper(name))
                found = nameIndex[i];
        indexes.push_back(found);
    }
    return indexes;
}

// A bank whose records hold bytes of every value, one record named by no one
// and one name pointing past the table.
inline std::vector<uint8_t> randomBank(std::mt19937& rng, const std::vector<std::string>& names,
                                       std::vector<std::array<int, 30>>& records, std::vector<int>& nameIndex)
{
    const size_t n = names.size();
    std::vector<uint8_t> bytes(20 + n * 12 + n * 30, 0);
    const char sig[] = "ADLIB-";
    for (int i = 0; i < 6; ++i)
        bytes[2 + i] = static_cast<uint8_t>(sig[i]);
    patchU16(bytes, 10, static_cast<int>(n));
    patchU32(bytes, 12, 20);
    patchU32(bytes, 16, static_cast<int64_t>(20 + n * 12));
    records.assign(n, {});
    nameIndex.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int index = i + 1 == n ? static_cast<int>(n) + 3 : static_cast<int>((i * 7) % n);
        nameIndex[i] = index;
        patchU16(bytes, 20 + i * 12, index);
        for (size_t c = 0; c < names[i].size() && c < 8; ++c)
            bytes[20 + i * 12 + 3 + c] = static_cast<uint8_t>(names[i][c]);
        for (size_t k = 0; k < 30; ++k) {
            const uint8_t value = static_cast<uint8_t>(rng() % 256);
            bytes[20 + n * 12 + i * 30 + k] = value;
            records[i][k] = static_cast<int8_t>(value);
        }
    }
    return bytes;
}

inline std::string caseSwapped(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return name;
}

// The model plays with the process-wide playback values, and the real song
// is handed them too; they come back however the test ends.
class SequencerModel : public testing::Test {
protected:
    KeptProcessValues kept;
};
