// Seeking against the straight render: a generated melodic and a generated
// percussive song, with lyrics, are played from their start, and sought in
// at the positions that go wrong first (the very start, a block boundary and
// its neighbours, the middle, the last block, past the end, a negative
// position, inside the second pass of Repeat This). From the position on the
// samples, the slider values, the positions and the lyric lines must be
// those of the straight render, with the worker's checkpoints, with dense
// checkpoints and with none at all.
//
// The straight render's values at any sample come from the same renderer
// run with blocks of one sample: what a block starting at that sample would
// carry.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/playback_checkpoint.h"
#include "engine/song_player.h"
#include "engine/song_seeker.h"
#include "fixture_builder.h"
#include "formats/ims_song.h"
#include "formats/iss_lyrics.h"
#include "opl/opl_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Instruments that keep sounding, with vibrato, tremolo and feedback, so that
// any shift in time or in chip state changes the samples.
std::vector<BankInstrumentEntry> seekBank()
{
    return {
        {"ORGAN",
         timbreValues({.mult = 2, .feedback = 3, .attack = 15, .sustaining = 1, .release = 4, .level = 30},
                      {.mult = 1, .attack = 14, .sustaining = 1, .release = 5, .vib = 1})},
        {"BELL",
         timbreValues({.mult = 7, .attack = 15, .sustain = 6, .decay = 3, .release = 3, .level = 24},
                      {.mult = 2, .attack = 15, .sustain = 9, .decay = 2, .release = 4, .am = 1}, 1, 2)},
        {"PAD",
         timbreValues({.mult = 1, .feedback = 6, .attack = 6, .sustaining = 1, .release = 2, .level = 20},
                      {.mult = 1, .attack = 5, .sustaining = 1, .release = 2, .am = 1, .vib = 1}, 3, 0)},
        {"KIT", timbreValues({.mult = 0, .attack = 15, .sustain = 4, .decay = 6, .release = 6, .level = 10},
                             {.mult = 1, .attack = 15, .sustain = 5, .decay = 5, .release = 6})},
    };
}

// About eight seconds: notes on changing voices every 1 to 9 ticks, bends,
// volumes, program changes, two tempo changes and a held stretch.
std::vector<uint8_t> seekEvents(bool percussive)
{
    ImsEventBuilder events;
    const int voices = percussive ? 11 : 9;
    for (int v = 0; v < voices; ++v)
        events.program(v, v % 4);
    for (int step = 0; step < 140; ++step) {
        const int v = (step * 5) % voices;
        events.noteOn(v, 40 + (step * 7) % 40, 70 + step % 57);
        if (step % 3 == 0)
            events.pitchBend((v + 2) % 9, 8192 + (step * 397) % 3000 - 1500);
        if (step % 7 == 0)
            events.volume((v + 1) % voices, 60 + step % 60);
        if (step % 11 == 0)
            events.program((v + 3) % voices, step % 4);
        if (step == 50)
            events.tempo(1, 64);
        if (step == 100)
            events.tempo(0, 100);
        events.wait(step == 70 ? 60 : 1 + (step * 13) % 9);
        if (step % 4 == 1)
            events.noteOff(v, 40 + (step * 7) % 40);
    }
    return events.finish();
}

// Sorted cues, some naming no line, two with the same line, the last one due
// well before the end.
IssContent seekLyrics()
{
    IssContent content;
    content.lines = {"one", "two", "three"};
    content.cues = {{0, 0}, {6, 1}, {13, 1}, {20, -1}, {31, 2}, {44, 5}, {58, 0}, {71, 2}};
    return content;
}

struct SeekSong {
    FixtureFolder folder;
    std::string bank, song, lyrics;
};

// leadingData: the events open with a note and a delay under the running
// status the song before left behind, as a song may.
std::unique_ptr<SeekSong> makeSong(bool percussive, bool leadingData = false)
{
    auto files = std::make_unique<SeekSong>();
    ImsHeaderFields header;
    header.soundMode = percussive ? 1 : 0;
    header.basicTempo = 120;
    header.ticksPerBeat = 48;
    std::vector<uint8_t> events = seekEvents(percussive);
    if (leadingData)
        events.insert(events.begin(), {64, 110, 9});
    files->bank = files->folder.writeBank("seek.bnk", seekBank());
    files->song = files->folder.writeSong("seek.ims", header, events, {"ORGAN", "BELL", "PAD", "KIT"});
    files->lyrics = files->folder.writeLyrics("seek.iss", seekLyrics());
    return files;
}

// The song loaded into a player with a ring, playback values and driver of its own.
struct OwnPlayer {
    BlockRing ring;
    PlayControl control;
    AdlibDriver driver;
    std::unique_ptr<SongPlayer> player;

    OwnPlayer(const SeekSong& files, int repeatMode)
    {
        control.state = Playing;
        control.repeatMode = repeatMode;
        control.runningStatus = 0;
        player = std::make_unique<SongPlayer>(ring, control, driver);
        EXPECT_TRUE(player->load(files.bank, files.song, files.lyrics, nullptr));
    }
};

// What the callback hands over, block by block.
struct Heard {
    std::vector<int16_t> samples;  // only the samples that belong to the song
    std::vector<int> ticks;
    std::vector<int64_t> positions;
    std::vector<int> lines;  // the line on show after each block
    bool ended = false;
};

Heard playOut(SongPlayer& player, int lineOnShow, int blocks)
{
    Heard heard;
    const PlayingSong song = player.playing();
    for (int n = 0; n < blocks; ++n) {
        const CallbackBlock block = pullBlock(player.ring, song, BlockBytes);
        if (!block.samples)
            break;
        heard.samples.insert(heard.samples.end(), block.samples, block.samples + block.frames);
        heard.ticks.push_back(block.ticks);
        heard.positions.push_back(block.position);
        if (block.lyricLine >= 0)
            lineOnShow = block.lyricLine;
        heard.lines.push_back(lineOnShow);
        if (block.last) {
            heard.ended = true;
            break;
        }
    }
    return heard;
}

// The straight render's values for a block starting at any sample.
struct Timeline {
    std::vector<int16_t> samples;
    std::vector<int> ticks;
    std::vector<int> cues;
    std::vector<int64_t> rewinds;  // the samples where the song rewound
    // After the song's end: the ticks the end marker's delay brought, and the
    // cue due then.
    int ticksAfterEnd = 0, cueAfterEnd = -1;

    int tickAt(int64_t x) const { return x < int64_t(ticks.size()) ? ticks[size_t(x)] : ticksAfterEnd; }
    int cueAt(int64_t x) const { return x < int64_t(cues.size()) ? cues[size_t(x)] : cueAfterEnd; }
    // The position of sample x in its pass: a pass begins at the sample where
    // the song rewinds.
    int64_t positionAt(int64_t x) const
    {
        int64_t start = 0;
        for (int64_t r : rewinds)
            if (r <= x)
                start = r;
        return x - start;
    }
    int64_t passStartAt(int64_t x) const { return x - positionAt(x); }
};

Timeline timelineOf(const SeekSong& files, int repeatMode, int64_t limit)
{
    Timeline line;
    OwnPlayer own(files, repeatMode);
    SongPlayer& player = *own.player;
    EXPECT_TRUE(AllocBank(own.ring, 0) && AllocBank(own.ring, 1));
    for (int bank = 0; int64_t(line.ticks.size()) < limit; bank = 1 - bank) {
        RenderBank(own.ring, player.playing(), FrameBytes, bank);
        const int last = own.ring.EndBank == bank ? own.ring.EndIndex : BankBlocks - 1;
        for (int i = 0; i <= last; ++i) {
            line.samples.push_back(own.ring.Blocks[bank][i][0]);
            line.ticks.push_back(own.ring.BlockTicks[bank][i]);
            line.cues.push_back(own.ring.BlockLyric[bank][i]);
        }
        if (own.ring.EndBank >= 0) {
            line.ticksAfterEnd = player.song->elapsedTicks();
            line.cueAfterEnd = player.lyrics->findCue(0, line.ticksAfterEnd);
            break;
        }
    }
    // Elapsed ticks fall back to 0 only where the song rewinds: in the tick
    // made at the sample before the fall.
    for (size_t x = 1; x < line.ticks.size(); ++x)
        if (line.ticks[x] < line.ticks[x - 1])
            line.rewinds.push_back(int64_t(x) - 1);
    return line;
}

// The line on show after each of `blocks` blocks starting at s, s + 512, ...,
// when the song was heard on the straight grid before s; and the line on
// show from s on, before the first of them.
std::vector<int> expectedLines(const Timeline& line, const IssLyrics& lyrics, int64_t s, size_t blocks,
                               int& atStart)
{
    int shown = -1;
    for (int64_t b = 0; b < s; b += BlockFrames) {
        const int l = cueLine(&lyrics, line.cueAt(b));
        if (l >= 0)
            shown = l;
    }
    std::vector<int> lines;
    for (size_t j = 0; j < blocks; ++j) {
        const int l = cueLine(&lyrics, line.cueAt(s + int64_t(j) * BlockFrames));
        if (l >= 0)
            shown = l;
        if (j == 0)
            atStart = shown;
        lines.push_back(shown);
    }
    return lines;
}

// Where checkpoints come from.
enum class Checkpoints { Worker, Dense, None };
const char* nameOf(Checkpoints c)
{
    return c == Checkpoints::Worker ? "worker" : c == Checkpoints::Dense ? "dense" : "none";
}

struct Sought {
    SeekResult result;
    std::string lyricText;  // the result's line, kept beyond the player's life
    Heard before;           // the blocks played before the seek
    Heard after;
};

// Plays `preroll` blocks, seeks (to a position, or by an offset), and plays on.
Sought playAndSeek(const SeekSong& files, int repeatMode, Checkpoints checkpoints, int preroll, bool byOffset,
                   int64_t where, int blocks, int64_t needed)
{
    Sought sought;
    OwnPlayer own(files, repeatMode);
    SongPlayer& player = *own.player;
    SongSeeker::Settings settings;
    settings.playAhead = checkpoints != Checkpoints::None;
    if (checkpoints == Checkpoints::Dense)
        settings.interval = 7 * BlockFrames;
    player.seeker = std::make_unique<SongSeeker>(player.ring, player.playing(), settings);
    if (checkpoints != Checkpoints::None) {
        EXPECT_TRUE(player.seeker->waitForWorker(needed, 60s));
        EXPECT_GE(player.seeker->figures().checkpoints, 2u);
    }
    EXPECT_TRUE(player.startRendering());
    sought.before = playOut(player, -1, preroll);
    EXPECT_EQ(int(sought.before.ticks.size()), preroll);
    sought.result = byOffset ? player.seeker->seekBy(where) : player.seeker->seek(where);
    if (sought.result.lyricText)
        sought.lyricText.assign(reinterpret_cast<const char*>(sought.result.lyricText), IssLyrics::LineSize);
    sought.after = playOut(player, sought.result.lyricLine, blocks);
    return sought;
}

TEST(SongSeekerTest, FromTheSoughtSampleOnTheSongPlaysAsFromItsStart)
{
    for (bool percussive : {false, true}) {
        SCOPED_TRACE(percussive ? "percussive" : "melodic");
        const auto files = makeSong(percussive);
        IssLyrics lyrics;
        ASSERT_TRUE(lyrics.load(files->lyrics));

        OwnPlayer straightPlayer(*files, NoRepeat);
        ASSERT_TRUE(straightPlayer.player->startRendering());
        const Heard straight = playOut(*straightPlayer.player, -1, 100000);
        ASSERT_TRUE(straight.ended);
        const int64_t length = int64_t(straight.samples.size());
        ASSERT_GT(length, 6 * SampleRate);
        const Timeline line = timelineOf(*files, NoRepeat, length + BlockFrames);
        // Blocks of one sample render the very same samples.
        ASSERT_GE(line.samples.size(), straight.samples.size() - BlockFrames);
        ASSERT_TRUE(std::equal(line.samples.begin(), line.samples.end(), straight.samples.begin()));

        const int64_t middle = length / 2 | 1;
        // Heard while line 2 shows, sought back to where line 1 shows and
        // line 2 comes next: the line on show before the seek must not hide
        // that change.
        auto firstSampleAt = [&](int ticks) {
            return int64_t(
                std::find_if(line.ticks.begin(), line.ticks.end(), [&](int t) { return t >= ticks; }) -
                line.ticks.begin());
        };
        const int heardOnLineTwo = int(firstSampleAt(300) / BlockFrames) + 1;
        const int64_t lineOneAt = firstSampleAt(130) + 5;
        ASSERT_EQ(straight.lines[size_t(heardOnLineTwo) - 1], 2);
        ASSERT_EQ(straight.lines[size_t(lineOneAt / BlockFrames)], 1);
        struct Case {
            const char* name;
            int preroll;    // blocks heard before the seek
            bool byOffset;  // seekBy instead of seek
            int64_t where;
            int64_t target;  // the song's sample sought; -1: past the end
        } cases[] = {
            {"start", 0, false, 0, 0},
            {"one sample", 0, false, 1, 1},
            {"block boundary", 0, false, BlockFrames, BlockFrames},
            {"before a block boundary", 0, false, BlockFrames - 1, BlockFrames - 1},
            {"after a bank boundary", 0, false, 10240 + 1, 10240 + 1},
            {"middle, forward", 30, false, middle, middle},
            {"middle, backward", 200, false, middle, middle},
            {"back to the start", 200, false, 0, 0},
            {"back into an earlier line", heardOnLineTwo, false, lineOneAt, lineOneAt},
            {"negative", 120, false, -5000, 0},
            // Off the grid, through the end: the straight render's last
            // block ends inside the block the song ends in, or in the next.
            {"through the end, one sample off", 10, false, length - 20 * BlockFrames - 1,
             length - 20 * BlockFrames - 1},
            {"through the end, a block less one off", 10, false, length - 21 * BlockFrames + 1,
             length - 21 * BlockFrames + 1},
            {"last block", 10, false, length - BlockFrames, length - BlockFrames},
            {"last sample", 10, false, length - 1, length - 1},
            {"inside the last block", 10, false, length - 300, length - 300},
            {"at the end", 10, false, length, -1},
            {"past the end", 10, false, length + 50000, -1},
            {"forward by 5 s", 40, true, 5 * SampleRate, 40 * BlockFrames + 5 * SampleRate},
            {"back by 1 s", 150, true, -SampleRate, 150 * BlockFrames - SampleRate},
            {"back by more than was heard", 20, true, -30 * SampleRate, 0},
            {"forward past the end", 300, true, 30 * SampleRate, -1},
        };
        // Blocks heard after the seek: enough to cross a bank refill and,
        // near the end, to play the song out.
        const int after = 60;
        for (const Case& c : cases) {
            std::vector<Sought> runs;
            for (Checkpoints checkpoints : {Checkpoints::Worker, Checkpoints::Dense, Checkpoints::None}) {
                SCOPED_TRACE(testing::Message() << c.name << ", checkpoints: " << nameOf(checkpoints));
                runs.push_back(playAndSeek(*files, NoRepeat, checkpoints, c.preroll, c.byOffset, c.where,
                                           after, length));
                const Sought& run = runs.back();
                if (c.target < 0) {
                    // Nothing changes: the song plays on from the block heard next.
                    EXPECT_EQ(run.result.outcome, SeekOutcome::PastEnd);
                    const int64_t heard = int64_t(c.preroll) * BlockFrames;
                    ASSERT_EQ(int64_t(run.after.samples.size()),
                              std::min<int64_t>(length - heard, after * BlockFrames));
                    EXPECT_TRUE(std::equal(run.after.samples.begin(), run.after.samples.end(),
                                           straight.samples.begin() + heard));
                    continue;
                }
                ASSERT_EQ(run.result.outcome, SeekOutcome::Moved);
                const int64_t s = c.target;
                // The song ends where the straight render ends.
                const int64_t count = std::min<int64_t>(length - s, after * BlockFrames);
                EXPECT_EQ(run.after.ended, count == length - s);
                ASSERT_EQ(int64_t(run.after.samples.size()), count);
                const auto firstDifference = std::mismatch(run.after.samples.begin(), run.after.samples.end(),
                                                           straight.samples.begin() + s);
                EXPECT_EQ(firstDifference.first - run.after.samples.begin(), count)
                    << "first different sample";

                std::vector<int> ticks;
                std::vector<int64_t> positions;
                for (size_t j = 0; j < run.after.ticks.size(); ++j) {
                    ticks.push_back(line.tickAt(s + int64_t(j) * BlockFrames));
                    positions.push_back(s + int64_t(j) * BlockFrames);
                }
                EXPECT_EQ(run.after.ticks, ticks);
                EXPECT_EQ(run.after.positions, positions);
                EXPECT_EQ(run.result.ticks, ticks.front());
                EXPECT_EQ(run.result.position, s);
                int lineAtStart = -2;
                EXPECT_EQ(run.after.lines,
                          expectedLines(line, lyrics, s, run.after.ticks.size(), lineAtStart));
                EXPECT_EQ(run.result.lyricLine, lineAtStart);
                if (lineAtStart >= 0) {
                    EXPECT_EQ(run.lyricText,
                              std::string(reinterpret_cast<const char*>(lyrics.line(lineAtStart)),
                                          IssLyrics::LineSize));
                }
                if (s % BlockFrames == 0) {
                    // On the straight grid the blocks are the straight render's own.
                    const size_t k = size_t(s / BlockFrames);
                    EXPECT_TRUE(std::equal(run.after.ticks.begin(), run.after.ticks.end(),
                                           straight.ticks.begin() + k));
                    EXPECT_TRUE(std::equal(run.after.lines.begin(), run.after.lines.end(),
                                           straight.lines.begin() + k));
                }
            }
            // However the checkpoints fell, the seek gives the same.
            SCOPED_TRACE(c.name);
            for (size_t r = 1; r < runs.size(); ++r) {
                EXPECT_EQ(runs[r].result.outcome, runs[0].result.outcome);
                EXPECT_EQ(runs[r].after.samples, runs[0].after.samples);
                EXPECT_EQ(runs[r].after.ticks, runs[0].after.ticks);
                EXPECT_EQ(runs[r].after.lines, runs[0].after.lines);
            }
        }
    }
}

TEST(SongSeekerTest, UnderRepeatThisASeekStaysInThePassHeard)
{
    for (bool percussive : {false, true}) {
        SCOPED_TRACE(percussive ? "percussive" : "melodic");
        const auto files = makeSong(percussive);
        IssLyrics lyrics;
        ASSERT_TRUE(lyrics.load(files->lyrics));

        // Long enough for two passes and a good part of the third.
        const int blocks = 850;
        OwnPlayer straightPlayer(*files, RepeatThis);
        ASSERT_TRUE(straightPlayer.player->startRendering());
        const Heard straight = playOut(*straightPlayer.player, -1, blocks);
        ASSERT_FALSE(straight.ended);
        const Timeline line = timelineOf(*files, RepeatThis, int64_t(blocks) * BlockFrames);
        ASSERT_TRUE(std::equal(line.samples.begin(), line.samples.end(), straight.samples.begin()));
        ASSERT_GE(line.rewinds.size(), 2u);
        const int64_t firstPass = line.rewinds[0];
        const int64_t secondPass = line.rewinds[1] - line.rewinds[0];
        // The straight render's own blocks say the same positions.
        for (size_t k = 0; k < straight.positions.size(); ++k)
            ASSERT_EQ(straight.positions[k], line.positionAt(int64_t(k) * BlockFrames)) << k;

        // Heard: a little into the second pass.
        const int preroll = int(firstPass / BlockFrames) + 40;
        const int64_t passStart = line.passStartAt(int64_t(preroll) * BlockFrames);
        ASSERT_EQ(passStart, firstPass);
        struct Case {
            const char* name;
            int64_t position;
            int64_t target;  // -1: past the end
        } cases[] = {
            {"inside the second pass", 3001, passStart + 3001},
            {"start of the second pass", 0, passStart},
            {"block boundary from the pass start", BlockFrames, passStart + BlockFrames},
            {"negative", -100, passStart},
            {"past the pass end, into the next", secondPass + 777, passStart + secondPass + 777},
            {"beyond the next pass too", 3 * secondPass, -1},
        };
        const int after = 80;
        for (const Case& c : cases) {
            for (Checkpoints checkpoints : {Checkpoints::Worker, Checkpoints::Dense, Checkpoints::None}) {
                SCOPED_TRACE(testing::Message() << c.name << ", checkpoints: " << nameOf(checkpoints));
                const int64_t needed = std::max(c.target, passStart) + after * BlockFrames;
                const Sought run =
                    playAndSeek(*files, RepeatThis, checkpoints, preroll, false, c.position, after, needed);
                if (c.target < 0) {
                    EXPECT_EQ(run.result.outcome, SeekOutcome::PastEnd);
                    const size_t heard = size_t(preroll) * BlockFrames;
                    EXPECT_TRUE(std::equal(run.after.samples.begin(), run.after.samples.end(),
                                           straight.samples.begin() + heard));
                    continue;
                }
                ASSERT_EQ(run.result.outcome, SeekOutcome::Moved);
                const int64_t s = c.target;
                ASSERT_EQ(run.after.ticks.size(), size_t(after));
                ASSERT_LE(s + after * BlockFrames, int64_t(straight.samples.size()));
                EXPECT_TRUE(std::equal(run.after.samples.begin(), run.after.samples.end(),
                                       straight.samples.begin() + s));
                std::vector<int> ticks;
                std::vector<int64_t> positions;
                for (int j = 0; j < after; ++j) {
                    ticks.push_back(line.tickAt(s + int64_t(j) * BlockFrames));
                    positions.push_back(line.positionAt(s + int64_t(j) * BlockFrames));
                }
                EXPECT_EQ(run.after.ticks, ticks);
                EXPECT_EQ(run.after.positions, positions);
                EXPECT_EQ(run.result.position, positions.front());
                int lineAtStart = -2;
                EXPECT_EQ(run.after.lines, expectedLines(line, lyrics, s, size_t(after), lineAtStart));
                EXPECT_EQ(run.result.lyricLine, lineAtStart);
            }
        }
    }
}

// The repeat mode in force when a seek passes the end marker decides, as it
// does for a song played on: checkpoints the worker made past the marker
// under Repeat This are no way around a song that now ends there.
TEST(SongSeekerTest, TheRepeatModeOfTheMomentDecidesAtTheEndMarker)
{
    const auto files = makeSong(false);
    auto straight = [&](int repeatMode, int blocks) {
        OwnPlayer own(*files, repeatMode);
        EXPECT_TRUE(own.player->startRendering());
        return playOut(*own.player, -1, blocks);
    };
    const Heard ending = straight(NoRepeat, 100000);
    const Heard repeating = straight(RepeatThis, 1000);
    const Timeline line = timelineOf(*files, RepeatThis, 1000 * BlockFrames);
    ASSERT_GE(line.rewinds.size(), 2u);
    const int64_t marker = line.rewinds[0];
    const int64_t length = int64_t(ending.samples.size());
    ASSERT_EQ(length, (marker / BlockFrames + 1) * BlockFrames);

    struct Case {
        const char* name;
        int playedWith, seekWith;
        int64_t position;
        bool moves;
    } cases[] = {
        {"repeat turned off, before the marker", RepeatThis, NoRepeat, marker - 3000, true},
        {"repeat turned off, past the marker", RepeatThis, NoRepeat, marker + 5000, false},
        {"repeat turned on, past the marker", NoRepeat, RepeatThis, marker + 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnPlayer own(*files, c.playedWith);
        SongSeeker::Settings settings;
        settings.interval = 5 * BlockFrames;
        own.player->seeker = std::make_unique<SongSeeker>(own.ring, own.player->playing(), settings);
        ASSERT_TRUE(own.player->seeker->waitForWorker(marker + 20 * SampleRate, 60s));
        ASSERT_TRUE(own.player->startRendering());
        playOut(*own.player, -1, 20);
        own.control.repeatMode = c.seekWith;
        const SeekResult result = own.player->seeker->seek(c.position);
        const Heard heard = playOut(*own.player, result.lyricLine, 300);
        const int64_t from = c.moves ? c.position : 20 * BlockFrames;
        EXPECT_EQ(result.outcome, c.moves ? SeekOutcome::Moved : SeekOutcome::PastEnd);
        const Heard& expected = c.seekWith == RepeatThis ? repeating : ending;
        const size_t count = std::min(size_t(300 * BlockFrames), expected.samples.size() - size_t(from));
        ASSERT_EQ(heard.samples.size(), count);
        EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.begin() + long(count),
                               expected.samples.begin() + from));
    }
}

// A state copied at a block boundary and put back, into another player or
// into the same one after it rendered on, renders on exactly as the original.
TEST(SongSeekerTest, ARestoredCheckpointRendersOnAsTheOriginal)
{
    const auto files = makeSong(true);
    struct Case {
        const char* name;
        int repeatMode;
        int banksBefore;  // banks rendered before the copy
        bool sameRing;    // restore into the player it was taken from
    } cases[] = {
        {"start, another player", NoRepeat, 0, false},
        {"bank 3, another player", NoRepeat, 3, false},
        {"bank 7, same player", NoRepeat, 7, true},
        {"a later pass, another player", RepeatThis, 45, false},
        {"a later pass, same player", RepeatThis, 47, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnPlayer original(*files, c.repeatMode);
        ASSERT_TRUE(AllocBank(original.ring, 0) && AllocBank(original.ring, 1));
        for (int b = 0; b < c.banksBefore; ++b)
            RenderBank(original.ring, original.player->playing(), BlockBytes, b % 2);
        const PlaybackCheckpoint copy = captureCheckpoint(original.ring, original.player->playing());
        EXPECT_EQ(copy.sample, int64_t(c.banksBefore) * BankBlocks * BlockFrames);
        if (c.repeatMode == RepeatThis) {
            EXPECT_GE(copy.pass, 1);
        }

        struct Rendered {
            std::vector<int16_t> samples;
            std::vector<int> ticks, cues;
        };
        auto renderOn = [](OwnPlayer& own, int firstBank) {
            Rendered out;
            for (int b = firstBank; b < firstBank + 4; ++b) {
                RenderBank(own.ring, own.player->playing(), BlockBytes, b % 2);
                for (int i = 0; i < BankBlocks; ++i) {
                    out.samples.insert(out.samples.end(), own.ring.Blocks[b % 2][i],
                                       own.ring.Blocks[b % 2][i] + BlockFrames);
                    out.ticks.push_back(own.ring.BlockTicks[b % 2][i]);
                    out.cues.push_back(own.ring.BlockLyric[b % 2][i]);
                }
            }
            return out;
        };
        const Rendered expected = renderOn(original, c.banksBefore);
        ASSERT_EQ(original.control.state.load(), Playing);
        ASSERT_NE(std::count(expected.samples.begin(), expected.samples.end(), 0),
                  long(expected.samples.size()));

        std::unique_ptr<OwnPlayer> other;
        OwnPlayer* into = &original;
        if (!c.sameRing) {
            other = std::make_unique<OwnPlayer>(*files, c.repeatMode);
            into = other.get();
            ASSERT_TRUE(AllocBank(into->ring, 0) && AllocBank(into->ring, 1));
            // The other player's running status is not the song's: restore must set it.
            into->control.runningStatus = 0xC5;
        }
        ASSERT_TRUE(restoreCheckpoint(into->ring, into->player->playing(), copy));
        const Rendered got = renderOn(*into, c.banksBefore);
        EXPECT_EQ(got.samples, expected.samples);
        EXPECT_EQ(got.ticks, expected.ticks);
        EXPECT_EQ(got.cues, expected.cues);
    }
}

TEST(SongSeekerTest, ARestoreNeverUndoesAStopRequest)
{
    const auto files = makeSong(false);
    OwnPlayer own(*files, NoRepeat);
    ASSERT_TRUE(own.player->startRendering());
    const PlaybackCheckpoint copy = captureCheckpoint(own.ring, own.player->playing());
    for (int state : {Stopping, Idle}) {
        own.control.state = state;
        EXPECT_FALSE(restoreCheckpoint(own.ring, own.player->playing(), copy));
        EXPECT_EQ(own.control.state.load(), state);
    }
}

TEST(SongSeekerTest, SeeksOnlyASongThatPlays)
{
    const auto files = makeSong(false);
    struct Case {
        const char* name;
        bool seekerBeforeRendering;
        bool render;
        int state;  // the playback state when seeking
    } cases[] = {
        {"not started", true, false, Playing},
        {"seeker made after rendering started", false, true, Playing},
        {"stopping", true, true, Stopping},
        {"idle", true, true, Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnPlayer own(*files, NoRepeat);
        SongSeeker::Settings settings;
        settings.playAhead = false;
        std::unique_ptr<SongSeeker> seeker;
        if (c.seekerBeforeRendering)
            seeker = std::make_unique<SongSeeker>(own.ring, own.player->playing(), settings);
        if (c.render) {
            ASSERT_TRUE(own.player->startRendering());
        }
        if (!seeker)
            seeker = std::make_unique<SongSeeker>(own.ring, own.player->playing(), settings);
        own.control.state = c.state;
        const int64_t rendered = own.ring.RenderedSamples;
        EXPECT_EQ(seeker->seek(SampleRate).outcome, SeekOutcome::NotPlaying);
        EXPECT_EQ(seeker->seekBy(SampleRate).outcome, SeekOutcome::NotPlaying);
        EXPECT_EQ(own.ring.RenderedSamples, rendered);
        EXPECT_EQ(own.control.state.load(), c.state);
    }

    // A song played out to its last block is no longer seekable; one whose
    // end was rendered but not yet heard plays again from the position.
    OwnPlayer own(*files, NoRepeat);
    ASSERT_TRUE(own.player->enableSeeking(false));
    EXPECT_FALSE(own.player->enableSeeking(false)) << "a second seeker for the same start";
    ASSERT_TRUE(own.player->startRendering());
    EXPECT_FALSE(own.player->enableSeeking(false)) << "rendering has started";
    const Heard straight = playOut(*own.player, -1, 100000);
    ASSERT_TRUE(straight.ended);
    EXPECT_EQ(own.player->seeker->seek(0).outcome, SeekOutcome::NotPlaying);

    OwnPlayer again(*files, NoRepeat);
    ASSERT_TRUE(again.player->enableSeeking(false));
    ASSERT_TRUE(again.player->startRendering());
    playOut(*again.player, -1, int(straight.ticks.size()) - 25);
    ASSERT_EQ(again.control.state.load(), SongEnded);
    const SeekResult result = again.player->seeker->seek(SampleRate);
    EXPECT_EQ(result.outcome, SeekOutcome::Moved);
    EXPECT_EQ(again.control.state.load(), Playing);
    const Heard heard = playOut(*again.player, result.lyricLine, 100000);
    EXPECT_TRUE(heard.ended);
    EXPECT_TRUE(
        std::equal(heard.samples.begin(), heard.samples.end(), straight.samples.begin() + SampleRate));
    EXPECT_EQ(heard.samples.size(), straight.samples.size() - SampleRate);
}

// The song sought in plays with the values and the voice driver it was
// handed (for the window's song, the process-wide ones); the worker plays its
// copy beside it without touching them, and is stopped and joined, its chip
// freed, when the player goes.
TEST(SongSeekerTest, TheWorkerLeavesThePlayersPlaybackAlone)
{
    // The song opens under the running status the song before left: 93h,
    // a note on voice 3.
    const auto files = makeSong(true, true);
    auto bytesOf = [](const auto& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        return std::vector<unsigned char>(bytes, bytes + sizeof value);
    };
    BlockRing ring;
    PlayControl played{Playing, NoRepeat, 0x93};
    AdlibDriver driver;
    const int chipsBefore = OplChip::liveCount();
    {
        SongPlayer player(ring, played, driver);
        ASSERT_TRUE(player.load(files->bank, files->song, files->lyrics, nullptr));
        RegisterLog log;
        log.attach(driver);
        const auto driverBefore = bytesOf(driver.state());
        const auto chipBefore = bytesOf(player.chip->state());
        ASSERT_TRUE(player.enableSeeking());
        EXPECT_EQ(OplChip::liveCount(), chipsBefore + 2);
        ASSERT_TRUE(player.seeker->waitForWorker(INT64_MAX, 60s));
        const SongSeeker::Figures figures = player.seeker->figures();
        EXPECT_TRUE(figures.workerIdle);
        EXPECT_GE(figures.covered, 6 * SampleRate);
        EXPECT_GE(figures.checkpoints, 3u);

        EXPECT_EQ(played.state.load(), Playing);
        EXPECT_EQ(played.repeatMode.load(), NoRepeat);
        EXPECT_EQ(played.runningStatus.load(), 0x93);
        EXPECT_TRUE(log.writes.empty());
        EXPECT_EQ(bytesOf(driver.state()), driverBefore);
        EXPECT_EQ(driver.chip, player.chip.get());
        EXPECT_EQ(bytesOf(player.chip->state()), chipBefore);
        driver.setWriteObserver(nullptr, nullptr);

        // The checkpoints hold the running status the song started with.
        ASSERT_TRUE(player.startRendering());
        playOut(player, -1, 60);
        ASSERT_EQ(player.seeker->seek(SampleRate).outcome, SeekOutcome::Moved);
        const Heard sought = playOut(player, -1, 100000);
        EXPECT_TRUE(sought.ended);

        auto straight = [&](int status) {
            OwnPlayer own(*files, NoRepeat);
            own.control.runningStatus = status;
            EXPECT_TRUE(own.player->startRendering());
            return playOut(*own.player, -1, 100000).samples;
        };
        const std::vector<int16_t> whole = straight(0x93);
        ASSERT_EQ(whole.size(), sought.samples.size() + SampleRate);
        EXPECT_TRUE(std::equal(sought.samples.begin(), sought.samples.end(), whole.begin() + SampleRate));
        EXPECT_NE(straight(0), whole) << "the opening must depend on the running status";

        // A worker still running when its player goes is stopped and joined.
        OwnPlayer endless(*files, RepeatThis);
        ASSERT_TRUE(endless.player->enableSeeking());
        ASSERT_TRUE(endless.player->seeker->waitForWorker(20 * SampleRate, 60s));
        EXPECT_FALSE(endless.player->seeker->figures().workerIdle);
        EXPECT_EQ(OplChip::liveCount(), chipsBefore + 4);
    }
    EXPECT_EQ(OplChip::liveCount(), chipsBefore);
}

// Checkpoints stay within their memory limit: the worker stops where it
// would go beyond it, and seeks past that point render from the last one.
TEST(SongSeekerTest, CheckpointsKeepToTheirMemory)
{
    const auto files = makeSong(false);
    OwnPlayer straightPlayer(*files, NoRepeat);
    ASSERT_TRUE(straightPlayer.player->startRendering());
    const Heard straight = playOut(*straightPlayer.player, -1, 100000);

    OwnPlayer own(*files, NoRepeat);
    SongSeeker::Settings settings;
    settings.interval = 2 * BlockFrames;
    settings.memoryLimit = 10 * SongSeeker::checkpointSize();
    own.player->seeker = std::make_unique<SongSeeker>(own.ring, own.player->playing(), settings);
    ASSERT_TRUE(own.player->seeker->waitForWorker(INT64_MAX, 60s));
    const SongSeeker::Figures figures = own.player->seeker->figures();
    EXPECT_TRUE(figures.workerIdle);
    EXPECT_EQ(figures.checkpoints, 10u);
    EXPECT_EQ(figures.bytes, 10 * SongSeeker::checkpointSize());
    EXPECT_EQ(figures.covered, 9 * 2 * BlockFrames);

    ASSERT_TRUE(own.player->startRendering());
    const int64_t s = 3 * SampleRate + 17;
    ASSERT_EQ(own.player->seeker->seek(s).outcome, SeekOutcome::Moved);
    const Heard heard = playOut(*own.player, -1, 100000);
    ASSERT_EQ(heard.samples.size(), straight.samples.size() - size_t(s));
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), straight.samples.begin() + s));
}

// Under Repeat This the checkpoints of passes no longer heard make room for
// those of the passes to come: after a seek in a later pass the worker goes
// on where the memory limit had stopped it.
TEST(SongSeekerTest, PassesNoLongerHeardMakeRoomForCheckpoints)
{
    const auto files = makeSong(false);
    OwnPlayer straightPlayer(*files, RepeatThis);
    ASSERT_TRUE(straightPlayer.player->startRendering());
    const Heard straight = playOut(*straightPlayer.player, -1, 900);
    const Timeline line = timelineOf(*files, RepeatThis, 900 * BlockFrames);
    ASSERT_GE(line.rewinds.size(), 2u);
    const int64_t secondPass = line.rewinds[0];

    OwnPlayer own(*files, RepeatThis);
    SongSeeker::Settings settings;
    settings.interval = 43 * BlockFrames;  // about a second
    settings.memoryLimit = 12 * SongSeeker::checkpointSize();
    own.player->seeker = std::make_unique<SongSeeker>(own.ring, own.player->playing(), settings);
    SongSeeker& seeker = *own.player->seeker;
    ASSERT_TRUE(seeker.waitForWorker(INT64_MAX, 60s));
    const SongSeeker::Figures full = seeker.figures();
    EXPECT_TRUE(full.workerIdle);
    EXPECT_EQ(full.checkpoints, 12u);
    ASSERT_LT(full.covered, line.rewinds[1]) << "the store must fill up before the third pass";

    ASSERT_TRUE(own.player->startRendering());
    playOut(*own.player, -1, int(secondPass / BlockFrames) + 10);
    const int64_t position = 5 * SampleRate + 3;
    ASSERT_EQ(seeker.seek(position).outcome, SeekOutcome::Moved);
    const Heard heard = playOut(*own.player, -1, 40);
    const int64_t s = secondPass + position;
    EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), straight.samples.begin() + s));

    // The first pass is no longer heard: its checkpoints but the last go,
    // and the worker fills the room with later ones.
    ASSERT_TRUE(seeker.waitForWorker(full.covered + 2 * settings.interval, 60s));
    const SongSeeker::Figures later = seeker.figures();
    EXPECT_GT(later.covered, full.covered);
    EXPECT_LE(later.checkpoints, 12u);
}
}  // namespace
