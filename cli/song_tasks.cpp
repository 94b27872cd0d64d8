#include "cli/song_tasks.h"

#include "base/play_state.h"
#include "base/text_marks.h"
#include "base/whole_file.h"
#include "cli/album_files.h"
#include "cli/audio_file.h"
#include "cli/interruption.h"
#include "cli/lyric_sheet.h"
#include "cli/safe_text.h"
#include "cli/song_file.h"
#include "cli/voice_options.h"
#include "driver/adlib_driver.h"
#include "driver/voice_set.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "engine/song_rows.h"
#include "engine/song_seeker.h"
#include "engine/voice_use.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"
#include "formats/song.h"
#include "formats/song_formats.h"
#include "hangul/hangul_text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Each song plays with a ring, playback values and a driver of its own, made
// where it is played, as the first song of a fresh player: no running status
// or driver state carries over from the song before it, so a file renders the
// same wherever it stands on the command line and whichever thread renders
// it. It starts playing, and repeats only when asked.
int repeatModeFor(const RenderOptions& options)
{
    return options.repeatThis ? RepeatThis : NoRepeat;
}

std::string songProblem(const std::string& path)
{
    return songFileProblem(path);
}

// Loads a song as the player does; false, with the reason in outcome, when it cannot play.
bool loadForPlay(SongPlayer& player, const std::string& songPath, const RenderOptions& options,
                 SongOutcome& outcome)
{
    const std::string reason = songProblem(songPath);
    if (!reason.empty()) {
        outcome.fail(songPath, reason);
        return false;
    }
    const std::string bankPath = options.bank.empty() ? chooseBank(songPath).path : options.bank;
    MissingNames reporter;
    if (!player.load(bankPath, songPath, lyricsPathFor(songPath), &reporter)) {
        outcome.fail(songPath, songLoadProblem(*player.song));
        return false;
    }
    if (!reporter.missing.empty()) {
        // The player goes on with an empty bank; say why every instrument is missing.
        if (!regularFileExists(bankPath)) {
            outcome.tell(bankPath,
                         translatedFormat(_("bank not found beside the song, in the current folder, "
                                            "beside the program, in the build tree's data folder or "
                                            "in %s; playing without instruments (see --bank)"),
                                          installedDataFolder().c_str()));
        } else if (InstrumentBank check; !check.load(bankPath)) {
            const std::string problem = fileProblemText(checkFile(bankPath, -1));
            outcome.tell(bankPath,
                         translatedFormat(_("%s; playing without instruments"),
                                          problem.empty() ? translated(NotABankText) : problem.c_str()));
        }
        std::string list;
        for (const std::string& name : reporter.missing)
            list += (list.empty() ? "" : ", ") + name;
        outcome.tell(songPath, translatedFormat(_("instruments not found in bank %s: %s"), bankPath.c_str(),
                                                list.c_str()));
    }
    return true;
}

// The samples the song will play from --start: to its end, or to --seconds.
int64_t playedSamples(SongPlayer& player, const RenderOptions& options)
{
    if (options.repeatThis)
        return options.limitSamples;
    const int64_t length = std::max<int64_t>(songLengthSamples(*player.song) - options.startSample, 0);
    return options.limited ? std::min(length, options.limitSamples) : length;
}

// False, with the reason in outcome, for a song that plays longer than --max-seconds.
bool withinMaximum(int64_t samples, const std::string& songPath, const RenderOptions& options,
                   SongOutcome& outcome)
{
    if (samples <= options.maxSamples)
        return true;
    outcome.fail(
        songPath,
        translatedFormat(_("plays %s, longer than --max-seconds allows (%s); raise it to render this song"),
                         clockText(samples).c_str(), clockText(options.maxSamples).c_str()));
    return false;
}

enum class Played { Whole, Stopped, Interrupted, NotStarted, PastEnd };

// Plays the song block by block as the sound callback does, pulling each
// block and handing it to sink with its start in samples and the number of
// its samples to keep (all 512, except for a --seconds limit in the last
// one). sink returns false to stop. An interruption stops the play between
// two blocks.
Played playBlocks(SongPlayer& player, const RenderOptions& options, BatchProgress& progress,
                  const std::function<bool(const CallbackBlock&, int64_t start, int count)>& sink)
{
    // Beginning later in the song is a seek before the first block: the
    // player's own seek, which renders silently up to the sample.
    if (options.startSample > 0 && !player.enableSeeking(false))
        return Played::NotStarted;
    if (!player.startRendering())
        return Played::NotStarted;
    SeekResult sought;
    if (options.startSample > 0) {
        sought = player.seeker->seek(options.startSample);
        if (sought.outcome != SeekOutcome::Moved) {
            player.Stop();
            return Played::PastEnd;
        }
    }
    Played played = Played::Whole;
    int64_t written = 0;
    const PlayingSong song = player.playing();
    for (;;) {
        if (options.limited && written >= options.limitSamples)
            break;
        if (interruption()) {
            played = Played::Interrupted;
            break;
        }
        CallbackBlock block = pullBlock(player.ring, song, BlockBytes);
        if (!block.samples)
            break;
        // The line heard where the output begins comes with its first block.
        if (written == 0 && options.startSample > 0 && block.lyricLine < 0 && sought.lyricLine >= 0) {
            block.lyricLine = sought.lyricLine;
            block.lyricText = sought.lyricText;
        }
        // A block after a seek may hold fewer of the song's samples.
        int count = block.frames;
        if (options.limited)
            count = int(std::min<int64_t>(count, options.limitSamples - written));
        if (!sink(block, written, count)) {
            played = Played::Stopped;
            break;
        }
        written += count;
        progress.samples.fetch_add(count, std::memory_order_relaxed);
        if (block.last)
            break;
    }
    player.Stop();
    return played;
}

// A ROL song's tempo is a float; an IMS song's, a whole number, prints as one.
std::string tempoText(double tempo)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", tempo);
    return text;
}

std::string pastEndText(SongPlayer& player, const RenderOptions& options)
{
    return translatedFormat(_("--start %s lies past the song's end (it plays %s)"),
                            clockText(options.startSample).c_str(),
                            clockText(songLengthSamples(*player.song)).c_str());
}

// The lyric sheet of a play: the song's texts and every line change.
LyricSheet sheetOf(SongPlayer& player)
{
    LyricSheet sheet;
    sheet.title = songTitle(*player.song, Undecodable::Replace);
    if (player.lyrics->isLoaded())
        sheet.singer = player.lyrics->singer(Undecodable::Replace);
    return sheet;
}

void noteChange(LyricSheet& sheet, const CallbackBlock& block, int64_t start)
{
    if (block.lyricLine >= 0)
        sheet.changes.push_back({start, block.lyricLine,
                                 johabToUtf8(block.lyricText, IssLyrics::LineSize, Undecodable::Replace)});
}

std::string interruptedText()
{
    return translatedFormat(_("interrupted by %s"), signalName(interruption()));
}

// Why a play did not come to the song's end (or to --seconds), for a message;
// empty when it did, or when its sink stopped it.
std::string playProblem(Played played, SongPlayer& player, const RenderOptions& options)
{
    switch (played) {
    case Played::NotStarted:
        return _("cannot be played (out of memory)");
    case Played::PastEnd:
        return pastEndText(player, options);
    case Played::Interrupted:
        return interruptedText();
    case Played::Whole:
    case Played::Stopped:
        break;
    }
    return {};
}

// Writes text whole to path through a temporary file; empty or the reason.
std::string writeTextFile(const std::string& path, const std::string& text)
{
    std::string finalPath, error;
    std::string problem = outputPathProblem(path, finalPath);
    if (!problem.empty())
        return problem;
    PendingFile file;
    if (!file.create(finalPath, error))
        return translatedFormat(_("cannot write: %s"), error.c_str());
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(file.fd(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return translatedFormat(_("cannot write: %s"), std::strerror(put < 0 ? errno : ENOSPC));
        done += size_t(put);
    }
    if (!file.commit(error))
        return translatedFormat(_("cannot write: %s"), error.c_str());
    return {};
}

}  // namespace

namespace {

enum class Rendered { Written, Silent, Failed };

// What goes into one file: its format, the gain --normalize found, whether
// its loudness is measured, and where it waits for the album's.
struct FilePlan {
    OutputSettings settings;
    AlbumFiles* album = nullptr;
    size_t song = 0;  // the song's place in the run, for the album's order
};

// Renders the song with the voices of mask left out into outPath (its final
// path finalPath), and its lyrics beside it and inside it when lrc.
// silentUnwritten: a render of nothing but zeros is not kept.
Rendered renderInto(const std::string& songPath, const std::string& outPath, const std::string& finalPath,
                    const FilePlan& plan, const RenderOptions& options, uint32_t mask, bool lrc,
                    bool silentUnwritten, BatchProgress& progress, SongOutcome& outcome)
{
    BlockRing ring;
    PlayControl control{Playing, repeatModeFor(options)};
    control.muteMask = mask;
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    if (!loadForPlay(player, songPath, options, outcome))
        return Rendered::Failed;
    const int64_t samples = playedSamples(player, options);
    if (!withinMaximum(samples, songPath, options, outcome))
        return Rendered::Failed;

    const AudioKind kind = plan.settings.format.kind;
    LyricSheet sheet = sheetOf(player);
    auto file = std::make_unique<SongFile>();
    std::string error;
    if (!file->create(finalPath, plan.settings, samples, {sheet.title, sheet.singer}, error)) {
        outcome.fail(songPath, translatedFormat(_("cannot write %s: %s"), outPath.c_str(), error.c_str()));
        return Rendered::Failed;
    }
    bool sounded = false;
    const Played played =
        playBlocks(player, options, progress, [&](const CallbackBlock& block, int64_t start, int count) {
            noteChange(sheet, block, start);
            if (!sounded)
                sounded = std::any_of(block.samples, block.samples + count, [](int16_t s) { return s != 0; });
            return file->write(block.samples, count);
        });
    const std::string problem = playProblem(played, player, options);
    if (!problem.empty()) {
        outcome.fail(songPath,
                     played == Played::NotStarted
                         ? problem
                         : translatedFormat(_("%s; %s was not written"), problem.c_str(), outPath.c_str()));
        return Rendered::Failed;
    }
    sheet.endSample = samples;
    const bool lyrics = lrc && player.lyrics->isLoaded();
    // Inside the file only lines that are sung: a lyrics file may hold the
    // singer alone.
    bool written = file->finish(lyrics && !sheet.changes.empty() ? &sheet : nullptr, error);
    if (written && played == Played::Stopped) {
        written = false;
        error = _("the samples were not all taken");
    }
    if (written && silentUnwritten && !sounded)
        return Rendered::Silent;
    if (!written) {
        outcome.fail(songPath, translatedFormat(_("cannot write %s: %s"), outPath.c_str(), error.c_str()));
        return Rendered::Failed;
    }

    // The LRC file comes once its audio file has its name.
    auto writeLrc = [outPath, sheet,
                     write = lyrics && kind != AudioKind::Raw && options.writeLrc](SongOutcome& told) {
        if (!write)
            return;
        const std::string lrcPath = replaceExtension(outPath, "lrc");
        const std::string problem = writeTextFile(lrcPath, lrcLyrics(sheet));
        if (!problem.empty())
            told.fail(lrcPath, problem);
    };
    if (plan.album) {
        plan.album->hold(plan.song, songPath, outPath, std::move(file), writeLrc);
        return Rendered::Written;
    }
    if (!file->commit(error)) {
        outcome.fail(songPath, translatedFormat(_("cannot write %s: %s"), outPath.c_str(), error.c_str()));
        return Rendered::Failed;
    }
    writeLrc(outcome);
    return Rendered::Written;
}

// The loudness of the song with the voices of mask left out, as a file at
// rate would hold it; empty, with the reason in outcome, when it cannot be
// played. The play counts for no progress: its samples are not written.
std::optional<Loudness> measureSong(const std::string& songPath, const RenderOptions& options, uint32_t mask,
                                    int rate, SongOutcome& outcome)
{
    BlockRing ring;
    PlayControl control{Playing, repeatModeFor(options)};
    control.muteMask = mask;
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    if (!loadForPlay(player, songPath, options, outcome))
        return std::nullopt;
    if (!withinMaximum(playedSamples(player, options), songPath, options, outcome))
        return std::nullopt;
    EncodedOutput meter;
    OutputSettings settings;
    settings.format.rate = rate;
    std::string error;
    if (!meter.measureOnly(settings, error)) {
        outcome.fail(songPath, error);
        return std::nullopt;
    }
    BatchProgress uncounted;
    const Played played =
        playBlocks(player, options, uncounted, [&](const CallbackBlock& block, int64_t, int count) {
            return meter.write(block.samples, count);
        });
    const std::string problem = playProblem(played, player, options);
    if (!problem.empty()) {
        outcome.fail(songPath, problem);
        return std::nullopt;
    }
    meter.close(error);
    return meter.loudness();
}

// The gain --normalize asks of a song that measures loudness, told in outcome
// when it had to be lowered below the target.
double normalizingGain(const std::string& songPath, const Loudness& loudness, double target,
                       SongOutcome& outcome)
{
    if (loudness.silent()) {
        outcome.tell(songPath, _("is silent; written without a gain"));
        return 1;
    }
    const Normalization gain = normalization(loudness, target);
    if (gain.lowered)
        outcome.tell(songPath,
                     translatedFormat(_("at %s LUFS it would peak at %s dBTP; the gain is lowered to %s dB, "
                                        "for %s LUFS and a true peak of 0 dBTP"),
                                      fixedText(target, 1).c_str(), fixedText(gain.wouldPeak, 2).c_str(),
                                      fixedText(gain.gainDb, 2).c_str(), fixedText(gain.reached, 2).c_str()));
    return gain.linear();
}

// The song's mode as its header states it; false when it does not load.
bool songIsPercussive(const std::string& songPath, bool& percussive)
{
    const std::unique_ptr<Song> song = makeSong(songFormatOf(songPath));
    if (!song || !song->load(songPath))
        return false;
    percussive = song->isPercussive();
    return true;
}

}  // namespace

bool checkVoices(const std::string& songPath, const RenderOptions& options, std::string& error)
{
    if (!options.voices.any())
        return true;
    bool percussive = false;
    // A song that does not load is named when its turn comes.
    if (!songIsPercussive(songPath, percussive))
        return true;
    uint32_t mask = 0;
    if (voiceMaskFor(options.voices, percussive, mask, error))
        return true;
    error = songPath + ": " + error;
    return false;
}

SongOutcome renderSong(const std::string& songPath, const OutputName& output, const RenderOptions& options,
                       BatchProgress& progress, const SongDestination& destination)
{
    SongOutcome outcome;
    const std::string& outPath = output.path;
    AudioKind kind;
    if (!audioKindFor(outPath, options.raw, kind)) {
        outcome.fail(outPath, _("unknown output format: use .wav, .flac, .ogg, .mp3 or .opus, or --raw"));
        return outcome;
    }
    std::string finalPath;
    const std::string outProblem = outputPathProblem(outPath, finalPath);
    if (!outProblem.empty()) {
        outcome.fail(outPath, outProblem);
        return outcome;
    }
    if (!output.clash.empty())
        outcome.tell(songPath,
                     translatedFormat(_("%s is taken by an earlier song of this run; writing %s"),
                                      fileNameOf(output.clash).c_str(), fileNameOf(outPath).c_str()));

    bool percussive = false;
    uint32_t mask = 0;
    if (options.voices.any() && songIsPercussive(songPath, percussive)) {
        std::string error;
        if (!voiceMaskFor(options.voices, percussive, mask, error)) {
            outcome.fail(songPath, error);
            return outcome;
        }
    }
    FilePlan plan;
    plan.settings.format = {kind, outputRate(options, kind), options.quality};
    plan.settings.measure = options.loudness;
    plan.album = options.stems ? nullptr : destination.album;
    plan.song = destination.song;
    if (options.normalize) {
        // Stems take the mix's gain, so that they still add up to it.
        const std::optional<Loudness> loudness =
            measureSong(songPath, options, mask, plan.settings.format.rate, outcome);
        if (!loudness)
            return outcome;
        plan.settings.gain = normalizingGain(songPath, *loudness, *options.normalize, outcome);
    }
    if (!options.stems) {
        renderInto(songPath, outPath, finalPath, plan, options, mask, true, false, progress, outcome);
        return outcome;
    }

    if (!songIsPercussive(songPath, percussive)) {
        const std::string reason = songProblem(songPath);
        outcome.fail(songPath, reason.empty() ? std::string(translated(NotASongText)) : reason);
        return outcome;
    }
    // Each voice the choice lets through, alone: a voice that never sounds
    // leaves no file.
    const VoiceSet all = VoiceSet::allOf(percussive);
    for (int voice = 0; voice < VoiceSet::MaxVoices; ++voice) {
        if (!all.contains(voice) || (mask >> voice) & 1)
            continue;
        const std::string stemPath = voiceFilePath(outPath, voice, percussive);
        std::string stemFinal;
        const std::string problem = outputPathProblem(stemPath, stemFinal);
        if (!problem.empty()) {
            outcome.fail(stemPath, problem);
            return outcome;
        }
        const uint32_t alone = muteMaskFor({}, VoiceSet().with(voice));
        if (renderInto(songPath, stemPath, stemFinal, plan, options, alone, false, true, progress, outcome) ==
            Rendered::Failed)
            return outcome;
    }
    return outcome;
}

SongOutcome songInfo(const std::string& songPath, const RenderOptions& options)
{
    SongOutcome outcome;
    const std::string reason = songProblem(songPath);
    if (!reason.empty()) {
        outcome.fail(songPath, reason);
        return outcome;
    }
    const SongInfo info = readSongInfo(songPath, options.bank);
    if (!info.loaded) {
        outcome.fail(songPath, info.problem);
        return outcome;
    }
    std::string missing;
    for (const std::string& name : info.missing)
        missing += (missing.empty() ? "" : ",") + name;
    const std::pair<const char*, std::string> lines[] = {
        {"file", songPath},
        {"title", info.title},
        {"duration", info.duration},
        {"total-ticks", std::to_string(info.totalTicks)},
        {"ticks-per-beat", std::to_string(info.ticksPerBeat)},
        {"basic-tempo", tempoText(info.basicTempo)},
        {"mode", info.percussive ? "percussive" : "melodic"},
        {"bank", info.bank},
        {"lyrics", info.lyrics},
        {"singer", info.singer},
        {"instruments", std::to_string(info.instrumentCount)},
        {"missing", missing},
    };
    for (const auto& [key, value] : lines)
        outcome.out += std::string(key) + ": " + visibleText(value) + "\n";

    // The voices, as the song plays them through the player's own bank.
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    player.load(options.bank.empty() ? chooseBank(songPath).path : options.bank, songPath, "", nullptr);
    const VoiceUse use = voiceUse(*player.song);
    for (int voice = 0; voice < use.voiceCount; ++voice) {
        const char* drum = drumName(voice, use.percussive);
        std::string names;
        for (int instrument : use.instruments[voice])
            names += (names.empty() ? "" : ",") +
                     (instrument < 0 ? std::string("(default)") : player.song->instrumentName(instrument));
        outcome.out += "voice-" + (drum ? std::string(drum) : std::to_string(voice + 1)) + ": " +
                       visibleText(names) + "\n";
    }
    if (options.loudness) {
        const std::optional<Loudness> loudness =
            measureSong(songPath, options, 0, options.rate ? options.rate : SampleRate, outcome);
        if (!loudness)
            return outcome;
        outcome.out += "loudness: " + fixedText(loudness->integrated, 2) + " LUFS\n";
        outcome.out += "true-peak: " + fixedText(loudness->truePeakDb(), 2) + " dBTP\n";
        outcome.out += "track-gain: " + fixedText(replayGain(*loudness), 2) + " dB\n";
    }
    return outcome;
}

SongOutcome songLyrics(const std::string& songPath, const RenderOptions& options, BatchProgress& progress)
{
    SongOutcome outcome;
    BlockRing ring;
    PlayControl control{Playing, repeatModeFor(options)};
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    if (!loadForPlay(player, songPath, options, outcome))
        return outcome;
    const int64_t samples = playedSamples(player, options);
    if (!withinMaximum(samples, songPath, options, outcome))
        return outcome;
    LyricSheet sheet = sheetOf(player);
    const Played played =
        playBlocks(player, options, progress, [&](const CallbackBlock& block, int64_t start, int) {
            noteChange(sheet, block, start);
            return true;
        });
    const std::string problem = playProblem(played, player, options);
    if (!problem.empty()) {
        outcome.fail(songPath, problem);
        return outcome;
    }
    sheet.endSample = samples;
    if (options.lyricsFormat == LyricsFormat::Plain)
        outcome.out = plainLyrics(sheet);
    else if (player.lyrics->isLoaded())
        outcome.out = lrcLyrics(sheet);
    return outcome;
}

SongOutcome playlistItem(const std::string& songPath, PlaylistItem& item)
{
    SongOutcome outcome;
    const SongRow row = readSongRow(songPath);
    if (!row.loaded) {
        outcome.fail(songPath, row.problem);
        return outcome;
    }
    // Made absolute, so the list works wherever it is kept.
    item.path = songPath;
    if (songPath[0] != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (here) {
            item.path = std::string(here) + "/" + songPath;
            std::free(here);
        }
    }
    item.seconds = row.durationSamples / SampleRate;
    item.singer = row.singer;
    item.title = row.title;
    return outcome;
}
