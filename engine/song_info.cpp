/*
 * Turns a song file and its companions into the short texts shown for it, and load failures into
 * one-line reasons. readSongInfo picks the bank and lyrics paths, has LoadedSong read the files,
 * and hands the result to songInfoOf, which fills a SongInfo through the smaller text helpers. ROL
 * songs branch off at several points: they have their own size limit, title, duration and tempo
 * source, and no lyrics path.
 */
#include "engine/song_info.h"

#include "base/text_marks.h"
#include "base/whole_file.h"
#include "engine/block_renderer.h"
#include "engine/companion_files.h"
#include "engine/data_paths.h"
#include "engine/loaded_song.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/load_reporter.h"
#include "formats/rol_song.h"
#include "formats/song_formats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {
const char StandardBankName[] = "STANDARD.BNK";
}

// N_ only marks the text for translation; songLoadProblem looks the translation up when the text
// is needed, so the constant is not tied to one language.
const char* const NotASongText = N_("not an IMS song (its header or tables do not fit the file)");
const char* const NotABankText = N_("not a BNK instrument bank");
const char* const NoLyricsText = N_("No Lyrics.");

std::string fileProblemText(const FileCheck& check)
{
    switch (check.problem) {
    case FileProblem::None:
        return {};
    case FileProblem::Missing:
        return _("no such file");
    case FileProblem::Folder:
        return _("is a folder, not a song");
    case FileProblem::NotRegular:
        return _("is not a regular file");
    case FileProblem::Unreadable:
        return translatedFormat(_("cannot be read: %s"), std::strerror(check.error));
    case FileProblem::TooLarge:
        return _("larger than 1 MiB, not an IMS song");
    }
    return {};
}

std::string songFileProblem(const std::string& path)
{
    const bool rol = songFormatOf(path) == SongFormat::Rol;
    const FileCheck check = checkFile(path, rol ? RolSong::MaxFileSize : ImsSong::MaxFileSize);
    // fileProblemText words an oversized file as an IMS song, so the ROL case is answered before
    // it is asked.
    if (check.problem == FileProblem::TooLarge && rol)
        return _("larger than 1 MiB, not a ROL song");
    return fileProblemText(check);
}

std::string songLoadProblem(const Song& song)
{
    const std::string reason = song.loadError();
    return reason.empty() ? std::string(translated(NotASongText)) : reason;
}

std::string songTitle(const Song& song, Undecodable undecodable)
{
    if (song.format() != SongFormat::Rol)
        return song.title(undecodable);
    std::string name = fileNameOf(song.path());
    const size_t dot = name.find_last_of('.');
    // A dot that opens the name (".rol") does not start an extension.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // The name comes from the file system, not the song, so undecodable has no effect for ROL
    // songs.
    return displayText(name);
}

int64_t durationSamples(const Song& song, int64_t lengthSamples)
{
    if (song.format() == SongFormat::Rol)
        return static_cast<const RolSong&>(song).lengthSamples();
    return lengthSamples;
}

std::string durationText(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Done after the clamp, because % keeps a negative sign. At most 3599 is left, so "59:59" and
    // its terminator fit text; 3600 itself shows as "00:00".
    seconds %= 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string replaceExtension(const std::string& path, const std::string& extension)
{
    size_t nameStart = path.find_last_of('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    // Searched in the whole path, so the dot may belong to a folder: in "/a.b/song" it is at 2 and
    // nameStart is 5, and the test below then appends the extension instead of cutting the
    // folder's name.
    size_t dot = path.find_last_of('.');
    // A dot that opens the name (".hidden") does not start an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

BankChoice chooseBank(const std::string& songPath, FolderListing* listing)
{
    std::string beside = findCompanion(songPath, "bnk", listing);
    if (!beside.empty())
        return {beside, false};
    return {findDataFile(StandardBankName), true};
}

std::string lyricsPathFor(const std::string& songPath, FolderListing* listing)
{
    if (songFormatOf(songPath) == SongFormat::Rol)
        return {};
    std::string beside = findCompanion(songPath, "iss", listing);
    // The path made by replaceExtension names a file that was not found, so users of the result
    // must expect it not to exist; lyricsStatusText checks.
    return beside.empty() ? replaceExtension(songPath, "iss") : beside;
}

std::string bankStatusText(const BankChoice& bank, int instrumentCount)
{
    std::string name = bank.standard ? std::string(StandardBankName) : fileNameOf(bank.path);
    return name + " (" + std::to_string(instrumentCount) + ")";
}

std::string lyricsStatusText(const std::string& lyricsPath)
{
    if (!regularFileExists(lyricsPath))
        return NoLyricsText;
    return fileNameOf(lyricsPath);
}

SongInfo songInfoOf(const LoadedSong& loaded, const BankChoice& bank, const std::string& lyricsPath)
{
    SongInfo info;
    const Song& song = loaded.song();
    info.loaded = loaded.loaded();
    // A failed song sets only problem; the other fields keep their defaults.
    if (!info.loaded) {
        info.problem = songLoadProblem(song);
        return info;
    }
    info.title = songTitle(song, Undecodable::Replace);
    info.lengthSamples = loaded.lengthSamples();
    // The division drops the fraction: 99225 samples at 22050 Hz are 4.5 s and show as "00:04".
    // The cap comes before the cast so that a huge length cannot turn into a wrong int.
    info.duration = durationText(static_cast<int>(
        std::min<int64_t>(durationSamples(song, info.lengthSamples) / SampleRate, INT32_MAX)));
    info.totalTicks = song.totalTicks();
    info.ticksPerBeat = song.ticksPerBeat();
    // The cast must match format(): whatever is not ROL is taken for an ImsSong, so a third format
    // would need a branch of its own here.
    if (song.format() == SongFormat::Rol)
        info.basicTempo = static_cast<const RolSong&>(song).basicTempo();
    else
        info.basicTempo = static_cast<const ImsSong&>(song).basicTempo();
    info.percussive = song.isPercussive();
    info.instrumentCount = song.instrumentCount();
    info.bank = bankStatusText(bank, loaded.bank().instrumentCount());
    info.missing = loaded.missingInstruments();
    info.lyrics = lyricsStatusText(lyricsPath);
    if (loaded.lyrics().isLoaded())
        info.singer = loaded.lyrics().singer(Undecodable::Replace);
    return info;
}

SongInfo readSongInfo(const std::string& songPath, const std::string& bankOverride)
{
    // An override counts as not standard, so its own file name is shown even when it is a copy of
    // the standard bank.
    const BankChoice bank = bankOverride.empty() ? chooseBank(songPath) : BankChoice{bankOverride, false};
    const std::string lyricsPath = lyricsPathFor(songPath);
    const std::shared_ptr<const LoadedSong> loaded = LoadedSong::read({songPath, bank.path, lyricsPath});
    if (!loaded) {
        SongInfo info;
        info.problem = "cannot be read: out of memory";
        return info;
    }
    return songInfoOf(*loaded, bank, lyricsPath);
}
