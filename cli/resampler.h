#pragma once
// A change of sample rate through libsoxr at its very-high-quality setting
// (linear phase, so a sample keeps its time: the output's first sample is the
// input's first instant, and nothing of the filter's delay shows).

#include <cstddef>
#include <string>
#include <vector>

struct soxr;

// Mono float samples from one rate to another. One thread per object.
class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // From fromRate to toRate Hz. False with libsoxr's reason.
    bool start(int fromRate, int toRate, std::string& error);
    // Takes count samples and returns those now converted (none at first,
    // while the filter fills), valid until the next call. out is empty when
    // it was never started.
    const std::vector<float>& convert(const float* samples, size_t count);
    // The samples still in the filter, once the input has ended: the output
    // then holds ceil(input x toRate / fromRate) samples in all.
    const std::vector<float>& finish();

private:
    soxr* converter = nullptr;
    double ratio = 1;
    std::vector<float> out;
};
