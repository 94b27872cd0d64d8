#pragma once
// Loudness by EBU R128 through libebur128 (integrated loudness and true
// peak), and what follows from it: the ReplayGain 2.0 and Opus R128 gains,
// and the gain that brings a song to a loudness asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LoudnessState;

// What a meter measured.
struct Loudness {
    // Integrated loudness in LUFS; -infinity when nothing rose above the
    // gate (a silent song, or one shorter than a 400 ms block).
    double integrated = 0;
    // The true peak, linear: 1 is full scale (a 16-bit sample of 32768).
    double truePeak = 0;

    bool silent() const;
    // The true peak in dBTP; -infinity for a peak of 0.
    double truePeakDb() const;
};

// One mono signal measured as it goes. One thread per object.
class LoudnessMeter {
public:
    LoudnessMeter() = default;
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // For a signal of rate Hz. False with the reason.
    bool start(int rate, std::string& error);
    bool started() const { return meter != nullptr; }
    // Samples scaled as libsndfile scales them (s / 32767).
    void add(const float* samples, size_t count);
    void add(const int16_t* samples, size_t count);
    Loudness result() const;
    // Several songs as one: the loudness of all their blocks gated together,
    // the highest true peak. Meters not started are left out.
    static Loudness together(const std::vector<const LoudnessMeter*>& meters);

private:
    LoudnessState* meter = nullptr;
};

// The reference loudness of ReplayGain 2.0 and of Opus's R128 gains.
constexpr double ReplayGainReference = -18;
constexpr double R128Reference = -23;

// The ReplayGain 2.0 gain in dB that brings loudness to -18 LUFS.
double replayGain(const Loudness& loudness);
// Opus's R128 gain: the gain to -23 LUFS in 1/256 dB (Q7.8), limited to the
// 16 bits it is written in.
int r128Gain(const Loudness& loudness);

// The gain that brings a song of loudness to target LUFS, lowered where the
// song would then peak past 0 dBTP so that its true peak lands on 0 dBTP.
struct Normalization {
    double gainDb = 0;
    bool lowered = false;   // the target would have peaked past 0 dBTP
    double reached = 0;     // the loudness the gain gives, LUFS
    double wouldPeak = 0;   // the true peak in dBTP the target alone would give
    double linear() const;  // the gain as a factor on the samples
};
// For a silent song, the gain is 0 dB.
Normalization normalization(const Loudness& loudness, double target);

// value with decimals digits after the point, whatever the locale.
std::string fixedText(double value, int decimals);
