#pragma once
// The process-wide playback values (PlayState, RepeatMode, RunningStatus,
// MixVolume) as one test found them, put back when it ends however it ends: a
// failed assertion that returns early must not leave the next test playing
// under another repeat mode or volume.
//
// Hold one for as long as a test changes any of them, as a member of the test
// fixture or a local at the top of the test:
//
//     KeptProcessValues kept;
//     RepeatMode = RepeatThis;

#include "base/play_state.h"

class KeptProcessValues {
public:
    KeptProcessValues()
        : state(PlayState.load()), repeatMode(RepeatMode.load()), runningStatus(RunningStatus.load()),
          volume(MixVolume.load())
    {}
    ~KeptProcessValues()
    {
        PlayState = state;
        RepeatMode = repeatMode;
        RunningStatus = runningStatus;
        MixVolume = volume;
    }
    KeptProcessValues(const KeptProcessValues&) = delete;
    KeptProcessValues& operator=(const KeptProcessValues&) = delete;

private:
    const int state;
    const int repeatMode;
    const int runningStatus;
    const int volume;
};
