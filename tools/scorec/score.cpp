/*
 * Compiles a text score into the bytes of a song and its lyrics. parse sends each line to header
 * or, word by word, to token; both append events at absolute ticks to one list, while each voice
 * keeps its own position in time. The list stays in the order of the text until events sorts it
 * and turns the ticks into waits. compileScore takes a score that parse has accepted, converts its
 * texts to Johab and hands everything to the writers.
 */
#include "tools/scorec/score.h"

#include "tools/scorec/johab_text.h"
#include "tools/writers/ims_writer.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace {

// Kinds within one tick: a voice is released before anything else happens, and
// its new note starts only after its instrument, volume and bend are set.
enum Priority { NoteOffFirst, TempoChange, ProgramChange, VolumeChange, BendChange, NoteOnLast };

// The order gives the voice numbers in percussive mode, from bd as 6 to hh as 10.
const char* const drumNames[5] = {"bd", "sd", "tt", "cy", "hh"};

// Strips carriage returns as well, so scores with CRLF line ends read the same.
std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A comment starts with a # at the start of a word, so that sharps (f#4) are notes.
std::string stripComment(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
            return text.substr(0, i);
    return text;
}

// At most nine characters, so stoi can't overflow. A plus sign or a lone minus is refused, and
// value is left untouched on failure.
bool parseInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return false;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = std::stoi(text);
    return true;
}

bool parseNumber(const std::string& text, double& value)
{
    // Wants at least one digit and bounds their number, so stod below has a plain number to read:
    // 1, 1. and .5 pass, 1e3 doesn't.
    static const std::regex number(R"([+-]?(\d{1,6}(\.\d{0,6})?|\.\d{1,6}))");
    if (!std::regex_match(text, number))
        return false;
    value = std::stod(text);
    return true;
}

// "a/b" of a whole note (four beats) in ticks; false unless it comes out whole.
bool parseFraction(const std::string& text, int beatTicks, int& ticks)
{
    static const std::regex fraction(R"((\d{1,4})/(\d{1,4}))");
    std::smatch m;
    if (!std::regex_match(text, m, fraction))
        return false;
    const long a = std::stol(m[1]);
    const long b = std::stol(m[2]);
    // With 48 ticks to a beat, 1/16 is 1 * 4 * 48 / 16 = 12 ticks. With 50 it would be 12.5, which
    // the remainder gives away.
    if (a <= 0 || b <= 0 || (a * 4 * beatTicks) % b != 0)
        return false;
    ticks = static_cast<int>(a * 4 * beatTicks / b);
    return true;
}

int bendValue(double semitones)
{
    // The driver bends by one semitone either way over the full range.
    const long value = std::lround(8192 + semitones * 8192);
    // No bend is 8192 and -1 gives 0, but +1 comes to 16384, one past the range, so it is clamped.
    // The clamp also catches glides, whose numbers aren't held to one semitone.
    return static_cast<int>(std::clamp(value, 0L, 16383L));
}

}  // namespace

// Returns false so that callers can report and stop in one statement.
bool Score::fail(int line, const std::string& text)
{
    message = source + ":" + std::to_string(line) + ": " + text;
    return false;
}

// Gives -1 for a label that names no voice in the current mode. Drums answer to their numbers too,
// so bd and 6 are the same voice in percussive mode.
int Score::voiceNumber(const std::string& label) const
{
    if (percussiveMode)
        for (int d = 0; d < 5; ++d)
            if (label == drumNames[d])
                return 6 + d;
    int number = -1;
    if (!parseInt(label, number))
        return -1;
    const int voiceCount = percussiveMode ? 11 : 9;
    return number >= 0 && number < voiceCount ? number : -1;
}

// The index goes into the program change events, and the names are later written in this same
// order, so entries must not be moved or removed once handed out.
int Score::instrumentIndex(const std::string& name)
{
    for (size_t i = 0; i < instrumentNames.size(); ++i)
        if (instrumentNames[i] == name)
            return static_cast<int>(i);
    instrumentNames.push_back(name);
    return static_cast<int>(instrumentNames.size() - 1);
}

void Score::add(int tick, int priority, int voice, int status, std::vector<int> data)
{
    // The list's size before the append serves as a running number, which keeps the order of the
    // text among events that tie in everything else.
    eventList.push_back({tick, priority, voice, static_cast<int>(eventList.size()), status, std::move(data)});
    endTick = std::max(endTick, tick);
}

// Writes the note-off that a note left pending. It waits until the next words show whether the
// note is held on, followed by a rest or replaced at once by another note.
void Score::flushNoteOff(int voiceNumber)
{
    Voice& v = voices[static_cast<size_t>(voiceNumber)];
    if (v.sounding)
        add(v.offTick, NoteOffFirst, voiceNumber, 0x90 | voiceNumber, {v.note, 0});
    v.sounding = false;
}

void Score::addBend(int tick, int voice, double semitones)
{
    // The low byte goes first: no bend is 8192, doubled 16384, stored as 00 40.
    const int value = bendValue(semitones) << 1;  // the file holds the bend doubled
    add(tick, BendChange, voice, 0xE0 | voice, {value & 0xFF, value >> 8});
}

bool Score::header(int line, const std::string& key, const std::string& rawRest)
{
    const std::string rest = trim(stripComment(rawRest));
    if (key == "title") {
        // Taken from the raw text, as are the singer and the lyrics, so a # within them isn't cut
        // off as a comment.
        titleText = trim(rawRest);
        return true;
    }
    if (key == "singer") {
        singerText = trim(rawRest);
        return true;
    }
    if (key == "lyric") {
        lyricLines.push_back(trim(rawRest));
        return true;
    }
    if (key == "voice") {
        std::istringstream words(rest);
        std::string label, instrument, volumeText, extra;
        words >> label >> instrument >> volumeText >> extra;
        // From here on the mode, beat, unit and meter are fixed: voice numbers and ticks already
        // worked out from them would no longer fit.
        started = true;
        const int number = voiceNumber(label);
        if (number < 0)
            return fail(line, "no voice '" + label + "' in " + (percussiveMode ? "percussive" : "melodic") +
                                  " mode");
        if (instrument.empty() || instrument.size() > 8)
            return fail(line, "voice " + label + " needs an instrument name of 1 to 8 characters");
        Voice& v = voices[static_cast<size_t>(number)];
        if (v.declared)
            return fail(line, "voice " + label + " is declared twice");
        // The volume may be left out; the voice then keeps the one it has by default.
        if (!volumeText.empty() && (!parseInt(volumeText, v.volume) || v.volume < 0 || v.volume > 127))
            return fail(line, "volume '" + volumeText + "' is not in 0..127");
        if (!extra.empty())
            return fail(line, "unexpected '" + extra + "'");
        v.declared = true;
        // Placed at tick 0 wherever the line stands in the score. The priorities put both events
        // before a note that starts at tick 0.
        add(0, ProgramChange, number, 0xC0 | number, {instrumentIndex(instrument)});
        add(0, VolumeChange, number, 0xA0 | number, {v.volume});
        return true;
    }
    if (started && (key == "mode" || key == "beat" || key == "unit" || key == "meter"))
        return fail(line, "'" + key + "' must come before the voices and the music");
    if (key == "mode") {
        if (rest != "melodic" && rest != "percussive")
            return fail(line, "mode is melodic or percussive");
        percussiveMode = rest == "percussive";
        return true;
    }
    if (key == "tempo") {
        // One basic tempo serves the whole song and the last such line counts; changes within the
        // music are made by tempo words.
        if (!parseInt(rest, tempoBpm) || tempoBpm < 1 || tempoBpm > 65535)
            return fail(line, "tempo '" + rest + "' is not a number of beats per minute");
        return true;
    }
    if (key == "beat") {
        if (!parseInt(rest, beatTicks) || beatTicks < 1 || beatTicks > 255)
            return fail(line, "beat '" + rest + "' is not 1..255 ticks");
        return true;
    }
    if (key == "unit") {
        // Worked out at the beat in force now. A beat line further down doesn't recompute the unit
        // or the meter, so it belongs before them.
        if (!parseFraction(rest, beatTicks, unitTicks))
            return fail(line, "unit '" + rest + "' is not a fraction of a whole note in whole ticks");
        return true;
    }
    if (key == "meter") {
        if (!parseFraction(rest, beatTicks, barTicks))
            return fail(line, "meter '" + rest + "' is not a fraction of a whole note in whole ticks");
        return true;
    }
    return fail(line, "unknown line '" + key + "'");
}

bool Score::token(int line, int number, const std::string& word)
{
    // Lengths of at most five digits, so that reading them can't overflow.
    static const std::regex noteToken(R"(([a-g])([#b]?)(-?\d)(?::(\d{1,5}))?(?:\(([^>()]+)>([^>()]+)\))?)");
    static const std::regex restToken(R"(([r-])(?::(\d{1,5}))?)");
    Voice& v = voices[static_cast<size_t>(number)];
    std::smatch m;

    if (word == "|") {
        // Each voice counts its own bars. With no meter set barTicks is 0 and a bar line is mere
        // decoration; with 4/4 at 48 ticks a beat it must come 192 ticks after the last one.
        if (barTicks > 0 && v.tick - v.barStart != barTicks)
            return fail(line, "bar of " + std::to_string(v.tick - v.barStart) +
                                  " ticks, the meter asks for " + std::to_string(barTicks));
        v.barStart = v.tick;
        return true;
    }
    if (word == ">") {
        // Cues are matched to lyric lines in the order they're read, across voices, so their times
        // may repeat but not go back.
        if (v.tick < cueTick)
            return fail(line, "lyric cue earlier than the one before it");
        cueTick = v.tick;
        // Cue times count in steps of eight ticks, rounded down: tick 100 gives 12. The second
        // number is the index of the lyric line.
        cueList.push_back({v.tick / 8, static_cast<int>(cueList.size())});
        endTick = std::max(endTick, v.tick);
        return true;
    }
    if (std::regex_match(word, m, noteToken)) {
        static const int pitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // a..g
        // c4 is 0 + 12 * 5 = 60 and a4 is 69. The range is checked after the sharp or flat, so
        // cb0, at 11, is refused although c0 passes.
        int note = pitchClass[m[1].str()[0] - 'a'] + 12 * (std::stoi(m[3]) + 1);
        if (m[2] == "#")
            ++note;
        if (m[2] == "b")
            --note;
        if (note < 12 || note > 127)
            return fail(line, "note '" + word + "' is outside the playable range c0..g9");
        const int units = m[4].matched ? std::stoi(m[4]) : 1;
        if (units < 1)
            return fail(line, "note '" + word + "' has no length");
        const int length = units * unitTicks;

        // A note that begins right where the last one ends gets no note-off before it.
        if (!(v.sounding && v.offTick == v.tick))
            flushNoteOff(number);
        v.sounding = false;  // the note-on below releases the voice itself

        if (m[5].matched) {
            double from = 0, to = 0;
            if (!parseNumber(m[5], from) || !parseNumber(m[6], to))
                return fail(line, "glide in '" + word + "' needs two numbers of semitones");
            // Melodic mode has no voice above 8, so this stops the drums 7 to 10; the bass drum,
            // voice 6, may bend.
            if (number > (percussiveMode ? 6 : 8))
                return fail(line, "drum voice " + std::to_string(number) + " can't bend");
            // A step every 6 ticks is smooth at any tempo a demo uses.
            const int steps = std::max(1, length / 6);
            for (int i = 0; i < steps; ++i) {
                // The last step lands exactly on the target: 48 ticks give 8 steps at 0, 6, up to
                // 42, with fractions 0, 1/7, up to 1. A single step goes straight to the target,
                // which also avoids dividing by zero.
                const double at = steps == 1 ? 1.0 : double(i) / (steps - 1);
                addBend(v.tick + i * length / steps, number, from + (to - from) * at);
            }
            v.bend = to;
        }
        add(v.tick, NoteOnLast, number, 0x90 | number, {note, v.volume});
        // The note-off isn't written yet: offTick holds where it is due until a later word or the
        // end of the score settles it.
        v.sounding = true;
        v.note = note;
        v.tick += length;
        v.offTick = v.tick;
        endTick = std::max(endTick, v.tick);
        return true;
    }
    if (std::regex_match(word, m, restToken)) {
        const int units = m[2].matched ? std::stoi(m[2]) : 1;
        if (units < 1)
            return fail(line, "'" + word + "' has no length");
        if (m[1] == "-") {
            // After a rest, or before the first note, there is nothing to hold on. Otherwise the
            // pending note-off simply moves along with the voice.
            if (!v.sounding || v.offTick != v.tick)
                return fail(line, "'-' continues a note, but none is sounding");
            v.tick += units * unitTicks;
            v.offTick = v.tick;
        } else {
            flushNoteOff(number);
            v.tick += units * unitTicks;
        }
        endTick = std::max(endTick, v.tick);
        return true;
    }
    // What is left are key:value words. Without a colon the value is empty, which each of the
    // branches below refuses.
    const size_t colon = word.find(':');
    const std::string key = colon == std::string::npos ? word : word.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : word.substr(colon + 1);
    if (key == "vol") {
        int volume = 0;
        if (!parseInt(value, volume) || volume < 0 || volume > 127)
            return fail(line, "volume '" + value + "' is not in 0..127");
        // Kept for the notes that follow as well, since each note-on carries the volume itself.
        v.volume = volume;
        add(v.tick, VolumeChange, number, 0xA0 | number, {volume});
        return true;
    }
    if (key == "inst") {
        if (value.empty() || value.size() > 8)
            return fail(line, "instrument name '" + value + "' is not 1 to 8 characters");
        add(v.tick, ProgramChange, number, 0xC0 | number, {instrumentIndex(value)});
        return true;
    }
    if (key == "bend") {
        double semitones = 0;
        if (!parseNumber(value, semitones) || semitones < -1 || semitones > 1)
            return fail(line, "bend '" + value + "' is not -1..1 semitones");
        if (number > (percussiveMode ? 6 : 8))
            return fail(line, "drum voice " + std::to_string(number) + " can't bend");
        addBend(v.tick, number, semitones);
        v.bend = semitones;
        return true;
    }
    if (key == "tempo") {
        double factor = 0;
        if (!parseNumber(value, factor) || factor <= 0 || factor >= 128)
            return fail(line, "tempo factor '" + value + "' is not above 0 and below 128");
        // Tempo = basic tempo * whole + basic tempo * fraction / 128.
        int whole = static_cast<int>(std::floor(factor));
        int fraction = static_cast<int>(std::lround((factor - whole) * 128));
        // Rounding can fill the fraction: 1.999 gives 127.87, so 128, and becomes 2 and 0. A
        // factor of 1.5 is 1 and 64.
        if (fraction == 128) {
            ++whole;
            fraction = 0;
        }
        // Filed under voice 0 because it concerns the whole song, whichever voice's line holds it.
        add(v.tick, TempoChange, 0, 0xF0, {0x7F, 0x00, whole, fraction, 0xF7});
        return true;
    }
    return fail(line, "can't read '" + word + "'");
}

bool Score::music(int line, int number, const std::string& tokens)
{
    if (!voices[static_cast<size_t>(number)].declared)
        return fail(line, "voice " + std::to_string(number) + " plays before its 'voice' line");
    std::istringstream words(tokens);
    std::string word;
    while (words >> word)
        if (!token(line, number, word))
            return false;
    return true;
}

bool Score::parse(const std::string& text, const std::string& sourceName)
{
    *this = Score();
    // Set after the reset above, which would wipe it; fail puts it in front of its messages.
    source = sourceName;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string content = trim(raw);
        if (content.empty() || content[0] == '#')
            continue;
        const size_t space = content.find_first_of(" \t");
        const std::string first = content.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : content.substr(space + 1);
        // A first word that ends in a colon names a voice and makes this a music line. A lone
        // colon falls through to header, which refuses it.
        if (first.size() > 1 && first.back() == ':') {
            started = true;
            const int number = voiceNumber(first.substr(0, first.size() - 1));
            if (number < 0)
                return fail(line, "no voice '" + first + "' in " +
                                      (percussiveMode ? "percussive" : "melodic") + " mode");
            if (!music(line, number, stripComment(rest)))
                return false;
        } else if (!header(line, first, rest)) {
            return false;
        }
    }
    // The last note of a voice has no word after it to settle its note-off, so it is written here.
    // In melodic mode the two extra voices aren't sounding and add nothing.
    for (int v = 0; v < 11; ++v)
        flushNoteOff(v);
    if (barTicks > 0) {
        // With bars checked, a voice that ends early has lost a bar somewhere.
        for (int v = 0; v < 11; ++v) {
            const Voice& voice = voices[static_cast<size_t>(v)];
            if (voice.declared && voice.tick != endTick)
                return fail(line, "voice " + std::to_string(v) + " ends at tick " +
                                      std::to_string(voice.tick) + ", the song at " +
                                      std::to_string(endTick));
        }
    }
    // Can be checked only now, since lyric lines and cues may come in any order in the text.
    if (cueList.size() != lyricLines.size())
        return fail(line, std::to_string(lyricLines.size()) + " lyric lines but " +
                              std::to_string(cueList.size()) + " cues");
    return true;
}

// A negative onlyVoice takes all voices. A single voice still gets the tempo changes and the
// song's full length, so it runs in time with the rest.
std::vector<uint8_t> Score::events(int onlyVoice) const
{
    std::vector<Event> sorted;
    for (const Event& e : eventList)
        if (onlyVoice < 0 || e.status == 0xF0 || (e.status & 0x0F) == onlyVoice)
            sorted.push_back(e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
        // Ticks come first, then the kind, so that at one tick a note-off precedes a volume change
        // and that precedes a note-on, whatever order the text had them in.
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.voice != b.voice)
            return a.voice < b.voice;
        return a.sequence < b.sequence;
    });
    ImsEventBuilder builder;
    int now = 0;
    for (const Event& e : sorted) {
        // The sort keeps these waits from being negative: ticks 96, 96 and 144 become waits of 96,
        // 0 and 48.
        builder.wait(e.tick - now);
        now = e.tick;
        builder.raw(e.status, e.data);
    }
    // Carries the song on to its end when rests or a lyric cue lie after the last event.
    builder.wait(endTick - now);
    return builder.finish();
}

// Leaves song untouched unless every text converts and fits; error then says which one didn't.
bool compileScore(const Score& score, CompiledSong& song, std::string& error)
{
    struct Field {
        const char* what;
        const std::string& text;
        size_t width;
    };
    std::string title, singer;
    const Field fields[] = {{"title", score.title(), 30}, {"singer", score.singer(), 30}};
    std::string* targets[] = {&title, &singer};
    for (size_t i = 0; i < 2; ++i) {
        if (!utf8ToJohab(fields[i].text, *targets[i])) {
            error = std::string(fields[i].what) + " can't be written in Johab";
            return false;
        }
        // Measured after conversion, as the field holds Johab bytes: a Hangul syllable takes two,
        // so 15 of them fill a title.
        if (targets[i]->size() > fields[i].width) {
            error = std::string(fields[i].what) + " takes " + std::to_string(targets[i]->size()) +
                    " bytes, more than " + std::to_string(fields[i].width);
            return false;
        }
    }
    IssContent lyrics;
    lyrics.singer = singer;
    lyrics.cues = score.cues();
    for (size_t i = 0; i < score.lyrics().size(); ++i) {
        std::string line;
        if (!utf8ToJohab(score.lyrics()[i], line) || line.size() > IssLineSize) {
            error = "lyric line " + std::to_string(i + 1) + " can't be written in Johab in " +
                    std::to_string(IssLineSize) + " bytes";
            return false;
        }
        lyrics.lines.push_back(line);
    }

    ImsHeaderFields header;
    header.title = title;
    header.ticksPerBeat = score.ticksPerBeat();
    header.totalTicks = score.totalTicks();
    header.soundMode = score.percussive() ? 1 : 0;
    header.basicTempo = score.basicTempo();
    header.beatsPerMeasure = score.beatsPerMeasure();
    // The instruments must go in the order instrumentIndex numbered them, since the events refer
    // to them by index.
    song.ims = writeIms(header, score.events(), score.instruments());
    song.iss.clear();
    // With neither singer nor lyrics iss stays empty. parse has matched cues to lines, so no cue
    // is dropped by this.
    if (!singer.empty() || !lyrics.lines.empty())
        song.iss = writeIss(lyrics);
    return true;
}
