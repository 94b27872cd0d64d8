#include "engine/block_renderer.h"

#include "base/play_state.h"
#include "counted_new.h"
#include "driver/adlib_driver.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "engine/song_seeker.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "opl/opl_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

// A sine-like voice that sounds at once and holds, so that any shift of a
// note in time changes the samples.
std::vector<BankInstrumentEntry> organBank()
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 4, .level = 40};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 4, .level = 0};
    return {{"ORGAN", timbreValues(modulator, carrier)}};
}

struct SongShape {
    int basicTempo = 120;
    int ticksPerBeat = 48;
    std::vector<uint8_t> events;
};

// Writes the song (and the bank beside it) into the folder; returns the song path.
std::string writeSong(FixtureFolder& folder, const std::string& name, const SongShape& shape)
{
    ImsHeaderFields header;
    header.basicTempo = shape.basicTempo;
    header.ticksPerBeat = shape.ticksPerBeat;
    header.totalTicks = 0;
    folder.writeBank(name + ".bnk", organBank());
    return folder.writeSong(name + ".ims", header, shape.events, {"ORGAN"});
}

// The callback's sequence for one song, from the first block to the end.
struct Played {
    std::vector<std::pair<int, int>> blocks;  // (PlayBank, PlayIndex) mixed, in order
    std::vector<int16_t> samples;
    std::vector<int> ticks;                  // slider value per block
    std::vector<std::pair<int, int>> lines;  // (block number, lyric line) handed to the viewer
    bool ended = false;                      // the last block was pulled
};

class EngineTest : public ::testing::Test {
protected:
    // Loads the song as the player does and plays at most maxBlocks callbacks.
    Played play(const std::string& song, const std::string& lyrics, int maxBlocks)
    {
        Played out;
        SongPlayer player(ring, control, driver);
        EXPECT_TRUE(player.load(replaceBnk(song), song, lyrics, nullptr));
        EXPECT_TRUE(player.startRendering());
        for (int n = 0; n < maxBlocks; ++n) {
            const std::pair<int, int> at(ring.PlayBank, ring.PlayIndex);
            const CallbackBlock block = pullBlock(ring, player.playing(), BlockBytes);
            if (!block.samples)
                break;
            out.blocks.push_back(at);
            out.samples.insert(out.samples.end(), block.samples, block.samples + BlockFrames);
            out.ticks.push_back(block.ticks);
            if (block.lyricLine >= 0) {
                EXPECT_NE(block.lyricText, nullptr);
                out.lines.emplace_back(n, block.lyricLine);
            }
            if (block.last) {
                out.ended = true;
                break;
            }
        }
        return out;
    }

    static std::string replaceBnk(const std::string& song) { return song.substr(0, song.size() - 3) + "bnk"; }

    FixtureFolder folder;
    // What every player of a test plays with, as the window's songs share
    // theirs: one ring, one set of playback values, one voice driver.
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
};

TEST(TickConversion, RoundsToTheNearestSampleWithHalvesUp)
{
    // q = tempo x ticks per beat; 1323000 samples per minute.
    struct Case {
        int64_t ticks, q, samples;
    } cases[] = {
        {48, 120 * 48, 11025},  // one beat at 120 bpm: half a second
        {24, 120 * 48, 5513},   // 5512.5 exactly: rounded up
        {1, 120 * 48, 230},     // 229.6875
        {0, 120 * 48, 0},
        {240, 60 * 96, 55125},
        // The largest q a file can produce, beyond 31 bits: basic tempo 65535
        // with a tempo event of 255 + 255/128, and 255 ticks per beat.
        {240 * 16, int64_t(65535 * 255 + ((65535 * 255) >> 7)) * 255, 1},
        // The longest delay a song can hold converted at the slowest tempo:
        // 1323000 x 251658240 needs 49 bits.
        {int64_t(240) * 1048576, 1, int64_t(1323000) * 240 * 1048576},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticksToSamples(c.ticks, c.q), c.samples) << c.ticks << " ticks at q " << c.q;
}

TEST(BlockRingState, ResetPutsEveryCursorBackForANewSong)
{
    BlockRing ring;
    ring.PlayBank = 1;
    ring.PlayIndex = 7;
    ring.EndBank = 1;
    ring.EndIndex = 3;
    ring.LyricCursor = 9;
    ring.TickCarry = int64_t(1) << 40;
    ring.LastLyricLine = 4;
    ring.EndPlayed = true;
    ring.PassSamples = 77;
    ring.RenderedSamples = 123456;
    ring.PassStart = 100000;
    ring.Pass = 3;
    ring.EndedAt = 120000;
    ring.RenderLyricLine = 2;
    ResetRenderState(ring);
    EXPECT_EQ(ring.PlayBank, 0);
    EXPECT_EQ(ring.PlayIndex, 0);
    EXPECT_EQ(ring.EndBank, -1);
    EXPECT_EQ(ring.EndIndex, -1);
    EXPECT_EQ(ring.LyricCursor, 0);
    EXPECT_EQ(ring.TickCarry, 0);
    EXPECT_EQ(ring.LastLyricLine, -1);
    EXPECT_FALSE(ring.EndPlayed);
    EXPECT_EQ(ring.PassSamples, 0);
    EXPECT_EQ(ring.RenderedSamples, 0);
    EXPECT_EQ(ring.PassStart, 0);
    EXPECT_EQ(ring.Pass, 0);
    EXPECT_EQ(ring.EndedAt, -1);
    EXPECT_EQ(ring.RenderLyricLine, -1);
}

TEST(BlockRingState, BanksAreAllocatedAndFreedWhole)
{
    BlockRing ring;
    EXPECT_FALSE(bankReady(ring, 0));
    ASSERT_TRUE(AllocBank(ring, 1));
    EXPECT_TRUE(bankReady(ring, 1));
    EXPECT_FALSE(bankReady(ring, 0));
    ASSERT_TRUE(AllocBank(ring, 1));  // again: keeps the blocks, leaks nothing
    FreeBank(ring, 1);
    FreeBank(ring, 1);  // freeing an absent bank is harmless
    for (const int16_t* block : ring.Blocks[1])
        EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(AllocBank(ring, 2));
}

TEST_F(EngineTest, SamplesMatchTheChipDrivenAtTheConvertedDelays)
{
    // Delays of 48, 24 and 1 ticks at tempo 120, 48 per beat: 11025, 5513 and
    // 230 samples. The first spans 21.5 blocks and the end of bank 0, so the
    // remainder is carried across blocks and banks.
    ImsEventBuilder events;
    events.program(0, 0)
        .noteOn(0, 60, 127)
        .wait(48)
        .noteOn(1, 64, 127)
        .program(1, 0)
        .wait(24)
        .noteOff(0, 60)
        .wait(1)
        .noteOn(0, 67, 100)
        .wait(24)
        .noteOn(2, 72, 127)
        .wait(48);
    const std::string song = writeSong(folder, "carry", {120, 48, events.finish()});

    Played played = play(song, "", 1000);
    ASSERT_TRUE(played.ended);
    // The end marker is met by the tick at sample 11025 + 5513 + 230 + 5513 = 22281,
    // in block 43: bank 0 of the ring's second round, index 3.
    ASSERT_EQ(played.blocks.size(), 44u);
    EXPECT_EQ(played.blocks.back(), std::make_pair(0, 3));

    // The same song driven by hand: a tick, then the chip for the documented
    // sample count, and after the end the chip alone.
    const std::map<int, int64_t> samplesFor{{48, 11025}, {24, 5513}, {1, 230}};
    std::vector<int16_t> expected(played.samples.size());
    control.state.store(Playing);
    {
        SongPlayer player(ring, control, driver);
        ASSERT_TRUE(player.load(replaceBnk(song), song, "", nullptr));
        size_t at = 0;
        while (at < expected.size() && control.state.load() == Playing) {
            int delay = static_cast<ImsSong&>(*player.song).tick();
            ASSERT_TRUE(samplesFor.count(delay)) << delay;
            size_t count = std::min<size_t>(samplesFor.at(delay), expected.size() - at);
            player.chip->render(expected.data() + at, int(count));
            at += count;
        }
        player.chip->render(expected.data() + at, int(expected.size() - at));
    }
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), long(expected.size()))
        << "the fixture must make sound for the comparison to mean anything";
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(played.samples[i], expected[i]) << "sample " << i;
}

TEST_F(EngineTest, BlocksCarryTheElapsedTicksOfTheirStartAndTheRemainderCarriesOn)
{
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(48).noteOn(0, 62, 127).wait(24).noteOff(0, 62).wait(48);
    const std::string song = writeSong(folder, "ticks", {120, 48, events.finish()});

    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(replaceBnk(song), song, "", nullptr));
    ASSERT_TRUE(player.startRendering());
    // Bank 0 holds 10240 of the first delay's 11025 samples.
    EXPECT_EQ(player.ring.TickCarry, 11025 - 10240);
    EXPECT_EQ(player.ring.BlockTicks[0][0], 0);  // rendering began before the first tick
    for (int i = 1; i < BankBlocks; ++i)
        EXPECT_EQ(player.ring.BlockTicks[0][i], 48) << i;

    RenderBank(player.ring, player.playing(), BlockBytes, 1);
    // Block 21 (bank 1, index 1) starts at 10752 < 11025; block 22 at 11264.
    EXPECT_EQ(player.ring.BlockTicks[1][0], 48);
    EXPECT_EQ(player.ring.BlockTicks[1][1], 48);
    EXPECT_EQ(player.ring.BlockTicks[1][2], 72);
    // The second delay, 5513 samples from 11025, runs to 16538, inside
    // block 32 (bank 1, index 12), where the tick meets the end marker.
    EXPECT_EQ(player.ring.BlockTicks[1][12], 72);
    EXPECT_EQ(player.ring.EndBank, 1);
    EXPECT_EQ(player.ring.EndIndex, 12);
}

TEST_F(EngineTest, EndInTheThirdBlockOfBank1PlaysBank0AndThreeBlocksThenStops)
{
    // Ticks at samples 0, 11025, 11255 and 11485; the last meets the end
    // marker inside block 22 = bank 1, index 2.
    ImsEventBuilder events;
    events.noteOn(0, 60, 127)
        .wait(48)
        .noteOn(0, 62, 127)
        .wait(1)
        .noteOn(0, 64, 127)
        .wait(1)
        .noteOn(0, 65, 127)
        .wait(5);
    const std::string song = writeSong(folder, "third", {120, 48, events.finish()});

    Played played = play(song, "", 1000);
    ASSERT_TRUE(played.ended);
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < BankBlocks; ++i)
        expected.emplace_back(0, i);
    expected.insert(expected.end(), {{1, 0}, {1, 1}, {1, 2}});
    EXPECT_EQ(played.blocks, expected);
    EXPECT_EQ(control.state.load(), Stopping);
}

TEST_F(EngineTest, TempoEventConvertsFromTheNextDelayOn)
{
    // The tempo doubles in the first tick; that tick's delay still converts at
    // 120 (11025 samples), the next at 240 (5513): the end marker is met at
    // sample 16538, in block 32 (bank 1, index 12). Converting the first delay
    // at 240 would end in block 21 instead.
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).tempo(2, 0).wait(48).noteOn(0, 62, 127).wait(48).noteOn(0, 64, 127).wait(48);
    const std::string song = writeSong(folder, "faster", {120, 48, events.finish()});
    Played played = play(song, "", 1000);
    ASSERT_TRUE(played.ended);
    EXPECT_EQ(played.blocks.size(), 33u);
    EXPECT_EQ(played.blocks.back(), std::make_pair(1, 12));
}

TEST_F(EngineTest, AfterTheLastBlockTheCallbackMixesNothingMore)
{
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(1);
    const std::string song = writeSong(folder, "short", {120, 48, events.finish()});

    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(replaceBnk(song), song, "", nullptr));
    ASSERT_TRUE(player.startRendering());
    const CallbackBlock last = pullBlock(ring, player.playing(), BlockBytes);
    ASSERT_NE(last.samples, nullptr);
    EXPECT_TRUE(last.last);
    EXPECT_EQ(control.state.load(), Stopping);
    // Until the device is paused the callback keeps coming.
    for (int n = 0; n < 3; ++n) {
        const CallbackBlock after = pullBlock(ring, player.playing(), BlockBytes);
        EXPECT_EQ(after.samples, nullptr);
        EXPECT_FALSE(after.last);
        EXPECT_EQ(ring.PlayBank, 0);
        EXPECT_EQ(ring.PlayIndex, 0);
    }
}

TEST_F(EngineTest, SongsThatCannotGoOnEndWithoutDividingByZeroOrLooping)
{
    ImsEventBuilder silent;
    silent.noteOn(0, 60, 127).wait(48);
    ImsEventBuilder tempoZero;  // a tempo event of multiplier 0 after one beat
    tempoZero.noteOn(0, 60, 127).tempo(0, 0).wait(48).noteOn(0, 62, 127).wait(48);
    ImsEventBuilder zeroPass;  // every delay of the song is 0
    zeroPass.noteOn(0, 60, 127).noteOn(1, 64, 127);
    ImsEventBuilder lastDelayOnly;
    lastDelayOnly.noteOn(0, 60, 127).noteOn(1, 64, 127).wait(5);

    struct Case {
        const char* name;
        SongShape shape;
        int repeat;
        bool ends;
        std::pair<int, int> last;
    } cases[] = {
        {"tempo0", {0, 48, silent.finish()}, NoRepeat, true, {0, 0}},
        {"beat0", {120, 0, silent.finish()}, NoRepeat, true, {0, 0}},
        {"tempo0repeat", {0, 48, silent.finish()}, RepeatThis, true, {0, 0}},
        // The tempo event's own delay still converts at 120: 11025 samples.
        {"tempoevent0", {120, 48, tempoZero.finish()}, NoRepeat, true, {1, 1}},
        {"zeropass", {120, 48, zeroPass.finish()}, RepeatThis, true, {0, 0}},
        {"zeropassnorepeat", {120, 48, zeroPass.finish()}, NoRepeat, true, {0, 0}},
        {"delayatend", {120, 48, lastDelayOnly.finish()}, RepeatThis, false, {}},
        // Event data that stop without an end marker: 10 ticks = 2297
        // samples, then nothing is left to read: block 4.
        {"noendmarker", {120, 48, {0x90, 60, 100, 10}}, NoRepeat, true, {0, 4}},
        {"noendmarkerrepeat", {120, 48, {0x90, 60, 100, 10}}, RepeatThis, true, {0, 4}},
        // A unit cut off by the end of the data gives one more tick (230 samples).
        {"cutoff", {120, 48, {0x90, 60, 100, 10, 0x91, 64}}, NoRepeat, true, {0, 4}},
        {"noevents", {120, 48, {}}, RepeatThis, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control.state.store(Playing);
        control.repeatMode.store(c.repeat);
        const std::string song = writeSong(folder, c.name, c.shape);
        Played played = play(song, "", 200);
        EXPECT_EQ(played.ended, c.ends);
        if (c.ends) {
            ASSERT_FALSE(played.blocks.empty());
            EXPECT_EQ(played.blocks.back(), c.last);
            EXPECT_EQ(control.state.load(), Stopping);
        } else {
            EXPECT_EQ(played.blocks.size(), 200u);
            EXPECT_EQ(control.state.load(), Playing);
        }
    }
}

// The length the playlist shows is what the player plays: for songs with
// tempo events, slow and fast tempos, long delays and the endings the renderer
// mends, the walk without a chip gives the number of samples played.
TEST_F(EngineTest, SongLengthIsTheNumberOfSamplesPlayed)
{
    ImsEventBuilder tempos;  // three tempo changes and a long delay chain
    tempos.noteOn(0, 60, 127).wait(48).tempo(2, 64).noteOn(0, 62, 127).wait(300);
    tempos.tempo(0, 32).noteOn(0, 64, 127).wait(20).tempo(1, 0).noteOff(0, 64).wait(96);
    ImsEventBuilder fast;  // ticks that round to no sample, and to one
    fast.tempo(255, 127).noteOn(0, 60, 127).wait(1).wait(1).wait(200).noteOff(0, 60).wait(7);
    ImsEventBuilder tempoZero;
    tempoZero.noteOn(0, 60, 127).tempo(0, 0).wait(48).noteOn(0, 62, 127).wait(48);
    ImsEventBuilder zeroPass;
    zeroPass.noteOn(0, 60, 127).noteOn(1, 64, 127);
    ImsEventBuilder exactBlock;  // 1 tick = 512 samples: the song ends on a block boundary
    exactBlock.noteOn(0, 60, 127).wait(1).wait(1);

    struct Case {
        const char* name;
        SongShape shape;
    } cases[] = {
        {"tempos", {120, 48, tempos.finish()}},
        {"fast", {65535, 255, fast.finish()}},
        {"slow", {1, 1, {0x90, 60, 100, 1, 0x80, 60, 0, 2, 0xFC}}},
        {"tempoevent0", {120, 48, tempoZero.finish()}},
        {"tempo0", {0, 48, tempos.finish()}},
        {"beat0", {120, 0, tempos.finish()}},
        {"zeropass", {120, 48, zeroPass.finish()}},
        {"noendmarker", {120, 48, {0x90, 60, 100, 10}}},
        {"cutoff", {120, 48, {0x90, 60, 100, 10, 0x91, 64}}},
        {"noevents", {120, 48, {}}},
        // 1323000 / (2584 x 1) = 512 samples a tick, rounded.
        {"exactblock", {2584, 1, exactBlock.finish()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeSong(folder, c.name, c.shape);
        // Values a song plays with, as the window's: the walk must leave them
        // and the song as it found them.
        PlayControl playedWith{Playing, NoRepeat, 0x90};
        ImsSong song;
        song.setControl(playedWith);
        ASSERT_TRUE(song.load(path));
        const int64_t length = songLengthSamples(song);
        EXPECT_EQ(playedWith.state.load(), Playing);
        EXPECT_EQ(playedWith.runningStatus.load(), 0x90);
        EXPECT_EQ(song.position(), 0);

        control.state = Playing;
        control.runningStatus = 0;

        const Played played = play(path, "", 1 << 20);
        ASSERT_TRUE(played.ended);
        EXPECT_EQ(length, static_cast<int64_t>(played.samples.size()));
        EXPECT_EQ(readSongInfo(path).lengthSamples, length);
    }
}

// The slowest song a small file can hold: its length is known without
// walking a sample at a time (30 hours of song in a few hundred ticks).
TEST(SongLength, SlowSongsAreMeasuredWithoutPlayingThem)
{
    FixtureFolder folder;
    ImsEventBuilder events;
    events.noteOn(0, 60, 127);
    for (int i = 0; i < 100; ++i)
        events.wait(480).noteOn(0, 60, 127);
    ImsHeaderFields header;
    header.basicTempo = 1;
    header.ticksPerBeat = 1;
    ImsSong song;
    song.setDriver(nullptr);
    ASSERT_TRUE(song.load(folder.writeSong("slow.ims", header, events.finish())));
    // 48000 ticks of a minute each, and the block the end falls in.
    const int64_t samples = int64_t(48000) * 1323000;
    EXPECT_EQ(songLengthSamples(song), (samples / BlockFrames + 1) * BlockFrames);
}

TEST_F(EngineTest, RepeatThisPlaysOnAndRestartsTheTicks)
{
    control.repeatMode.store(RepeatThis);
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(24).noteOn(0, 64, 127).wait(24);
    const std::string song = writeSong(folder, "loop", {120, 48, events.finish()});

    Played played = play(song, "", 200);
    EXPECT_FALSE(played.ended);
    EXPECT_EQ(control.state.load(), Playing);
    // A pass lasts 11026 samples (two delays of 5513), about 21.5 blocks: the
    // slider value climbs to 24 and falls back to 0 at each rewind.
    int falls = 0;
    for (size_t i = 1; i < played.ticks.size(); ++i) {
        EXPECT_LE(played.ticks[i], 24);
        if (played.ticks[i] < played.ticks[i - 1])
            ++falls;
    }
    EXPECT_GE(falls, 8);
}

TEST_F(EngineTest, RepeatThisShowsTheLyricsAgainOnEveryPass)
{
    control.repeatMode.store(RepeatThis);
    // Six delays of 8 ticks, 1838 samples each: a pass lasts about 21.5 blocks.
    ImsEventBuilder events;
    for (int i = 0; i < 6; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    const std::string song = writeSong(folder, "verse", {120, 48, events.finish()});
    IssContent content;
    content.lines = {"first", "second"};
    content.cues = {{0, 0}, {3, 1}};
    const std::string lyrics = folder.writeLyrics("verse.iss", content);

    Played played = play(song, lyrics, 200);
    EXPECT_FALSE(played.ended);
    ASSERT_GE(played.lines.size(), 16u);
    for (size_t i = 0; i < played.lines.size(); ++i)
        EXPECT_EQ(played.lines[i].second, int(i % 2)) << "line change " << i;
    // Each pass brings the first line back with the block that starts it,
    // the one where the slider falls back.
    std::vector<int> falls{0}, firstLines;
    for (size_t i = 1; i < played.ticks.size(); ++i) {
        if (played.ticks[i] < played.ticks[i - 1])
            falls.push_back(int(i));
    }
    for (const auto& [block, line] : played.lines) {
        if (line == 0)
            firstLines.push_back(block);
    }
    EXPECT_EQ(firstLines, falls);
}

TEST_F(EngineTest, LyricLinesChangeWithTheBlockThatIsHeard)
{
    // One tick of 8 every 1838 samples: elapsed 8 from block 1, 16 from
    // block 4, 24 from block 8, 32 from block 11.
    ImsEventBuilder events;
    for (int i = 0; i < 12; ++i)
        events.noteOn(0, 60 + i, 127).wait(8);
    const std::string song = writeSong(folder, "sing", {120, 48, events.finish()});
    IssContent content;
    content.lines = {"line zero", "line one", "line two"};
    content.cues = {
        {0, 0},  {1, 0},  // the same line again: shown once
        {2, 5},           // no such line: ignored, line 0 stays
        {3, -1},          // no line: ignored
        {4, 2},  {5, 1},
    };
    const std::string lyrics = folder.writeLyrics("sing.iss", content);

    Played played = play(song, lyrics, 1000);
    ASSERT_TRUE(played.ended);
    // Cue 4 (position 4) becomes due once elapsed / 8 reaches 4: block 11.
    // Cue 5 once it reaches 5: elapsed 40, from the tick at 7352 on: block 15.
    std::vector<std::pair<int, int>> expected{{0, 0}, {11, 2}, {15, 1}};
    EXPECT_EQ(played.lines, expected);
}

TEST_F(EngineTest, ANewSongShowsItsFirstLineEvenWhenThePreviousSongEndedOnIt)
{
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(8).noteOn(0, 62, 127).wait(8);
    const std::string song = writeSong(folder, "again", {120, 48, events.finish()});
    IssContent content;
    content.lines = {"only line"};
    content.cues = {{0, 0}, {100, 0}};
    const std::string lyrics = folder.writeLyrics("again.iss", content);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        control.state.store(Playing);
        Played played = play(song, lyrics, 1000);
        ASSERT_FALSE(played.lines.empty());
        EXPECT_EQ(played.lines.front(), std::make_pair(0, 0));
    }
}

TEST_F(EngineTest, RenderingAndTheCallbackAllocateNothing)
{
    ImsEventBuilder events;
    for (int i = 0; i < 40; ++i)
        events.noteOn(i % 9, 48 + i, 127).wait(3).noteOff(i % 9, 48 + i).wait(2);
    const std::string song = writeSong(folder, "busy", {120, 48, events.finish()});
    IssContent content;
    content.lines = {"a", "b"};
    content.cues = {{2, 0}, {6, 1}, {12, 0}};
    const std::string lyrics = folder.writeLyrics("busy.iss", content);

    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(replaceBnk(song), song, lyrics, nullptr));
    ASSERT_TRUE(player.startRendering());
    const long before = Allocations.load();
    int blocks = 0;
    const PlayingSong playing = player.playing();
    while (blocks < 1000) {
        ++blocks;
        if (pullBlock(ring, playing, BlockBytes).last)
            break;
    }
    EXPECT_EQ(Allocations.load(), before);
    EXPECT_GT(blocks, 20);  // the song reached the callback's refills
    EXPECT_EQ(control.state.load(), Stopping);
}

TEST_F(EngineTest, AfterASeekTheCallbackStillAllocatesNothing)
{
    ImsEventBuilder events;
    for (int i = 0; i < 60; ++i)
        events.noteOn(i % 9, 48 + i, 127).wait(3).noteOff(i % 9, 48 + i).wait(2);
    const std::string song = writeSong(folder, "sought", {120, 48, events.finish()});
    IssContent content;
    content.lines = {"a", "b"};
    content.cues = {{2, 0}, {6, 1}, {30, 0}};
    const std::string lyrics = folder.writeLyrics("sought.iss", content);

    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(replaceBnk(song), song, lyrics, nullptr));
    ASSERT_TRUE(player.enableSeeking());
    // The worker allocates its checkpoints; let it finish first.
    ASSERT_TRUE(player.seeker->waitForWorker(INT64_MAX, std::chrono::seconds(60)));
    ASSERT_TRUE(player.startRendering());
    for (int n = 0; n < 5; ++n)
        pullBlock(ring, player.playing(), BlockBytes);
    ASSERT_EQ(player.seeker->seek(3 * BlockFrames + 100).outcome, SeekOutcome::Moved);
    const long before = Allocations.load();
    int blocks = 0;
    const PlayingSong playing = player.playing();
    while (blocks < 1000) {
        ++blocks;
        if (pullBlock(ring, playing, BlockBytes).last)
            break;
    }
    EXPECT_EQ(Allocations.load(), before);
    EXPECT_GT(blocks, 40);  // both banks were rendered again after the seek
    EXPECT_EQ(control.state.load(), Stopping);
}

TEST_F(EngineTest, NothingIsRenderedUnlessPlaying)
{
    ImsEventBuilder events;
    events.noteOn(0, 60, 127).wait(48);
    events.noteOn(0, 62, 127).wait(48);
    const std::string song = writeSong(folder, "idle", {120, 48, events.finish()});
    SongPlayer player(ring, control, driver);
    ASSERT_TRUE(player.load(replaceBnk(song), song, "", nullptr));
    ASSERT_TRUE(player.startRendering());
    for (int state : {Stopping, Idle, SongEnded}) {
        control.state.store(state);
        const int64_t carry = player.ring.TickCarry;
        const int elapsed = player.song->elapsedTicks();
        RenderBank(player.ring, player.playing(), BlockBytes, 1);
        EXPECT_EQ(player.ring.TickCarry, carry) << state;
        EXPECT_EQ(player.song->elapsedTicks(), elapsed) << state;
        EXPECT_EQ(player.ring.EndBank, -1) << state;
    }
}

}  // namespace
