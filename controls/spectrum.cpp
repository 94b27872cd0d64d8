/*
 * Turns a block of 16-bit samples into one logarithmic level per listed frequency. The samples go
 * through a radix-2 Fourier transform, the lower half of the result becomes squared magnitudes,
 * and each band reads the single bin its frequency falls in. A band without a usable value gets
 * INT_MIN.
 */
#include "controls/spectrum.h"

#include <climits>
#include <cmath>

// clang-format off
const int SpectrumBandFrequencies[SpectrumBandCount] = {
    30,   60,   100,  160,  240,  300,  350,  400,  440,   500,   600,  800,
    1000, 1500, 2000, 2600, 3000, 4000, 6000, 8000, 10000, 14000, 16000,
};
// clang-format on

void ComputeFft(unsigned n, const double* realIn, const double* imagIn, double* realOut, double* imagOut,
                bool inverse)
{
    // Counts the trailing zero bits, 3 for n = 8; zero is kept out because it has no set bit to
    // end the loop.
    unsigned bits = 0;
    if (n != 0) {
        while (((n >> bits) & 1u) == 0)
            ++bits;
    }

    // Stores the input in bit-reversed order, so that the passes below can work in place: with n =
    // 8, index 3 (011) goes to 6 (110). The outputs must not be the input arrays, or samples would
    // be overwritten before they are read.
    for (unsigned i = 0; i < n; ++i) {
        unsigned r = 0;
        unsigned v = i;
        for (unsigned b = 0; b < bits; ++b) {
            r = (r << 1) | (v & 1u);
            v >>= 1;
        }
        // r < 2^bits <= n, so the copy stays inside the arrays for any n.
        realOut[r] = realIn[i];
        imagOut[r] = imagIn ? imagIn[i] : 0.0;
    }

    double angle = 6.283185307179586;
    if (inverse)
        angle = -angle;

    unsigned blockEnd = 1;
    for (unsigned blockSize = 2; blockSize <= n; blockSize <<= 1) {
        const double delta = angle / blockSize;
        const double sm2 = std::sin(-2 * delta);
        const double sm1 = std::sin(-delta);
        const double cm2 = std::cos(-2 * delta);
        const double cm1 = std::cos(delta);
        const double w = 2 * cm1;
        // "i + blockSize <= n" rather than "i < n": with a power of two they agree,
        // otherwise a partial block would reach past the end.
        for (unsigned i = 0; i + blockSize <= n; i += blockSize) {
            // Sine and cosine follow from their two previous values, cos(k*d) =
            // 2*cos(d)*cos((k-1)*d) - cos((k-2)*d), without a library call per step. Seeding with
            // k = -2 and -1 makes the first factor 1 + 0i, and each block has to start afresh.
            double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
            for (unsigned k = 0; k < blockEnd; ++k) {
                const unsigned j = i + k;
                const unsigned m = j + blockEnd;
                const double ar0 = w * ar1 - ar2;
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;
                ai2 = ai1;
                ai1 = ai0;
                const double tr = ar0 * realOut[m] - ai0 * imagOut[m];
                const double ti = ar0 * imagOut[m] + ai0 * realOut[m];
                // The m element is written first, as it needs the old j value.
                realOut[m] = realOut[j] - tr;
                imagOut[m] = imagOut[j] - ti;
                realOut[j] += tr;
                imagOut[j] += ti;
            }
        }
        blockEnd = blockSize;
    }

    if (inverse) {
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] /= n;
            imagOut[i] /= n;
        }
    }
}

void ComputePower(unsigned count, const double* re, const double* im, double* power)
{
    for (unsigned i = 0; i < count; ++i)
        power[i] = re[i] * re[i] + im[i] * im[i];
}

long long spectrumBandBin(int band, unsigned n, int sampleRate)
{
    // Widened before multiplying, then truncated: 1000 Hz with n = 1024 at 44100 gives bin 23. The
    // rate must not be zero.
    return static_cast<long long>(SpectrumBandFrequencies[band]) * n / sampleRate;
}

void computeSpectrumLevels(const int16_t* samples, unsigned n, int sampleRate, bool u8Device,
                           int levels[SpectrumBandCount])
{
    if (n > SpectrumMaxSamples)
        n = SpectrumMaxSamples;
    // Working arrays live on the stack: this runs on the sound-device thread,
    // where nothing may be allocated.
    double input[SpectrumMaxSamples] = {};
    double re[SpectrumMaxSamples];
    double im[SpectrumMaxSamples];
    double power[SpectrumMaxSamples];
    for (unsigned i = 0; i < n; ++i) {
        input[i] = samples[i];
        // Only the first n / 2 powers are computed; the rest stay zero, so a band landing there
        // ends as INT_MIN.
        power[i] = 0.0;
    }
    ComputeFft(n, input, nullptr, re, im, false);
    ComputePower(n / 2, re, im, power);

    const double reference = u8Device ? 16129.0 : 1073676289.0;
    for (int j = 0; j < SpectrumBandCount; ++j) {
        levels[j] = INT_MIN;
        if (sampleRate <= 0)
            continue;
        const long long bin = spectrumBandBin(j, n, sampleRate);
        // Skips frequencies at or above the sample rate, and every band when n is 0.
        if (bin < 0 || bin >= static_cast<long long>(n))
            continue;
        const double p = power[bin];
        // log10(0) is minus infinity, which has no int: it stands as the most
        // negative level, an empty column.
        if (!(p > 0.0))
            continue;
        // A power equal to the reference gives 0, a tenth of it -20.
        const double level = std::log10(p / reference) * 20.0;
        if (level <= static_cast<double>(INT_MIN))
            continue;
        // Limited first, since converting a double outside the int range is undefined.
        levels[j] = level >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(level);
    }
}
