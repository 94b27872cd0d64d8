// The chip's voices as a listener uses them: mute and solo through the mute
// mask, the per-voice levels, and what they must leave alone.

#include "counted_new.h"
#include "driver/voice_set.h"
#include "opl/opl_chip.h"
#include "opl_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t ntscClock = 3579545;
constexpr int32_t outputRate = 22050;
constexpr int NoDrums = 0;

// BDh key bits of the drums, by drum voice.
constexpr int drumKeyBit(int voice)
{
    return 0x10 >> (voice - OplChip::BassDrum);
}

// One channel's pair of operators: an instant attack, a decay to a held
// sustain level, and a slow release once keyed off.
struct Tone {
    int channel;
    int modulatorLevel;  // TL, 0 (loudest) .. 63
    int carrierLevel;
    int feedback;  // 0..7
    bool additive;
    int fnum;
    int block;
    int flags = 0;  // 20h bits for both operators: AM 80h, VIB 40h
    int wave = 0;   // waveform of both operators
};

// A register program: the tones, rhythm mode and its drum keys. Tones on
// channels 6 to 8 in rhythm mode are not keyed themselves; the drum keys
// sound them.
struct Program {
    bool rhythm;
    std::vector<Tone> tones;
    int drumKeys;  // BDh bits 0..4
};

void writeTone(OplChip* chip, const Tone& t, bool keyed)
{
    for (int op = 0; op < 2; ++op) {
        const int o = oplOperatorOffset(t.channel, op);
        chip->writeRegister(0x20 + o, 0x21 | t.flags);  // held sustain, MULT 1
        chip->writeRegister(0x40 + o, op ? t.carrierLevel : t.modulatorLevel);
        chip->writeRegister(0x60 + o, 0xF4);
        chip->writeRegister(0x80 + o, 0x23);
        chip->writeRegister(0xE0 + o, t.wave);
    }
    chip->writeRegister(0xC0 + t.channel, (t.feedback << 1) | (t.additive ? 1 : 0));
    chip->writeRegister(0xA0 + t.channel, t.fnum & 0xFF);
    chip->writeRegister(0xB0 + t.channel, (keyed ? 0x20 : 0) | (t.block << 2) | (t.fnum >> 8));
}

void writeProgram(OplChip* chip, const Program& p)
{
    chip->writeRegister(0x01, 0x20);
    for (const Tone& t : p.tones)
        writeTone(chip, t, !(p.rhythm && t.channel >= 6));
    chip->writeRegister(0xBD, 0xC0 | (p.rhythm ? 0x20 | p.drumKeys : 0));
}

// Keys the program's voices in `voices` off, leaving their pitches.
void keyOff(OplChip* chip, const Program& p, VoiceSet voices)
{
    int drumKeys = p.drumKeys;
    for (const Tone& t : p.tones) {
        if (voices.contains(t.channel) && !(p.rhythm && t.channel >= 6))
            chip->writeRegister(0xB0 + t.channel, (t.block << 2) | (t.fnum >> 8));
    }
    for (int v = OplChip::BassDrum; v < OplChip::VoiceCount; ++v)
        if (voices.contains(v))
            drumKeys &= ~drumKeyBit(v);
    if (p.rhythm)
        chip->writeRegister(0xBD, 0xE0 | drumKeys);
}

bool noLevels(const OplVoiceLevels& levels)
{
    return std::all_of(std::begin(levels.peak), std::end(levels.peak), [](uint16_t l) { return l == 0; });
}

// The program with only what voice v needs: its channel's tone, or for a
// drum the tones of the three drum channels and its key alone.
Program onlyVoice(const Program& p, int voice)
{
    const bool drum = p.rhythm && voice >= OplChip::BassDrum;
    Program alone{p.rhythm, {}, drum ? p.drumKeys & drumKeyBit(voice) : NoDrums};
    for (const Tone& t : p.tones)
        if (t.channel == voice || (drum && t.channel >= 6))
            alone.tones.push_back(t);
    return alone;
}

// Varied call lengths, so that the mask is taken at many call starts.
constexpr int callLengths[] = {1, 37, 512, 1000, 3, 2048, 700};

std::vector<int16_t> renderProgram(const Program& p, uint32_t muteMask, int count)
{
    OplChipHandle chip(ntscClock, outputRate);
    writeProgram(chip.get(), p);
    chip->setMuteMask(muteMask);
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int at = 0, k = 0; at < count; ++k) {
        const int n = std::min(count - at, callLengths[k % std::size(callLengths)]);
        chip->render(out.data() + at, n);
        at += n;
    }
    return out;
}

bool sameState(const OplChip& a, const OplChip& b)
{
    return std::memcmp(static_cast<const void*>(&a.state()), static_cast<const void*>(&b.state()),
                       sizeof(OplChipState)) == 0;
}

int16_t clip(int32_t v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

long nonzero(const std::vector<int16_t>& s)
{
    return std::count_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
}

// Nine FM voices of different timbres, quiet enough that the mix never clips.
const Program nineMelodic{false,
                          {
                              {0, 20, 12, 0, false, 0x157, 4},
                              {1, 16, 14, 5, false, 0x16B, 4, 0x80},
                              {2, 24, 12, 7, false, 0x181, 3, 0x40, 1},
                              {3, 30, 16, 3, false, 0x198, 5},
                              {4, 18, 13, 6, false, 0x1B0, 4, 0xC0, 2},
                              {5, 22, 15, 1, false, 0x1CA, 3},
                              {6, 26, 12, 4, false, 0x1E5, 4, 0, 3},
                              {7, 20, 14, 2, false, 0x202, 5},
                              {8, 16, 12, 7, false, 0x220, 2},
                          },
                          NoDrums};

// Six melodic voices and the five drums, with channels 7 and 8 giving the
// snare, hi-hat, tom-tom and cymbal their levels.
const Program sixAndFiveDrums{true,
                              {
                                  {0, 20, 14, 0, false, 0x157, 4},
                                  {1, 16, 14, 5, false, 0x16B, 4, 0x80},
                                  {2, 24, 14, 7, false, 0x181, 3, 0x40, 1},
                                  {3, 30, 16, 3, false, 0x198, 5},
                                  {4, 18, 15, 6, false, 0x1B0, 4},
                                  {5, 22, 15, 1, false, 0x1CA, 3},
                                  {6, 12, 10, 3, false, 0x1A0, 2},
                                  {7, 10, 12, 0, false, 0x2C0, 3},
                                  {8, 12, 10, 0, false, 0x1A0, 3},
                              },
                              0x1F};

// An additive channel (both operators heard) among FM ones, in each mode:
// both operators belong to the voice.
const Program additiveMelodic{false,
                              {
                                  {0, 20, 12, 0, false, 0x157, 4},
                                  {3, 4, 6, 4, true, 0x198, 4},
                                  {5, 8, 8, 0, true, 0x1CA, 3, 0x40},
                              },
                              NoDrums};
const Program additivePercussive{true,
                                 {
                                     {1, 6, 6, 5, true, 0x16B, 4},
                                     {6, 4, 8, 3, true, 0x1A0, 2},  // the bass drum drops its modulator
                                     {7, 10, 12, 0, false, 0x2C0, 3},
                                 },
                                 0x19};

// Nine additive channels at full level on one pitch: the mix clips.
const Program nineLoudAdditive{false,
                               {
                                   {0, 0, 0, 0, true, 0x200, 4},
                                   {1, 0, 0, 1, true, 0x200, 4},
                                   {2, 0, 0, 2, true, 0x200, 4},
                                   {3, 0, 0, 3, true, 0x200, 4},
                                   {4, 0, 0, 4, true, 0x200, 4},
                                   {5, 0, 0, 5, true, 0x200, 4},
                                   {6, 0, 0, 6, true, 0x200, 4},
                                   {7, 0, 0, 7, true, 0x200, 4},
                                   {8, 0, 0, 0, true, 0x200, 4},
                               },
                               NoDrums};

struct StemCase {
    const char* name;
    const Program* program;
    bool clips;
};
const StemCase stemCases[] = {
    {"nine melodic voices", &nineMelodic, false},
    {"six melodic voices and five drums", &sixAndFiveDrums, false},
    {"additive channels, melodic mode", &additiveMelodic, false},
    {"additive channels, percussive mode", &additivePercussive, false},
    {"nine loud additive channels", &nineLoudAdditive, true},
};

TEST(OplVoices, SoloRendersOfEveryVoiceAddUpToTheMixWhereverItDoesNotClip)
{
    const int count = outputRate / 2;
    for (const auto& c : stemCases) {
        SCOPED_TRACE(c.name);
        const Program& p = *c.program;
        const std::vector<int16_t> mix = renderProgram(p, 0, count);
        std::vector<int32_t> sum(static_cast<size_t>(count), 0);
        for (int v = 0; v < OplChip::VoiceCount; ++v) {
            SCOPED_TRACE(v);
            const std::vector<int16_t> solo = renderProgram(p, muteMaskFor({}, VoiceSet().with(v)), count);
            const bool inMode = v < (p.rhythm ? OplChip::VoiceCount : OplChip::MelodicVoiceCount);
            const bool programmed = std::any_of(p.tones.begin(), p.tones.end(), [&](const Tone& t) {
                if (p.rhythm && v >= OplChip::BassDrum)
                    return (p.drumKeys & drumKeyBit(v)) != 0;
                return t.channel == v;
            });
            // A voice of the program sounds on its own; any other is silent.
            if (inMode && programmed) {
                EXPECT_GT(nonzero(solo), count / 10);
            } else {
                EXPECT_EQ(nonzero(solo), 0);
            }
            for (int i = 0; i < count; ++i)
                sum[static_cast<size_t>(i)] += solo[static_cast<size_t>(i)];
        }
        long clipped = 0;
        for (int i = 0; i < count; ++i) {
            const int32_t s = sum[static_cast<size_t>(i)];
            if (s < -32768 || s > 32767) {
                ++clipped;
                ASSERT_EQ(mix[static_cast<size_t>(i)], clip(s)) << "sample " << i;
                ASSERT_NE(mix[static_cast<size_t>(i)], s) << "sample " << i;
            } else {
                ASSERT_EQ(mix[static_cast<size_t>(i)], s) << "sample " << i;
            }
        }
        if (c.clips)
            EXPECT_GT(clipped, count / 10);
        else
            EXPECT_EQ(clipped, 0);
    }
}

TEST(OplVoices, ASoloIsTheMixWithEveryOtherVoiceOfTheModeMuted)
{
    const int count = 6000;
    for (const auto& c : stemCases) {
        SCOPED_TRACE(c.name);
        const Program& p = *c.program;
        const VoiceSet all = VoiceSet::allOf(p.rhythm);
        for (int v = 0; v < OplChip::VoiceCount; ++v) {
            if (!all.contains(v))
                continue;
            SCOPED_TRACE(v);
            // In melodic mode the two masks differ in the drum bits, which
            // must not matter there.
            EXPECT_EQ(renderProgram(p, muteMaskFor({}, VoiceSet().with(v)), count),
                      renderProgram(p, muteMaskFor(all.without(v), {}), count));
        }
    }
}

TEST(OplVoices, ASoloedVoiceSoundsAsThatVoiceAloneOnTheChip)
{
    // Channels are independent of each other, so a soloed channel is what a
    // chip programmed with that channel alone renders. The drums of channels
    // 7 and 8 read each other's phases, but on a chip that has not rendered
    // yet every phase is 0 whether its drum is keyed or not: a drum keyed
    // alone there is that drum's solo too.
    const int count = 8000;
    for (const auto& c : stemCases) {
        SCOPED_TRACE(c.name);
        const Program& p = *c.program;
        for (int v = 0; v < OplChip::VoiceCount; ++v) {
            SCOPED_TRACE(v);
            if (!VoiceSet::allOf(p.rhythm).contains(v))
                continue;
            const Program alone = onlyVoice(p, v);
            if (alone.tones.empty() || (v >= OplChip::BassDrum && p.rhythm && alone.drumKeys == NoDrums))
                continue;
            const std::vector<int16_t> expected = renderProgram(alone, 0, count);
            EXPECT_GT(nonzero(expected), count / 10);
            EXPECT_EQ(renderProgram(p, muteMaskFor({}, VoiceSet().with(v)), count), expected);
        }
    }
}

TEST(OplVoices, MutingInTheMiddleOfANoteLeavesTheChipStateAsAnUnmutedRender)
{
    // Three chips run the same program: one never muted, one muted for a
    // while in the middle of the note (which is keyed off meanwhile), and the
    // voice soloed. The state never differs; while muted the samples are the
    // mix less the voice, and after it they are the mix again, the voice
    // ringing out where it would have been.
    struct Case {
        const char* name;
        const Program* program;
        int voice;
    } cases[] = {
        {"melodic FM voice", &nineMelodic, 4},
        {"melodic additive voice", &additiveMelodic, 3},
        {"percussive melodic voice", &sixAndFiveDrums, 4},
        {"bass drum", &sixAndFiveDrums, OplChip::BassDrum},
        {"snare drum", &sixAndFiveDrums, OplChip::SnareDrum},
        {"tom-tom", &sixAndFiveDrums, OplChip::TomTom},
        {"top cymbal", &sixAndFiveDrums, OplChip::TopCymbal},
        {"hi-hat", &sixAndFiveDrums, OplChip::HiHat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Program& p = *c.program;
        OplChipHandle plain(ntscClock, outputRate);
        OplChipHandle muted(ntscClock, outputRate);
        OplChipHandle solo(ntscClock, outputRate);
        for (OplChip* chip : {plain.get(), muted.get(), solo.get()})
            writeProgram(chip, p);
        solo->setMuteMask(muteMaskFor({}, VoiceSet().with(c.voice)));

        const uint32_t voiceBit = 1u << c.voice;
        struct Segment {
            int samples;
            uint32_t mask;
        } segments[] = {{700, 0}, {900, voiceBit}, {800, voiceBit}, {1200, 0}, {1500, 0}};
        for (size_t k = 0; k < std::size(segments); ++k) {
            SCOPED_TRACE(k);
            const Segment& s = segments[k];
            if (k == 2) {
                // Key the voice off while it is muted.
                for (OplChip* chip : {plain.get(), muted.get(), solo.get()})
                    keyOff(chip, p, VoiceSet().with(c.voice));
            }
            muted->setMuteMask(s.mask);
            std::vector<int16_t> a(static_cast<size_t>(s.samples)), b(a.size()), v(a.size());
            plain->render(a.data(), s.samples);
            muted->render(b.data(), s.samples);
            solo->render(v.data(), s.samples);
            EXPECT_TRUE(sameState(*plain.get(), *muted.get()));
            EXPECT_TRUE(sameState(*plain.get(), *solo.get()));
            if (k < 4) {
                EXPECT_GT(nonzero(v), s.samples / 10) << "the voice must sound here";
            }
            if (s.mask == 0) {
                EXPECT_EQ(b, a);
            } else {
                EXPECT_NE(b, a);
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_EQ(a[i], clip(b[i] + v[i])) << i;
            }
        }
    }
}

// Random register writes, biased towards audible settings, with resets,
// rhythm mode switched on and off and CSM key-ons from timer 1.
void randomWrites(std::mt19937& rng, const std::vector<OplChip*>& chips)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    static const int operatorBases[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    const int writes = pick(12);
    for (int w = 0; w < writes; ++w) {
        int reg;
        int value = pick(256);
        switch (pick(8)) {
        case 0:
            reg = 0xBD;
            break;
        case 1:
            reg = 0xA0 + pick(9);
            break;
        case 2:
            reg = 0xB0 + pick(9);
            value |= pick(3) ? 0x20 : 0;
            break;
        case 3:
            reg = 0xC0 + pick(9);
            break;
        case 4:
            reg = 0x40 + pick(22);
            value &= 0xCF;
            break;
        case 5:
            reg = pick(2) ? 0x01 : 0x08;
            break;
        default:
            reg = operatorBases[pick(5)] + pick(22);
            break;
        }
        for (OplChip* chip : chips)
            chip->writeRegister(reg, value);
    }
    if (pick(150) == 0)
        for (OplChip* chip : chips)
            chip->reset();
    if (pick(25) == 0)
        for (OplChip* chip : chips)
            chip->timerOver(0);
}

TEST(OplVoices, MasksAndMeteringChangeOnlyTheSamplesOnRandomRegisterTraffic)
{
    // Four chips take the same writes: one plain, one metered without a
    // mask, one with a random mask (and metering now and then), and one with
    // the opposite mask. Their states never part; the metered one sounds as
    // the plain one; the two masked ones add up to it wherever neither clips.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        OplChipHandle plain(ntscClock, outputRate);
        OplChipHandle metered(ntscClock, outputRate);
        OplChipHandle masked(ntscClock, outputRate);
        OplChipHandle opposite(ntscClock, outputRate);
        metered->setVoiceMetering(true);
        const std::vector<OplChip*> chips = {plain.get(), metered.get(), masked.get(), opposite.get()};
        std::vector<int16_t> p(4096), m(4096), a(4096), o(4096);
        long compared = 0;
        long maskedSounding = 0;
        long rhythmSamples = 0;
        for (int step = 0; step < 300; ++step) {
            randomWrites(rng, chips);
            const uint32_t mask = rng() & 0x7FF;
            masked->setMuteMask(mask);
            masked->setVoiceMetering(rng() & 1);
            opposite->setMuteMask(~mask & 0x7FF);
            const int count = static_cast<int>(rng() % 600);
            plain->render(p.data(), count);
            metered->render(m.data(), count);
            masked->render(a.data(), count);
            opposite->render(o.data(), count);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(m[i], p[i]) << "step " << step << " sample " << i;
                if (a[i] > -32768 && a[i] < 32767 && o[i] > -32768 && o[i] < 32767) {
                    ASSERT_EQ(p[i], clip(a[i] + o[i])) << "step " << step << " sample " << i;
                    ++compared;
                }
                maskedSounding += a[i] != 0 && o[i] != 0;
            }
            if (plain->rhythm & 0x20)
                rhythmSamples += count;
            for (OplChip* chip : chips)
                ASSERT_TRUE(sameState(*plain.get(), *chip)) << "step " << step;
        }
        // The comparison must have covered both sides sounding, in both modes.
        EXPECT_GT(compared, 50000);
        EXPECT_GT(maskedSounding, 10000);
        EXPECT_GT(rhythmSamples, 10000);
    }
}

TEST(OplVoices, EachVoicesLevelIsThePeakOfItsSoloRenderSinceTheLastTake)
{
    // Muted voices are measured too: the level tells what the voice plays,
    // whether or not it is heard.
    const Program& p = sixAndFiveDrums;
    const uint32_t mask = (1u << 1) | (1u << OplChip::SnareDrum);
    OplChipHandle chip(ntscClock, outputRate);
    writeProgram(chip.get(), p);
    chip->setMuteMask(mask);
    chip->setVoiceMetering(true);

    const int first = 3000;
    const int second = 2500;
    std::vector<int16_t> buffer(first + second);
    chip->render(buffer.data(), 1000);
    chip->render(buffer.data() + 1000, first - 1000);
    const OplVoiceLevels firstLevels = chip->takeVoiceLevels();
    // Key everything off: the second stretch is quieter than the first.
    keyOff(chip.get(), p, VoiceSet::allOf(true));
    chip->render(buffer.data() + first, second);
    const OplVoiceLevels secondLevels = chip->takeVoiceLevels();

    for (int v = 0; v < OplChip::VoiceCount; ++v) {
        SCOPED_TRACE(v);
        // The solo renders keep the same key-offs at the same sample.
        OplChipHandle solo(ntscClock, outputRate);
        writeProgram(solo.get(), p);
        solo->setMuteMask(muteMaskFor({}, VoiceSet().with(v)));
        std::vector<int16_t> s(first + second);
        solo->render(s.data(), first);
        keyOff(solo.get(), p, VoiceSet::allOf(true));
        solo->render(s.data() + first, second);
        auto peak = [&](int from, int to) {
            int best = 0;
            for (int i = from; i < to; ++i)
                best = std::max(best, std::abs(static_cast<int>(s[static_cast<size_t>(i)])));
            return best;
        };
        EXPECT_GT(peak(0, first), 500);
        EXPECT_EQ(firstLevels.peak[v], peak(0, first));
        EXPECT_EQ(secondLevels.peak[v], peak(first, first + second));
        EXPECT_LT(secondLevels.peak[v], firstLevels.peak[v]);
    }
    // A take with no render since starts from nothing.
    EXPECT_TRUE(noLevels(chip->takeVoiceLevels()));
}

TEST(OplVoices, LevelsStayEmptyWhileMeteringIsOff)
{
    OplChipHandle chip(ntscClock, outputRate);
    writeProgram(chip.get(), nineMelodic);
    chip->setMuteMask(0x3);
    std::vector<int16_t> buffer(2000);
    chip->render(buffer.data(), 2000);
    EXPECT_GT(nonzero(buffer), 1000);
    EXPECT_TRUE(noLevels(chip->takeVoiceLevels()));
}

TEST(OplVoices, TheListenersChoicesSurviveRestoreAndReset)
{
    // The mask and the metering belong to whoever listens, not to the song's
    // position: taking over another chip's state or resetting keeps them.
    OplChipHandle other(ntscClock, outputRate);
    writeProgram(other.get(), sixAndFiveDrums);
    std::vector<int16_t> buffer(500);
    other->render(buffer.data(), 500);

    OplChipHandle chip(ntscClock, outputRate);
    chip->setMuteMask(0x421);
    chip->setVoiceMetering(true);
    chip->restoreState(other->state());
    EXPECT_EQ(chip->muteMask(), 0x421u);
    EXPECT_TRUE(chip->voiceMetering());
    EXPECT_TRUE(sameState(*chip.get(), *other.get()));
    chip->reset();
    EXPECT_EQ(chip->muteMask(), 0x421u);
    EXPECT_TRUE(chip->voiceMetering());
}

TEST(OplVoices, MutedAndMeteredRendersAllocateNothing)
{
    OplChipHandle chip(ntscClock, outputRate);
    writeProgram(chip.get(), sixAndFiveDrums);
    chip->setMuteMask(0x0F0);
    chip->setVoiceMetering(true);
    std::vector<int16_t> buffer(4096);
    const long before = Allocations.load();
    chip->render(buffer.data(), 4096);
    const OplVoiceLevels levels = chip->takeVoiceLevels();
    EXPECT_EQ(Allocations.load(), before);
    EXPECT_GT(levels.peak[0], 0);
}

}  // namespace
