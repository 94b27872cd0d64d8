/*
 * Drives an AdlibDriver through its calls and checks two things: the register writes a RegisterLog
 * records, in order, and the values the driver remembers. Tests mostly start from a DriverRig,
 * which has already initialised the driver, chosen the mode and emptied the log, so the log holds
 * just the writes of the calls under test. Mode 0 has nine melodic voices; mode 1 has eleven, with
 * voices 6 to 10 as drums keyed through register BDh. One test binds a real chip and measures the
 * sound, another hands one driver's state to a second, and the last two read the state back
 * through voices().
 */
#include "driver/adlib_driver.h"
#include "fixture_builder.h"
#include "opl/opl_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Register offsets of the driver's slots 0..17.
constexpr int slotOffset[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};

// A driver with its log attached, ready in the wanted mode. Tests that examine the writes of
// init() or setMode() themselves cannot use it, because its constructor discards them.
struct DriverRig {
    AdlibDriver driver;
    RegisterLog log;

    explicit DriverRig(int mode = 0)
    {
        log.attach(driver);
        driver.init();
        driver.setMode(mode);
        // Drops the writes of init() and setMode(), so whole-log comparisons and "writes nothing"
        // checks see just what the test does next.
        log.clear();
    }
};

// A modulator in FM connection and a carrier, with every field distinct.
const std::array<int, 28> fmTimbre = timbreValues({.ksl = 2,
                                                   .mult = 3,
                                                   .feedback = 5,
                                                   .attack = 10,
                                                   .sustain = 4,
                                                   .sustaining = 1,
                                                   .decay = 6,
                                                   .release = 7,
                                                   .level = 20,
                                                   .am = 1,
                                                   .vib = 0,
                                                   .ksr = 1,
                                                   .fm = 1},
                                                  {.ksl = 1,
                                                   .mult = 1,
                                                   .feedback = 0,
                                                   .attack = 15,
                                                   .sustain = 2,
                                                   .sustaining = 0,
                                                   .decay = 3,
                                                   .release = 9,
                                                   .level = 10,
                                                   .am = 0,
                                                   .vib = 1,
                                                   .ksr = 0,
                                                   .fm = 0},
                                                  1, 2);

TEST(AdlibDriver, InitClearsEveryRegisterThenSetsTheDefaults)
{
    AdlibDriver driver;
    RegisterLog log;
    log.attach(driver);
    driver.init();
    // An ASSERT, because writes[0xF5] is read below: the 245 clearing writes fill indexes 0 to
    // F4h, and the next write has to exist before it can be compared.
    ASSERT_GT(log.writes.size(), 0xF5u);
    for (int reg = 0x01; reg <= 0xF5; ++reg) {
        EXPECT_EQ(log.writes[reg - 1].first, reg);
        EXPECT_EQ(log.writes[reg - 1].second, 0);
    }
    // The first write after the clearing pass, which gave register r the index r - 1.
    EXPECT_EQ(log.writes[0xF5], std::make_pair(0x04, 6));
    // Wave select comes last: E0h of every slot cleared, then 01h = 20h.
    EXPECT_EQ(log.writes.back(), std::make_pair(0x01, 0x20));
    EXPECT_EQ(driver.voiceCount, 9);
    EXPECT_EQ(driver.pitchRange, 1);
    EXPECT_EQ(driver.waveSelectBits, 0x20);
    EXPECT_EQ(driver.percussive, 0);
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(driver.voiceBend[v], 8192);
    for (int v = 0; v < 11; ++v)
        EXPECT_EQ(driver.voiceVolume[v], 127);
}

TEST(AdlibDriver, SetTimbreLoadsBothSlotsInRegisterOrder)
{
    DriverRig rig;
    // The other modulator bytes pack several fields each: 60h is attack 10 and decay 6 = A6h, 80h
    // is sustain 4 and release 7 = 47h, 20h is am 80h + sustaining 20h + ksr 10h + mult 3 = B3h.
    // C0h is feedback 5 shifted left once, and its low bit stays 0 because fm is 1. The carrier
    // writes no C0h, since feedback and connection belong to the channel.
    rig.driver.setTimbre(0, toTimbre(fmTimbre));
    // Modulator (slot 0): not scaled in FM connection, level 63 - 43 = 20 | ksl 2.
    // Carrier (slot 3): (127 * 53 + 64) >> 7 = 53, level 10 | ksl 1.
    const std::vector<std::pair<int, int>> expected = {
        {0xBD, 0x00}, {0x08, 0x00}, {0x40, 0x94}, {0xC0, 0x0A}, {0x60, 0xA6},
        {0x80, 0x47}, {0x20, 0xB3}, {0xE0, 0x01}, {0xBD, 0x00}, {0x08, 0x00},
        {0x43, 0x4A}, {0x63, 0xF3}, {0x83, 0x29}, {0x23, 0x41}, {0xE3, 0x02},
    };
    EXPECT_EQ(rig.log.writes, expected);
    // The driver remembers the unpacked timbre fields per slot: index 8 is the level before volume
    // scaling, index 13 the waveform taken from the end of the 28 values.
    EXPECT_EQ(rig.driver.slotValues[0][8], 20);
    EXPECT_EQ(rig.driver.slotValues[3][13], 2);
}

TEST(AdlibDriver, WaveformKeepsTwoBitsAndFollowsWaveSelect)
{
    DriverRig rig;
    auto values = fmTimbre;
    // Values 26 and 27 are the waveforms of the first and second slot; 7 & 3 = 3 is what must
    // reach the register.
    values[26] = 7;                             // only the low 2 bits count
    rig.driver.setTimbre(4, toTimbre(values));  // voice 4: slots 7 and 10
    EXPECT_EQ(rig.log.last(0xE0 + slotOffset[7]), 3);

    rig.driver.setWaveSelect(0);
    EXPECT_EQ(rig.log.last(0x01), 0);
    rig.log.clear();
    // With wave select off the register gets 0, yet the slot still remembers waveform 3. The
    // remembered value and the written one may therefore differ.
    rig.driver.setTimbre(4, toTimbre(values));
    EXPECT_EQ(rig.log.last(0xE0 + slotOffset[7]), 0);
    EXPECT_EQ(rig.driver.slotValues[7][13], 3);
}

// The level is an attenuation, so its complement is scaled: at level 0 and volume 64, (64 * 63 +
// 64) >> 7 = 32, and 63 - 32 = 31 is written. In FM connection the first slot only shapes the
// second, so its level must stay as the timbre gave it; in additive connection both slots are
// heard and both are scaled.
TEST(AdlibDriver, VolumeScalesTheLevelsOfSlotsHeardDirectly)
{
    struct Case {
        const char* what;
        int fm;     // connection of the timbre's first slot
        int level;  // of both slots
        int volume;
        int modulator;  // expected 40h value of slot 0 (ksl 0)
        int carrier;    // expected 43h value
    } cases[] = {
        {"full volume keeps level 0", 1, 0, 127, 0, 0},
        {"half volume", 1, 0, 64, 0, 31},
        {"silence", 1, 0, 0, 0, 63},
        {"silence of a quiet timbre", 1, 40, 0, 40, 63},
        {"above 127 counts as 127", 1, 0, 500, 0, 0},
        {"additive connection scales the first slot too", 0, 0, 0, 63, 63},
        {"additive connection at half volume", 0, 0, 64, 31, 31},
        {"level 63 stays silent", 1, 63, 127, 63, 63},
        // Negative volumes are not limited: (-128 * 63 + 64) >> 7 = -63.
        {"negative volume passes through the arithmetic", 1, 0, -128, 0, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriverRig rig;
        rig.driver.setTimbre(0, toTimbre(timbreValues({.level = c.level, .fm = c.fm}, {.level = c.level})));
        // setTimbre writes the level registers too, so the log is emptied to leave the writes of
        // setVolume alone.
        rig.log.clear();
        rig.driver.setVolume(0, c.volume);
        // Only the two level registers are rewritten.
        EXPECT_EQ(rig.log.registers(), (std::vector<int>{0x40, 0x43}));
        EXPECT_EQ(rig.log.last(0x40), c.modulator);
        EXPECT_EQ(rig.log.last(0x43), c.carrier);
        // Limited at the top only: 500 is remembered as 127, while -128 is kept as it is.
        EXPECT_EQ(rig.driver.voiceVolume[0], c.volume > 127 ? 127 : c.volume);
    }
}

TEST(AdlibDriver, NoteOnKeysAMelodicVoiceAndNoteOffKeepsItsPitch)
{
    DriverRig rig;
    // Note 60 is stored as half-tone 48, twelve lower. B5h then holds key bit 20h, block 3 (0Ch)
    // and the top two F-number bits (2), together 2Eh.
    rig.driver.noteOn(5, 60);
    EXPECT_EQ(rig.log.registers(), (std::vector<int>{0xA5, 0xB5}));
    EXPECT_EQ(rig.log.last(0xB5), 0x2E);
    EXPECT_EQ(rig.driver.voiceNote[5], 48);
    EXPECT_EQ(rig.driver.voiceKey[5], 0x20);

    rig.log.clear();
    rig.driver.noteOff(5);
    // Only the key bit goes: 2Eh becomes 0Eh. Block and F-number stay, so the release phase rings
    // out at the note's own pitch.
    EXPECT_EQ(rig.log.writes, (std::vector<std::pair<int, int>>{{0xB5, 0x0E}}));
    EXPECT_EQ(rig.driver.voiceKey[5], 0);
}

TEST(AdlibDriver, NotesBelowTwelvePlayAsTheLowestNote)
{
    // Twelve is subtracted and the result held at 0: 11 would give -1 and -40 would give -52, both
    // outside the half-tone range.
    for (int note : {11, 0, -40}) {
        DriverRig rig;
        rig.driver.noteOn(7, note);
        EXPECT_EQ(rig.driver.voiceNote[7], 0) << note;
        EXPECT_EQ(rig.log.last(0xA7), 0x59) << note;
    }
}

TEST(AdlibDriver, NoteOffOfAnUnplayedVoiceWritesTheStoredB0WithoutKey)
{
    DriverRig rig;
    // Set by hand, since no note was played: note off works from the remembered B0h value, and 3Ah
    // without the key bit 20h is 1Ah.
    rig.driver.voiceB0[2] = 0x3A;  // left over from an earlier song
    rig.driver.noteOff(2);
    EXPECT_EQ(rig.log.writes, (std::vector<std::pair<int, int>>{{0xB2, 0x1A}}));
}

TEST(AdlibDriver, PercussiveModeTunesTheDrumChannelsAndLoadsDrumTimbres)
{
    // Built without DriverRig, which would discard the writes of setMode() that are examined here.
    AdlibDriver driver;
    RegisterLog log;
    log.attach(driver);
    driver.init();
    log.clear();
    driver.setMode(1);

    // Tom-tom channel 8 at half-tone 24, then channel 7 at 31, both unkeyed.
    ASSERT_GE(log.writes.size(), 4u);
    EXPECT_EQ(log.writes[0].first, 0xA8);
    EXPECT_EQ(log.writes[1].first, 0xB8);
    // Bit 20h is the channel's key bit. It must stay clear on drum channels, because drums are
    // keyed through BDh.
    EXPECT_EQ(log.writes[1].second & 0x20, 0);
    EXPECT_EQ(log.writes[2].first, 0xA7);
    EXPECT_EQ(log.writes[3].first, 0xB7);
    EXPECT_EQ(driver.voiceNote[8], 24);
    EXPECT_EQ(driver.voiceNote[7], 31);
    EXPECT_EQ(driver.voiceCount, 11);
    // 20h in BDh switches percussion on with no drum keyed. It comes last, after the channels are
    // tuned and the timbres loaded.
    EXPECT_EQ(log.writes.back(), std::make_pair(0xBD, 0x20));

    // After the 18 defaults, the drum defaults go to slots 12, 15, 16, 14, 17, 13.
    std::vector<int> levelOrder;
    // Each slot load writes its level register once, so the 40h to 55h writes in log order show
    // which slots were loaded and when: 18 defaults plus 6 drum slots make 24. The bass drum takes
    // two slots, 12 and 15; the other drums take one each.
    for (const auto& w : log.writes)
        if (w.first >= 0x40 && w.first <= 0x55)
            levelOrder.push_back(w.first - 0x40);
    ASSERT_EQ(levelOrder.size(), 24u);
    const std::vector<int> drums(levelOrder.begin() + 18, levelOrder.end());
    EXPECT_EQ(drums, (std::vector<int>{slotOffset[12], slotOffset[15], slotOffset[16], slotOffset[14],
                                       slotOffset[17], slotOffset[13]}));
    const int snare[13] = {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(driver.slotValues[16][i], snare[i]);
}

TEST(AdlibDriver, DrumsAreKeyedThroughBD)
{
    // One rig serves all steps, so the bits build up. Bass drum is 10h, snare 08h, tom-tom 04h,
    // top cymbal 02h, hi-hat 01h, over the percussion bit 20h. With all five keyed BDh is 3Fh;
    // releasing the snare leaves 37h, and then the bass drum 27h. Reordering the steps changes the
    // expected values.
    DriverRig rig(1);
    struct Step {
        bool on;
        int voice;
        int bd;
    } steps[] = {
        {true, 7, 0x28},   // snare
        {true, 9, 0x2A},   // top cymbal
        {true, 10, 0x2B},  // hi-hat
        {true, 6, 0x3B},   // bass drum
        {true, 8, 0x3F},   // tom-tom
        {false, 7, 0x37},
        {false, 6, 0x27},
        {true, 7, 0x2F},
        // A second note on without a note off writes the bit that is already set.
        {true, 7, 0x2F},
        {false, 8, 0x2B},
        {false, 9, 0x29},
        {false, 10, 0x28},
        {false, 7, 0x20},
    };
    for (const auto& s : steps) {
        rig.log.clear();
        if (s.on)
            rig.driver.noteOn(s.voice, 60);
        else
            rig.driver.noteOff(s.voice);
        EXPECT_EQ(rig.log.last(0xBD), s.bd) << (s.on ? "on " : "off ") << s.voice;
        // The driver remembers the five drum bits without the mode bit 20h.
        EXPECT_EQ(rig.driver.percussionBits, s.bd & 0x1F);
    }
}

TEST(AdlibDriver, TomTomNoteTunesChannelEightAndSevenAFifthHigher)
{
    DriverRig rig(1);
    // Note 48 becomes half-tone 36 on channel 8, and channel 7 follows at 36 + 7 = 43. Snare and
    // hi-hat sound through channel 7, so a tom-tom note retunes them as well.
    rig.driver.noteOn(8, 48);
    EXPECT_EQ(rig.log.registers(), (std::vector<int>{0xA8, 0xB8, 0xA7, 0xB7, 0xBD}));
    EXPECT_EQ(rig.driver.voiceNote[8], 36);
    EXPECT_EQ(rig.driver.voiceNote[7], 43);
    // Channel 7 keeps its unraised bend: half-tone 43 = G of octave 3.
    EXPECT_EQ(rig.log.last(0xA7), 0x05);  // table value -507: F-number 517, one block up
    EXPECT_EQ(rig.log.last(0xB7), 3 * 4 + 2);

    // The same note again changes no pitch but still keys the drum.
    rig.log.clear();
    // Keying must not depend on a pitch change, or a repeated tom-tom note would be silent.
    rig.driver.noteOn(8, 48);
    EXPECT_EQ(rig.log.registers(), (std::vector<int>{0xBD}));
}

TEST(AdlibDriver, BassDrumNoteSetsChannelSixWithoutKeyBit)
{
    DriverRig rig(1);
    rig.driver.noteOn(6, 60);
    EXPECT_EQ(rig.log.registers(), (std::vector<int>{0xA6, 0xB6, 0xBD}));
    EXPECT_EQ(rig.log.last(0xA6), 0xBC);
    // The same note on a melodic voice gives 2Eh. Here the key bit is left out and the drum starts
    // through the BDh write that follows.
    EXPECT_EQ(rig.log.last(0xB6), 0x0E);
}

TEST(AdlibDriver, SingleSlotDrumsTakeTheFirstHalfAndFollowTheirVolume)
{
    struct Case {
        int voice, slot;
    } cases[] = {{7, 16}, {8, 14}, {9, 17}, {10, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        DriverRig rig(1);
        // First half in FM connection: only the drum rule makes it follow the volume.
        rig.driver.setTimbre(c.voice, toTimbre(timbreValues({.ksl = 1, .attack = 9, .level = 0, .fm = 1},
                                                            {.attack = 2, .level = 30})));
        EXPECT_EQ(rig.log.last(0x60 + slotOffset[c.slot]), 0x90);
        EXPECT_EQ(rig.driver.slotValues[c.slot][3], 9);
        rig.log.clear();
        rig.driver.setVolume(c.voice, 0);
        // At volume 0 the level becomes 63, and with ksl 1 in the top bits the byte is 40h + 3Fh =
        // 7Fh. One write, as the drum has one slot.
        EXPECT_EQ(rig.log.writes, (std::vector<std::pair<int, int>>{{0x40 + slotOffset[c.slot], 0x7F}}));
    }
}

TEST(AdlibDriver, BassDrumModulatorInFmConnectionIgnoresTheVolume)
{
    DriverRig rig(1);
    // The bass drum has two slots and follows the melodic rule: slot 12 (register 50h) keeps level
    // 5, while slot 15 (53h) goes to 63.
    rig.driver.setTimbre(6, toTimbre(timbreValues({.level = 5, .fm = 1}, {.level = 5})));
    rig.log.clear();
    rig.driver.setVolume(6, 0);
    EXPECT_EQ(rig.log.writes, (std::vector<std::pair<int, int>>{{0x50, 5}, {0x53, 63}}));
}

// A voice number must lie from 0 up to the mode's voice count, 9 or 11. Pitch bend is stricter: in
// percussive mode it also refuses the single-slot drums, though they are valid voices for the
// other calls.
TEST(AdlibDriver, VoicesOutsideTheModeAreIgnored)
{
    const Timbre timbre = toTimbre(fmTimbre);
    struct Case {
        const char* what;
        int mode, voice;
        void (*call)(AdlibDriver&, int voice, const Timbre&);
    } cases[] = {
        {"setTimbre", 0, 9, [](AdlibDriver& d, int v, const Timbre& t) { d.setTimbre(v, t); }},
        {"setVolume", 0, 10, [](AdlibDriver& d, int v, const Timbre&) { d.setVolume(v, 100); }},
        {"setPitchBend", 0, 9, [](AdlibDriver& d, int v, const Timbre&) { d.setPitchBend(v, 0); }},
        {"noteOn", 0, 9, [](AdlibDriver& d, int v, const Timbre&) { d.noteOn(v, 60); }},
        {"noteOff", 0, 10, [](AdlibDriver& d, int v, const Timbre&) { d.noteOff(v); }},
        {"setTimbre", 1, 11, [](AdlibDriver& d, int v, const Timbre& t) { d.setTimbre(v, t); }},
        {"setVolume", 1, 15, [](AdlibDriver& d, int v, const Timbre&) { d.setVolume(v, 100); }},
        {"noteOn", 1, 11, [](AdlibDriver& d, int v, const Timbre&) { d.noteOn(v, 60); }},
        {"noteOff", 1, 12, [](AdlibDriver& d, int v, const Timbre&) { d.noteOff(v); }},
        {"setPitchBend drum 7", 1, 7, [](AdlibDriver& d, int v, const Timbre&) { d.setPitchBend(v, 0); }},
        {"setPitchBend drum 8", 1, 8, [](AdlibDriver& d, int v, const Timbre&) { d.setPitchBend(v, 0); }},
        {"setPitchBend drum 10", 1, 10, [](AdlibDriver& d, int v, const Timbre&) { d.setPitchBend(v, 0); }},
        {"negative voice", 0, -1, [](AdlibDriver& d, int v, const Timbre& t) { d.setTimbre(v, t); }},
        {"negative voice", 1, -3, [](AdlibDriver& d, int v, const Timbre&) { d.noteOn(v, 60); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " mode " << c.mode << " voice " << c.voice);
        DriverRig rig(c.mode);
        c.call(rig.driver, c.voice, timbre);
        EXPECT_TRUE(rig.log.writes.empty());
    }
    // The accepted neighbours do write.
    DriverRig rig(1);
    // Voice 6, the bass drum, sits just below the refused drums 7, 8 and 10. Its write shows that
    // the empty logs above come from the voice check.
    rig.driver.setPitchBend(6, 0);
    EXPECT_FALSE(rig.log.writes.empty());
}

TEST(AdlibDriver, SwitchingModeKeepsVoiceStateAndClearsDrumKeys)
{
    DriverRig rig(1);
    rig.driver.noteOn(2, 72);
    rig.driver.setVolume(2, 50);
    rig.driver.noteOn(9, 60);
    // Leaving percussive mode has to release the keyed cymbal and drop the mode bit, so BDh ends
    // at 0, while melodic voice 2 keeps its key, note and volume.
    rig.driver.setMode(0);
    EXPECT_EQ(rig.driver.percussionBits, 0);
    EXPECT_EQ(rig.log.last(0xBD), 0);
    EXPECT_EQ(rig.driver.voiceKey[2], 0x20);
    EXPECT_EQ(rig.driver.voiceNote[2], 60);
    EXPECT_EQ(rig.driver.voiceVolume[2], 50);
    EXPECT_EQ(rig.driver.voiceCount, 9);
}

TEST(AdlibDriver, GlobalParamsGoToBDAnd08)
{
    DriverRig rig(1);
    rig.driver.setGlobalParams(1, 1, 1);
    // BDh is shared: the two depth bits 80h and 40h are combined with the percussion bit 20h of
    // mode 1, giving E0h. The third flag goes to 08h as 40h.
    EXPECT_EQ(rig.log.writes, (std::vector<std::pair<int, int>>{{0xBD, 0xE0}, {0x08, 0x40}}));
}

TEST(AdlibDriver, WritesReachTheBoundChip)
{
    OplChip* chip = OplChip::create(3579545, 22050);
    ASSERT_NE(chip, nullptr);
    AdlibDriver driver;
    // The chip is bound before init(), so that the clearing writes and defaults reach it too. The
    // test creates the chip and destroys it itself.
    driver.chip = chip;
    driver.init();
    // The first slot has level 63, the quietest, so it barely modulates the second, which plays at
    // full level. Sustaining envelopes hold the tone while the peaks are measured.
    driver.setTimbre(0,
                     toTimbre(timbreValues({.mult = 1, .attack = 15, .sustaining = 1, .level = 63, .fm = 1},
                                           {.mult = 1, .attack = 15, .sustaining = 1, .level = 0})));
    driver.setVolume(0, 127);

    // Every call renders the next 1024 samples, so it also moves the chip on in time; extra or
    // reordered calls measure another stretch of sound.
    auto peak = [&] {
        int16_t samples[1024];
        chip->render(samples, 1024);
        int loudest = 0;
        for (int16_t s : samples)
            loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        return loudest;
    };
    EXPECT_EQ(peak(), 0);
    driver.noteOn(0, 69);
    EXPECT_GT(peak(), 1000);
    driver.setVolume(0, 0);
    peak();  // let the level change settle
    EXPECT_LT(peak(), 64);
    OplChip::destroy(chip);
}

TEST(AdlibDriver, ADriverGivenAnothersStateWritesWhatTheOriginalWrites)
{
    // The same calls after the copy: a driver that took over the remembered
    // values writes exactly what the original writes, through its own
    // observer, and keeps its own chip binding.
    auto drive = [](AdlibDriver& driver, int round) {
        driver.setTimbre(round % 7, toTimbre(fmTimbre));
        driver.setVolume(round % 11, 40 + round * 7);
        driver.setPitchBend(round % 9, 8192 + round * 900 - 4000);
        driver.noteOn(round % 11, 40 + round * 3);
        if (round % 3 == 0)
            driver.noteOff((round + 4) % 11);
        driver.setGlobalParams(round & 1, round & 2, round & 4);
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        DriverRig original(mode);
        for (int round = 0; round < 6; ++round)
            drive(original.driver, round);

        // Neither init() nor setMode() is called on the copy, so all it knows, the mode included,
        // comes from restoreState().
        AdlibDriver copy;
        RegisterLog copyLog;
        copyLog.attach(copy);
        int marker = 0;
        copy.chip = reinterpret_cast<OplChip*>(&marker);  // only compared, never written through
        copy.restoreState(original.driver.state());
        EXPECT_EQ(copy.chip, reinterpret_cast<OplChip*>(&marker));
        // The marker is no chip, so the binding is cleared before any call that would write
        // registers.
        copy.chip = nullptr;

        // The first six rounds only built up state. Both logs must cover rounds 6 to 13 alone to
        // be comparable.
        original.log.clear();
        for (int round = 6; round < 14; ++round) {
            drive(original.driver, round);
            drive(copy, round);
        }
        // Two empty logs would be equal as well, so this keeps the comparison from passing with
        // nothing written.
        ASSERT_FALSE(copyLog.writes.empty());
        EXPECT_EQ(copyLog.writes, original.log.writes);
    }
}

// The 28 values of a voice as the driver's defaults load it.
std::array<int, 28> defaultPair()
{
    const std::array<int, 28> values = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1,  // modulator
                                        0, 1, 1, 15, 7, 0, 2, 4, 0,  0, 0, 1, 0,  // carrier
                                        0, 0};
    return values;
}

// Copies the values into a std::array, so that whole timbres can be compared with one EXPECT_EQ.
std::array<int, 28> heldValues(const AdlibVoice& voice)
{
    std::array<int, 28> values{};
    for (int i = 0; i < 28; ++i)
        values[i] = voice.timbre.values[i];
    return values;
}

TEST(AdlibDriver, VoicesReportWhatEachMelodicVoiceHolds)
{
    DriverRig rig(0);
    AdlibDriver& driver = rig.driver;
    std::array<int, 28> wideWaves = fmTimbre;
    wideWaves[26] = 6;  // only the low 2 bits are used: 2
    wideWaves[27] = 7;  // 3
    driver.setTimbre(2, toTimbre(wideWaves), 14);
    driver.setVolume(2, 90);
    driver.noteOn(2, 64);
    // Stored as half-tone 0, since notes are held from 12 up, and so reported as 12 and not as the
    // 5 that was asked for.
    driver.noteOn(5, 5);
    driver.setVolume(7, 200);
    driver.setTimbre(9, toTimbre(fmTimbre), 3);  // no such voice in melodic mode

    // Reported notes are the stored half-tones plus 12: 64 is held as 52 and comes back as 64. The
    // report is fetched again after later calls to see their effect.
    AdlibVoices v = driver.voices();
    EXPECT_EQ(v.voiceCount, 9);
    EXPECT_FALSE(v.percussive);
    EXPECT_EQ(v.voices[2].note, 64);
    EXPECT_TRUE(v.voices[2].keyed);
    EXPECT_EQ(v.voices[2].volume, 90);
    EXPECT_EQ(v.voices[2].timbreTag, 14);
    EXPECT_EQ(v.voices[2].slotCount, 2);
    std::array<int, 28> expected = fmTimbre;
    expected[26] = 2;
    expected[27] = 3;
    EXPECT_EQ(heldValues(v.voices[2]), expected);
    EXPECT_EQ(v.voices[5].note, 12);  // notes below 12 play as 12
    EXPECT_TRUE(v.voices[5].keyed);
    EXPECT_EQ(v.voices[7].volume, 127);
    // The voices that were never keyed. Voice 7 is among them because a volume change alone leaves
    // its default timbre and its missing tag untouched.
    for (int voice : {0, 1, 3, 4, 6, 7, 8}) {
        SCOPED_TRACE(voice);
        EXPECT_FALSE(v.voices[voice].keyed);
        EXPECT_EQ(v.voices[voice].timbreTag, AdlibDriverState::NoTag);
        EXPECT_EQ(heldValues(v.voices[voice]), defaultPair());
    }

    // Keyed off, the voice keeps the pitch it rings out at.
    driver.noteOff(2);
    v = driver.voices();
    EXPECT_FALSE(v.voices[2].keyed);
    EXPECT_EQ(v.voices[2].note, 64);
    EXPECT_EQ(v.voices[2].timbreTag, 14);
}

TEST(AdlibDriver, VoicesReportWhatEachDrumHolds)
{
    // Drums share channels: 8 and 9 use channel 8, 7 and 10 use channel 7. Each pair therefore
    // always reports the same note, while key, volume and timbre are separate for each drum.
    DriverRig rig(1);
    AdlibDriver& driver = rig.driver;
    AdlibVoices v = driver.voices();
    EXPECT_EQ(v.voiceCount, 11);
    EXPECT_TRUE(v.percussive);
    // The mode tunes the tom-tom and cymbal's channel to half-tone 24 and the
    // snare and hi-hat's to 31: notes 36 and 43.
    EXPECT_EQ(v.voices[8].note, 36);
    EXPECT_EQ(v.voices[9].note, 36);
    EXPECT_EQ(v.voices[7].note, 43);
    EXPECT_EQ(v.voices[10].note, 43);

    // Note 50 is half-tone 38, so channel 7 goes to 38 + 7 = 45, which is reported as 45 + 12 = 57
    // for snare and hi-hat.
    driver.noteOn(8, 50);
    driver.setTimbre(7, toTimbre(fmTimbre), 3);
    driver.noteOn(7, 60);
    driver.noteOn(6, 40);
    driver.setVolume(10, 33);
    v = driver.voices();
    // The tom-tom note tunes channel 8, and channel 7 a fifth higher.
    EXPECT_EQ(v.voices[8].note, 50);
    EXPECT_TRUE(v.voices[8].keyed);
    EXPECT_EQ(v.voices[9].note, 50);
    EXPECT_FALSE(v.voices[9].keyed);
    EXPECT_EQ(v.voices[7].note, 57);  // the snare's own note changes no pitch
    EXPECT_TRUE(v.voices[7].keyed);
    EXPECT_EQ(v.voices[10].note, 57);
    EXPECT_FALSE(v.voices[10].keyed);
    EXPECT_EQ(v.voices[10].volume, 33);
    EXPECT_EQ(v.voices[6].note, 40);
    EXPECT_TRUE(v.voices[6].keyed);

    // A single-slot drum holds the first half of its timbre only.
    EXPECT_EQ(v.voices[7].slotCount, 1);
    EXPECT_EQ(v.voices[7].timbreTag, 3);
    // The 13 fields of the first slot sit at 0 to 12 and its waveform at 26. The second slot's
    // places, 13 to 25 and 27, must read 0.
    std::array<int, 28> firstHalf{};
    for (int i = 0; i < 13; ++i)
        firstHalf[i] = fmTimbre[i];
    firstHalf[26] = fmTimbre[26];
    EXPECT_EQ(heldValues(v.voices[7]), firstHalf);
    // The bass drum holds both slots of its default.
    EXPECT_EQ(v.voices[6].slotCount, 2);
    // The second slot starts at index 13, the last number of the first row.
    const std::array<int, 28> bassDrum = {0, 0, 0,  10, 4, 0, 8,  12, 11, 0, 0, 0, 1, 0,
                                          0, 0, 13, 4,  0, 6, 15, 0,  0,  0, 0, 1, 0, 0};
    EXPECT_EQ(heldValues(v.voices[6]), bassDrum);

    driver.noteOff(8);
    EXPECT_FALSE(driver.voices().voices[8].keyed);

    // A mode change loads the defaults: no voice holds a tagged timbre then.
    driver.setTimbre(1, toTimbre(fmTimbre), 5);
    // The mode is already 1, so this shows that setMode() reloads the default timbres and drops
    // the tags even without a change of mode. Volumes survive it: the hi-hat stays at 33.
    driver.setMode(1);
    v = driver.voices();
    for (int voice = 0; voice < 11; ++voice)
        EXPECT_EQ(v.voices[voice].timbreTag, AdlibDriverState::NoTag) << voice;
    EXPECT_EQ(v.voices[10].volume, 33);
}

}  // namespace
