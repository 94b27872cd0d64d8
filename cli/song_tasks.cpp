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
#include "engine/loaded_song.h"
#include "engine/render_session.h"
#include "engine/song_info.h"
#include "engine/song_rows.h"
#include "engine/voice_use.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/song.h"
#include "formats/song_formats.h"
#include "hangul/hangul_text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Each song is read once per task and played by sessions of its own
// (engine/render_session.h), as the first song of a fresh player: a file
// renders the same wherever it stands on the command line and whichever
// thread renders it. It repeats only when asked.
RenderSettings settingsFor(const RenderOptions& options, uint32_t muteMask)
{
    RenderSettings settings;
    settings.startSample = options.startSample;
    settings.limitSamples = options.limited ? options.limitSamples : -1;
    settings.repeatThis = options.repeatThis;
    settings.muteMask = muteMask;
    return settings;
}

// Why the song at path does not load: what is wrong with the file, or what
// its reader says.
std::string loadProblem(const std::string& path, const LoadedSong* loaded)
{
    const std::string reason = songFileProblem(path);
    if (!reason.empty() || !loaded)
        return reason.empty() ? std::string(_("cannot be read: out of memory")) : reason;
    return songLoadProblem(loaded->song());
}

// Reads a song with its bank and lyrics as the player does; null, with the
// reason in outcome, when it cannot play. The bank's missing instruments are
// told here, once for the song.
std::shared_ptr<const LoadedSong> loadForPlay(const std::string& songPath, const RenderOptions& options,
                                              SongOutcome& outcome)
{
    const std::string bankPath = options.bank.empty() ? chooseBank(songPath).path : options.bank;
    std::shared_ptr<const LoadedSong> loaded =
        LoadedSong::read({songPath, bankPath, lyricsPathFor(songPath)});
    if (!loaded || !loaded->loaded()) {
        outcome.fail(songPath, loadProblem(songPath, loaded.get()));
        return nullptr;
    }
    const std::vector<std::string>& missing = loaded->missingInstruments();
    if (!missing.empty()) {
        // The song plays on with an empty bank; say why every instrument is missing.
        if (!regularFileExists(bankPath)) {
            outcome.tell(bankPath,
                         translatedFormat(_("bank not found beside the song, in the current folder, "
                                            "beside the program, in the build tree's data folder or "
                                            "in %s; playing without instruments (see --bank)"),
                                          installedDataFolder().c_str()));
        } else if (!loaded->bank().isLoaded()) {
            const std::string problem = fileProblemText(checkFile(bankPath, -1));
            outcome.tell(bankPath,
                         translatedFormat(_("%s; playing without instruments"),
                                          problem.empty() ? translated(NotABankText) : problem.c_str()));
        }
        std::string list;
        for (const std::string& name : missing)
            list += (list.empty() ? "" : ", ") + name;
        outcome.tell(songPath, translatedFormat(_("instruments not found in bank %s: %s"), bankPath.c_str(),
                                                list.c_str()));
    }
    return loaded;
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

// A ROL song's tempo is a float; an IMS song's, a whole number, prints as one.
std::string tempoText(double tempo)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", tempo);
    return text;
}

std::string pastEndText(const LoadedSong& loaded, const RenderOptions& options)
{
    return translatedFormat(_("--start %s lies past the song's end (it plays %s)"),
                            clockText(options.startSample).c_str(),
                            clockText(loaded.lengthSamples()).c_str());
}

// The texts of the lyric sheet of a play of the song, before its changes.
LyricSheet sheetOf(const LoadedSong& loaded)
{
    LyricSheet sheet;
    sheet.title = songTitle(loaded.song(), Undecodable::Replace);
    if (loaded.lyrics().isLoaded())
        sheet.singer = loaded.lyrics().singer(Undecodable::Replace);
    return sheet;
}

// Notes every lyric line change in a sheet, and keeps no sound.
class SheetSink : public RenderSink {
public:
    explicit SheetSink(LyricSheet& sheet) : sheet(sheet) {}
    void lyricChanged(int64_t start, int line, const unsigned char* text) override
    {
        sheet.changes.push_back({start, line, johabToUtf8(text, IssLyrics::LineSize, Undecodable::Replace)});
    }
    bool write(const int16_t*, int) override { return true; }

private:
    LyricSheet& sheet;
};

// Writes the sound into an audio file, noting the lyric changes and whether
// anything but silence came.
class FileSink : public SheetSink {
public:
    FileSink(SongFile& file, LyricSheet& sheet) : SheetSink(sheet), file(file) {}
    bool write(const int16_t* samples, int count) override
    {
        if (!sounded)
            sounded = std::any_of(samples, samples + count, [](int16_t s) { return s != 0; });
        return file.write(samples, count);
    }
    bool sounded = false;

private:
    SongFile& file;
};

// Takes the sound into a measurement only.
class MeterSink : public RenderSink {
public:
    explicit MeterSink(EncodedOutput& meter) : meter(meter) {}
    bool write(const int16_t* samples, int count) override { return meter.write(samples, count); }

private:
    EncodedOutput& meter;
};

bool interrupted()
{
    return interruption() != 0;
}

std::string interruptedText()
{
    return translatedFormat(_("interrupted by %s"), signalName(interruption()));
}

// Starts the session's play; false, with the reason in outcome, when it
// cannot. outPath, when given, is the file that is then not written.
bool startPlay(RenderSession& session, const LoadedSong& loaded, const std::string& songPath,
               const RenderOptions& options, const char* outPath, SongOutcome& outcome)
{
    switch (session.start()) {
    case RenderStart::Ready:
        return true;
    case RenderStart::PastEnd:
        outcome.fail(songPath, outPath ? translatedFormat(_("%s; %s was not written"),
                                                          pastEndText(loaded, options).c_str(), outPath)
                                       : pastEndText(loaded, options));
        return false;
    case RenderStart::NotLoaded:
    case RenderStart::OutOfMemory:
        break;
    }
    outcome.fail(songPath, _("cannot be played (out of memory)"));
    return false;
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

// One audio file of a song, the mix or a stem: its path as named, the path
// it is written to (finalPath), and the file while it is being written.
struct AudioOutput {
    std::string path;
    std::string finalPath;
    std::unique_ptr<SongFile> file = std::make_unique<SongFile>();
};

// What goes into a song's files: their format, the gain --normalize found,
// whether their loudness is measured, and where the mix waits for the
// album's loudness.
struct FilePlan {
    OutputSettings settings;
    AlbumFiles* album = nullptr;
    size_t song = 0;  // the song's place in the run, for the album's order
};

enum class Rendered { Written, Silent, Failed };

// Renders the song with the voices of mask left out into the output's
// pending file, finished (its tags written, its lyrics inside it when
// lyrics and sung) but not yet named, noting the lyric changes in sheet.
// silentUnwritten: a render of nothing but zeros is not kept.
Rendered renderInto(const std::shared_ptr<const LoadedSong>& loaded, const std::string& songPath,
                    AudioOutput& output, const FilePlan& plan, const RenderOptions& options, uint32_t mask,
                    LyricSheet& sheet, bool lyrics, bool silentUnwritten, BatchProgress& progress,
                    SongOutcome& outcome)
{
    RenderSession session(loaded, settingsFor(options, mask));
    const char* outPath = output.path.c_str();
    std::string error;
    if (!output.file->create(output.finalPath, plan.settings, session.length(), {sheet.title, sheet.singer},
                             error)) {
        outcome.fail(songPath, translatedFormat(_("cannot write %s: %s"), outPath, error.c_str()));
        return Rendered::Failed;
    }
    if (!startPlay(session, *loaded, songPath, options, outPath, outcome))
        return Rendered::Failed;
    FileSink sink(*output.file, sheet);
    const RenderSession::End end = session.render(sink, interrupted, &progress.samples);
    if (end == RenderSession::End::Stopped) {
        outcome.fail(songPath,
                     translatedFormat(_("%s; %s was not written"), interruptedText().c_str(), outPath));
        return Rendered::Failed;
    }
    sheet.endSample = session.length();
    // Inside the file only lines that are sung: a lyrics file may hold the
    // singer alone.
    bool written = output.file->finish(lyrics && !sheet.changes.empty() ? &sheet : nullptr, error);
    if (written && end == RenderSession::End::Refused) {
        written = false;
        error = _("the samples were not all taken");
    }
    if (written && silentUnwritten && !sink.sounded)
        return Rendered::Silent;
    if (!written) {
        outcome.fail(songPath, translatedFormat(_("cannot write %s: %s"), outPath, error.c_str()));
        return Rendered::Failed;
    }
    return Rendered::Written;
}

// The song's mix into output.path, its lyrics inside it and beside it as
// .lrc; with an album, the file waits there for the album's loudness.
void renderMix(const std::shared_ptr<const LoadedSong>& loaded, const std::string& songPath,
               AudioOutput& output, const FilePlan& plan, const RenderOptions& options, uint32_t mask,
               BatchProgress& progress, SongOutcome& outcome)
{
    LyricSheet sheet = sheetOf(*loaded);
    const bool lyrics = loaded->lyrics().isLoaded();
    if (renderInto(loaded, songPath, output, plan, options, mask, sheet, lyrics, false, progress, outcome) !=
        Rendered::Written)
        return;
    // The LRC file comes once its audio file has its name.
    auto writeLrc = [path = output.path, sheet,
                     lrc = lyrics && plan.settings.format.kind != AudioKind::Raw &&
                           options.writeLrc](SongOutcome& told) {
        if (!lrc)
            return;
        const std::string lrcPath = replaceExtension(path, "lrc");
        const std::string problem = writeTextFile(lrcPath, lrcLyrics(sheet));
        if (!problem.empty())
            told.fail(lrcPath, problem);
    };
    if (plan.album) {
        plan.album->hold(plan.song, songPath, output.path, std::move(output.file), writeLrc);
        return;
    }
    std::string error;
    if (!output.file->commit(error)) {
        outcome.fail(songPath,
                     translatedFormat(_("cannot write %s: %s"), output.path.c_str(), error.c_str()));
        return;
    }
    writeLrc(outcome);
}

// One file per voice that mask lets through and that sounds, each the song
// with that voice alone, beside name.path.
void renderStems(const std::shared_ptr<const LoadedSong>& loaded, const std::string& songPath,
                 const OutputName& name, const FilePlan& plan, const RenderOptions& options, uint32_t mask,
                 BatchProgress& progress, SongOutcome& outcome)
{
    const bool percussive = loaded->song().isPercussive();
    const VoiceSet all = VoiceSet::allOf(percussive);
    LyricSheet sheet = sheetOf(*loaded);
    for (int voice = 0; voice < VoiceSet::MaxVoices; ++voice) {
        if (!all.contains(voice) || (mask >> voice) & 1)
            continue;
        AudioOutput output;
        output.path = voiceFilePath(name.path, voice, percussive);
        const std::string problem = outputPathProblem(output.path, output.finalPath);
        if (!problem.empty()) {
            outcome.fail(output.path, problem);
            return;
        }
        const uint32_t alone = muteMaskFor({}, VoiceSet().with(voice));
        const Rendered rendered =
            renderInto(loaded, songPath, output, plan, options, alone, sheet, false, true, progress, outcome);
        if (rendered == Rendered::Failed)
            return;
        std::string error;
        if (rendered == Rendered::Written && !output.file->commit(error)) {
            outcome.fail(songPath,
                         translatedFormat(_("cannot write %s: %s"), output.path.c_str(), error.c_str()));
            return;
        }
    }
}

// The loudness of the song with the voices of mask left out, as a file at
// rate would hold it; empty, with the reason in outcome, when it cannot be
// played. The play counts for no progress: its samples are not written.
std::optional<Loudness> measureSong(const std::shared_ptr<const LoadedSong>& loaded,
                                    const std::string& songPath, const RenderOptions& options, uint32_t mask,
                                    int rate, SongOutcome& outcome)
{
    RenderSession session(loaded, settingsFor(options, mask));
    EncodedOutput meter;
    OutputSettings settings;
    settings.format.rate = rate;
    std::string error;
    if (!meter.measureOnly(settings, error)) {
        outcome.fail(songPath, error);
        return std::nullopt;
    }
    if (!startPlay(session, *loaded, songPath, options, nullptr, outcome))
        return std::nullopt;
    MeterSink sink(meter);
    if (session.render(sink, interrupted) == RenderSession::End::Stopped) {
        outcome.fail(songPath, interruptedText());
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

}  // namespace

namespace {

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
    AudioOutput mix;
    mix.path = outPath;
    const std::string outProblem = outputPathProblem(outPath, mix.finalPath);
    if (!outProblem.empty()) {
        outcome.fail(outPath, outProblem);
        return outcome;
    }
    if (!output.clash.empty())
        outcome.tell(songPath,
                     translatedFormat(_("%s is taken by an earlier song of this run; writing %s"),
                                      fileNameOf(output.clash).c_str(), fileNameOf(outPath).c_str()));

    const std::shared_ptr<const LoadedSong> loaded = loadForPlay(songPath, options, outcome);
    if (!loaded)
        return outcome;
    uint32_t mask = 0;
    std::string error;
    if (!voiceMaskFor(options.voices, loaded->song().isPercussive(), mask, error)) {
        outcome.fail(songPath, error);
        return outcome;
    }
    if (!withinMaximum(renderLength(*loaded, settingsFor(options, mask)), songPath, options, outcome))
        return outcome;
    FilePlan plan;
    plan.settings.format = {kind, outputRate(options, kind), options.quality};
    plan.settings.measure = options.loudness;
    plan.album = options.stems ? nullptr : destination.album;
    plan.song = destination.song;
    if (options.normalize) {
        // Stems take the mix's gain, so that they still add up to it.
        const std::optional<Loudness> loudness =
            measureSong(loaded, songPath, options, mask, plan.settings.format.rate, outcome);
        if (!loudness)
            return outcome;
        plan.settings.gain = normalizingGain(songPath, *loudness, *options.normalize, outcome);
    }
    if (options.stems)
        renderStems(loaded, songPath, output, plan, options, mask, progress, outcome);
    else
        renderMix(loaded, songPath, mix, plan, options, mask, progress, outcome);
    return outcome;
}

SongOutcome songInfo(const std::string& songPath, const RenderOptions& options)
{
    SongOutcome outcome;
    const BankChoice bank = options.bank.empty() ? chooseBank(songPath) : BankChoice{options.bank, false};
    const std::string lyricsPath = lyricsPathFor(songPath);
    const std::shared_ptr<const LoadedSong> loaded = LoadedSong::read({songPath, bank.path, lyricsPath});
    if (!loaded || !loaded->loaded()) {
        outcome.fail(songPath, loadProblem(songPath, loaded.get()));
        return outcome;
    }
    const SongInfo info = songInfoOf(*loaded, bank, lyricsPath);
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

    // The voices, as the song plays them through its bank.
    const Song& song = loaded->song();
    const VoiceUse use = voiceUse(song);
    for (int voice = 0; voice < use.voiceCount; ++voice) {
        const char* drum = drumName(voice, use.percussive);
        std::string names;
        for (int instrument : use.instruments[voice])
            names += (names.empty() ? "" : ",") +
                     (instrument < 0 ? std::string("(default)") : song.instrumentName(instrument));
        outcome.out += "voice-" + (drum ? std::string(drum) : std::to_string(voice + 1)) + ": " +
                       visibleText(names) + "\n";
    }
    if (options.loudness) {
        if (!withinMaximum(renderLength(*loaded, settingsFor(options, 0)), songPath, options, outcome))
            return outcome;
        const std::optional<Loudness> loudness =
            measureSong(loaded, songPath, options, 0, options.rate ? options.rate : SampleRate, outcome);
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
    const std::shared_ptr<const LoadedSong> loaded = loadForPlay(songPath, options, outcome);
    if (!loaded)
        return outcome;
    RenderSession session(loaded, settingsFor(options, 0));
    const int64_t samples = session.length();
    if (!withinMaximum(samples, songPath, options, outcome))
        return outcome;
    if (!startPlay(session, *loaded, songPath, options, nullptr, outcome))
        return outcome;
    LyricSheet sheet = sheetOf(*loaded);
    SheetSink sink(sheet);
    if (session.render(sink, interrupted, &progress.samples) == RenderSession::End::Stopped) {
        outcome.fail(songPath, interruptedText());
        return outcome;
    }
    sheet.endSample = samples;
    if (options.lyricsFormat == LyricsFormat::Plain)
        outcome.out = plainLyrics(sheet);
    else if (loaded->lyrics().isLoaded())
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
