#pragma once
// ROL files that must be refused, each with the one line that says why, for
// the surfaces that list, play and render songs: the player's rows and status
// bar, chorlet-render, the song information.

#include "fixture_builder.h"

#include <string>
#include <vector>

struct HostileRol {
    const char* name;  // the file name, extension in either letter case
    std::vector<uint8_t> bytes;
    std::string reason;
};

// A valid song of one voice; each hostile file changes one thing in it.
inline RolSongFields playableRol()
{
    RolSongFields song;
    song.ticksPerBeat = 4;
    song.voices.resize(1);
    song.voices[0].timbres = {{0, "ORGAN"}};
    song.voices[0].notes = {{60, 4}, {62, 4}};
    return song;
}

inline std::vector<HostileRol> hostileRols()
{
    std::vector<HostileRol> files;
    RolSongFields song = playableRol();
    song.majorVersion = 1;
    song.minorVersion = 0;
    files.push_back({"version.rol", writeRol(song), "wrong version 1.0 (ROL songs are 0.4)"});

    // Cut before the duration of voice 3's only note: its end tick says
    // the note lasts to tick 8.
    song = playableRol();
    song.voices.resize(4);
    song.voices[3].notes = {{60, 8}};
    std::vector<RolField> layout;
    std::vector<uint8_t> bytes = writeRol(song, &layout);
    size_t cut = 0;
    for (const RolField& field : layout)
        if (field.part == "voice 3's note track")
            cut = field.offset;
    bytes.resize(cut);
    files.push_back({"cut.ROL", bytes, "truncated in voice 3's note track (its notes reach tick 0 of 8)"});

    bytes = writeRol(playableRol());
    bytes.resize(1048577, 0);
    files.push_back({"huge.rol", bytes, "larger than 1 MiB, not a ROL song"});

    song = playableRol();
    song.ticksPerBeat = 0;
    files.push_back({"beatless.Rol", writeRol(song), "zero ticks per beat"});

    song = playableRol();
    song.basicTempo = 0;
    files.push_back({"still.rol", writeRol(song), "basic tempo 0 is not a finite positive number"});
    return files;
}
