#pragma once
// The sound device: SDL's single audio device, opened once by the main window
// and left paused until a song plays.

#include <SDL_audio.h>

#include <chrono>
#include <string>

enum SoundDeviceStatus {
    SoundDeviceOpened,
    SoundDeviceInitFailed,  // SDL_Init refused the audio subsystem
    SoundDeviceOpenFailed,  // the audio subsystem started but the device did not open
};

// What the player asks of a PulseAudio server (or PipeWire's) unless the user
// says otherwise in PULSE_LATENCY_MSEC: this much sound held ahead of the
// device. The server's own choice for the device's 512-frame buffer is a
// quarter of this, which a busy machine runs dry.
constexpr int SoundServerMarginMs = 80;

// The names the sound settings show for the player's stream.
constexpr char SoundAppName[] = "Chorlet";
constexpr char SoundIconName[] = "chorlet";  // as the desktop file names it
constexpr char SoundStreamName[] = "Song playback";
constexpr char SoundStreamRole[] = "music";

// Starts SDL's audio subsystem and opens the device with spec, paused, with
// the names above and the margin (what the user set in the environment
// wins). On failure error receives SDL's text and nothing stays open. GUI
// thread.
SoundDeviceStatus openSoundDevice(SDL_AudioSpec& spec, std::string& error);

// How long after the callback fills a buffer its first sample reaches the
// sink, on the average, as far as the driver lets it be known: for a sound
// server, the share of what it was asked to hold ahead that it keeps in the
// stream's own buffer, less what its sink takes early; nothing for SDL's
// dummy and disk drivers; one buffer for others. Zero while no device is
// open. Any thread.
std::chrono::nanoseconds soundDeviceDelay();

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
