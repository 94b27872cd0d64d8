#pragma once
// The samples of a render on their way into a file: the player's 16-bit
// samples at 22050 Hz, converted to the file's rate (libsoxr), scaled by a
// gain, measured (libebur128) and encoded (libsndfile). The play of a song
// hands it each block as it comes; at the song's rate and without a gain the
// samples reach the file untouched, bit for bit what the player plays.

#include "cli/audio_file.h"
#include "cli/loudness.h"
#include "cli/resampler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OutputSettings {
    AudioFormat format;    // kind, rate, encoder setting
    double gain = 1;       // a factor on the samples; 1 leaves them as they are
    bool measure = false;  // measure the loudness of what is written
};

// One file's samples, or one measurement's. One thread per object.
class EncodedOutput {
public:
    // Writes a file of settings.format on fd (see AudioWriter::open), the
    // song being sourceFrames samples long at 22050 Hz.
    bool open(int fd, const OutputSettings& settings, int64_t sourceFrames, const AudioTags& tags,
              std::string& error);
    // Measures the samples at settings.format.rate with settings.gain and
    // writes nothing.
    bool measureOnly(const OutputSettings& settings, std::string& error);
    // Takes count samples at 22050 Hz; false when they could not be written.
    bool write(const int16_t* samples, int count);
    // Ends the samples: what the rate converter still holds, then the file's
    // last bytes. False with the reason when anything failed.
    bool close(std::string& error);
    // What was measured, once closed (nothing unless settings.measure).
    Loudness loudness() const { return meter ? meter->result() : Loudness{}; }
    // The meter itself, for measuring several files together.
    std::unique_ptr<LoudnessMeter> takeMeter() { return std::move(meter); }

private:
    bool start(const OutputSettings& settings, std::string& error);
    bool deliver(const float* samples, size_t count);

    AudioWriter writer;
    bool writing = false;
    bool converting = false;  // at another rate or gain: through floats
    bool resampling = false;
    double gain = 1;
    Resampler resampler;
    std::unique_ptr<LoudnessMeter> meter;
    std::vector<float> scaled;
};
