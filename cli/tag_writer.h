#pragma once
// The tags libsndfile cannot write, through TagLib, into a file libsndfile
// has finished: an MP3's whole ID3v2 tag (title, singer, synchronised and
// plain lyrics, ReplayGain), and in FLAC, Ogg Vorbis and Opus the lyrics and
// loudness comments beside the title and singer libsndfile wrote.

#include "cli/audio_file.h"
#include "cli/loudness.h"

#include <optional>
#include <string>

struct LyricSheet;

// What to set; whatever is left unset stays as the file has it.
struct FileTags {
    // Title and singer, for MP3 (libsndfile writes the other kinds' as it
    // starts them, and the encoder would write an MP3's in Latin-1).
    std::optional<AudioTags> texts;
    // The lyrics with their times: an LRC text in a LYRICS comment, in MP3 a
    // SYLT frame (milliseconds) and a USLT frame of the plain lines.
    const LyricSheet* lyrics = nullptr;
    // ReplayGain 2.0 (REPLAYGAIN_TRACK_GAIN and _PEAK, in MP3 as TXXX
    // frames), in Opus R128_TRACK_GAIN instead; the same for the album.
    std::optional<Loudness> track, album;

    bool any() const { return texts || lyrics || track || album; }
};

// Whether kind holds what tags can set (WAV and raw files hold none of it).
bool holdsTags(AudioKind kind);

// Sets tags in the file of kind open on fd (read, write and seek; it stays
// the caller's to close). False with the reason, the file then in no state to
// keep. Several files may be tagged at once on different threads.
bool writeTags(int fd, AudioKind kind, const FileTags& tags, std::string& error);
