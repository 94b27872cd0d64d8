#pragma once
// The LED meter's arithmetic without the drawing: per-band levels and peaks,
// the decay step and the rows a paint lights. PeakMeter wraps it.

#include <mutex>
#include <vector>

struct MeterBand {
    int level = 0;  // bar height in level units
    int peak = 0;   // peak mark in level units
    int hold = 0;   // decay steps left before the peak falls
};

class MeterBands {
public:
    // Sized once at start-up; not to be called while levels are being fed.
    void setBandCount(int bandCount, int ledCount);
    void setMaxLevel(int maxLevel) { maxLevel_ = maxLevel; }
    void setHoldTicks(int holdTicks) { holdTicks_ = holdTicks; }

    // Every band full: level = peak = maxLevel, hold = holdTicks.
    void resetBands();

    // Feeds values[0..count-1] to bands 0..count-1, clamped to 0..maxLevel; a count
    // above the band count feeds only the bands there are. Called on the
    // sound-device thread; each band is updated under its own short lock.
    void setLevels(const int* values, int count);

    // One decay step over every band. GUI thread.
    void decay();
    // What one decay step makes of a band's values; the bands stay as they are.
    MeterBand decayed(MeterBand band) const;

    // A consistent copy of one band (GUI thread, for drawing and tests).
    MeterBand band(int index) const;

    int bandCount() const { return static_cast<int>(bands_.size()); }
    int ledCount() const { return ledCount_; }
    int maxLevel() const { return maxLevel_; }
    int holdTicks() const { return holdTicks_; }

    // Rows a paint lights for a level: level / 100.0 * ledCount, truncated (the
    // divisor is 100 whatever the maximum level is).
    static int litRows(int level, int ledCount);
    // The row of the peak mark: peak * ledCount / maxLevel.
    static int peakRow(int peak, int ledCount, int maxLevel);

private:
    struct GuardedBand {
        mutable std::mutex lock;
        MeterBand value;
    };
    std::vector<GuardedBand> bands_;
    int ledCount_ = 8;
    int maxLevel_ = 100;
    int holdTicks_ = 10;
};
