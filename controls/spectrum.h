#pragma once
// Spectrum analysis of one sound block for the LED meter. GUI-free: the window
// hands the levels to the meter.

#include <cstdint>

inline constexpr int SpectrumBandCount = 23;

// Band centre frequencies in Hz, left to right as the meter's columns.
extern const int SpectrumBandFrequencies[SpectrumBandCount];

// Complex FFT of n points (n a power of two). imagIn may be null (all zeros).
// Forward uses the kernel e^(+2*pi*i*jk/n); inverse divides by n. For an n that
// is not a power of two only the whole butterflies that fit are computed, so
// nothing outside the n entries is touched.
void ComputeFft(unsigned n, const double* realIn, const double* imagIn, double* realOut, double* imagOut,
                bool inverse);

// power[i] = re[i]^2 + im[i]^2 for i < count.
void ComputePower(unsigned count, const double* re, const double* im, double* power);

// The FFT bin a band reads for a block of n samples at sampleRate Hz:
// frequency * n / sampleRate in integers (multiply first).
long long spectrumBandBin(int band, unsigned n, int sampleRate);

// The 23 meter levels of a block of n signed 16-bit samples at sampleRate Hz:
// 20 * log10(power of the band's bin / reference power), truncated; a power of 0
// (or a bin outside the analysed half) gives INT_MIN. u8Device selects the
// reference power of an unsigned 8-bit device. Allocates nothing; n above
// SpectrumMaxSamples is analysed over its first SpectrumMaxSamples samples.
// Safe to call on the sound-device thread.
inline constexpr int SpectrumMaxSamples = 2048;
void computeSpectrumLevels(const int16_t* samples, unsigned n, int sampleRate, bool u8Device,
                           int levels[SpectrumBandCount]);
