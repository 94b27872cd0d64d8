#pragma once
// Renders songs through the player's chip, voice driver and sequencer, and
// measures what a listener would check: the pitch of a note, whether a sound
// holds or fades, and whether a drum is a thump or noise.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SoundRate = 22050;

struct RenderedSong {
    bool ok = false;
    std::string error;
    std::vector<int16_t> samples;
    std::vector<std::string> missing;  // instrument names the bank lacks
    // (elapsed ticks, first sample) at every sequencer step.
    std::vector<std::pair<int, long>> steps;

    // The sample at which the song reached the tick.
    long sampleAt(int tick) const;
};

// Plays the song from its start to its end marker (at most maxSeconds), then
// tailSeconds more for the sounds to ring out.
RenderedSong renderSong(const std::string& imsPath, const std::string& bankPath, double maxSeconds = 600,
                        double tailSeconds = 0.5);

// A song that plays one instrument: three notes (C3, C4, C5) of 1.5 s with 1 s
// between them on melodic voice 7, whose pitch is exact; or, for a drum voice
// (6 to 10), three strokes in percussive mode (the tom-tom at three pitches).
// `voice` is the drum voice, or -1 for a pitched instrument.
struct TimbreTrial {
    std::vector<uint8_t> ims;
    std::vector<int> notes;      // per stroke
    std::vector<double> onsets;  // seconds
    double holdSeconds = 1.5;
};
TimbreTrial timbreTrial(const std::string& instrument, int voice);
// The voice a drum instrument is played on (6 bass drum .. 10 hi-hat) by its
// name, or -1 for a name that is no drum.
int drumVoiceFor(const std::string& instrument);

double noteFrequency(double note);  // 69 = 440 Hz

// RMS of samples[begin, begin + count), clipped to the buffer; 0..32768.
double rmsOf(const std::vector<int16_t>& samples, long begin, long count);

struct PitchReport {
    double strongestPartial = 0;  // power of the strongest harmonic of f0 (1..16)
    double fundamentalDb = -999;  // power at f0 relative to it
    double subharmonicDb = -999;  // the most at f0/2, f0/3, 2f0/3 or 3f0/2, relative to it
    // The strongest odd harmonic (1, 3, 5 ...) relative to the strongest partial:
    // with only even harmonics strong, the ear hears the octave above f0.
    double oddHarmonicDb = -999;
};
PitchReport pitchReport(const std::vector<int16_t>& samples, long begin, long count, double f0);

// The frequency within half a semitone of `near` where the windowed segment has
// the most power, to about a cent.
double peakFrequency(const std::vector<int16_t>& samples, long begin, long count, double near);

// The discrete Fourier transform of a, in place; its size a power of two.
void fourierTransform(std::vector<std::complex<double>>& a);

// Power of bins 0..n/2 of a Hann-windowed segment of n samples (n a power of two).
std::vector<double> powerSpectrum(const std::vector<int16_t>& samples, long begin, size_t n);

struct SpectrumShape {
    double centroidHz = 0;
    double flatness = 0;  // geometric over arithmetic mean of the power, 100 Hz .. 10 kHz
};
SpectrumShape spectrumShape(const std::vector<int16_t>& samples, long begin, long count);
