/*
 * Streams mono float samples through one libsoxr converter, which start creates and the destructor
 * frees. convert takes the input block by block, then finish drains what the filter still holds.
 * Both fill the same buffer, out, so each call overwrites what the last one returned.
 */
#include "cli/resampler.h"

#include <soxr.h>

#include <cmath>

Resampler::~Resampler()
{
    if (converter)
        soxr_delete(converter);
}

bool Resampler::start(int fromRate, int toRate, std::string& error)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t problem = nullptr;
    converter = soxr_create(fromRate, toRate, 1, &problem, &io, &quality, nullptr);
    if (!converter) {
        error = problem ? problem : "libsoxr";
        return false;
    }
    ratio = double(toRate) / fromRate;
    return true;
}

const std::vector<float>& Resampler::convert(const float* samples, size_t count)
{
    out.clear();
    if (!converter)
        return out;
    // Room for what count samples make, and for what the filter gives on top.
    size_t taken = 0;
    // soxr may take only part of the input at once, so each pass makes room for what is left: 1000
    // samples at ratio 2 get 2064 places, cut back to those made.
    while (taken < count) {
        const size_t have = out.size();
        out.resize(have + size_t(std::ceil((count - taken) * ratio)) + 64);
        size_t used = 0, made = 0;
        const soxr_error_t problem = soxr_process(converter, samples + taken, count - taken, &used,
                                                  out.data() + have, out.size() - have, &made);
        out.resize(have + made);
        taken += used;
        if (problem || (used == 0 && made == 0))
            break;
    }
    return out;
}

const std::vector<float>& Resampler::finish()
{
    out.clear();
    if (!converter)
        return out;
    for (;;) {
        const size_t have = out.size();
        out.resize(have + 4096);
        size_t made = 0;
        // The null input tells soxr that no more will come; the rest then arrives in blocks until
        // one is empty.
        const soxr_error_t problem =
            soxr_process(converter, nullptr, 0, nullptr, out.data() + have, 4096, &made);
        out.resize(have + made);
        if (problem || made == 0)
            break;
    }
    return out;
}
