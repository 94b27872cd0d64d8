// Listening to the bank and the demo: every instrument of STANDARD.BNK and the
// melody of Arirang rendered through the player's chip, driver and sequencer,
// and checked the way an ear would: the pitch where the note says, struck
// sounds fading and sustained ones holding, drums as thumps or noise.

#include "tools/bankgen/timbre_table.h"
#include "tools/scorec/score.h"
#include "tools/soundcheck/sound_analysis.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/save_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sound comes from the built bank, while the expectations come from the source table, so the
// two are checked against each other.
const std::string bankPath = BUILT_DATA_DIR "/STANDARD.BNK";

std::vector<TimbreRow> tableRows()
{
    // This runs while the parameter list is being put together, outside a test body, so a table
    // that doesn't load is answered with an empty list and not with an assertion.
    TimbreTable table;
    if (!table.load(ASSET_SOURCE_DIR "/bank/standard_bnk.tsv", ASSET_SOURCE_DIR "/bank/standard_aliases.tsv"))
        return {};
    return table.instruments();
}

RenderedSong renderBytes(const std::vector<uint8_t>& ims, const std::string& name)
{
    // renderSong takes a path, so the bytes pass through a temporary file that is removed once the
    // samples are in memory. The name keeps tests that run at the same time from overwriting each
    // other's file.
    const std::string path = ::testing::TempDir() + "chorlet_sound_" + name + ".ims";
    EXPECT_TRUE(saveFile(path, ims));
    RenderedSong song = renderSong(path, bankPath);
    std::remove(path.c_str());
    return song;
}

double cents(double f, double reference)
{
    // An octave is 1200 cents and a semitone 100, negative when f is below the reference. At 440
    // Hz, 30 cents up is about 447.7 Hz.
    return 1200 * std::log2(f / reference);
}

}  // namespace

// Test names and failures name the instrument, not its bytes.
void PrintTo(const TimbreRow& row, std::ostream* out)
{
    *out << row.name;
}

class BankInstrument : public ::testing::TestWithParam<TimbreRow> {};

TEST_P(BankInstrument, SoundsAsItsKindSays)
{
    const TimbreRow& row = GetParam();
    const int drumVoice = drumVoiceFor(row.name);
    // The name picks the voice and the kind picks the checks, so a row where they disagree must
    // stop here.
    ASSERT_EQ(drumVoice >= 0, row.kind == "drum") << "a drum must be named after its rhythm voice";

    const TimbreTrial trial = timbreTrial(row.name, drumVoice);
    const RenderedSong song = renderBytes(trial.ims, row.name);
    ASSERT_TRUE(song.ok) << song.error;
    ASSERT_TRUE(song.missing.empty());

    const long frame = SoundRate / 20;
    for (size_t i = 0; i < trial.notes.size(); ++i) {
        const int note = trial.notes[i];
        SCOPED_TRACE("note " + std::to_string(note));
        const long onset = std::lround(trial.onsets[i] * SoundRate);
        double peak = 0;
        // Windows of 50 ms move on by half their length over the first 300 ms, so a slow attack
        // and a quick decay both have their loudest moment caught.
        for (long t = onset; t < onset + SoundRate * 3 / 10; t += frame / 2)
            peak = std::max(peak, rmsOf(song.samples, t, frame));
        // Fatal because peak is the divisor in the fading and holding checks below.
        ASSERT_GT(peak, 500) << "hardly audible";

        if (row.kind == "drum") {
            const double later = rmsOf(song.samples, onset + SoundRate, frame);
            EXPECT_LT(later / peak, 0.35) << "a drum must die away within a second";
            // Flatness is near 0 when a few frequencies carry the energy and rises towards 1 for
            // noise. The bounds 0.02 and 0.08 leave a gap, so a sound in between fails as either
            // kind.
            const SpectrumShape shape = spectrumShape(song.samples, onset, SoundRate / 10);
            if (drumVoice == 6 || drumVoice == 8) {
                EXPECT_LT(shape.flatness, 0.02) << "a thump is tonal";
                EXPECT_LT(shape.centroidHz, 500);
            } else {
                EXPECT_GT(shape.flatness, 0.08) << "snare drum, cymbal and hi-hat are noise";
                EXPECT_GT(shape.centroidHz, 2000);
            }
            continue;
        }

        const double f0 = noteFrequency(note);
        // The first 50 ms are skipped so that the attack doesn't blur the pitch; the next 300 ms
        // are measured.
        const long from = onset + SoundRate / 20, length = SoundRate * 3 / 10;
        EXPECT_NEAR(cents(peakFrequency(song.samples, from, length, f0), f0), 0, 30);
        const PitchReport pitch = pitchReport(song.samples, from, length, f0);
        EXPECT_GE(pitch.fundamentalDb, -24) << "fundamental too weak";
        EXPECT_GE(pitch.oddHarmonicDb, -12) << "only even harmonics: heard an octave up";
        EXPECT_LE(pitch.subharmonicDb, -35) << "energy below or between the harmonics";

        // Near the end of the held note against the loudest moment of its start.
        const long endAt = onset + std::lround(trial.holdSeconds * SoundRate) - 2 * frame;
        // The window starts 100 ms before the release and ends 50 ms before it, so the release
        // can't make a sustained sound look faded.
        const double held = rmsOf(song.samples, endAt, frame) / peak;
        // The two bounds overlap: a ratio of 0.3 passes for either kind, below 0.25 only struck
        // passes, and from 0.5 up only sustained.
        if (row.kind == "struck")
            EXPECT_LT(held, 0.5) << "a struck sound must fade while held";
        else
            EXPECT_GE(held, 0.25) << "a sustained sound must hold while held";
    }
}

// The instrument name becomes part of the test name, so names in the table must be unique and made
// of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(StandardBank, BankInstrument, ::testing::ValuesIn(tableRows()),
                         [](const auto& info) { return info.param.name; });

// The tune of Arirang played alone: every melody note sounds at its pitch.
TEST(ArirangMelody, EveryNoteSoundsAtItsPitch)
{
    std::ifstream in(ASSET_SOURCE_DIR "/demo/arirang.score", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Score score;
    ASSERT_TRUE(score.parse(text.str(), "arirang.score")) << score.error();

    ImsHeaderFields header;
    header.ticksPerBeat = score.ticksPerBeat();
    header.basicTempo = score.basicTempo();
    header.totalTicks = score.totalTicks();
    // The stream is cut down to voice 0, but the full instrument list is still written below,
    // because program numbers in the stream are indexes into it.
    const std::vector<uint8_t> melody = score.events(0);
    const RenderedSong song = renderBytes(writeIms(header, melody, score.instruments()), "arirang");
    ASSERT_TRUE(song.ok) << song.error;

    // Note-ons of voice 0 with their ticks, read back from the stream.
    struct NoteAt {
        int tick;
        int note;
    };
    std::vector<NoteAt> notes;
    int status = 0, tick = 0;
    for (size_t at = 0; at < melody.size();) {
        if (melody[at] & 0x80)
            status = melody[at++];
        const int kind = status >> 4;
        const int count = kind == 0x9 || kind == 0x8 || kind == 0xE ? 2
                          : kind == 0xA || kind == 0xC              ? 1
                          : kind == 0xF                             ? 5
                                                                    : 0;
        // The full status is compared, so other voices would be ignored, and volume 0 is a release
        // and not a new note.
        if (status == 0x90 && melody[at + 1] > 0)
            notes.push_back({tick, melody[at]});
        at += static_cast<size_t>(count);
        bool end = false;
        while (at < melody.size()) {
            const int d = melody[at++];
            // The last delay is not added to tick, since no note starts after it.
            if (at < melody.size() && melody[at] == 0xFC) {
                end = true;
                break;
            }
            tick += d == 0xF8 ? 240 : d;
            if (d != 0xF8)
                break;
        }
        if (end)
            break;
    }
    // Without a minimum, a stream read wrongly could leave few notes or none, and the loop below
    // would pass without measuring anything.
    ASSERT_GT(notes.size(), 60u);

    for (size_t i = 0; i < notes.size(); ++i) {
        const long begin = song.sampleAt(notes[i].tick) + SoundRate / 50;
        const long end = i + 1 < notes.size() ? song.sampleAt(notes[i + 1].tick) : begin + SoundRate / 4;
        // Measuring starts 20 ms after the onset and stops 20 ms before the next one, for at most
        // 250 ms. An onset 300 ms later leaves 260, cut to 250; one 130 ms later leaves 90 and the
        // note is skipped, as under 100 ms the frequency can't be told finely enough. The last
        // note has no successor and gets 230 ms.
        const long length = std::min<long>(end - begin - SoundRate / 50, SoundRate / 4);
        if (length < SoundRate / 10)
            continue;
        SCOPED_TRACE("note " + std::to_string(i) + " (" + std::to_string(notes[i].note) + ") at tick " +
                     std::to_string(notes[i].tick));
        const double f0 = noteFrequency(notes[i].note);
        EXPECT_NEAR(cents(peakFrequency(song.samples, begin, length, f0), f0), 0, 40);
        EXPECT_GE(pitchReport(song.samples, begin, length, f0).fundamentalDb, -12);
    }
}
