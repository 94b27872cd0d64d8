// The render session against the blocks the sound-device callback mixes: a
// generated song with lyrics, read once and played from its start, from
// samples on and off the block grid, after seeks, in pieces of any size, by
// several sessions at once, and from bytes held in memory.

#include "base/play_state.h"
#include "callback_samples.h"
#include "counted_new.h"
#include "engine/block_renderer.h"
#include "engine/loaded_song.h"
#include "engine/render_session.h"
#include "fixture_builder.h"
#include "rol_hostile_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both names are asked for elsewhere: SessionSong lists them for its song, and the rol case of the
// in-memory test gives BELL to a voice. Renaming an entry here without those places would leave an
// instrument missing.
std::vector<BankInstrumentEntry> bankEntries()
{
    // Held tones with vibrato and tremolo, and a struck one: any shift in
    // time or chip state changes the samples.
    const OperatorSpec held{
        .mult = 3, .feedback = 5, .attack = 14, .sustaining = 1, .release = 3, .level = 26};
    const OperatorSpec struck{.mult = 5, .attack = 15, .sustain = 7, .decay = 4, .release = 4, .level = 20};
    return {{"ORGAN", timbreValues(held, {.mult = 1, .attack = 13, .sustaining = 1, .release = 6, .vib = 1})},
            {"BELL", timbreValues(struck, {.mult = 1, .attack = 15, .sustain = 8, .am = 1}, 2, 1)}};
}

// About four seconds: notes on changing voices every few ticks, a tempo
// change, and lyrics whose cues fall on and between blocks.
struct SessionSong {
    FixtureFolder folder;
    // Full paths into the folder above. read() and the callback comparison open them again later,
    // so the SessionSong has to stay alive while its paths are in use.
    std::string bank, song, lyrics;

    explicit SessionSong(bool percussive)
    {
        ImsHeaderFields header;
        header.soundMode = percussive ? 1 : 0;
        header.ticksPerBeat = 48;
        ImsEventBuilder events;
        const int voices = percussive ? 11 : 9;
        // The second argument indexes the instrument names given to writeSong below, so even
        // voices play ORGAN and odd ones BELL.
        for (int v = 0; v < voices; ++v)
            events.program(v, v % 2);
        for (int step = 0; step < 70; ++step) {
            // 5 shares no factor with 9 or 11, so each voice is struck once before one comes round
            // again: the melodic song goes 0, 5, 1, 6, 2, 7, 3, 8, 4.
            const int v = (step * 5) % voices;
            // Notes stay within 40 to 79 and volumes within 70 to 126.
            events.noteOn(v, 40 + (step * 7) % 40, 70 + step % 57);
            if (step == 30)
                events.tempo(1, 32);
            // The waits run 1, 5, 9, 4, 8, 3, 7, 2, 6 and repeat, 45 ticks for nine steps. The
            // uneven gaps keep the events from falling into a regular pattern against the blocks.
            events.wait(1 + (step * 13) % 9);
            // Two notes in three get no note-off and are left sounding into the steps that follow.
            // The note number must repeat the expression used in noteOn.
            if (step % 3 == 1)
                events.noteOff(v, 40 + (step * 7) % 40);
        }
        bank = folder.writeBank("s.bnk", bankEntries());
        song = folder.writeSong("s.ims", header, events.finish(), {"ORGAN", "BELL"});
        IssContent content;
        content.lines = {"one", "two", "three"};
        // The second number of a cue picks a line from the list above, counted from 0; -1 picks
        // none of them.
        content.cues = {{0, 0}, {5, 1}, {11, -1}, {17, 2}, {29, 0}};
        lyrics = folder.writeLyrics("s.iss", content);
    }

    // Each call loads the files anew. A test that wants several sessions on one song must keep the
    // returned pointer and hand it on.
    std::shared_ptr<const LoadedSong> read() const { return LoadedSong::read({song, bank, lyrics}); }
};

// The start is counted in samples from where the session's output begins, not from the start of
// the song. The comparison operator lets whole vectors of changes be compared.
struct Change {
    int64_t start;
    int line;
    bool operator==(const Change&) const = default;
};

// What a session gives from where it stands.
struct Output {
    std::vector<int16_t> samples;
    std::vector<Change> changes;
};

struct Collect : LyricListener {
    // Points into the caller's vector, which must outlive the listener's use.
    std::vector<Change>* changes;
    explicit Collect(std::vector<Change>& into) : changes(&into) {}
    void lyricChanged(int64_t start, int line, const unsigned char*) override
    {
        changes->push_back({start, line});
    }
};

// Drains a session through pull(), where a block without samples marks the end. The samples are
// copied out before the next pull. A session that refused to start gives an empty Output.
Output pullAll(RenderSession& session)
{
    Output out;
    for (;;) {
        const RenderedBlock block = session.pull();
        if (!block.samples)
            return out;
        out.samples.insert(out.samples.end(), block.samples, block.samples + block.count);
        // A negative line means the block brings no change of lyric.
        if (block.lyricLine >= 0)
            out.changes.push_back({block.start, block.lyricLine});
    }
}

// Drains a session through read(), where a count below the size asked for marks the end. When the
// length is a multiple of the piece, one more read returns 0 and ends the loop: 60000 samples in
// pieces of 1 take 60001 reads. The piece must be above 0, or the loop would never end.
Output readAll(RenderSession& session, int piece)
{
    Output out;
    Collect collect(out.changes);
    std::vector<int16_t> buffer(size_t(piece), 0);
    for (;;) {
        const int got = session.read(buffer.data(), piece, &collect);
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + got);
        if (got < piece)
            return out;
    }
}

// A limit of -1 means none. In the mask, bit n mutes voice n, counted from 0.
RenderSettings settingsOf(int64_t start, int64_t limit = -1, bool repeat = false, uint32_t mask = 0)
{
    RenderSettings settings;
    settings.startSample = start;
    settings.limitSamples = limit;
    settings.repeatThis = repeat;
    settings.muteMask = mask;
    return settings;
}

TEST(RenderSession, FromTheStartItGivesTheCallbacksBlocks)
{
    const SessionSong melodic(false), percussive(true);
    // The cases hold references to the two songs above, which must therefore be declared first and
    // outlive them.
    struct Case {
        const char* name;
        const SessionSong& files;
        bool repeat;
        // At 22050 samples a second, the repeated case runs three samples past six seconds, longer
        // than one pass of the song, so the join between passes is compared too. Repeating needs a
        // limit here, since pullAll would otherwise not return.
        int64_t limit;
        uint32_t mask;
    } cases[] = {
        {"melodic", melodic, false, -1, 0},
        {"percussive, muted", percussive, false, -1, (1u << 2) | (1u << 6)},
        {"cut off", melodic, false, 22050 + 7, 0},
        {"repeated", melodic, true, 6 * 22050 + 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const LoadedSong> loaded = c.files.read();
        ASSERT_TRUE(loaded && loaded->loaded());
        RenderSession session(loaded, settingsOf(0, c.limit, c.repeat, c.mask));
        ASSERT_EQ(session.start(), RenderStart::Ready);
        const Output out = pullAll(session);
        // The callback side writes "no limit" as 0 where the session settings use -1, hence the
        // conversion.
        const std::vector<int16_t> expected =
            callbackSamples({c.files.bank, c.files.song, c.files.lyrics, c.repeat ? RepeatThis : NoRepeat,
                             c.mask, c.limit < 0 ? 0 : size_t(c.limit)});
        // Guards against a comparison that would hold for next to no output.
        ASSERT_GT(expected.size(), size_t(BlockFrames));
        EXPECT_EQ(out.samples, expected);
        EXPECT_EQ(int64_t(out.samples.size()), session.length());
        EXPECT_EQ(session.position(), session.length());
    }
}

TEST(RenderSession, PiecesOfAnySizeGiveTheBlocksAndTheirLyricLines)
{
    const SessionSong files(false);
    const std::shared_ptr<const LoadedSong> loaded = files.read();
    // Off the block grid, cut off inside a block.
    const RenderSettings settings = settingsOf(1000, 60000);
    // The reference is drained with pull() and the sessions below with read(), so the test also
    // holds the two ways of reading to each other.
    RenderSession reference(loaded, settings);
    ASSERT_EQ(reference.start(), RenderStart::Ready);
    const Output expected = pullAll(reference);
    // Exactly the limit: the song must reach at least sample 61000, or the output would end by
    // itself and no cut inside a block would be tested.
    ASSERT_EQ(int64_t(expected.samples.size()), 60000);
    ASSERT_GE(expected.changes.size(), 3u);
    // The line heard where the output begins comes with its first sample.
    EXPECT_EQ(expected.changes.front().start, 0);

    // The sizes include single samples, one block exactly, one sample more than a block, and
    // 100000, which exceeds the whole output so that the first read already comes back short.
    for (int piece : {1, 7, BlockFrames, BlockFrames + 1, 4096, 100000}) {
        SCOPED_TRACE(piece);
        RenderSession session(loaded, settings);
        ASSERT_EQ(session.start(), RenderStart::Ready);
        const Output out = readAll(session, piece);
        EXPECT_EQ(out.samples, expected.samples);
        EXPECT_EQ(out.changes, expected.changes);
        // The position counts samples handed out, so it ends at 60000 and not at 61000, the place
        // in the song.
        EXPECT_EQ(session.position(), 60000);
    }
}

TEST(RenderSession, ASeekGivesWhatAStartThereGivesWhateverWasReadBefore)
{
    const SessionSong files(true);
    const std::shared_ptr<const LoadedSong> loaded = files.read();
    const int64_t length = loaded->lengthSamples();
    // A sample beyond the length is valid only with repeat set, as in the last case, which also
    // needs a limit to come to an end.
    struct Case {
        const char* name;
        int64_t sample;
        bool repeat;
        int64_t limit;
    } cases[] = {
        {"the start", 0, false, -1},
        {"one sample in", 1, false, -1},
        {"a block boundary", 4 * BlockFrames, false, -1},
        {"off the grid, cut off", 30001, false, 20000},
        {"the last sample", length - 1, false, -1},
        {"in the second pass", length + 777, true, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSession fresh(loaded, settingsOf(c.sample, c.limit, c.repeat));
        ASSERT_EQ(fresh.start(), RenderStart::Ready);
        const Output expected = pullAll(fresh);
        ASSERT_FALSE(expected.samples.empty());
        EXPECT_EQ(int64_t(expected.samples.size()), fresh.length());

        // Sought in after a few blocks, and again after reading to the end.
        RenderSession session(loaded, settingsOf(0, c.limit, c.repeat));
        ASSERT_EQ(session.start(), RenderStart::Ready);
        for (int i = 0; i < 5; ++i)
            session.pull();
        // The same session serves both rounds. The first one reads to the end, which is what puts
        // the second seek after the end.
        for (const char* when : {"mid-song", "after the end"}) {
            SCOPED_TRACE(when);
            ASSERT_EQ(session.seek(c.sample), RenderStart::Ready);
            EXPECT_EQ(session.length(), fresh.length());
            // A seek restarts the position at 0, since it is measured from the new beginning.
            EXPECT_EQ(session.position(), 0);
            const Output out = readAll(session, 333);
            EXPECT_EQ(out.samples, expected.samples);
            EXPECT_EQ(out.changes, expected.changes);
        }
    }

    // Past the end of a song that ends, a start and a seek alike refuse.
    RenderSession late(loaded, settingsOf(length + BlockFrames));
    EXPECT_EQ(late.length(), 0);
    EXPECT_EQ(late.start(), RenderStart::PastEnd);
    EXPECT_EQ(late.pull().samples, nullptr);
    RenderSession session(loaded, settingsOf(0));
    ASSERT_EQ(session.start(), RenderStart::Ready);
    // A refused seek does not leave the session playing from its old place: it has nothing more to
    // give until a later seek succeeds.
    EXPECT_EQ(session.seek(length + BlockFrames), RenderStart::PastEnd);
    EXPECT_EQ(session.pull().samples, nullptr);
    // And from there back into the song.
    ASSERT_EQ(session.seek(0), RenderStart::Ready);
    RenderSession straight(loaded, settingsOf(0));
    ASSERT_EQ(straight.start(), RenderStart::Ready);
    EXPECT_EQ(pullAll(session).samples, pullAll(straight).samples);
}

TEST(RenderSession, SessionsSharingOneSongOnSeveralThreadsRenderAsEachAlone)
{
    const SessionSong files(true);
    const std::shared_ptr<const LoadedSong> loaded = files.read();
    // No voice muted, voice 0 muted, voice 6 muted, and every voice muted but 7.
    const uint32_t masks[] = {0, 1u << 0, 1u << 6, ~(1u << 7)};
    std::vector<std::vector<int16_t>> alone;
    for (uint32_t mask : masks) {
        // Reads the files again for each mask, so these references share no song data with one
        // another or with the threads.
        RenderSession session(files.read(), settingsOf(0, -1, false, mask));
        EXPECT_EQ(session.start(), RenderStart::Ready);
        alone.push_back(pullAll(session).samples);
    }
    // Sized before the threads start: each one writes its own element, and the vector never
    // reallocates under them.
    std::vector<std::vector<int16_t>> together(std::size(masks));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(masks); ++i)
        threads.emplace_back([&, i] {
            RenderSession session(loaded, settingsOf(0, -1, false, masks[i]));
            // A failed start leaves the element empty, which the main thread then reports as a
            // mismatch, because the lone render is asserted to be non-empty.
            if (session.start() == RenderStart::Ready)
                together[i] = pullAll(session).samples;
        });
    // The results may be read only after the joins; the threads also hold references to locals of
    // this test.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < std::size(masks); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(alone[i].empty());
        EXPECT_EQ(together[i], alone[i]);
    }
    // The masks make different sounds, so the comparison means something.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[1], alone[2]);
}

// Stream buffer iterators keep whitespace bytes, which formatted reading would skip. A file that
// cannot be opened gives an empty vector.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RenderSession, ASongAndBankInMemoryRenderAsTheirFiles)
{
    const SessionSong ims(false);
    FixtureFolder rolFolder;
    RolSongFields rolFields = playableRol();
    // Exactly two voices, and whatever instruments they name must be found in the bank written
    // below, since the test expects none missing.
    rolFields.voices.resize(2);
    rolFields.voices[1].timbres = {{0, "BELL"}};
    rolFields.voices[1].notes = {{50, 3}, {0, 1}, {55, 6}};
    const std::string rol = rolFolder.writeRolSong("tune.rol", rolFields);
    const std::string rolBank = rolFolder.writeBank("tune.bnk", bankEntries());
    struct Case {
        const char* name;
        std::string song, bank;
    } cases[] = {{"ims", ims.song, ims.bank}, {"rol", rol, rolBank}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSession fromFiles(LoadedSong::read({c.song, c.bank, {}}), {});
        ASSERT_EQ(fromFiles.start(), RenderStart::Ready);
        const std::vector<int16_t> expected = pullAll(fromFiles).samples;
        // Two silent renders would compare equal, so at least one sample must differ from zero.
        ASSERT_NE(std::count(expected.begin(), expected.end(), 0), long(expected.size()));

        const std::shared_ptr<const LoadedSong> inMemory =
            LoadedSong::fromImages({bytesOf(c.song), c.song, bytesOf(c.bank)});
        ASSERT_TRUE(inMemory && inMemory->loaded());
        EXPECT_TRUE(inMemory->missingInstruments().empty());
        RenderSession fromMemory(inMemory, {});
        ASSERT_EQ(fromMemory.start(), RenderStart::Ready);
        EXPECT_EQ(pullAll(fromMemory).samples, expected);

        // Without the bank every instrument is missing, and the song still plays.
        const std::shared_ptr<const LoadedSong> bare = LoadedSong::fromImages({bytesOf(c.song), c.song, {}});
        ASSERT_TRUE(bare && bare->loaded());
        EXPECT_FALSE(bare->missingInstruments().empty());
    }
    // Bytes that are no song do not load.
    const std::shared_ptr<const LoadedSong> junk = LoadedSong::fromImages({{1, 2, 3}, "junk.rol", {}});
    ASSERT_TRUE(junk);
    EXPECT_FALSE(junk->loaded());
    RenderSession session(junk, {});
    EXPECT_EQ(session.start(), RenderStart::NotLoaded);
    EXPECT_EQ(session.pull().samples, nullptr);
}

TEST(RenderSession, ReadingAndSeekingAllocateNothingAfterTheStart)
{
    const SessionSong files(false);
    // Repeating without a limit, the session never runs dry: the 101 reads take 303000 samples,
    // nearly fourteen seconds of a song of about four, and each must come back full.
    RenderSession session(files.read(), settingsOf(0, -1, true, 0));
    ASSERT_EQ(session.start(), RenderStart::Ready);
    std::vector<int16_t> buffer(3000);
    // Counts instead of storing, because a growing vector would itself allocate inside the
    // measured stretch.
    struct Count : LyricListener {
        int changes = 0;
        void lyricChanged(int64_t, int, const unsigned char*) override { ++changes; }
    } listener;
    // One read comes before the counter is sampled, so only later reads and the seek are measured.
    ASSERT_EQ(session.read(buffer.data(), int(buffer.size()), &listener), int(buffer.size()));
    const long before = Allocations.load();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(session.read(buffer.data(), int(buffer.size()), &listener), int(buffer.size()));
        if (i == 50) {
            ASSERT_EQ(session.seek(12345), RenderStart::Ready);
        }
    }
    EXPECT_EQ(Allocations.load() - before, 0);
    // Shows that the listener was called, so lyric delivery is part of what was run.
    EXPECT_GT(listener.changes, 0);
}

}  // namespace
