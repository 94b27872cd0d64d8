#pragma once
// A song read once with its bank and lyrics, for as many players as want it.
// chorlet-render reads each song once and renders its mix, every stem and its
// lyric timing from it; a library handle reads it once and plays it from any
// sample as often as asked. Nothing in it changes once it is read, so players
// on several threads share it: each plays a copy of the song of its own
// (Song::clone), bound to its own driver and playback values, and reads the
// shared bank and lyrics.
//
// Where the files are is the caller's choice (engine/song_info.h chooses
// them as the player does); this reads what it is given and looks for
// nothing else.

#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/song.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LoadedSong {
public:
    // The files of one song. An empty bank path reads no bank (every
    // instrument is then missing); an empty lyrics path reads no lyrics.
    struct Files {
        std::string song;
        std::string bank;
        std::string lyrics;
    };

    // A song file's bytes held in memory, and a bank's (none when empty).
    // name stands for the song's path: its format is read from it, and a
    // format that stores no title takes its title from it.
    struct Images {
        std::vector<uint8_t> song;
        std::string name;
        std::vector<uint8_t> bank;
    };

    // Reads the bank, then the song as the format its name gives, binds the
    // song's instruments to the bank and reads the lyrics (not for a format
    // without them): the order the player has always loaded a song in. The
    // result says whether the song loaded; null only when memory runs out.
    // Any thread.
    static std::shared_ptr<const LoadedSong> read(const Files& files);
    static std::shared_ptr<const LoadedSong> fromImages(const Images& images);

    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;

    // Whether the song itself loaded; a bank or lyrics that did not load are
    // left empty, which is no fault.
    bool loaded() const { return songLoaded; }
    // The song as read, its instruments bound to bank(); played only
    // through a copy (Song::clone).
    const Song& song() const { return *songRead; }
    const InstrumentBank& bank() const { return bankRead; }
    // Not loaded when the song has none.
    const IssLyrics& lyrics() const { return lyricsRead; }
    // The instrument names the bank lacks, in song order (LoadReporter).
    const std::vector<std::string>& missingInstruments() const { return missing; }
    // The samples a player plays of the song from its start without
    // repeating (songLengthSamples); 0 when the song did not load.
    int64_t lengthSamples() const { return length; }

private:
    LoadedSong() = default;
    // Binds the song read to the bank and works out its length.
    void finish();

    std::unique_ptr<Song> songRead;
    bool songLoaded = false;
    InstrumentBank bankRead;
    IssLyrics lyricsRead;
    std::vector<std::string> missing;
    int64_t length = 0;
};
