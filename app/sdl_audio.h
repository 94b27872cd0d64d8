#pragma once
// The sound device: SDL's single audio device, opened once by the main window
// and left paused until a song plays.

#include <SDL_audio.h>

#include <string>

enum SoundDeviceStatus {
    SoundDeviceOpened,
    SoundDeviceInitFailed,  // SDL_Init refused the audio subsystem
    SoundDeviceOpenFailed,  // the audio subsystem started but the device did not open
};

// Starts SDL's audio subsystem and opens the device with spec, paused. On
// failure error receives SDL's text and nothing stays open. GUI thread.
SoundDeviceStatus openSoundDevice(SDL_AudioSpec& spec, std::string& error);

// SDL's reason why the last openSoundDevice failed; empty once one succeeded.
// GUI thread.
const std::string& soundDeviceProblem();

// Closes what openSoundDevice opened (for a window that is destroyed rather
// than ending the process). GUI thread.
void closeSoundDevice();

// Whether the device is open; readable from any thread.
bool soundDeviceIsOpen();

// The device starts calling the callback.
void resumeSoundDevice();

// Pauses the device and returns only once no callback is running, so that what
// the callback uses may then be freed. Never call it from the callback.
void pauseSoundDevice();
