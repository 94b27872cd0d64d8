/*
 * Assembles an IMS file in memory and builds the event stream that goes into it. The builder's
 * event methods all end in eventBytes, which puts the pending delay in front of the new event and
 * decides whether the status byte can be left out; wait only adds up ticks. finish closes the
 * stream with the last delay and the end marker, and its result is the events argument for
 * writeIms.
 */
#include "tools/writers/ims_writer.h"

#include "tools/writers/byte_put.h"

std::vector<uint8_t> writeIms(const ImsHeaderFields& header, const std::vector<uint8_t>& events,
                              const std::vector<std::string>& instruments)
{
    // 100 event bytes put the instrument count at 71 + 100 + 1 = 172; two names then make a file
    // of 192 bytes.
    const size_t namesAt = ImsEventDataOffset + events.size() + 1;
    std::vector<uint8_t> out(namesAt + 2 + instruments.size() * ImsInstrumentNameSize, 0);

    putU8(out, 0, 1);  // version 1.0
    putU8(out, 1, 0);
    putText(out, 6, 30, header.title);
    putU8(out, 36, header.ticksPerBeat);
    putU8(out, 37, header.beatsPerMeasure);
    putU32(out, 38, header.totalTicks);
    putU32(out, 42, static_cast<int64_t>(events.size()));
    putU8(out, 58, header.soundMode);
    putU8(out, 59, header.pitchBendRange);
    putU16(out, 60, header.basicTempo);

    for (size_t i = 0; i < events.size(); ++i)
        out[ImsEventDataOffset + i] = events[i];

    putU16(out, namesAt, static_cast<int>(instruments.size()));
    for (size_t i = 0; i < instruments.size(); ++i)
        putText(out, namesAt + 2 + i * ImsInstrumentNameSize, ImsInstrumentNameSize,
                instruments[i].substr(0, ImsInstrumentNameSize - 1));
    return out;
}

ImsEventBuilder::ImsEventBuilder(bool runningStatus) : runningStatus(runningStatus) {}

void ImsEventBuilder::eventBytes(int status, const std::vector<int>& data)
{
    if (!hasEvent && pendingDelay > 0) {
        // A delay must follow an event: open with a harmless one.
        const int delay = pendingDelay;
        // Must be zero before the call: tempo comes back into this method while hasEvent is still
        // false, and a delay left standing would recurse without end. Once restored, the delay is
        // written behind the tempo event.
        pendingDelay = 0;
        tempo(1, 0);
        pendingDelay = delay;
    }
    if (hasEvent) {
        const std::vector<uint8_t> delay = delayBytes(pendingDelay);
        bytes.insert(bytes.end(), delay.begin(), delay.end());
        pendingDelay = 0;
    }
    const int statusByte = status & 0xFF;
    // A reader takes any byte with bit 7 set for a status, so the status can
    // only be left out when the first data byte is below 0x80 (a bend's low
    // byte often is not) and there is a data byte at all (else the delay byte
    // that follows would be read in its place).
    const bool canOmit = runningStatus && statusByte == lastStatus && !data.empty() && (data[0] & 0x80) == 0;
    if (!canOmit)
        bytes.push_back(static_cast<uint8_t>(statusByte));
    // Starts at -1, which no masked status equals, so the first event keeps its status byte.
    lastStatus = statusByte;
    for (int value : data)
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    hasEvent = true;
}

void ImsEventBuilder::event(int status, std::initializer_list<int> data)
{
    eventBytes(status, std::vector<int>(data));
}

ImsEventBuilder& ImsEventBuilder::noteOn(int voice, int note, int volume)
{
    event(0x90 | (voice & 0x0F), {note & 0x7F, volume & 0x7F});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::noteOff(int voice, int note)
{
    // A strike at volume 0 shares noteOn's status, so running status covers the pair: note 60 at
    // volume 100, 24 ticks, then off gives 90 3C 64 18 3C 00.
    event(0x90 | (voice & 0x0F), {note & 0x7F, 0});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::restrike(int voice, int note, int volume)
{
    event(0x80 | (voice & 0x0F), {note & 0x7F, volume & 0x7F});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::volume(int voice, int volume)
{
    event(0xA0 | (voice & 0x0F), {volume & 0x7F});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::program(int voice, int instrument)
{
    event(0xC0 | (voice & 0x0F), {instrument & 0x7F});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::pitchBend(int voice, int bend)
{
    // The player takes the 16-bit word shifted right by one.
    const int word = (bend & 0x3FFF) << 1;
    // Low byte first: no bend, 8192, becomes 0x4000 and goes out as 00 40. A bend of 100 becomes
    // C8 00, whose first byte forces the status to be repeated.
    event(0xE0 | (voice & 0x0F), {word & 0xFF, word >> 8});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::tempo(int whole, int fraction)
{
    event(0xF0, {0x7F, 0x00, whole & 0x7F, fraction & 0x7F, 0xF7});
    return *this;
}

ImsEventBuilder& ImsEventBuilder::raw(int status, const std::vector<int>& data)
{
    eventBytes(status, data);
    return *this;
}

ImsEventBuilder& ImsEventBuilder::wait(int ticks)
{
    if (ticks > 0) {
        // The pending part is cleared when an event writes it, while the member ticks keeps the
        // running total. Zero and negative waits change nothing.
        pendingDelay += ticks;
        this->ticks += ticks;
    }
    return *this;
}

std::vector<uint8_t> ImsEventBuilder::finish() const
{
    // Works on a copy, so the builder itself stays open: more events may follow, and finish may be
    // called again.
    ImsEventBuilder last = *this;
    if (!last.hasEvent) {
        const int delay = last.pendingDelay;
        last.pendingDelay = 0;
        last.tempo(1, 0);
        last.pendingDelay = delay;
    }
    std::vector<uint8_t> out = last.bytes;
    const std::vector<uint8_t> delay = delayBytes(last.pendingDelay);
    out.insert(out.end(), delay.begin(), delay.end());
    out.push_back(0xFC);
    return out;
}

std::vector<uint8_t> ImsEventBuilder::delayBytes(int ticks)
{
    std::vector<uint8_t> out;
    if (ticks < 0)
        ticks = 0;
    // 500 ticks become F8 F8 14, and exactly 240 become F8 00. The rest is below 240, so the
    // closing byte cannot be mistaken for F8 or for the end marker FC.
    for (; ticks >= 240; ticks -= 240)
        out.push_back(0xF8);
    out.push_back(static_cast<uint8_t>(ticks));
    return out;
}
