#include "formats/rol_song.h"

#include "base/play_state.h"
#include "base/whole_file.h"
#include "driver/adlib_driver.h"
#include "formats/instrument_bank.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

constexpr int VersionMajor = 0;
constexpr int VersionMinor = 4;
constexpr size_t TicksPerBeatOffset = 44;
constexpr size_t ModeOffset = 53;
constexpr size_t TrackNameSize = 15;
constexpr size_t TimbreEntrySize = 14;  // tick, 9-byte name, 3 bytes not interpreted
constexpr size_t ValueEntrySize = 6;    // tick, float
constexpr int MelodicVoices = 9;
constexpr double SamplesPerMinute = RolSong::SampleRate * 60.0;

float floatAt(const uint8_t* bytes)
{
    const uint32_t bits = readU32(bytes);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A float as the song uses it: one that is not a number counts as 0.
double valueOf(float value)
{
    return std::isnan(value) ? 0.0 : static_cast<double>(value);
}

// floor(x + 0.5) limited to [low, high]; x is never NaN.
int roundedWithin(double x, int low, int high)
{
    return static_cast<int>(
        std::clamp(std::floor(x + 0.5), static_cast<double>(low), static_cast<double>(high)));
}

int64_t delaySamples(int ticks, double tempo, int ticksPerBeat)
{
    const double samples =
        std::floor(static_cast<double>(ticks) * SamplesPerMinute / (tempo * ticksPerBeat) + 0.5);
    return samples >= static_cast<double>(RolSong::MaxDelaySamples) ? RolSong::MaxDelaySamples
                                                                    : static_cast<int64_t>(samples);
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Why a file cannot be read at all, as far as its type, permissions and size
// tell.
std::string fileProblem(const std::string& path)
{
    const FileCheck check = checkFile(path, RolSong::MaxFileSize);
    switch (check.problem) {
    case FileProblem::Missing:
        return "no such file";
    case FileProblem::Folder:
        return "is a folder, not a song";
    case FileProblem::NotRegular:
        return "is not a regular file";
    case FileProblem::Unreadable:
        return std::string("cannot be read: ") + std::strerror(check.error);
    case FileProblem::TooLarge:
        return "larger than 1 MiB, not a ROL song";
    case FileProblem::None:
        break;
    }
    return "cannot be read";
}

// Reads fields from the front of the file image, never past its end.
class FieldReader {
public:
    explicit FieldReader(const std::vector<uint8_t>& image) : image(image) {}

    // The next n bytes, or null when the file ends before them.
    const uint8_t* take(size_t n)
    {
        if (image.size() - at < n)
            return nullptr;
        const uint8_t* field = image.data() + at;
        at += n;
        return field;
    }

private:
    const std::vector<uint8_t>& image;
    size_t at = 0;
};

struct TempoEvent {
    int tick = 0;
    double multiplier = 1;
};

struct VoiceEvent {
    int tick = 0;
    int value = 0;
};

struct NoteSpan {
    int start = 0;
    int end = 0;
    int note = 0;
};

struct VoiceTracks {
    int endTick = 0;
    std::vector<NoteSpan> notes;  // notes of nonzero duration; rests and empty notes are left out
    std::vector<VoiceEvent> timbres, volumes, pitches;
};

}  // namespace

// Reads the tracks of a file image; on refusal says why.
class RolSong::Parser {
public:
    explicit Parser(const std::vector<uint8_t>& image) : reader(image) {}

    bool parse();
    const std::string& reason() const { return why; }

    // Calls f(tick, action) for every driver call of the first `played`
    // voices, in the order one tick performs them: voice by voice, in each
    // voice its timbres, volumes, pitches, note ends and note starts, each
    // kind in file order.
    template <typename F>
    void forEachAction(int played, F&& f) const;

    bool percussive = false;
    int ticksPerBeat = 0;
    float basicTempo = 0;
    std::vector<TempoEvent> tempoEvents;
    VoiceTracks voices[VoiceCount];
    std::vector<SongInstrument> instruments;

private:
    bool cut(const std::string& part)
    {
        why = "truncated in " + part;
        return false;
    }
    bool header();
    bool tempoTrack();
    bool noteTrack(VoiceTracks& voice, const std::string& part);
    bool timbreTrack(VoiceTracks& voice, const std::string& part);
    bool valueTrack(std::vector<VoiceEvent>& events, const std::string& part, double scale, int high);
    int instrumentFor(const uint8_t* name);

    FieldReader reader;
    std::string why;
    // Instrument index by the name in capitals.
    std::unordered_map<std::string, int> instrumentIndex;
};

bool RolSong::Parser::header()
{
    // The version first: a file of another version is no truncated ROL song.
    const uint8_t* head = reader.take(4);
    if (!head)
        return cut("the header");
    const int major = readU16(head);
    const int minor = readU16(head + 2);
    if (major != VersionMajor || minor != VersionMinor) {
        why = "wrong version " + std::to_string(major) + "." + std::to_string(minor) + " (ROL songs are " +
              std::to_string(VersionMajor) + "." + std::to_string(VersionMinor) + ")";
        return false;
    }
    // The rest of the header follows the version in the same image.
    if (!reader.take(HeaderSize - 4))
        return cut("the header");
    ticksPerBeat = readU16(head + TicksPerBeatOffset);
    percussive = head[ModeOffset] == 0;
    if (ticksPerBeat == 0) {
        why = "zero ticks per beat";
        return false;
    }
    return true;
}

bool RolSong::Parser::tempoTrack()
{
    const std::string part = "the tempo track";
    const uint8_t* fields = reader.take(TrackNameSize + 4 + 2);
    if (!fields)
        return cut(part);
    basicTempo = floatAt(fields + TrackNameSize);
    const int count = readU16(fields + TrackNameSize + 4);
    const double basic = valueOf(basicTempo);
    if (!(std::isfinite(basic) && basic > 0)) {
        why = "basic tempo " + number(basicTempo) + " is not a finite positive number";
        return false;
    }
    tempoEvents.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = reader.take(ValueEntrySize);
        if (!entry)
            return cut(part);
        const int tick = readU16(entry);
        const float multiplier = floatAt(entry + 2);
        // Also an event that a later one at its tick overrides: the file is
        // wrong, whether it is heard or not.
        const double tempo = basic * valueOf(multiplier);
        if (!(std::isfinite(tempo) && tempo > 0)) {
            why = "the tempo event at tick " + std::to_string(tick) + " (multiplier " + number(multiplier) +
                  ") gives a tempo that is not a finite positive number";
            return false;
        }
        tempoEvents.push_back({tick, valueOf(multiplier)});
    }
    return true;
}

bool RolSong::Parser::noteTrack(VoiceTracks& voice, const std::string& part)
{
    const uint8_t* fields = reader.take(TrackNameSize + 2);
    if (!fields)
        return cut(part);
    voice.endTick = readU16(fields + TrackNameSize);
    // Every entry moves on by 4 bytes, so a run of empty notes ends with the
    // file at the latest.
    int reached = 0;
    while (reached < voice.endTick) {
        const uint8_t* entry = reader.take(4);
        if (!entry)
            return cut(part + " (its notes reach tick " + std::to_string(reached) + " of " +
                       std::to_string(voice.endTick) + ")");
        const int note = readU16(entry);
        const int duration = readU16(entry + 2);
        if (note != 0 && duration != 0)
            voice.notes.push_back({reached, reached + duration, note});
        reached += duration;
    }
    return true;
}

int RolSong::Parser::instrumentFor(const uint8_t* name)
{
    SongInstrument instrument;
    std::memcpy(instrument.name, name, InstrumentNameSize);
    std::string key = instrumentNameText(instrument);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    const auto [found, added] = instrumentIndex.try_emplace(key, static_cast<int>(instruments.size()));
    if (added)
        instruments.push_back(instrument);
    return found->second;
}

bool RolSong::Parser::timbreTrack(VoiceTracks& voice, const std::string& part)
{
    const uint8_t* fields = reader.take(TrackNameSize + 2);
    if (!fields)
        return cut(part);
    const int count = readU16(fields + TrackNameSize);
    voice.timbres.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = reader.take(TimbreEntrySize);
        if (!entry)
            return cut(part);
        voice.timbres.push_back({readU16(entry), instrumentFor(entry + 2)});
    }
    return true;
}

bool RolSong::Parser::valueTrack(std::vector<VoiceEvent>& events, const std::string& part, double scale,
                                 int high)
{
    const uint8_t* fields = reader.take(TrackNameSize + 2);
    if (!fields)
        return cut(part);
    const int count = readU16(fields + TrackNameSize);
    events.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = reader.take(ValueEntrySize);
        if (!entry)
            return cut(part);
        events.push_back({readU16(entry), roundedWithin(scale * valueOf(floatAt(entry + 2)), 0, high)});
    }
    return true;
}

bool RolSong::Parser::parse()
{
    if (!header() || !tempoTrack())
        return false;
    for (int v = 0; v < VoiceCount; ++v) {
        const std::string part = "voice " + std::to_string(v) + "'s ";
        VoiceTracks& voice = voices[v];
        if (!noteTrack(voice, part + "note track") || !timbreTrack(voice, part + "timbre track") ||
            !valueTrack(voice.volumes, part + "volume track", 127.0, 127) ||
            !valueTrack(voice.pitches, part + "pitch track", 8192.0, 16383))
            return false;
    }
    return true;
}

template <typename F>
void RolSong::Parser::forEachAction(int played, F&& f) const
{
    for (int v = 0; v < played; ++v) {
        const VoiceTracks& voice = voices[v];
        const auto id = static_cast<uint8_t>(v);
        for (const auto& event : voice.timbres)
            f(event.tick, Action{ActionKind::Timbre, id, event.value});
        for (const auto& event : voice.volumes)
            f(event.tick, Action{ActionKind::Volume, id, event.value});
        for (const auto& event : voice.pitches)
            f(event.tick, Action{ActionKind::PitchBend, id, event.value});
        for (const auto& note : voice.notes)
            f(note.end, Action{ActionKind::NoteOff, id, 0});
        for (const auto& note : voice.notes)
            f(note.start, Action{ActionKind::NoteOn, id, note.note});
    }
}

void RolSong::setDriver(AdlibDriver* newDriver)
{
    driver = newDriver;
}

void RolSong::setControl(PlayControl& newControl)
{
    control = &newControl;
}

void RolSong::clear()
{
    loaded = false;
    size = 0;
    tpb = 0;
    percussive = false;
    basic = 0;
    endTick = 0;
    length = 0;
    instruments.clear();
    actions.clear();
    steps.clear();
    next = 0;
    endMet = false;
}

bool RolSong::refuse(const std::string& reason)
{
    clear();
    error = reason;
    return false;
}

bool RolSong::load(const std::string& path)
{
    std::vector<uint8_t> image;
    if (readWholeFile(path, MaxFileSize, image))
        return loadImage(image, path);
    error.clear();
    songPath = path;
    return refuse(fileProblem(path));
}

bool RolSong::loadImage(const std::vector<uint8_t>& image, const std::string& name)
{
    clear();
    error.clear();
    songPath = name;
    if (image.size() > uint64_t(MaxFileSize))
        return refuse("larger than 1 MiB, not a ROL song");

    try {
        Parser parser(image);
        if (!parser.parse())
            return refuse(parser.reason());

        build(parser);
    } catch (const std::bad_alloc&) {
        return refuse("too large to hold in memory");
    }
    size = static_cast<int>(image.size());
    loaded = true;
    return true;
}

void RolSong::build(Parser& parser)
{
    const int played = parser.percussive ? VoiceCount : MelodicVoices;
    int end = 0;
    for (int v = 0; v < played; ++v)
        end = std::max(end, parser.voices[v].endTick);
    parser.forEachAction(played, [&end](int tick, const Action&) { end = std::max(end, tick); });
    std::vector<TempoEvent>& tempoEvents = parser.tempoEvents;
    std::stable_sort(tempoEvents.begin(), tempoEvents.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    if (!tempoEvents.empty())
        end = std::max(end, tempoEvents.back().tick);

    // The actions sorted by tick, counted out tick by tick: taken in the
    // order a tick performs them, they keep that order within each tick.
    // ends[t] is first where tick t's actions go, then where they end.
    std::vector<int> ends(static_cast<size_t>(end) + 2, 0);
    parser.forEachAction(played, [&ends](int tick, const Action&) { ++ends[static_cast<size_t>(tick) + 1]; });
    for (int t = 0; t <= end; ++t)
        ends[static_cast<size_t>(t) + 1] += ends[static_cast<size_t>(t)];
    actions.resize(static_cast<size_t>(ends[static_cast<size_t>(end) + 1]));
    parser.forEachAction(played, [this, &ends](int tick, const Action& action) {
        actions[static_cast<size_t>(ends[static_cast<size_t>(tick)]++)] = action;
    });

    const double basicTempo = valueOf(parser.basicTempo);
    steps.reserve(std::min(static_cast<size_t>(end) + 1, actions.size() + tempoEvents.size() + 2));
    double multiplier = 1;
    size_t tempoEvent = 0;
    int first = 0;
    for (int t = 0; t <= end; ++t) {
        const int last = ends[static_cast<size_t>(t)];
        const bool tempoChange = tempoEvent < tempoEvents.size() && tempoEvents[tempoEvent].tick == t;
        // The last event at the tick; multipliers do not accumulate.
        while (tempoEvent < tempoEvents.size() && tempoEvents[tempoEvent].tick == t)
            multiplier = tempoEvents[tempoEvent++].multiplier;
        if (t == 0 || t == end || last > first || tempoChange)
            steps.push_back({t, first, last - first, basicTempo * multiplier, 0});
        first = last;
    }
    // Each delay converted at the tempo in force at its first tick, and
    // rounded on its own, as the renderer rounds an IMS song's delays.
    int64_t total = 0;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        steps[i].samples =
            delaySamples(steps[i + 1].tick - steps[i].tick, steps[i].tempo, parser.ticksPerBeat);
        total += steps[i].samples;
    }

    instruments = std::move(parser.instruments);
    tpb = parser.ticksPerBeat;
    percussive = parser.percussive;
    basic = basicTempo;
    endTick = end;
    length = total;
}

bool RolSong::bindInstruments(const InstrumentBank& newBank, LoadReporter* reporter)
{
    bank = &newBank;
    return bindSongInstruments(instruments, newBank, reporter);
}

int RolSong::durationSeconds() const
{
    return static_cast<int>(std::min<int64_t>(length / SampleRate, INT_MAX));
}

std::string RolSong::instrumentName(int index) const
{
    return instrumentNameAt(instruments, index);
}

int RolSong::instrumentBankIndex(int index) const
{
    return instrumentBankIndexAt(instruments, index);
}

bool RolSong::reset()
{
    if (!loaded)
        return false;
    if (driver)
        resetForSong(*driver, percussive ? 1 : 0);
    rewind();
    return true;
}

void RolSong::rewind()
{
    next = 0;
    endMet = false;
}

double RolSong::tempo() const
{
    const int performed = endMet ? next : next - 1;
    if (performed < 0 || performed >= stepCount())
        return basic;
    return steps[static_cast<size_t>(performed)].tempo;
}

int RolSong::elapsedTicks() const
{
    if (steps.empty())
        return 0;
    return steps[static_cast<size_t>(std::min(next, stepCount() - 1))].tick;
}

void RolSong::restoreCursor(const Cursor& saved)
{
    // A cursor from another song cannot send the sequencer outside these steps.
    next = std::clamp(saved.step, 0, std::max(stepCount() - 1, 0));
    endMet = saved.endMet;
}

void RolSong::perform(const Action& action)
{
    const int voice = action.voice;
    switch (action.kind) {
    case ActionKind::Timbre: {
        if (!bank)
            break;
        const TimbreRecord* record =
            bank->timbreRecord(instruments[static_cast<size_t>(action.value)].bankIndex);
        if (record)
            driver->setTimbre(voice, InstrumentBank::timbreOf(*record), action.value);
        break;
    }
    case ActionKind::Volume:
        driver->setVolume(voice, action.value);
        break;
    case ActionKind::PitchBend:
        driver->setPitchBend(voice, action.value);
        break;
    case ActionKind::NoteOff:
        driver->noteOff(voice);
        break;
    case ActionKind::NoteOn:
        driver->noteOn(voice, action.value);
        break;
    }
}

int64_t RolSong::step()
{
    // Without playback values nobody listens: past the end at once.
    if (endMet || !control)
        return 1;
    if (steps.empty()) {
        // Nothing to play: over at once.
        int playing = Playing;
        control->state.compare_exchange_strong(playing, SongEnded);
        endMet = true;
        return 0;
    }
    const Step& now = steps[static_cast<size_t>(next)];
    if (driver)
        for (int i = 0; i < now.actionCount; ++i)
            perform(actions[static_cast<size_t>(now.firstAction + i)]);
    if (next + 1 < stepCount()) {
        ++next;
        return now.samples;
    }
    // The end tick.
    if (control->repeatMode.load() == RepeatThis) {
        // From tick 0 at once; the voices go on sounding as they are.
        rewind();
        return 0;
    }
    // Only a playing song ends: a stop request made meanwhile must not be
    // turned back into a song that still plays out.
    int playing = Playing;
    control->state.compare_exchange_strong(playing, SongEnded);
    endMet = true;
    return 0;
}

std::unique_ptr<Song> RolSong::clone() const
{
    try {
        return std::unique_ptr<Song>(new (std::nothrow) RolSong(*this));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void RolSong::restoreSongCursor(const SongCursor& saved)
{
    if (const Cursor* own = std::get_if<Cursor>(&saved))
        restoreCursor(*own);
    else
        rewind();
}
