#pragma once
// The process-wide playback values (PlayState, RepeatMode, RunningStatus,
// MixVolume, the window's mutes and whether its voices are watched) as one
// test found them, put back when it ends however it ends: a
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
          volume(MixVolume.load()), muteMask(ProcessPlay.muteMask.load()),
          watchVoices(ProcessPlay.watchVoices.load())
    {}
    ~KeptProcessValues()
    {
        PlayState = state;
        RepeatMode = repeatMode;
        RunningStatus = runningStatus;
        MixVolume = volume;
        ProcessPlay.muteMask = muteMask;
        ProcessPlay.watchVoices = watchVoices;
    }
    KeptProcessValues(const KeptProcessValues&) = delete;
    KeptProcessValues& operator=(const KeptProcessValues&) = delete;

private:
    const int state;
    const int repeatMode;
    const int runningStatus;
    const int volume;
    const uint32_t muteMask;
    const bool watchVoices;
};
