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

    static constexpr int offsetOf[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
    static constexpr int carrier[18] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    static constexpr int melodicVoiceOf[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
    static constexpr int percussiveVoiceOf[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 10, 8, 6, 7, 9};
    static constexpr int melodicSlots[9][2] = {{0, 3},  {1, 4},   {2, 5},   {6, 9},  {7, 10},
                                               {8, 11}, {12, 15}, {13, 16}, {14, 17}};
    static constexpr int percussiveSlots[11][2] = {{0, 3},   {1, 4},   {2, 5},   {6, 9},   {7, 10}, {8, 11},
                                                   {12, 15}, {16, -1}, {14, -1}, {17, -1}, {13, -1}};
    static constexpr int drumBit[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
    static constexpr int modulatorDefault[13] = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1};
    static constexpr int carrierDefault[13] = {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0};
    static constexpr int drumSlots[6] = {12, 15, 16, 14, 17, 13};
    static constexpr int drumDefaults[6][13] = {
        {0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1}, {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1},
        {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0}, {0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0},
        {0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0},  {0, 1, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0},
    };
    static constexpr int16_t fnum[12][16] = {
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
        if (p) {
            voiceNote[8] = 24;
            voiceBend[8] = 8192;
            updateFrequency(8);
            voiceNote[7] = 31;
            voiceBend[7] = 8192;
            updateFrequency(7);
        }
        percussive = p;
        voiceCount = p ? 11 : 9;
        percussionBits = 0;
        for (int s = 0; s < 18; ++s)
            loadSlot(s, carrier[s] ? carrierDefault : modulatorDefault, 0);
        if (p)
            for (int i = 0; i < 6; ++i)
                loadSlot(drumSlots[i], drumDefaults[i], 0);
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
