// The chip driven by arbitrary register writes, port accesses, timer reports,
// resets and render counts, at the player's clock and rate or a few others.
//
// Input: one byte choosing clock and rate (0xFF: an s32 clock and an s32 rate
// follow), then operations of one byte each
// (low 3 bits) followed by their arguments:
//   0 port u8, value u8      write(port, value)
//   1 reg s16, value s16     writeRegister with numbers outside 0..255
//   2 count u16              render((count & 0x1FFF) - 16 samples)
//   3 port u8                read(port)
//   4 timer s8               timerOver(timer)
//   5                        reset()
//   6 reg u8, value u8       writeRegister(reg, value)
//   7 choice u8 [...]        destroy the chip and create another

#include "fuzz/byte_reader.h"
#include "opl/opl_chip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct ClockRate {
    int32_t clock;
    int32_t rate;
};

// The player's pair first; the others keep the same code paths honest at
// other step sizes, including a rate of 0 (all steps 0).
constexpr ClockRate Choices[] = {
    {3579545, 22050}, {3579545, 44100},  {3579545, 11025}, {3579545, 48000},
    {3600000, 22050}, {14318180, 49716}, {3579545, 8000},  {3579545, 0},
};

constexpr int MaxSamplesPerInput = 1 << 13;
constexpr int AbsurdRateSamples = 256;

struct HandlerCounts {
    int timer = 0;
    int irq = 0;
    int update = 0;
};

void onTimer(void* context, int timer, double)
{
    if (timer != 0 && timer != 1)
        std::abort();  // only two timers exist
    ++static_cast<HandlerCounts*>(context)->timer;
}
void onIrq(void* context, int)
{
    ++static_cast<HandlerCounts*>(context)->irq;
}
void onUpdate(void* context, int)
{
    ++static_cast<HandlerCounts*>(context)->update;
}

OplChip* makeChip(ByteReader& in, HandlerCounts& counts, int& samplesLeft)
{
    const uint8_t choice = in.u8();
    ClockRate pick = Choices[choice % (sizeof Choices / sizeof Choices[0])];
    // Any clock and rate a caller could pass, absurd ones included: the
    // derived steps wrap to 32 bits by definition, never undefined.
    if (choice == 0xFF) {
        pick.clock = in.s32();
        pick.rate = in.s32();
        // At a huge clock to rate ratio every sample steps the noise
        // generator up to 65535 times: few samples keep such a run quick.
        samplesLeft = std::min(samplesLeft, AbsurdRateSamples);
    }
    OplChip* chip = OplChip::create(pick.clock, pick.rate);
    if (!chip)
        return nullptr;
    chip->setTimerHandler(onTimer, &counts);
    chip->setIrqHandler(onIrq, &counts);
    chip->setUpdateHandler(onUpdate, &counts);
    return chip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    HandlerCounts counts;
    int samplesLeft = MaxSamplesPerInput;
    OplChip* chip = makeChip(in, counts, samplesLeft);
    if (!chip)
        return 0;

    // Guard samples on both sides catch a render that writes outside its count.
    constexpr int Guard = 64;
    constexpr int16_t GuardValue = 0x5A5A;
    std::vector<int16_t> buffer(Guard + 8192 + Guard);

    while (!in.done()) {
        switch (in.u8() & 7) {
        case 0: {
            const int port = in.u8();
            chip->write(port, in.u8());
            break;
        }
        case 1: {
            const int reg = in.s16();
            chip->writeRegister(reg, in.s16());
            break;
        }
        case 2: {
            int count = (in.u16() & 0x1FFF) - 16;
            if (count > samplesLeft)
                count = samplesLeft;
            std::fill(buffer.begin(), buffer.end(), GuardValue);
            chip->render(buffer.data() + Guard, count);
            const int written = count > 0 ? count : 0;
            for (int i = 0; i < Guard; ++i)
                if (buffer[i] != GuardValue || buffer[Guard + written + i] != GuardValue)
                    std::abort();
            samplesLeft -= written;
            break;
        }
        case 3:
            chip->read(in.u8());
            break;
        case 4:
            chip->timerOver(in.s8());
            break;
        case 5:
            chip->reset();
            break;
        case 6: {
            const int reg = in.u8();
            chip->writeRegister(reg, in.u8());
            break;
        }
        case 7:
            OplChip::destroy(chip);
            chip = makeChip(in, counts, samplesLeft);
            if (!chip)
                return 0;
            break;
        }
    }
    OplChip::destroy(chip);
    if (OplChip::liveCount() != 0)
        std::abort();  // every instance was destroyed
    return 0;
}
