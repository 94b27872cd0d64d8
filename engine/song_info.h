#pragma once
// The texts the playlist, the status bar and chorlet-render show for a song,
// and the choice of the bank and lyrics files that go with it.

#include "hangul/hangul_text.h"

#include <cstdint>
#include <string>
#include <vector>

// "%02d:%02d" of seconds modulo one hour: hours are dropped (3725 s -> "02:05").
// Negative seconds count as 0.
std::string durationText(int seconds);

// path with the text after the last dot of its file name replaced by
// extension; a name without a dot gets "." + extension appended.
std::string replaceExtension(const std::string& path, const std::string& extension);

// The file name with its extension, without the folder.
std::string fileNameOf(const std::string& path);

class FolderListing;
class Song;
struct FileCheck;

// Why a file cannot be loaded, in words, as the status bar and chorlet-render
// say it ("no such file", "is not a regular file", "cannot be read: ..."); ""
// when nothing is wrong. A file too large is "larger than 1 MiB, not an IMS
// song": songs are the files checked against a size.
std::string fileProblemText(const FileCheck& check);

// What is said of a file that is there and readable but does not load, as a
// song and as a bank.
extern const char* const NotASongText;
extern const char* const NotABankText;
// The lyrics status of a song without lyrics.
extern const char* const NoLyricsText;

// Why the song file at path cannot be read, as fileProblemText says it, a
// file too large named as a song of the format its extension gives; "" when
// nothing is wrong.
std::string songFileProblem(const std::string& path);

// Why a song that failed to load did: its reader's reason (English), or
// NotASongText in the listener's language.
std::string songLoadProblem(const Song& song);

// The title a song's row, tags and media metadata show, UTF-8: the song's
// own, or for a ROL song, which stores none, its file name without the
// extension.
std::string songTitle(const Song& song, Undecodable undecodable);

// The samples the Duration column and --info count for a loaded song that
// plays lengthSamples (songLengthSamples): a ROL song's from its start to its
// end tick, an IMS song's lengthSamples itself.
int64_t durationSamples(const Song& song, int64_t lengthSamples);

// The bank a song plays with: NAME.bnk beside the song in any letter case
// (see findCompanion) when it exists, otherwise STANDARD.BNK as found among
// the data folders. listing may be null.
struct BankChoice {
    std::string path;       // what the bank is loaded from
    bool standard = false;  // the standard bank, shown as "STANDARD.BNK" wherever it was found
};
BankChoice chooseBank(const std::string& songPath, FolderListing* listing = nullptr);

// The lyrics file that goes with a song: NAME.iss beside it in any letter
// case, or the song's path with "iss" as its extension when there is none.
// Empty for a ROL song: ROL songs have no lyrics.
std::string lyricsPathFor(const std::string& songPath, FolderListing* listing = nullptr);

// The status bar's bank text: "STANDARD.BNK (N)" for the standard bank,
// otherwise the bank file's name, e.g. "rain.bnk (12)".
std::string bankStatusText(const BankChoice& bank, int instrumentCount);

// The status bar's lyrics text: the lyrics file's name, or "No Lyrics." when
// no file exists at lyricsPath.
std::string lyricsStatusText(const std::string& lyricsPath);

// Everything chorlet-render --info prints about one song.
struct SongInfo {
    bool loaded = false;        // false when the song file failed to load
    std::string problem;        // why it failed, in one line (songLoadProblem)
    std::string title;          // UTF-8, U+FFFD for bytes that do not decode
    int64_t lengthSamples = 0;  // songLengthSamples: what the player plays
    std::string duration;       // durationText of durationSamples in whole seconds
    int totalTicks = 0;
    int ticksPerBeat = 0;
    double basicTempo = 0;  // a whole number for IMS songs
    bool percussive = false;
    std::string bank;    // bankStatusText
    std::string lyrics;  // lyricsStatusText
    std::string singer;  // UTF-8, U+FFFD for bytes that do not decode; empty without lyrics
    int instrumentCount = 0;
    std::vector<std::string> missing;  // song order, duplicates kept
};

// Loads the song, the bank (bankOverride when not empty, otherwise as
// chooseBank picks it) and the lyrics beside the song, and gathers their
// texts. Nothing is played; no chip is involved.
SongInfo readSongInfo(const std::string& songPath, const std::string& bankOverride = {});

// The same texts of a song read with the bank chosen and the lyrics at
// lyricsPath.
class LoadedSong;
SongInfo songInfoOf(const LoadedSong& loaded, const BankChoice& bank, const std::string& lyricsPath);
