// Creation, the register interface, key-on logic, timers and status.

#include "opl/opl_chip.h"
#include "opl/opl_render_tables.h"

#include <mutex>
#include <new>

// Players on several threads make and unmake chips while others render: the
// count decides when the shared tables are built, so it is kept under a lock.
// Rendering takes no lock: the tables are only built while no instance lives.
static std::mutex liveLock;
static int liveInstances = 0;

// A double truncated toward zero, keeping the low 32 bits. Every value the
// creation derives stays far inside the 64-bit range for 32-bit clocks and rates.
static uint32_t truncateLow32(double value)
{
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// Field 1 gives 20 and field 15 gives 76. With the largest rateKey, 15, the index reaches 91,
// still inside the 96-entry rate tables.
static uint32_t rateValue(int field)
{
    return field == 0 ? 0 : 16 + 4 * static_cast<uint32_t>(field);
}

int OplChip::liveCount()
{
    std::lock_guard<std::mutex> hold(liveLock);
    return liveInstances;
}

OplChip* OplChip::create(int32_t clock, int32_t rate)
{
    OplChip* chip;
    {
        std::lock_guard<std::mutex> hold(liveLock);
        // Counting and building happen under one lock, so a second creator cannot go on before the
        // tables are complete. If the allocation fails the count is taken back, and the next first
        // instance builds them again.
        ++liveInstances;
        if (liveInstances == 1)
            oplBuildSharedTables();
        // The parentheses zero every member, so the handlers are null and blockFnum is 0 when
        // reset() below first uses them.
        chip = new (std::nothrow) OplChip();
        if (!chip) {
            --liveInstances;
            return nullptr;
        }
    }
    chip->chipType = 1;
    chip->clock = clock;
    chip->rate = rate;

    // Chip samples per output sample: a clock of 3579545 gives about 49716 Hz, and at a rate of
    // 44100 the ratio is about 1.127. A rate of 0 makes every step 0, so phases and envelopes
    // stand still.
    chip->freqBase = rate ? (clock / 72.0) / rate : 0.0;
    chip->timerBase = 1 / (clock / 72.0);
    for (int i = 0; i < 1024; ++i)
        chip->fnumStep[i] = truncateLow32(i * 64 * chip->freqBase * 64);
    // With a ratio of 1, the renderer's shifts by 16 turn 65536 into one envelope tick and one
    // noise shift per sample, while vibrato moves on one column every 1024 samples (2^24 / 16384).
    chip->tremoloStep = truncateLow32(chip->freqBase * 262144);
    chip->vibratoStep = truncateLow32(chip->freqBase * 16384);
    chip->noiseStep = truncateLow32(chip->freqBase * 65536);
    chip->envTimerStep = truncateLow32(chip->freqBase * 65536);
    chip->envTimerPeriod = 65536;

    chip->reset();
    return chip;
}

// Call this once for each created chip, since every call lowers the count that decides when the
// tables are rebuilt.
void OplChip::destroy(OplChip* chip)
{
    {
        std::lock_guard<std::mutex> hold(liveLock);
        if (liveInstances > 0)
            --liveInstances;
    }
    delete chip;
}

int OplChip::write(int port, int value)
{
    if ((port & 1) == 0) {
        address = static_cast<uint8_t>(value & 0xFF);
    } else {
        if (updateHandler)
            updateHandler(updateContext, 0);
        writeRegister(address, value);
    }
    return status >> 7;
}

uint8_t OplChip::read(int port)
{
    // Flags outside statusMask stay set in status but are hidden here; bit 7 is let through and
    // bits 1 and 2 read as set. Status C0h with mask 78h reads as C6h.
    if ((port & 1) == 0)
        return static_cast<uint8_t>((status & (statusMask | 0x80)) | 0x06);
    return 0xFF;
}

void OplChip::setTimerHandler(TimerHandler handler, void* context)
{
    timerHandler = handler;
    timerContext = context;
}

void OplChip::setIrqHandler(IrqHandler handler, void* context)
{
    irqHandler = handler;
    irqContext = context;
}

void OplChip::setUpdateHandler(UpdateHandler handler, void* context)
{
    updateHandler = handler;
    updateContext = context;
}

// Flags are recorded even when masked off. Bit 7 and the handler react only to the change from no
// enabled flag to some, so a second flag does not raise the IRQ again.
void OplChip::setStatusFlags(uint8_t flags)
{
    status |= flags;
    if (!(status & 0x80) && (status & statusMask)) {
        status |= 0x80;
        if (irqHandler)
            irqHandler(irqContext, 1);
    }
}

void OplChip::clearStatusFlags(uint8_t flags)
{
    status &= static_cast<uint8_t>(~flags);
    if ((status & 0x80) && !(status & statusMask)) {
        status &= 0x7F;
        if (irqHandler)
            irqHandler(irqContext, 0);
    }
}

void OplChip::setStatusMask(uint8_t mask)
{
    statusMask = mask;
    // Neither call changes a flag; they only re-evaluate bit 7 against the new mask. Enabling a
    // pending flag raises the IRQ, hiding the last one lowers it.
    setStatusFlags(0);
    clearStatusFlags(0);
}

void OplChip::startTimer(int timer, uint8_t on)
{
    // Writing register 04h again with the same start bit must not restart a running timer.
    if (on == timerOn[timer])
        return;
    timerOn[timer] = on;
    if (timerHandler)
        timerHandler(timerContext, timer, on ? timerPeriod[timer] * timerBase : 0.0);
}

int OplChip::timerOver(int timer)
{
    if (timer != 0 && timer != 1)
        return status >> 7;
    if (timer == 1) {
        setStatusFlags(0x20);
    } else {
        setStatusFlags(0x40);
        if (mode & 0x80) {
            if (updateHandler)
                updateHandler(updateContext, 0);
            for (OplChannel& channel : channels) {
                for (OplSlot& slot : channel.slots) {
                    // Both calls fall between two samples. An idle slot restarts its phase and
                    // ends up in release; a slot held by another key keeps its phase and envelope,
                    // because only source 4 is added and removed.
                    keyOn(slot, 4);
                    keyOff(slot, 4);
                }
            }
        }
    }
    // Handing out the period again keeps the timer repeating, and is where a period changed while
    // it ran takes effect.
    if (timerHandler)
        timerHandler(timerContext, timer, timerPeriod[timer] * timerBase);
    return status >> 7;
}

void OplChip::keyOn(OplSlot& slot, uint32_t source)
{
    // Only the first source restarts the slot; later ones just add their bit. The attack starts
    // from the current envelope level, not from silence.
    if (slot.keyFlags == 0) {
        slot.phase = 0;
        slot.envPhase = 4;
    }
    slot.keyFlags |= source;
}

void OplChip::keyOff(OplSlot& slot, uint32_t source)
{
    if (slot.keyFlags == 0)
        return;
    slot.keyFlags &= ~source;
    // Release begins when the last source lets go. A slot already in release or off keeps its
    // phase, so key-off cannot revive it.
    if (slot.keyFlags == 0 && slot.envPhase > 1)
        slot.envPhase = 1;
}

// Attack rates from index 78 on step to full level in one tick.
static void setAttack(OplSlot& slot)
{
    uint32_t index = slot.attackRate + slot.rateKey;
    if (index < 78) {
        slot.attackShift = OplChip::rateShiftTable[index];
        slot.attackSelect = OplChip::rateSelectTable[index];
    } else {
        slot.attackShift = 0;
        slot.attackSelect = 104;
    }
}

static void setDecay(OplSlot& slot)
{
    uint32_t index = slot.decayRate + slot.rateKey;
    slot.decayShift = OplChip::rateShiftTable[index];
    slot.decaySelect = OplChip::rateSelectTable[index];
}

static void setRelease(OplSlot& slot)
{
    uint32_t index = slot.releaseRate + slot.rateKey;
    slot.releaseShift = OplChip::rateShiftTable[index];
    slot.releaseSelect = OplChip::rateSelectTable[index];
}

void OplChip::refreshRates(OplChannel& channel, OplSlot& slot)
{
    // The step is refreshed before the early return below, since multiple or baseStep may have
    // changed while rateKey did not. The rate shifts and selects depend only on the rates and
    // rateKey, and a write to a rate register recomputes its own.
    slot.phaseStep = channel.baseStep * slot.multiple;
    uint8_t k = static_cast<uint8_t>(channel.keyCode >> slot.ksrShift);
    if (k == slot.rateKey)
        return;
    slot.rateKey = k;
    setAttack(slot);
    setDecay(slot);
    setRelease(slot);
}

// Value must fit 13 bits, or the shift by 7 - block and the kslTable index leave their ranges. For
// 1244h, block is 4, the F-number 580, the kslTable index 73 and, with bit 9 set, keyCode 4 * 2 +
// 1 = 9. At a ratio of 1, baseStep is 580 * 4096 >> 3 = 296960.
void OplChip::setFrequency(OplChannel& channel, uint32_t value)
{
    if (value == channel.blockFnum)
        return;
    uint32_t block = value >> 10;
    channel.blockFnum = value;
    channel.kslBase = kslTable[value >> 6];
    channel.baseStep = fnumStep[value & 0x3FF] >> (7 - block);
    uint32_t noteBit = (mode & 0x40) ? (value >> 8) & 1 : (value >> 9) & 1;
    channel.keyCode = static_cast<uint8_t>(block * 2 + noteBit);
    for (OplSlot& slot : channel.slots) {
        slot.baseAttenuation = static_cast<int32_t>(slot.totalLevel + (channel.kslBase >> slot.kslShift));
        refreshRates(channel, slot);
    }
}

void OplChip::writeRhythm(uint8_t v)
{
    tremoloDepth = v & 0x80;
    // The renderer ORs this into the vibrato column, so 8 selects the second half of each 16-entry
    // row.
    vibratoDepth = (v & 0x40) ? 8 : 0;
    rhythm = v & 0x3F;
    OplSlot* bass = channels[6].slots;
    OplSlot* hiHat = &channels[7].slots[0];
    OplSlot* snare = &channels[7].slots[1];
    OplSlot* tomTom = &channels[8].slots[0];
    OplSlot* cymbal = &channels[8].slots[1];
    if (v & 0x20) {
        // A drum whose bit stays set is not struck again by another write: unless another key
        // holds the slot, clearing the bit and setting it again restarts it.
        auto key = [this](OplSlot& slot, bool on) {
            if (on)
                keyOn(slot, 2);
            else
                keyOff(slot, 2);
        };
        key(bass[0], v & 0x10);
        key(bass[1], v & 0x10);
        key(*hiHat, v & 0x01);
        key(*snare, v & 0x08);
        key(*tomTom, v & 0x04);
        key(*cymbal, v & 0x02);
    } else {
        // Only the rhythm key is taken away, so notes held by the channel key play on.
        for (int c = 6; c < 9; ++c) {
            keyOff(channels[c].slots[0], 2);
            keyOff(channels[c].slots[1], 2);
        }
    }
}

namespace {

// An operator and the channel it belongs to.
struct SlotRef {
    OplChannel* channel;
    OplSlot* slot;
};

}  // namespace

// The operator a per-operator register (20h..95h, E0h..F5h) addresses, from
// the register's low five bits. Fourteen of the 32 offsets (06h, 07h, 0Eh, 0Fh,
// 16h..1Fh) have no operator behind them: both pointers are then null, and the
// write is ignored.
static SlotRef slotAt(OplChannel* channels, uint32_t reg)
{
    const int s = OplChip::slotIndexTable[reg & 0x1F];
    if (s < 0)
        return {nullptr, nullptr};
    OplChannel& channel = channels[s / 2];
    return {&channel, &channel.slots[s & 1]};
}

void OplChip::writeRegister(int reg, int value)
{
    const uint32_t r = static_cast<uint32_t>(reg) & 0xFF;
    const uint8_t v = static_cast<uint8_t>(value & 0xFF);

    switch (r & 0xE0) {
    case 0x00:
        switch (r) {
        case 0x01:
            if (chipType & 1)
                waveSelect = v & 0x20;
            break;
        case 0x02:
            timerPeriod[0] = (256 - v) * 4;
            break;
        case 0x03:
            timerPeriod[1] = (256 - v) * 16;
            break;
        case 0x04:
            // With bit 7 set the other bits are ignored: the mask and the running timers stay as
            // they are.
            if (v & 0x80) {
                clearStatusFlags(0x77);
                break;
            }
            clearStatusFlags(v & 0x70);
            // A set bit in the register disables its flag, hence the inversion. Writing 21h clears
            // flag 20h, leaves mask 58h, stops timer 1 and starts timer 0, whose flag 40h can then
            // raise the IRQ.
            setStatusMask(static_cast<uint8_t>(~v & 0x78));
            startTimer(1, (v >> 1) & 1);
            startTimer(0, v & 1);
            break;
        case 0x08:
            mode = v;
            break;
        default:
            break;
        }
        break;

    case 0x20: {
        const SlotRef at = slotAt(channels, r);
        if (!at.slot)
            break;
        OplSlot& slot = *at.slot;
        slot.multiple = multiplierTable[v & 0x0F];
        slot.ksrShift = (v & 0x10) ? 0 : 2;
        slot.sustained = v & 0x20;
        slot.vibrato = v & 0x40;
        slot.tremoloMask = (v & 0x80) ? 0xFFFFFFFFu : 0;
        refreshRates(*at.channel, slot);
        break;
    }

    case 0x40: {
        const SlotRef at = slotAt(channels, r);
        if (!at.slot)
            break;
        OplSlot& slot = *at.slot;
        uint32_t k = v >> 6;
        slot.kslShift = k == 0 ? 31 : static_cast<uint8_t>(3 - k);
        // One level step is four envelope units, so 63 gives 252. The sum below is cached for the
        // renderer and must be rebuilt here as well as in setFrequency, because either part can
        // change alone.
        slot.totalLevel = (v & 0x3Fu) * 4;
        slot.baseAttenuation = static_cast<int32_t>(slot.totalLevel + (at.channel->kslBase >> slot.kslShift));
        break;
    }

    case 0x60: {
        const SlotRef at = slotAt(channels, r);
        if (!at.slot)
            break;
        OplSlot& slot = *at.slot;
        slot.attackRate = rateValue(v >> 4);
        setAttack(slot);
        slot.decayRate = rateValue(v & 0x0F);
        setDecay(slot);
        break;
    }

    case 0x80: {
        const SlotRef at = slotAt(channels, r);
        if (!at.slot)
            break;
        OplSlot& slot = *at.slot;
        slot.sustainLevel = sustainLevelTable[v >> 4];
        slot.releaseRate = rateValue(v & 0x0F);
        setRelease(slot);
        break;
    }

    case 0xA0: {
        if (r == 0xBD) {
            writeRhythm(v);
            break;
        }
        uint32_t c = r & 0x0F;
        if (c > 8)
            break;
        OplChannel& channel = channels[c];
        uint32_t next;
        if (r & 0x10) {
            // Block and the top two F-number bits are replaced, the low eight kept. After 44h to
            // A0h, 32h to B0h keys the channel on with 1244h.
            next = ((v & 0x1Fu) << 8) | (channel.blockFnum & 0xFF);
            // The key follows bit 5 on every write, even when the frequency stays.
            for (OplSlot& slot : channel.slots) {
                if (v & 0x20)
                    keyOn(slot, 1);
                else
                    keyOff(slot, 1);
            }
        } else {
            next = (channel.blockFnum & 0x1F00) | v;
        }
        setFrequency(channel, next);
        break;
    }

    case 0xC0: {
        // D0h..D8h alias C0h..C8h: the chip decodes only the low nibble here.
        uint32_t c = r & 0x0F;
        if (c > 8)
            break;
        OplSlot& slot = channels[c].slots[0];
        uint32_t feedback = (v >> 1) & 7;
        slot.feedbackShift = feedback ? static_cast<uint8_t>(feedback + 7) : 0;
        slot.additive = v & 1;
        break;
    }

    case 0xE0: {
        // Without waveform select enabled the write is lost, not deferred.
        if (!waveSelect)
            break;
        const SlotRef at = slotAt(channels, r);
        if (!at.slot)
            break;
        at.slot->waveBase = (v & 3u) * 1024;
        break;
    }
    }
}

void OplChip::reset()
{
    envTimer = 0;
    envCounter = 0;
    // The noise register must not start at 0: the renderer feeds bits back only when bit 0 is set,
    // so it would stay 0 forever.
    noiseRegister = 1;
    mode = 0;
    clearStatusFlags(0x7F);
    for (int r = 1; r <= 4; ++r)
        writeRegister(r, 0);
    // Waveform select is already off after register 01h, so the E0h writes are ignored and
    // waveBase is cleared by hand below.
    for (int r = 0xFF; r >= 0x20; --r)
        writeRegister(r, 0);
    for (OplChannel& channel : channels) {
        for (OplSlot& slot : channel.slots) {
            slot.waveBase = 0;
            // Key-off alone would leave sounding slots fading in release; off at 511 silences them
            // at once.
            slot.envPhase = 0;
            slot.envelope = 511;
        }
    }
}
