#pragma once
// Media keys and the desktop's media controls: the player on the session bus
// as org.mpris.MediaPlayer2 with its .Player interface, through GDBus.
//
// Everything runs on the GUI thread: wxGTK runs GLib's default main context,
// so the bus's calls arrive there, and the commands go to the window's
// playlist model (transport, opening) and to its seeking. Without a session bus nothing is registered and nothing
// is reported.

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstdint>
#include <string>

class MainFrame;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GVariant GVariant;

// The MPRIS playback status for a PlayState value: "Playing" while a song
// sounds (its last blocks included), "Stopped" otherwise; the player has no
// pause.
const char* playbackStatusFor(int playState);

// What the bus shows about the playing row.
struct MprisTrack {
    int row = -1;              // -1: no row was started yet
    std::string path;          // the song file as the playlist holds it (bytes)
    std::string title;         // the row's title, or its file name when the song has none
    std::string singer;        // empty when the song has no lyrics
    int64_t lengthMicros = 0;  // the song's duration
    bool operator==(const MprisTrack&) const = default;
};

// One command from the bus, its arguments read.
struct MprisCommand {
    std::string interfaceName;
    std::string method;
    int64_t micros = 0;   // Seek, SetPosition
    std::string trackId;  // SetPosition
    std::string path;     // OpenUri: the file as its bytes
};

class Mpris : public wxEvtHandler {
public:
    // Asks for the bus name; frame is not owned and may be destroyed first.
    explicit Mpris(MainFrame* frame);
    ~Mpris() override;

    // The name asked for on the bus.
    static const char* BusName;

    // Reads the playback state and the playing row and signals what changed.
    // The timer calls it; so does every command once it has acted.
    void Refresh();

    // The row started last, read from the playlist (GUI thread).
    MprisTrack CurrentTrack() const;

    // Bus plumbing, called from GDBus's C callbacks.
    void Acquired(GDBusConnection* connection);
    void Lost();
    void Call(const std::string& interfaceName, const std::string& method, GDBusMethodInvocation* invocation);
    GVariant* Property(const std::string& interfaceName, const std::string& name);
    // Carries out a command that was answered; GUI thread. Transport and
    // opening go to the window's playlist, seeking to the song that sounds.
    void Act(const MprisCommand& command);

private:
    void OnPoll(wxTimerEvent& event);
    GVariant* Metadata(const MprisTrack& track);
    // Microseconds into the shown track; 0 while stopped.
    int64_t PositionMicros() const;
    // Signals a seek that moved to position (samples into the pass).
    void Seeked(int64_t position);
    // The window, or null once it was destroyed.
    MainFrame* Frame() const;

    MainFrame* frame;
    wxWeakRef<wxWindow> alive;
    wxTimer poll;
    unsigned ownerId = 0;
    unsigned instanceOwnerId = 0;
    GDBusConnection* connection = nullptr;
    unsigned rootId = 0;
    unsigned playerId = 0;
    bool triedInstanceName = false;
    // What the bus was last told, to signal only changes.
    std::string shownStatus;
    MprisTrack shownTrack;
};

// Puts the window's player on the session bus for the rest of the window's
// life. Silent when there is no session bus.
void startMediaControls(MainFrame* frame);
