#pragma once
// One audio file of a song, from its first sample to its name: encoded
// (cli/encoded_output.h) under a hidden temporary name in its folder, tagged
// with what libsndfile cannot write (cli/tag_writer.h), then given its name,
// or removed when anything failed.

#include "cli/encoded_output.h"
#include "cli/output_files.h"

#include <memory>
#include <string>

struct LyricSheet;

// One thread at a time.
class SongFile {
public:
    // Starts the file that becomes finalPath. False with the reason.
    bool create(const std::string& finalPath, const OutputSettings& settings, int64_t sourceFrames,
                const AudioTags& tags, std::string& error);
    // Takes count samples at 22050 Hz.
    bool write(const int16_t* samples, int count) { return output.write(samples, count); }
    // Ends the samples and writes the tags: the title and singer where
    // libsndfile did not, the lyrics when given, and the track's loudness
    // when it was measured. False with the reason.
    bool finish(const LyricSheet* lyrics, std::string& error);
    // Adds the album's loudness to a finished file.
    bool addAlbum(const Loudness& album, std::string& error);
    // Gives the finished file its name. False with the reason, the file gone.
    bool commit(std::string& error) { return file.commit(error); }
    // The loudness measured, once finished.
    Loudness loudness() const { return measured; }
    std::unique_ptr<LoudnessMeter> takeMeter() { return output.takeMeter(); }

private:
    PendingFile file;
    EncodedOutput output;
    OutputSettings settings;
    AudioTags texts;
    Loudness measured;
};
