/*
 * Serializes a song to ROL bytes by appending one field after another, so the order of the calls
 * is the file layout. Each write first reserves its bytes through RolOut::field, which also logs
 * offset, width and part name when the caller passes a list; the log therefore covers the file in
 * order and without gaps. After the header and the tempo track, each voice gets its note, timbre,
 * volume and pitch tracks.
 */
#include "tools/writers/rol_writer.h"

#include "tools/writers/byte_put.h"

#include <cstring>

namespace {

constexpr size_t TrackNameSize = 15;
constexpr size_t TimbreNameSize = 9;

// Keeps a reference to the buffer and a pointer to the log, so both must outlive it.
class RolOut {
public:
    RolOut(std::vector<uint8_t>& bytes, std::vector<RolField>* fields) : bytes(bytes), fields(fields) {}

    // Appends a zeroed field of width bytes to part; returns its offset.
    size_t field(size_t width, const std::string& part)
    {
        const size_t at = bytes.size();
        // Growing may move the buffer, which is why callers get an offset and not a pointer.
        bytes.resize(at + width, 0);
        if (fields)
            fields->push_back({at, width, part});
        return at;
    }
    // The field is reserved before putU16 runs, so its two bytes exist by the time they are
    // written.
    void u16(int value, const std::string& part) { putU16(bytes, field(2, part), value); }
    void f32(float value, const std::string& part)
    {
        // Copies the bit pattern and not the number: 1.0 is 0x3F800000 and goes out as 00 00 80
        // 3F.
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        putU32(bytes, field(4, part), bits);
    }
    void text(size_t width, const std::string& value, const std::string& part)
    {
        putText(bytes, field(width, part), width, value);
    }
    void valueTrack(const std::string& name, const std::vector<RolValueChange>& events,
                    const std::string& part)
    {
        text(TrackNameSize, name, part);
        u16(static_cast<int>(events.size()), part);
        for (const auto& event : events) {
            u16(event.tick, part);
            f32(event.value, part);
        }
    }

private:
    std::vector<uint8_t>& bytes;
    std::vector<RolField>* fields;
};

}  // namespace

std::vector<uint8_t> writeRol(const RolSongFields& song, std::vector<RolField>* fields)
{
    std::vector<uint8_t> bytes;
    // A list used for an earlier song must not keep its old entries.
    if (fields)
        fields->clear();
    RolOut out(bytes, fields);

    const std::string header = "the header";
    out.u16(song.majorVersion, header);
    out.u16(song.minorVersion, header);
    out.text(40, "\\roll\\default", header);
    out.u16(song.ticksPerBeat, header);
    out.u16(song.beatsPerMeasure, header);
    out.u16(4, header);  // editing scales
    out.u16(4, header);
    out.field(1, header);
    putU8(bytes, out.field(1, header), song.mode);
    out.field(90, header);
    out.field(38, header);

    const std::string tempoPart = "the tempo track";
    out.text(TrackNameSize, "Tempo", tempoPart);
    out.f32(song.basicTempo, tempoPart);
    out.u16(static_cast<int>(song.tempoEvents.size()), tempoPart);
    for (const auto& event : song.tempoEvents) {
        out.u16(event.tick, tempoPart);
        out.f32(event.value, tempoPart);
    }

    // The number of voices in the file is fixed: those the song lacks are written with empty
    // tracks, and those beyond RolVoiceCount are left out.
    for (int v = 0; v < RolVoiceCount; ++v) {
        const RolVoice none;
        const RolVoice& voice = static_cast<size_t>(v) < song.voices.size() ? song.voices[v] : none;
        const std::string number = std::to_string(v);
        const std::string voicePart = "voice " + number + "'s ";

        int endTick = voice.endTick;
        // A negative end tick asks for the sum of the durations, so notes of 24 and 48 ticks give
        // 72. Any other value is written as given.
        if (endTick < 0) {
            endTick = 0;
            for (const auto& note : voice.notes)
                endTick += note.duration;
        }
        const std::string notePart = voicePart + "note track";
        out.text(TrackNameSize, "Voix " + number, notePart);
        // This track carries no event count; its end tick stands in front of the notes instead.
        out.u16(endTick, notePart);
        for (const auto& note : voice.notes) {
            out.u16(note.note, notePart);
            out.u16(note.duration, notePart);
        }

        const std::string timbrePart = voicePart + "timbre track";
        out.text(TrackNameSize, "Timbre " + number, timbrePart);
        out.u16(static_cast<int>(voice.timbres.size()), timbrePart);
        for (const auto& change : voice.timbres) {
            out.u16(change.tick, timbrePart);
            // Cut to 8 characters so that the ninth byte stays NUL. With the tick and the three
            // zero bytes behind the name, an event takes 14 bytes.
            out.text(TimbreNameSize, change.name.substr(0, TimbreNameSize - 1), timbrePart);
            out.field(1, timbrePart);
            out.u16(0, timbrePart);
        }

        out.valueTrack("Volume " + number, voice.volumes, voicePart + "volume track");
        out.valueTrack("Pitch " + number, voice.pitches, voicePart + "pitch track");
    }
    return bytes;
}
