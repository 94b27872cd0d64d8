#include "base/play_state.h"

std::atomic<int> PlayState{Idle};
std::atomic<int> RepeatMode{RepeatAll};
std::atomic<int> MixVolume{128};
