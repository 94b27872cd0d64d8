#include "app/play_thread.h"

#include "app/message_reporter.h"
#include "app/sdl_audio.h"
#include "base/play_state.h"
#include "controls/peak_meter.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"

BlockRing PlaybackRing;
AdlibDriver PlaybackDriver;

PlayThread::PlayThread(MainFrame* frame, PeakMeter* meter, const std::string& bankPath,
                       const std::string& songPath, const std::string& lyricsPath)
    : wxThread(wxTHREAD_DETACHED), player(new SongPlayer(PlaybackRing, ProcessPlay, PlaybackDriver)),
      meter(meter), frame(frame)
{
    MessageReporter reporter;
    loaded = player->load(bankPath, songPath, lyricsPath, &reporter);
    // Every song can be sought in; a song without room for checkpoints plays
    // all the same, and the seek keys do nothing.
    if (loaded)
        player->enableSeeking();
    if (meter) {
        meter->StopTimer();
        meter->StartTimer(30);
    }
}

PlayThread::~PlayThread()
{
    // OnExit has run unless the thread never started (Create failed).
    delete player;
}

std::mutex& PlayThread::SongLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

// The device the play loop pauses at the song's end: not while a seek has
// paused it and will resume it, or the device would run on with the player
// freed.
class LockedDevice : public PlaybackDevice {
public:
    void resume() override { resumeSoundDevice(); }
    void pause() override
    {
        std::lock_guard<std::mutex> hold(PlayThread::SongLock());
        pauseSoundDevice();
    }
};

}  // namespace

void PlayThread::Stop()
{
    int state = PlayState.load();
    while ((state == Playing || state == SongEnded) && !PlayState.compare_exchange_weak(state, Stopping)) {
    }
}

wxThread::ExitCode PlayThread::Entry()
{
    // The window marked the state Playing before starting this thread, so that a
    // stop request arriving before this point is not lost; Stopping here means
    // such a request came, and the song is not started at all.
    if (PlayState.load() != Playing)
        return nullptr;
    LockedDevice device;
    player->Play(device);
    return nullptr;
}

void PlayThread::OnExit()
{
    // Play returns with the device paused and no callback running, so the chip
    // and the blocks can go.
    {
        std::lock_guard<std::mutex> hold(SongLock());
        delete player;
        player = nullptr;
    }
    PlayState = Idle;
}
