#pragma once
// A small text score: header lines, voice declarations, lyric lines and one or
// more lines of notes per voice. assets/demo/README.md describes the language.
// Score::parse checks it strictly and reports the first problem with its line;
// compileScore turns a parsed score into the bytes of an IMS song and its ISS
// lyrics.

#include "tools/writers/iss_writer.h"

#include <cstdint>
#include <string>
#include <vector>

class Score {
public:
    bool parse(const std::string& text, const std::string& sourceName);
    const std::string& error() const { return message; }

    // Header values (texts in UTF-8).
    const std::string& title() const { return titleText; }
    const std::string& singer() const { return singerText; }
    bool percussive() const { return percussiveMode; }
    int basicTempo() const { return tempoBpm; }
    int ticksPerBeat() const { return beatTicks; }
    // Beats in a bar by the meter, 4 when no meter is given or it isn't whole beats.
    int beatsPerMeasure() const
    {
        return barTicks > 0 && barTicks % beatTicks == 0 ? barTicks / beatTicks : 4;
    }

    // Instrument names in program-change order.
    const std::vector<std::string>& instruments() const { return instrumentNames; }
    const std::vector<std::string>& lyrics() const { return lyricLines; }
    // Cue i ends lyric line i; positions in units of 8 ticks.
    const std::vector<IssCueEntry>& cues() const { return cueList; }
    // The song's length in ticks: where the longest voice ends.
    int totalTicks() const { return endTick; }

    // The event stream of the song, end marker included; with onlyVoice 0..10,
    // just that voice's events and the tempo changes (to hear one part alone).
    std::vector<uint8_t> events(int onlyVoice = -1) const;

private:
    struct Event {
        int tick;
        int priority;  // order of kinds within one tick: note off first, note on last
        int voice;
        int sequence;
        int status;
        std::vector<int> data;
    };
    struct Voice {
        bool declared = false;
        int tick = 0;
        int volume = 100;
        int barStart = 0;
        bool sounding = false;  // a note-off is due at offTick
        int offTick = 0;
        int note = 0;
        double bend = 0;
    };

    bool fail(int line, const std::string& text);
    bool header(int line, const std::string& key, const std::string& rest);
    bool music(int line, int voiceNumber, const std::string& tokens);
    bool token(int line, int voiceNumber, const std::string& word);
    int voiceNumber(const std::string& label) const;
    int instrumentIndex(const std::string& name);
    void add(int tick, int priority, int voice, int status, std::vector<int> data);
    void flushNoteOff(int voiceNumber);
    void addBend(int tick, int voice, double semitones);

    std::string source;
    std::string message;
    std::string titleText;
    std::string singerText;
    bool percussiveMode = false;
    bool started = false;  // a voice or music line was seen: the mode and timing are fixed
    int tempoBpm = 120;
    int beatTicks = 48;
    int unitTicks = 24;
    int barTicks = 0;  // 0: bar lines and voice ends are not checked
    std::vector<std::string> instrumentNames;
    std::vector<std::string> lyricLines;
    std::vector<IssCueEntry> cueList;
    int cueTick = -1;
    std::vector<Voice> voices = std::vector<Voice>(11);
    std::vector<Event> eventList;
    int endTick = 0;
};

struct CompiledSong {
    std::vector<uint8_t> ims;
    std::vector<uint8_t> iss;  // empty when the score has no singer and no lyrics
};

// Converts the texts to Johab and writes both files' bytes. False with the
// reason in error when a text can't be coded or is too long for its field.
bool compileScore(const Score& score, CompiledSong& song, std::string& error);
