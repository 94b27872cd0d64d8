// chorlet-render: the player's engine on the command line. Songs are played
// through the same ring, renderer and per-block callback logic as in the
// window, with the blocks written to a file instead of the sound device.

#include "base/play_state.h"
#include "base/whole_file.h"
#include "cli/render_options.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/load_reporter.h"
#include "hangul/hangul_text.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char Program[] = "chorlet-render";

// A progress line is on the terminal: messages first clear it.
bool progressShown = false;

void complain(const std::string& file, const std::string& reason)
{
    if (progressShown)
        std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s: %s: %s\n", Program, file.c_str(), reason.c_str());
}

// Collects the names the bank lacks; they are told once the song has loaded.
class MissingNames : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override
    {
        missing.insert(missing.end(), names.begin(), names.end());
    }
    std::vector<std::string> missing;
};

// Why a file cannot be loaded, in words; empty when it looks readable. The
// loaders only say yes or no, so the common reasons are told apart first.
std::string problemText(const FileCheck& check)
{
    switch (check.problem) {
    case FileProblem::None:
        return {};
    case FileProblem::Missing:
        return "no such file";
    case FileProblem::Folder:
        return "is a folder, not a song";
    case FileProblem::NotRegular:
        return "is not a regular file";
    case FileProblem::Unreadable:
        return std::string("cannot be read: ") + std::strerror(check.error);
    case FileProblem::TooLarge:
        return "larger than 1 MiB, not an IMS song";
    }
    return {};
}

std::string songProblem(const std::string& path)
{
    return problemText(checkFile(path, ImsSong::MaxFileSize));
}

std::string lowerExtension(const std::string& path)
{
    std::string name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The libsndfile format for an output path; 0 when the extension names none.
int outputFormat(const std::string& path, bool raw)
{
    if (raw)
        return SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    std::string ext = lowerExtension(path);
    if (ext == "wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == "flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (ext == "ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return 0;
}

class AudioFile {
public:
    ~AudioFile() { close(); }
    bool open(const std::string& path, int format, std::string& error)
    {
        SF_INFO info{};
        info.samplerate = SampleRate;
        info.channels = 1;
        info.format = format;
        file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) {
            error = sf_strerror(nullptr);
            return false;
        }
        return true;
    }
    bool write(const int16_t* samples, sf_count_t count)
    {
        return sf_write_short(file, samples, count) == count;
    }
    std::string lastError() const { return sf_strerror(file); }
    bool close()
    {
        if (!file)
            return true;
        int result = sf_close(file);
        file = nullptr;
        return result == 0;
    }

private:
    SNDFILE* file = nullptr;
};

// PlayState and RepeatMode are process-wide; each song sets them as the play
// thread would and leaves the process idle afterwards. The sequencer's running
// status outlives songs in the player; here every song starts as the first
// song of a fresh player, so a file renders the same whatever came before it
// on the command line.
struct PlaySession {
    explicit PlaySession(bool repeatThis)
    {
        RunningStatus.store(0);
        RepeatMode.store(repeatThis ? RepeatThis : NoRepeat);
        PlayState.store(Playing);
    }
    ~PlaySession() { PlayState.store(Idle); }
};

// Loads a song as the player does, printing the reason when it cannot play.
bool loadForPlay(SongPlayer& player, const std::string& songPath, const RenderOptions& options)
{
    std::string reason = songProblem(songPath);
    if (!reason.empty()) {
        complain(songPath, reason);
        return false;
    }
    std::string bankPath = options.bank.empty() ? chooseBank(songPath).path : options.bank;
    MissingNames reporter;
    if (!player.load(bankPath, songPath, lyricsPathFor(songPath), &reporter)) {
        complain(songPath, "not an IMS song (its header or tables do not fit the file)");
        return false;
    }
    if (!reporter.missing.empty()) {
        // The player goes on with an empty bank; say why every instrument is missing.
        if (!regularFileExists(bankPath))
            complain(bankPath, "bank not found beside the song, in the current folder, beside the program "
                               "or in " +
                                   installedDataFolder() + "; playing without instruments (see --bank)");
        std::string list;
        for (const std::string& name : reporter.missing)
            list += (list.empty() ? "" : ", ") + name;
        complain(songPath, "instruments not found in bank " + bankPath + ": " + list);
    }
    return true;
}

// Plays the song block by block as the sound callback does, handing each
// block to the sink with the number of its samples to keep (all 512, except
// for a --seconds limit in the last one). Returns false when playback could
// not start.
bool playBlocks(SongPlayer& player, const RenderOptions& options,
                const std::function<bool(const CallbackBlock&, long long index, int count)>& sink)
{
    if (!player.startRendering())
        return false;
    long long written = 0;
    for (long long index = 0;; ++index) {
        if (options.limited && written >= options.limitSamples)
            break;
        CallbackBlock block = takeBlock(player.ring, player.lyrics.get());
        if (!block.samples)
            break;
        int count = BlockFrames;
        if (options.limited)
            count = int(std::min<long long>(count, options.limitSamples - written));
        if (!sink(block, index, count))
            return true;
        written += count;
        if (finishBlock(player.ring, player, BlockBytes))
            break;
    }
    player.Stop();
    return true;
}

std::string outputPathFor(const std::string& songPath, const RenderOptions& options, bool folder)
{
    if (!folder)
        return options.output;
    std::string name = fileNameOf(replaceExtension(songPath, options.raw ? "raw" : "wav"));
    return (fs::path(options.output) / name).string();
}

bool renderSong(const std::string& songPath, const std::string& outPath, const RenderOptions& options)
{
    int format = outputFormat(outPath, options.raw);
    if (!format) {
        complain(outPath, "unknown output format: use .wav, .flac or .ogg, or --raw");
        return false;
    }
    PlaySession session(options.repeatThis);
    SongPlayer player;
    if (!loadForPlay(player, songPath, options))
        return false;

    AudioFile file;
    std::string error;
    if (!file.open(outPath, format, error)) {
        complain(outPath, "cannot write: " + error);
        return false;
    }
    bool writeFailed = false;
    bool started = playBlocks(player, options, [&](const CallbackBlock& block, long long, int count) {
        if (!file.write(block.samples, count)) {
            writeFailed = true;
            return false;
        }
        return true;
    });
    if (!started) {
        file.close();
        complain(songPath, "cannot be played (out of memory)");
        return false;
    }
    if (writeFailed) {
        complain(outPath, "cannot write: " + file.lastError());
        return false;
    }
    if (!file.close()) {
        complain(outPath, "cannot write: closing the file failed");
        return false;
    }
    return true;
}

bool printInfo(const std::string& songPath, const RenderOptions& options)
{
    std::string reason = songProblem(songPath);
    if (!reason.empty()) {
        complain(songPath, reason);
        return false;
    }
    SongInfo info = readSongInfo(songPath, options.bank);
    if (!info.loaded) {
        complain(songPath, "not an IMS song (its header or tables do not fit the file)");
        return false;
    }
    std::string missing;
    for (const std::string& name : info.missing)
        missing += (missing.empty() ? "" : ",") + name;
    std::printf("file: %s\n", songPath.c_str());
    std::printf("title: %s\n", info.title.c_str());
    std::printf("duration: %s\n", info.duration.c_str());
    std::printf("total-ticks: %d\n", info.totalTicks);
    std::printf("ticks-per-beat: %d\n", info.ticksPerBeat);
    std::printf("basic-tempo: %d\n", info.basicTempo);
    std::printf("mode: %s\n", info.percussive ? "percussive" : "melodic");
    std::printf("bank: %s\n", info.bank.c_str());
    std::printf("lyrics: %s\n", info.lyrics.c_str());
    std::printf("singer: %s\n", info.singer.c_str());
    std::printf("instruments: %d\n", info.instrumentCount);
    std::printf("missing: %s\n", missing.c_str());
    return true;
}

bool printLyrics(const std::string& songPath, const RenderOptions& options)
{
    PlaySession session(options.repeatThis);
    SongPlayer player;
    if (!loadForPlay(player, songPath, options))
        return false;
    bool started = playBlocks(player, options, [](const CallbackBlock& block, long long index, int) {
        if (block.lyricLine < 0)
            return true;
        // The block's start time, truncated to hundredths.
        long long hundredths = index * BlockFrames * 100 / SampleRate;
        std::string text = johabToUtf8(block.lyricText, 64);
        std::printf("%02lld:%02lld.%02lld\t%d\t%s\n", hundredths / 6000, hundredths / 100 % 60,
                    hundredths % 100, block.lyricLine, text.c_str());
        return true;
    });
    if (!started) {
        complain(songPath, "cannot be played (out of memory)");
        return false;
    }
    return true;
}

bool checkBankOverride(const RenderOptions& options)
{
    if (options.bank.empty())
        return true;
    // A bank has no size limit of its own.
    std::string reason = problemText(checkFile(options.bank, -1));
    if (reason.empty()) {
        InstrumentBank bank;
        if (!bank.load(options.bank))
            reason = "not a BNK instrument bank";
    }
    if (!reason.empty()) {
        complain(options.bank, reason);
        return false;
    }
    return true;
}

// Where the files go: a folder for several songs, for an existing folder and
// for a path ending in '/'; otherwise the one file named.
bool prepareOutput(const RenderOptions& options, bool& folder)
{
    std::error_code error;
    const std::string& out = options.output;
    bool isDirectory = fs::is_directory(out, error);
    folder = isDirectory || options.songs.size() > 1 || out.back() == '/';
    if (!folder || isDirectory)
        return true;
    if (fs::exists(out, error)) {
        complain(out, "is a file; several songs need an output folder");
        return false;
    }
    fs::create_directories(out, error);
    if (error) {
        complain(out, "cannot create the output folder: " + error.message());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
        return 1;
    }
    if (options.task == RenderTask::Help) {
        std::fputs(renderUsage(), stdout);
        return 0;
    }
    if (!checkBankOverride(options))
        return 1;

    bool ok = true;
    switch (options.task) {
    case RenderTask::Info:
        for (const std::string& song : options.songs)
            ok = printInfo(song, options) && ok;
        break;
    case RenderTask::Lyrics:
        for (const std::string& song : options.songs)
            ok = printLyrics(song, options) && ok;
        break;
    case RenderTask::Render: {
        bool folder = false;
        if (!prepareOutput(options, folder))
            return 1;
        const bool progress = isatty(STDERR_FILENO) && folder;
        const size_t count = options.songs.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string& song = options.songs[i];
            if (progress) {
                std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", i + 1, count, fileNameOf(song).c_str());
                progressShown = true;
            }
            std::string outPath = outputPathFor(song, options, folder);
            bool rendered = renderSong(song, outPath, options);
            ok = rendered && ok;
        }
        if (progress)
            std::fprintf(stderr, "\r\033[K");
        break;
    }
    case RenderTask::Help:
        break;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
