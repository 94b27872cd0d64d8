#pragma once
// Writes ROL songs (version 0.4): the 182-byte header, the tempo track, then
// the note, timbre, volume and pitch tracks of each of the 11 voices. Also
// tells where each field went, for fixtures that cut a file short.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RolNote {
    int note = 0;      // 0 is a rest; 60 is middle C
    int duration = 0;  // ticks
};

struct RolTimbreChange {
    int tick = 0;
    std::string name;  // at most 8 characters are kept, NUL-terminated
};

// A tick and a single-precision value: a tempo or volume multiplier, or a
// pitch variation (1 = no bend).
struct RolValueChange {
    int tick = 0;
    float value = 1;
};

struct RolVoice {
    // E, the tick the voice's notes are read up to; -1 writes the sum of
    // the durations. Every note is written whatever E says, so another E
    // makes a reader take bytes of the next track for notes, or look for
    // notes past the end of a file that is cut after them.
    int endTick = -1;
    std::vector<RolNote> notes;
    std::vector<RolTimbreChange> timbres;
    std::vector<RolValueChange> volumes;
    std::vector<RolValueChange> pitches;
};

struct RolSongFields {
    int majorVersion = 0;
    int minorVersion = 4;
    int ticksPerBeat = 4;
    int beatsPerMeasure = 4;
    int mode = 1;  // 0 percussive (11 voices), anything else melodic (9)
    float basicTempo = 120;
    std::vector<RolValueChange> tempoEvents;
    // Voices 0 up; the file always holds 11, those not given empty.
    std::vector<RolVoice> voices;
};

// One field of a written file and the part of the song it belongs to, as
// "the header", "the tempo track" or "voice 3's note track".
struct RolField {
    size_t offset = 0;
    size_t width = 0;
    std::string part;
};

constexpr size_t RolHeaderSize = 182;
constexpr int RolVoiceCount = 11;

// The file's bytes; fields, when given, gets every field in file order.
std::vector<uint8_t> writeRol(const RolSongFields& song, std::vector<RolField>* fields = nullptr);
