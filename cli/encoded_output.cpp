/*
 * Carries blocks of 16-bit samples to a loudness meter, a file or both. Either open or measureOnly
 * comes first and sets the path through start; write then passes blocks on as they are, or scales
 * them to floats, resamples them if needed and hands them to deliver. Finally, close drains the
 * resampler, so a measurement is complete only after it.
 */
#include "cli/encoded_output.h"

#include "base/text_marks.h"
#include "engine/block_renderer.h"

bool EncodedOutput::start(const OutputSettings& settings, std::string& error)
{
    gain = settings.gain;
    resampling = settings.format.rate != SampleRate;
    converting = resampling || gain != 1;
    if (resampling && !resampler.start(SampleRate, settings.format.rate, error))
        return false;
    // The meter runs at the file's rate because it is fed after the conversion.
    if (settings.measure) {
        meter = std::make_unique<LoudnessMeter>();
        if (!meter->start(settings.format.rate, error))
            return false;
    }
    return true;
}

bool EncodedOutput::open(int fd, const OutputSettings& settings, int64_t sourceFrames, const AudioTags& tags,
                         std::string& error)
{
    if (!start(settings, error))
        return false;
    // The length at the file's rate, rounded up as the converter rounds it.
    const int64_t frames = (sourceFrames * settings.format.rate + SampleRate - 1) / SampleRate;
    // The writer gets the length in advance: 100 source samples at 48000 Hz come to 217.7, so 218
    // frames.
    writing = writer.open(fd, settings.format, frames, tags, error);
    return writing;
}

bool EncodedOutput::measureOnly(const OutputSettings& settings, std::string& error)
{
    // Since writing stays false, deliver and write feed the meter and report success.
    OutputSettings measured = settings;
    measured.measure = true;
    return start(measured, error);
}

bool EncodedOutput::write(const int16_t* samples, int count)
{
    if (!converting) {
        if (meter)
            meter->add(samples, size_t(count));
        return !writing || writer.write(samples, count);
    }
    // Scaled as libsndfile scales 16-bit samples, so that a float that comes
    // through unchanged is written back as the sample it was.
    const float scale = float(gain / 32767.0);
    scaled.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scaled[size_t(i)] = samples[i] * scale;
    if (!resampling)
        return deliver(scaled.data(), scaled.size());
    const std::vector<float>& converted = resampler.convert(scaled.data(), scaled.size());
    return deliver(converted.data(), converted.size());
}

bool EncodedOutput::deliver(const float* samples, size_t count)
{
    // The resampler may hold a block back and return nothing yet, which is no failure.
    if (count == 0)
        return true;
    if (meter)
        meter->add(samples, count);
    return !writing || writer.write(samples, int(count));
}

bool EncodedOutput::close(std::string& error)
{
    bool ok = true;
    if (resampling) {
        const std::vector<float>& rest = resampler.finish();
        ok = deliver(rest.data(), rest.size());
    }
    if (!writing)
        return true;
    writing = false;
    // The writer is closed even when the tail failed to go out; its own reason takes precedence,
    // and the general one is given only if closing succeeded.
    const bool closed = writer.close(error);
    if (closed && !ok)
        error = _("the samples were not all written");
    return closed && ok;
}
