#include "app/sdl_audio.h"

#include <SDL.h>

#include <atomic>

// Set and cleared on the GUI thread; read by the play thread.
static std::atomic<bool> DeviceOpen{false};
static bool SubsystemStarted = false;
// GUI thread only.
static std::string Problem;

SoundDeviceStatus openSoundDevice(SDL_AudioSpec& spec, std::string& error)
{
    // SDL's own handlers would turn SIGINT and SIGTERM into a quit event that
    // nobody reads; the application handles them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        Problem = error = SDL_GetError();
        return SoundDeviceInitFailed;
    }
    SubsystemStarted = true;
    // No obtained spec: SDL converts to whatever the hardware wants.
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        Problem = error = SDL_GetError();
        return SoundDeviceOpenFailed;
    }
    Problem.clear();
    DeviceOpen = true;
    return SoundDeviceOpened;
}

const std::string& soundDeviceProblem()
{
    return Problem;
}

void closeSoundDevice()
{
    if (DeviceOpen.exchange(false))
        SDL_CloseAudio();
    if (SubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SubsystemStarted = false;
    }
}

bool soundDeviceIsOpen()
{
    return DeviceOpen;
}

void resumeSoundDevice()
{
    if (DeviceOpen)
        SDL_PauseAudio(0);
}

void pauseSoundDevice()
{
    if (!DeviceOpen)
        return;
    SDL_PauseAudio(1);
    // Pausing does not wait for a callback already under way; the device lock
    // is held around every callback, so taking it once waits that one out.
    SDL_LockAudio();
    SDL_UnlockAudio();
}
