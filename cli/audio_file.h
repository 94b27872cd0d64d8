#pragma once
// Audio files through libsndfile: the format an output path asks for, the
// song's title and singer as tags, and every byte written checked, those
// libsndfile writes when it finishes a file included.

#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

enum class AudioKind { Wav, Flac, Ogg, Raw };

// The kind an output path names by its extension, in any letter case; Raw
// whatever the extension with raw. False when the extension names none.
bool audioKindFor(const std::string& path, bool raw, AudioKind& kind);

// The libsndfile format of a file of kind holding frames samples: signed
// 16-bit mono, or Vorbis. A WAV whose sizes would pass its 32-bit fields is
// RF64. 0 when this libsndfile cannot write the format.
int sndfileFormat(AudioKind kind, int64_t frames);

// UTF-8 texts; an empty one is left out of the file.
struct AudioTags {
    std::string title;
    std::string artist;
};

// One file being written at 22050 Hz. One thread per object; several objects
// may write at once on different threads.
class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Starts a file of kind on fd, which must be open for reading, writing and
    // seeking and stays the caller's to close. frames is the length the file
    // will have; it picks the format (see sndfileFormat). The tags go in
    // before any sample, except in raw files, which have none. False with the
    // reason (a few words, such as the system's text for the failed write).
    bool open(int fd, AudioKind kind, int64_t frames, const AudioTags& tags, std::string& error);
    // False when the samples could not all be written.
    bool write(const int16_t* samples, int count);
    // Finishes the file (headers, trailing pages). False with the reason when
    // this or any earlier write failed.
    bool close(std::string& error);

private:
    static int64_t fileLength(void* self);
    static int64_t seek(int64_t offset, int whence, void* self);
    static int64_t read(void* into, int64_t count, void* self);
    static int64_t writeBytes(const void* from, int64_t count, void* self);
    static int64_t tell(void* self);
    std::string failure() const;

    int descriptor = -1;
    SNDFILE* file = nullptr;
    int writeError = 0;  // the errno of the first failed write, 0 while none failed
};
