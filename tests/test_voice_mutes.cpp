// Mute and solo as the renderer applies them, and what it notes of the voices
// with each block: songs rendered whole with each voice alone, with every
// voice, with mutes changed in the middle of a note and over a seek.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "driver/voice_set.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "engine/song_seeker.h"
#include "engine/voice_use.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sounds at once and holds while keyed: a muted stretch and its return are
// plain to see in the samples. Both slots are heard (fm 0 is additive), each
// at the level given: at 0 a voice comes near 8168, and a few at once clip.
std::array<int, 28> organ(int level)
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    return timbreValues(modulator, carrier);
}

// A drum timbre: loud, quick, both slots set so either half serves.
std::array<int, 28> drum()
{
    OperatorSpec op{.mult = 1, .feedback = 4, .attack = 15, .sustain = 2, .decay = 4, .release = 5};
    return timbreValues(op, op);
}

struct SongCase {
    const char* name;
    bool percussive;
    // The carrier's level of the melodic instrument: 0 is full, and with
    // enough voices at once the mix clips.
    int level;
    int melodicVoices;              // voices 0.. that play melodies
    bool drums;                     // percussive mode: all five drums play
    bool clips;                     // the mix reaches the 16-bit limits
    std::vector<int> silentVoices;  // voices that never sound
};

// Each melodic voice plays its own notes, with two instruments taking turns
// on voice 0; in percussive mode the five drums strike in turn.
std::string writeCaseSong(const FixtureFolder& folder, const SongCase& c)
{
    folder.writeBank(std::string(c.name) + ".bnk",
                     {{"ORGAN", organ(c.level)}, {"FLUTE", organ(c.level + 8)}, {"DRUM", drum()}});
    ImsEventBuilder events;
    for (int v = 0; v < c.melodicVoices; ++v)
        events.program(v, 0).volume(v, 127);
    if (c.drums)
        for (int v = 6; v <= 10; ++v)
            events.program(v, 2).volume(v, 127);
    for (int step = 0; step < 6; ++step) {
        if (step == 3)
            events.program(0, 1);
        for (int v = 0; v < c.melodicVoices; ++v)
            events.noteOn(v, 48 + v * 3 + step, 120);
        if (c.drums)
            events.noteOn(6 + step % 5, 60, 127);
        events.wait(24);
        for (int v = 0; v < c.melodicVoices; ++v)
            events.noteOff(v, 48 + v * 3 + step);
        if (c.drums)
            events.noteOff(6 + step % 5, 60);
        events.wait(6);
    }
    ImsHeaderFields header;
    header.soundMode = c.percussive ? 1 : 0;
    return folder.writeSong(std::string(c.name) + ".ims", header, events.wait(24).finish(),
                            {"ORGAN", "FLUTE", "DRUM"});
}

std::string bankOf(const std::string& song)
{
    return song.substr(0, song.size() - 3) + "bnk";
}

// The song from its start to its end, as the device is handed it.
std::vector<int16_t> render(const std::string& song, uint32_t mask, bool watch = false)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    control.muteMask = mask;
    control.watchVoices = watch;
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    EXPECT_TRUE(player.load(bankOf(song), song, "", nullptr));
    EXPECT_TRUE(player.startRendering());
    std::vector<int16_t> samples;
    for (;;) {
        const CallbackBlock block = pullBlock(ring, player.playing(), BlockBytes);
        if (!block.samples)
            break;
        EXPECT_EQ(block.voices != nullptr, watch);
        samples.insert(samples.end(), block.samples, block.samples + block.frames);
        if (block.last)
            break;
    }
    return samples;
}

const SongCase songCases[] = {
    {"melodic", false, 16, 4, false, false, {4, 5, 6, 7, 8}},
    {"melodicloud", false, 0, 9, false, true, {}},
    {"percussive", true, 16, 3, true, false, {3, 4, 5}},
    {"percussiveloud", true, 0, 6, true, true, {}},
};

TEST(VoiceMutes, EachVoiceAloneAddsUpToTheMixWhereItDoesNotClip)
{
    for (const SongCase& c : songCases) {
        SCOPED_TRACE(c.name);
        FixtureFolder folder;
        const std::string song = writeCaseSong(folder, c);
        const std::vector<int16_t> mix = render(song, 0);
        ASSERT_GT(mix.size(), 10000u);
        const int voices = c.percussive ? 11 : 9;
        std::vector<int64_t> sum(mix.size(), 0);
        for (int v = 0; v < voices; ++v) {
            const std::vector<int16_t> alone = render(song, muteMaskFor({}, VoiceSet().with(v)));
            ASSERT_EQ(alone.size(), mix.size()) << "voice " << v;
            const bool silent = std::all_of(alone.begin(), alone.end(), [](int16_t s) { return s == 0; });
            const bool meantSilent =
                std::find(c.silentVoices.begin(), c.silentVoices.end(), v) != c.silentVoices.end();
            EXPECT_EQ(silent, meantSilent) << "voice " << v;
            for (size_t i = 0; i < mix.size(); ++i)
                sum[i] += alone[i];
        }
        size_t clipped = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            if (sum[i] > 32767 || sum[i] < -32768) {
                ++clipped;
                // The chip clips the whole mix, never a voice alone.
                EXPECT_EQ(mix[i], sum[i] > 0 ? 32767 : -32768) << "sample " << i;
            } else {
                ASSERT_EQ(mix[i], sum[i]) << "sample " << i;
            }
        }
        EXPECT_EQ(clipped > 0, c.clips) << clipped << " samples clip";
    }
}

TEST(VoiceMutes, NoMutesAndWatchingTheVoicesLeaveTheSamplesAsTheyWere)
{
    for (const SongCase& c : songCases) {
        SCOPED_TRACE(c.name);
        FixtureFolder folder;
        const std::string song = writeCaseSong(folder, c);
        const std::vector<int16_t> plain = render(song, 0);
        EXPECT_EQ(render(song, 0, true), plain);
        // A muted voice the mode lacks changes nothing either.
        if (!c.percussive) {
            EXPECT_EQ(render(song, muteMaskFor(VoiceSet().with(9).with(10), {})), plain);
        }
        // Every voice muted is silence of the same length.
        const std::vector<int16_t> none = render(song, VoiceSet::allOf(true).bits());
        EXPECT_EQ(none.size(), plain.size());
        EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](int16_t s) { return s == 0; }));
    }
}

// Plays the song through the callback's pull, changing the mask before given
// blocks and seeking before others, as the window does while one listens.
struct Step {
    int block;            // before pulling this block (counted from 0)
    uint32_t mask;        // the mask from then on
    int64_t seekTo = -1;  // and, when not -1, a seek to this sample first
};

std::vector<int16_t> playWithSteps(const std::string& song, const std::vector<Step>& steps, int blocks)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    EXPECT_TRUE(player.load(bankOf(song), song, "", nullptr));
    EXPECT_TRUE(player.enableSeeking(false));
    EXPECT_TRUE(player.startRendering());
    std::vector<int16_t> samples;
    for (int n = 0; n < blocks; ++n) {
        for (const Step& step : steps) {
            if (step.block != n)
                continue;
            control.muteMask = step.mask;
            // The mask reaches what is heard from the block heard next: the
            // window plays on from there as a seek does.
            const int64_t to = step.seekTo >= 0 ? step.seekTo : player.seeker->heardPosition();
            EXPECT_EQ(player.seeker->seek(to).outcome, SeekOutcome::Moved);
        }
        const CallbackBlock block = pullBlock(ring, player.playing(), BlockBytes);
        if (!block.samples)
            break;
        samples.insert(samples.end(), block.samples, block.samples + block.frames);
        if (block.last)
            break;
    }
    return samples;
}

TEST(VoiceMutes, AVoiceMutedInTheMiddleOfANoteComesBackWhereItWouldHaveBeenAcrossASeek)
{
    for (const SongCase& c : songCases) {
        SCOPED_TRACE(c.name);
        FixtureFolder folder;
        const std::string song = writeCaseSong(folder, c);
        const std::vector<int16_t> plain = render(song, 0);
        const uint32_t oneMuted = muteMaskFor(VoiceSet().with(0), {});
        const std::vector<int16_t> muted = render(song, oneMuted);
        ASSERT_NE(muted, plain);
        // Blocks of 512: the first note of voice 0 holds over blocks 1..11.
        // Muted at block 3, the song goes back to block 1 (sample 512 + 100,
        // off the grid), and the voice returns at the 12th block pulled.
        const std::vector<int16_t> heard =
            playWithSteps(song, {{3, oneMuted}, {6, oneMuted, 612}, {12, 0}}, 20);
        ASSERT_EQ(heard.size(), size_t(20 * BlockFrames));
        auto same = [&](const std::vector<int16_t>& from, size_t at, int64_t source, size_t count) {
            return std::equal(heard.begin() + long(at), heard.begin() + long(at + count),
                              from.begin() + source);
        };
        EXPECT_TRUE(same(plain, 0, 0, 3 * BlockFrames));
        EXPECT_TRUE(same(muted, 3 * BlockFrames, 3 * BlockFrames, 3 * BlockFrames));
        EXPECT_TRUE(same(muted, 6 * BlockFrames, 612, 6 * BlockFrames));
        const int64_t back = 612 + 6 * BlockFrames;
        EXPECT_TRUE(same(plain, 12 * BlockFrames, back, 8 * BlockFrames));
        // The note held on: the voice is back mid-note, not silent.
        EXPECT_FALSE(same(muted, 12 * BlockFrames, back, 8 * BlockFrames));
    }
}

TEST(VoiceMutes, WatchedBlocksCarryEachVoicesInstrumentNoteAndLevel)
{
    const SongCase c = songCases[2];  // percussive, three melodic voices
    FixtureFolder folder;
    const std::string song = writeCaseSong(folder, c);
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    control.watchVoices = true;
    control.muteMask = muteMaskFor(VoiceSet().with(1), {});
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(bankOf(song), song, "", nullptr));
    ASSERT_TRUE(player.startRendering());
    // Block 2 lies within the first step: melodic voices 0..2 hold notes
    // 48, 51, 54 with ORGAN, the bass drum is struck, the other drums rest.
    CallbackBlock block;
    for (int n = 0; n <= 2; ++n)
        block = pullBlock(ring, player.playing(), BlockBytes);
    ASSERT_NE(block.voices, nullptr);
    const BlockVoices& v = *block.voices;
    EXPECT_TRUE(v.percussive);
    EXPECT_EQ(v.count, 11);
    for (int voice = 0; voice < 3; ++voice) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(v.voice[voice].instrument, 0);
        EXPECT_EQ(v.voice[voice].note, 48 + voice * 3);
        EXPECT_TRUE(v.voice[voice].keyed);
        // Metered whether muted or not.
        EXPECT_GT(v.voice[voice].peak, 100);
    }
    EXPECT_EQ(v.voice[3].instrument, -1);
    EXPECT_FALSE(v.voice[3].keyed);
    EXPECT_EQ(v.voice[3].peak, 0);
    EXPECT_EQ(v.voice[6].instrument, 2);
    EXPECT_TRUE(v.voice[6].keyed);
    EXPECT_FALSE(v.voice[7].keyed);
    // Unwatched blocks carry nothing.
    control.watchVoices = false;
    for (int n = 0; n < 40; ++n)
        block = pullBlock(ring, player.playing(), BlockBytes);
    EXPECT_EQ(block.voices, nullptr);
}

TEST(VoiceUse, ListsEachVoicesInstrumentsInTheOrderItFirstSoundsThem)
{
    FixtureFolder folder;
    folder.writeBank("use.bnk", {{"ORGAN", organ(0)}, {"FLUTE", organ(8)}, {"DRUM", drum()}});
    ImsEventBuilder events;
    // Voice 0: FLUTE, then ORGAN, then FLUTE again (listed once). Voice 1
    // takes ORGAN but never sounds it, then sounds DRUM in a note that ends
    // in the same tick. Voice 2 plays with the default timbre. The snare
    // drum sounds DRUM, the hi-hat nothing.
    events.program(0, 1).noteOn(0, 60, 100).program(1, 0).noteOn(2, 50, 100).wait(10);
    events.noteOff(0, 60).program(0, 0).noteOn(0, 62, 100).program(1, 2).noteOn(1, 40, 90).noteOff(1, 40);
    events.program(7, 2).noteOn(7, 60, 100).wait(10);
    events.noteOff(0, 62).program(0, 1).noteOn(0, 64, 100).wait(10).noteOff(0, 64).wait(5);
    ImsHeaderFields header;
    header.soundMode = 1;
    const std::string path = folder.writeSong("use.ims", header, events.finish(), {"ORGAN", "FLUTE", "DRUM"});
    ImsSong song;
    ASSERT_TRUE(song.load(path));
    InstrumentBank bank;
    ASSERT_TRUE(bank.load(folder.path("use.bnk")));
    ASSERT_TRUE(song.bindInstruments(bank, nullptr));
    const int positionBefore = song.position();
    const VoiceUse use = voiceUse(song);
    EXPECT_EQ(song.position(), positionBefore);
    EXPECT_TRUE(use.percussive);
    EXPECT_EQ(use.voiceCount, 11);
    EXPECT_EQ(use.instruments[0], (std::vector<int>{1, 0}));
    EXPECT_EQ(use.instruments[1], (std::vector<int>{2}));
    EXPECT_EQ(use.instruments[2], (std::vector<int>{-1}));
    EXPECT_EQ(use.instruments[7], (std::vector<int>{2}));
    for (int v : {3, 4, 5, 6, 8, 9, 10})
        EXPECT_TRUE(use.instruments[v].empty()) << v;
}

}  // namespace
