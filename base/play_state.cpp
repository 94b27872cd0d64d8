/*
 * Three references alias ProcessPlay's atomics, so a store through either name shows in both.
 */
#include "base/play_state.h"

PlayControl ProcessPlay;
std::atomic<int>& PlayState = ProcessPlay.state;
std::atomic<int>& RepeatMode = ProcessPlay.repeatMode;
std::atomic<int>& RunningStatus = ProcessPlay.runningStatus;
std::atomic<int> MixVolume{128};
