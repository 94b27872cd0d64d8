#pragma once
// Audio files through libsndfile: the format an output path asks for, the
// encoders' quality settings, the song's title and singer as tags where
// libsndfile writes them well, and every byte written checked, those
// libsndfile writes when it finishes a file included.

#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

enum class AudioKind { Wav, Flac, Ogg, Mp3, Opus, Raw };

// The kind an output path names by its extension, in any letter case; Raw
// whatever the extension with raw. False when the extension names none.
bool audioKindFor(const std::string& path, bool raw, AudioKind& kind);

// The kind a --type value names (wav, flac, ogg, mp3, opus), in lower case
// only; false for any other text.
bool audioKindNamed(const std::string& name, AudioKind& kind);

// The file name extension of kind, without the dot.
const char* audioExtension(AudioKind kind);

// Whether kind is encoded with losses (Vorbis, MP3, Opus).
bool isLossy(AudioKind kind);

// The rate a file of kind gets unless asked for another: the song's 22050 Hz,
// except Opus, which codes 48000 Hz.
int defaultRate(AudioKind kind);

// Why a file of kind cannot be written at rate Hz; empty when it can. MP3
// holds the MPEG rates only (8000 to 48000 Hz), Opus is always 48000 Hz.
std::string rateProblem(AudioKind kind, int rate);

// The encoder's setting, in the units of the encoder's own tool: for MP3
// LAME's -V (0 best to 9), for Ogg Vorbis oggenc's -q (0 to 10 best), for
// Opus opusenc's --bitrate in kbit/s (6 to 256). Every lossy kind is
// variable-bitrate.
struct EncoderQuality {
    bool given = false;  // false: the kind's default (defaultQuality)
    double value = 0;
};

// The setting a lossy kind gets without --quality; 0 for the others.
double defaultQuality(AudioKind kind);

// Why value is no --quality for kind; empty when it is one. The text names
// the range, as in "MP3 takes --quality 0 (best) to 9, as LAME's -V".
std::string qualityProblem(AudioKind kind, double value);

// The libsndfile format of a file of kind holding frames samples: signed
// 16-bit mono, Vorbis, MPEG layer III or Opus. A WAV whose sizes would pass
// its 32-bit fields is RF64. 0 when this libsndfile cannot write the format.
int sndfileFormat(AudioKind kind, int64_t frames);

// UTF-8 texts; an empty one is left out of the file.
struct AudioTags {
    std::string title;
    std::string artist;
};

// What a file is to be: its kind, its rate in Hz and its encoder's setting.
struct AudioFormat {
    AudioKind kind = AudioKind::Wav;
    int rate = 22050;
    EncoderQuality quality;
};

// One file being written. One thread per object; several objects may write
// at once on different threads.
class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Starts a file of format on fd, which must be open for reading, writing
    // and seeking and stays the caller's to close. frames is the length the
    // file will have; it picks the format (see sndfileFormat). The tags go in
    // before any sample, except in raw files, which have none, and in MP3,
    // whose encoder would write them in Latin-1: the tag writer writes those
    // (cli/tag_writer.h). False with the reason (a few words, such as the
    // system's text for the failed write).
    bool open(int fd, const AudioFormat& format, int64_t frames, const AudioTags& tags, std::string& error);
    // False when the samples could not all be written.
    bool write(const int16_t* samples, int count);
    // Samples scaled as libsndfile scales 16-bit ones (a sample s as
    // s / 32767), rounded to 16 bits in WAV, FLAC and raw files, a value past
    // full scale kept at full scale. False when they could not all be written.
    bool write(const float* samples, int count);
    // Finishes the file (headers, trailing pages). False with the reason when
    // this or any earlier write failed.
    bool close(std::string& error);

private:
    static int64_t fileLength(void* self);
    static int64_t seek(int64_t offset, int whence, void* self);
    static int64_t read(void* into, int64_t count, void* self);
    static int64_t writeBytes(const void* from, int64_t count, void* self);
    static int64_t tell(void* self);
    bool setQuality(const AudioFormat& format, std::string& error);
    std::string failure() const;

    int descriptor = -1;
    SNDFILE* file = nullptr;
    int writeError = 0;  // the errno of the first failed write, 0 while none failed
    bool lossy = false;
};
