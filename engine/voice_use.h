#pragma once
// Which instruments each voice of a song sounds, in the order it first sounds
// them: what chorlet-render --info lists per voice. Found by running the
// song's events through a voice driver bound to no chip, so nothing is
// rendered and no playback values of anyone else are touched.

#include <vector>

class Song;

struct VoiceUse {
    bool percussive = false;
    int voiceCount = 0;  // 9 melodic voices, 11 percussive
    // Per voice (driver numbering), the song's instrument numbers in the
    // order the voice first keys a note with them; -1 stands for the mode's
    // default timbre, held before the song gave the voice one.
    std::vector<int> instruments[11];
};

// Plays the song once from its start, without repeating, up to its end
// marker or the end of its events. The song given is left as it was.
VoiceUse voiceUse(const Song& song);
