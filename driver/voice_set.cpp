/*
 * Turns voice indices into drum names and typed names back into indices, both through one table
 * that relies on the drum order asserted below. The lookup tries a number first and, in percussive
 * mode only, a drum name after that.
 */
#include "driver/voice_set.h"

#include "driver/adlib_driver.h"
#include "opl/opl_chip.h"

// One numbering: the driver's voices, the chip's voice bits and the sets.
static_assert(VoiceSet::MaxVoices == AdlibDriver::PercussiveVoices);
static_assert(VoiceSet::MaxVoices == OplChip::VoiceCount);
static_assert(AdlibDriver::MelodicVoices == OplChip::MelodicVoiceCount);
static_assert(OplChip::BassDrum == 6 && OplChip::SnareDrum == 7 && OplChip::TomTom == 8 &&
              OplChip::TopCymbal == 9 && OplChip::HiHat == 10);

namespace {

constexpr int FirstDrum = 6;
// Indexed by voice - FirstDrum, so voice 8 is entry 2, "tt". Entries must stay lower case for
// sameLetters.
constexpr const char* drumNames[] = {"bd", "sd", "tt", "cy", "hh"};

// Folds only a, and only ASCII letters: "BD" matches "bd", but an upper-case b would match
// nothing.
bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return true;
}

}  // namespace

const char* drumName(int voice, bool percussive)
{
    if (!percussive || voice < FirstDrum || voice >= VoiceSet::MaxVoices)
        return nullptr;
    return drumNames[voice - FirstDrum];
}

int voiceByName(std::string_view name, bool percussive)
{
    const int count = percussive ? AdlibDriver::PercussiveVoices : AdlibDriver::MelodicVoices;
    // One or two decimal digits ("7", "07"), nothing else: no sign, no spaces.
    if (!name.empty() && name.size() <= 2) {
        int number = 0;
        for (char c : name) {
            if (c < '0' || c > '9') {
                number = -1;
                break;
            }
            number = number * 10 + (c - '0');
        }
        // Digits settle the result even when out of range: "07" gives 6, "0" gives -1. A name such
        // as "bd" left number at -1 and goes on to the drums.
        if (number >= 0)
            return number >= 1 && number <= count ? number - 1 : -1;
    }
    if (!percussive)
        return -1;
    for (int voice = FirstDrum; voice < VoiceSet::MaxVoices; ++voice)
        if (sameLetters(name, drumNames[voice - FirstDrum]))
            return voice;
    return -1;
}
