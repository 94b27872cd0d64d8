#pragma once
// Writes IMS songs: the 70-byte header, the event stream and the instrument
// names, plus a builder for the event stream.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct ImsHeaderFields {
    std::string title;  // Johab bytes, at most 30 (a 30-byte title has no NUL)
    int ticksPerBeat = 48;
    int beatsPerMeasure = 4;  // kept for other tools; the player ignores it
    int totalTicks = 0;
    int soundMode = 0;       // 0 melodic, 1 percussive
    int pitchBendRange = 1;  // kept for other tools; the player ignores it
    int basicTempo = 120;    // beats per minute
};

constexpr size_t ImsHeaderSize = 70;
constexpr size_t ImsEventDataOffset = 71;
constexpr size_t ImsInstrumentNameSize = 9;

// Header, one skipped byte, the event bytes (their count is the header's data
// length), one skipped byte, the instrument count and 9-byte names (at most 8
// characters each, NUL-terminated). Instrument i answers program change i.
std::vector<uint8_t> writeIms(const ImsHeaderFields& header, const std::vector<uint8_t>& events,
                              const std::vector<std::string>& instruments);

// Builds an event stream unit by unit. Each event is followed by the delay to
// the next one: wait() adds ticks to that delay, and events with no wait
// between them get a delay of 0 and sound in the same tick. finish() writes the
// last delay and the end marker.
//
// Voices are 0..15 (the low nibble of the status), notes 0..127 with 60 as
// middle C, volumes 0..127, bends 0..16383 with 8192 as no bend.
class ImsEventBuilder {
public:
    // Leaves out a status byte equal to the one before it where a reader can
    // tell (the first data byte is below 0x80). The first event always carries
    // its status: the player keeps the last status across songs.
    explicit ImsEventBuilder(bool runningStatus = true);

    ImsEventBuilder& noteOn(int voice, int note, int volume);  // 9n k v
    ImsEventBuilder& noteOff(int voice, int note);             // 9n k 0
    // 8n k v: in this format it stops the voice and strikes the note again at v.
    ImsEventBuilder& restrike(int voice, int note, int volume);
    ImsEventBuilder& volume(int voice, int volume);       // An v
    ImsEventBuilder& program(int voice, int instrument);  // Cn i
    ImsEventBuilder& pitchBend(int voice, int bend);      // En, word bend * 2
    // F0 7F 00 a f F7: tempo becomes basic tempo * (a + f / 128).
    ImsEventBuilder& tempo(int whole, int fraction);
    // Any event, status and data bytes as given; for fixtures that need odd bytes.
    ImsEventBuilder& raw(int status, const std::vector<int>& data);

    ImsEventBuilder& wait(int ticks);

    // Ticks of all delays so far, including a pending wait.
    int totalTicks() const { return ticks; }

    // The finished stream. An empty stream, or one that starts with a wait,
    // begins with a tempo event of multiplier 1 because the format needs an
    // event in front of every delay.
    std::vector<uint8_t> finish() const;

    // A delay of the given ticks as the format codes it: 0xF8 per 240 ticks,
    // then one byte with the rest.
    static std::vector<uint8_t> delayBytes(int ticks);

private:
    void event(int status, std::initializer_list<int> data);
    void eventBytes(int status, const std::vector<int>& data);

    bool runningStatus;
    int lastStatus = -1;
    bool hasEvent = false;
    int pendingDelay = 0;
    int ticks = 0;
    std::vector<uint8_t> bytes;
};
