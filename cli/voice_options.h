#pragma once
// The voices named on chorlet-render's command line: --mute and --solo lists,
// the mask they make for a song's mode, and the names of per-voice files.

#include <cstdint>
#include <string>
#include <vector>

struct VoiceChoice {
    // As given, in order, each list split at its commas.
    std::vector<std::string> muted;
    std::vector<std::string> soloed;
    bool any() const { return !muted.empty() || !soloed.empty(); }
};

// Adds the names of a comma-separated list to into. False, with error naming
// the option and the name, for an empty name or a name that is no voice in
// either mode (a number outside 1..11, anything but bd, sd, tt, cy and hh).
bool addVoiceList(const std::string& option, const std::string& list, std::vector<std::string>& into,
                  std::string& error);

// The chip's mute mask for a song of the mode (driver/voice_set.h). False,
// with error naming the first voice the mode lacks ("voice 10: the song is
// melodic, with voices 1 to 9"), when a name is valid in the other mode only.
bool voiceMaskFor(const VoiceChoice& choice, bool percussive, uint32_t& mask, std::string& error);

// What a voice's file is called after the song's name: v01 to v09 for the
// numbered voices, the drum's short name for a drum.
std::string voiceFileTag(int voice, bool percussive);

// The file of one voice beside the mix's: NAME.TAG.EXT for NAME.EXT.
std::string voiceFilePath(const std::string& mixPath, int voice, bool percussive);
