#include "app/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

// Set and cleared on the GUI thread; read by the play thread.
static std::atomic<bool> DeviceOpen{false};
// Set on the GUI thread while the device is paused; read by the callback.
static std::atomic<int64_t> DelayNanos{0};
static bool SubsystemStarted = false;
// GUI thread only.
static std::string Problem;

// The milliseconds in a PULSE_LATENCY_MSEC as libpulse reads it: a whole
// positive number, else 0 (libpulse then ignores it).
static long MarginMs(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && ms > 0 ? ms : 0;
}

static std::chrono::nanoseconds DelayOf(const char* driver, const SDL_AudioSpec& spec)
{
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    const std::string name = driver ? driver : "";
    // Nothing is held after the callback: the dummy driver drops the sound,
    // the disk driver writes it out at once.
    if (name == "dummy" || name == "disk")
        return nanoseconds(0);
    const nanoseconds buffer(int64_t{1000000000} * spec.samples / (spec.freq > 0 ? spec.freq : 1));
    if (name != "pulseaudio")
        return buffer;
    // What SDL asks of the server: the margin, else its one buffer.
    const long margin = MarginMs(std::getenv("PULSE_LATENCY_MSEC"));
    const nanoseconds held = margin > 0 ? nanoseconds(milliseconds(margin)) : buffer;
    // The server tops the stream up a quarter of that at a time, 20 ms at
    // most, and splits the rest: half for the sink's own buffer, the other
    // half, and the top-ups, for the stream's. SDL writes a buffer as soon
    // as the server asks for more and calls the callback for the next one
    // right after, when the stream's part is full; the sink takes the sound
    // out of it up to its own part ahead of time, half of that on the
    // average.
    const nanoseconds topUp = std::min<nanoseconds>(held / 4, milliseconds(20));
    const nanoseconds sink = (held - 2 * topUp) / 2;
    return held - sink - sink / 2;
}

SoundDeviceStatus openSoundDevice(SDL_AudioSpec& spec, std::string& error)
{
    // SDL's own handlers would turn SIGINT and SIGTERM into a quit event that
    // nobody reads; the application handles them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The names the sound settings show for the stream. SDL reads its hints
    // when the device opens, so the stream keeps one name for all songs; the
    // same names in the environment win over these.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, SoundAppName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, SoundStreamName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, SoundStreamRole);
    // SDL's PulseAudio driver sets neither an icon nor a role (only its
    // PipeWire driver reads the role hint); libpulse adds what PULSE_PROP_
    // variables hold to the client's properties, which the server gives its
    // streams.
    setenv("PULSE_PROP_application.icon_name", SoundIconName, 0);
    setenv("PULSE_PROP_media.role", SoundStreamRole, 0);
    // The sound server plays what the callback rendered a moment ago; left to
    // hold only SDL's one buffer (23 ms), it runs dry whenever the machine is
    // busy for longer than that, above all while the callback renders a
    // whole bank. A margin the user set wins.
    setenv("PULSE_LATENCY_MSEC", std::to_string(SoundServerMarginMs).c_str(), 0);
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
    DelayNanos = DelayOf(SDL_GetCurrentAudioDriver(), spec).count();
    DeviceOpen = true;
    return SoundDeviceOpened;
}

std::chrono::nanoseconds soundDeviceDelay()
{
    return std::chrono::nanoseconds(DelayNanos.load(std::memory_order_relaxed));
}

const std::string& soundDeviceProblem()
{
    return Problem;
}

void closeSoundDevice()
{
    if (DeviceOpen.exchange(false))
        SDL_CloseAudio();
    DelayNanos = 0;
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
