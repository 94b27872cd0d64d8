/*
 * Keeps a level, a peak and a hold count per band: feeding sets them, decay steps lower them, and
 * static helpers turn them into LED rows. Each band has its own lock, so one band reads
 * consistently but a pass over several is no single snapshot. Sizing fills the bands from the
 * maximum and hold count, so those are set first.
 */
#include "controls/meter_bands.h"

#include <algorithm>

void MeterBands::setBandCount(int bandCount, int ledCount)
{
    ledCount_ = ledCount;
    // A mutex can be neither copied nor moved, so a new vector is built and swapped in.
    std::vector<GuardedBand> fresh(static_cast<size_t>(std::max(bandCount, 0)));
    bands_.swap(fresh);
    resetBands();
}

void MeterBands::resetBands()
{
    for (auto& b : bands_) {
        std::lock_guard<std::mutex> guard(b.lock);
        b.value = MeterBand{maxLevel_, maxLevel_, holdTicks_};
    }
}

void MeterBands::setLevels(const int* values, int count)
{
    const int n = std::min(count, bandCount());
    for (int i = 0; i < n; ++i) {
        int v = values[i];
        if (v > maxLevel_)
            v = maxLevel_;
        if (v < 0)
            v = 0;
        auto& b = bands_[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> guard(b.lock);
        b.value.level = v;
        // An equal level does not restart the hold.
        if (b.value.peak < v) {
            b.value.peak = v;
            b.value.hold = holdTicks_;
        }
    }
}

void MeterBands::decay()
{
    for (auto& b : bands_) {
        std::lock_guard<std::mutex> guard(b.lock);
        b.value = decayed(b.value);
    }
}

MeterBand MeterBands::decayed(MeterBand v) const
{
    // With 8 LEDs and a maximum of 100, the bar drops 12 and the peak 6.
    const int step = ledCount_ != 0 ? maxLevel_ / ledCount_ : maxLevel_;
    const int levelStep = ledCount_ > 1 ? step : maxLevel_ * 10 / 100;
    const int peakStep = ledCount_ > 1 ? (step >> 1) : 5;
    if (v.level > 0) {
        v.level -= levelStep;
        if (v.level < 0)
            v.level = 0;
    }
    if (v.hold > 0)
        v.hold -= 1;
    // A hold of 1 reaches 0 above, so the peak already falls in this step.
    if (v.hold == 0 && v.peak > 0) {
        v.peak -= peakStep;
        if (v.peak < 0)
            v.peak = 0;
    }
    return v;
}

MeterBand MeterBands::band(int index) const
{
    const auto& b = bands_[static_cast<size_t>(index)];
    std::lock_guard<std::mutex> guard(b.lock);
    return b.value;
}

int MeterBands::litRows(int level, int ledCount)
{
    return static_cast<int>(level / 100.0 * ledCount);
}

int MeterBands::peakRow(int peak, int ledCount, int maxLevel)
{
    return maxLevel != 0 ? peak * ledCount / maxLevel : 0;
}
