// Whole songs through the player's ring and per-block callback logic against
// the model sequencer rendered block by block on a chip of its own: the same
// samples, the same last block, the same lyric lines on the same blocks.

#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "sequencer_model.h"

namespace {

// The model plays with the process-wide playback values, which the fixture
// puts back; the player plays with values of its own.
class EngineModel : public SequencerModel {};

struct PlayedSong {
    std::vector<int16_t> samples;
    std::vector<int> linesShown;  // per block: the line handed to the viewer, or -1
};

PlayedSong playThroughPlayer(const std::string& bank, const std::string& song, const std::string& lyrics,
                             int repeatMode, int blockLimit)
{
    PlayedSong played;
    BlockRing ring;
    PlayControl control{Playing, repeatMode, 0};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    player.load(bank, song, lyrics, nullptr);
    if (!player.startRendering())
        return played;
    const PlayingSong playing = player.playing();
    for (int count = 0; count < blockLimit; ++count) {
        const CallbackBlock block = pullBlock(ring, playing, BlockBytes);
        if (!block.samples)
            break;
        played.samples.insert(played.samples.end(), block.samples, block.samples + BlockFrames);
        played.linesShown.push_back(block.lyricLine);
        if (block.last)
            break;
    }
    return played;
}

struct ModelLyrics {
    std::vector<std::pair<int, int>> cues;  // position, line
    int lineCount = 0;
};

PlayedSong playThroughModel(ModelSong& song, int ticksPerBeat, const ModelLyrics& lyrics, int repeatMode,
                            int blockLimit)
{
    PlayedSong played;
    PlayState = Playing;
    RepeatMode = repeatMode;
    int runningStatus = 0;
    OplChip* chip = OplChip::create(3579545, 22050);
    song.driver.chip = chip;
    song.driver.init();
    song.reset();

    int64_t carry = 0;
    size_t cursor = 0;
    int pass = song.repeats;
    std::vector<int> blockCue;
    for (int count = 0; count < blockLimit; ++count) {
        const int t = song.elapsed;
        if (song.repeats != pass) {
            // Every pass of a repeated song shows its lyrics from the first cue.
            pass = song.repeats;
            cursor = 0;
        }
        int cue = -1;
        for (size_t j = cursor; j < lyrics.cues.size(); ++j)
            if (lyrics.cues[j].first >= t / 8) {
                cursor = j;
                cue = static_cast<int>(j);
                break;
            }
        blockCue.push_back(cue);
        int16_t block[512];
        int16_t* out = block;
        int n = 512;
        while (n > 0) {
            int64_t h = carry;
            if (h < 1) {
                const int64_t q = int64_t(song.tempo) * ticksPerBeat;
                if (PlayState.load() != Playing || q == 0) {
                    if (q == 0)
                        PlayState = SongEnded;
                    chip->render(out, n);
                    carry = 0;
                    break;
                }
                const int64_t d = song.tick(runningStatus);
                h = (1323000 * d + q / 2) / q;
            }
            if (n < h) {
                chip->render(out, n);
                carry = h - n;
                break;
            }
            chip->render(out, static_cast<int>(h));
            carry = 0;
            out += h;
            n -= static_cast<int>(h);
        }
        played.samples.insert(played.samples.end(), block, block + 512);
        if (PlayState.load() != Playing)
            break;
    }
    int last = -1;
    for (int cue : blockCue) {
        int shown = -1;
        if (cue >= 0) {
            const int line = lyrics.cues[static_cast<size_t>(cue)].second;
            if (line >= 0 && line < lyrics.lineCount && line != last)
                shown = last = line;
        }
        played.linesShown.push_back(shown);
    }
    song.driver.chip = nullptr;
    OplChip::destroy(chip);
    return played;
}

TEST_F(EngineModel, GeneratedSongsPlayBlockForBlockAsTheModelPlaysThem)
{
    const std::vector<std::string> bankNames = {"PIANO1", "Brass", "snare", "TOM", "LastOne"};
    const std::vector<std::string> songNames = {"brass", "PIANO1", "NOSUCH", "tom", "lastone"};
    size_t longest = 0;
    long linesShown = 0, sounding = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // Every fourth song repeats under RepeatThis and is cut after 300 blocks;
        // its lyric cues are found again from the first on every pass. The last
        // songs' tempo events may set a multiplier of 0: tempos of a few beats
        // a minute, or 0, which ends the song.
        const bool repeat = seed % 4 == 0;
        const bool slowTempos = seed > 16;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (repeat ? ", RepeatThis" : ""));
        std::mt19937 rng(seed * 104729);
        FixtureFolder folder;

        ModelDriver model;
        ModelSong song(model);
        std::vector<int> nameIndex;
        const auto bankBytes = randomBank(rng, bankNames, song.records, nameIndex);
        song.bankIndex = modelBankIndex(songNames, bankNames, nameIndex);
        song.data = randomEvents(rng, 30 + static_cast<int>(rng() % 30), true, slowTempos ? 0 : 1);
        song.basicTempo = 100 + static_cast<int>(rng() % 150);
        song.mode = static_cast<int>(seed % 2);
        const int ticksPerBeat = 48 + static_cast<int>(rng() % 49);

        ModelLyrics lyrics;
        IssContent content;
        content.lines = {"one", "two", "three"};
        lyrics.lineCount = 3;
        int position = 0;
        for (int c = 0; c < 12; ++c) {
            position += static_cast<int>(rng() % 40);
            const int line = static_cast<int>(rng() % 6) - 1;  // -1..4: some name no line
            content.cues.push_back({position, line});
            lyrics.cues.emplace_back(position, line);
        }

        ImsHeaderFields header;
        header.basicTempo = song.basicTempo;
        header.soundMode = song.mode;
        header.ticksPerBeat = ticksPerBeat;
        const std::string bankPath = folder.writeBytes("s.bnk", bankBytes);
        const std::string songPath = folder.writeSong("s.ims", header, song.data, songNames);
        const std::string lyricsPath = folder.writeLyrics("s.iss", content);

        const int mode = repeat ? RepeatThis : NoRepeat;
        const int limit = repeat ? 300 : slowTempos ? 3000 : 200000;
        const PlayedSong real = playThroughPlayer(bankPath, songPath, lyricsPath, mode, limit);
        const PlayedSong expected = playThroughModel(song, ticksPerBeat, lyrics, mode, limit);
        if (repeat) {
            ASSERT_EQ(expected.linesShown.size(), 300u);
        }
        ASSERT_FALSE(expected.samples.empty());
        ASSERT_EQ(real.samples.size(), expected.samples.size());
        size_t firstDifference = 0;
        while (firstDifference < real.samples.size() &&
               real.samples[firstDifference] == expected.samples[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, real.samples.size()) << "first different sample";
        EXPECT_EQ(real.linesShown, expected.linesShown);
        longest = std::max(longest, real.linesShown.size());
        linesShown +=
            std::count_if(real.linesShown.begin(), real.linesShown.end(), [](int l) { return l >= 0; });
        sounding += std::count_if(real.samples.begin(), real.samples.end(), [](int16_t v) { return v != 0; });
    }
    // The songs are long enough to cross both banks more than once, sound, and show lines.
    EXPECT_GT(longest, 80u);
    EXPECT_GT(linesShown, 12);
    EXPECT_GT(sounding, 100000);
}

}  // namespace
