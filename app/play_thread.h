#pragma once
// The thread that plays one song: it renders the first half second ahead,
// starts the sound device and then only waits until it is told to stop.

#include <wx/thread.h>

#include <mutex>
#include <string>

class AdlibDriver;
class MainFrame;
class PeakMeter;
class SongPlayer;
struct BlockRing;

// What the window plays each of its songs with, besides the process-wide
// playback values (ProcessPlay: `PlayState`, `RepeatMode`, the running
// status) and `MixVolume`: the one ring the sound-device callback reads, and
// the one voice driver, whose state carries from song to song.
extern BlockRing PlaybackRing;
extern AdlibDriver PlaybackDriver;

class PlayThread : public wxThread {
public:
    // GUI thread. Does all the loading (bank, song, instrument binding with the
    // missing-instrument box, lyrics) before the thread runs.
    // Restarts the meter's decay timer at 30 ms for the new song.
    // The paths are the file system's bytes.
    PlayThread(MainFrame* frame, PeakMeter* meter, const std::string& bankPath, const std::string& songPath,
               const std::string& lyricsPath);
    ~PlayThread() override;

    // Stop request from the GUI thread: a playing or ending song becomes
    // Stopping. Never touches the thread object, which deletes itself once
    // PlayState is Idle; an Idle state is left alone, so a request that comes
    // just after the song ended by itself cannot strand the state at Stopping.
    static void Stop();

    // Held while the playing song's player must stay as it is: by a seek on
    // the GUI thread, and by the play thread while it pauses the device at the
    // song's end and frees the player. A seek that holds it and finds the
    // state Playing or SongEnded may use the player until it lets go.
    static std::mutex& SongLock();

    // Owned; destroyed on the play thread in OnExit, before PlayState is Idle.
    SongPlayer* player;
    // Whether the song file loaded; a song that did not ends its thread at once.
    bool loaded = false;
    PeakMeter* meter;  // not owned; may be null
    MainFrame* frame;

protected:
    ExitCode Entry() override;
    void OnExit() override;
};
