/*
 * Turns voice names from the command line into a chip mute mask, and voices into file names.
 * addVoiceList knows no song mode, so it accepts what either mode has; voiceMaskFor checks the
 * names again for the mode of one song. Voices count from 0 inside and from 1 in names.
 */
#include "cli/voice_options.h"

#include "base/text_marks.h"
#include "driver/voice_set.h"

namespace {

bool parseVoices(const std::vector<std::string>& names, bool percussive, VoiceSet& set, std::string& error)
{
    for (const std::string& name : names) {
        const int voice = voiceByName(name, percussive);
        if (voice < 0) {
            error = translatedFormat(
                percussive
                    ? _("voice %s: the song is percussive, with voices 1 to 11 (bd,sd,tt,cy,hh are 7 to 11)")
                    : _("voice %s: the song is melodic, with voices 1 to 9 and no drums"),
                name.c_str());
            return false;
        }
        set = set.with(voice);
    }
    return true;
}

}  // namespace

bool addVoiceList(const std::string& option, const std::string& list, std::vector<std::string>& into,
                  std::string& error)
{
    // For "1,bd" the first pass takes "1" and goes on at 3 - 1 = 2, the second finds no comma and
    // ends. A closing comma leaves an empty last name, which is refused.
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Whatever names a voice in percussive mode, the larger, names one somewhere.
        if (voiceByName(name, true) < 0) {
            error = translatedFormat(_("%s names voices 1 to 11 or bd,sd,tt,cy,hh, not '%s'"), option.c_str(),
                                     name.c_str());
            return false;
        }
        into.push_back(name);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool voiceMaskFor(const VoiceChoice& choice, bool percussive, uint32_t& mask, std::string& error)
{
    VoiceSet muted, soloed;
    if (!parseVoices(choice.muted, percussive, muted, error) ||
        !parseVoices(choice.soloed, percussive, soloed, error))
        return false;
    // Written only when both lists are valid, so a failure leaves mask as it was.
    mask = muteMaskFor(muted, soloed);
    return true;
}

std::string voiceFileTag(int voice, bool percussive)
{
    if (const char* drum = drumName(voice, percussive))
        return drum;
    // Voice 0 gives v01, voice 8 gives v09.
    const int number = voice + 1;
    return std::string("v") + char('0' + number / 10 % 10) + char('0' + number % 10);
}

std::string voiceFilePath(const std::string& mixPath, int voice, bool percussive)
{
    const size_t nameStart =
        mixPath.find_last_of('/') == std::string::npos ? 0 : mixPath.find_last_of('/') + 1;
    // With tag v01, out/song.mp3 becomes out/song.v01.mp3; in out.d/song the dot lies before the
    // name, so the tag goes at the end.
    const size_t dot = mixPath.find_last_of('.');
    const std::string tag = voiceFileTag(voice, percussive);
    // A dot that opens the name (".hidden") does not start an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return mixPath + "." + tag;
    return mixPath.substr(0, dot) + "." + tag + mixPath.substr(dot);
}
