#pragma once
// The main window: the skinned panels around the playlist, the status bar, the
// sound device and the end-of-song timer, and the playlist's operations.

#include "engine/display_hand_over.h"
#include "engine/playlist_model.h"
#include "engine/song_seeker.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <SDL_audio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ButtonPanel;
class wxListCtrl;
class wxListEvent;
class wxPanel;
class wxStatusBar;
class wxTimer;
class wxTimerEvent;
class IssViewer;
class PeakMeter;
class PlayThread;
class SliderPanel;
class VoicePane;
class VoiceSet;

// The row that was started last, -1 before the first; only the GUI thread uses it.
extern int CurrentItem;

class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);
    // Stops a song that still sounds and closes the sound device. A closed
    // window ends the process before this runs; only a window destroyed
    // without closing (tests, embedding) comes here.
    ~MainFrame() override;

    // Playlist operations; GUI thread only. The playlist itself (rows, the
    // row started last, transport, requests waiting for rows, kept state) is
    // the model; these show it and forward to it. Paths are the file system's
    // bytes throughout; only what the rows and the status bar show is decoded.
    PlaylistModel& Playlist() { return *playlist; }
    // Appends one row for the file at once: path, mark, file name, title,
    // duration, singer.
    void AddSong(const std::string& path);
    // Queues files and folders (a drop, the Open dialog): their songs are
    // found and read off the GUI thread and appended in order, in batches,
    // while the window goes on answering. listed, when given, runs on the GUI
    // thread once the last of them is in. Returns the add's number.
    uint64_t AddPaths(std::vector<std::string> paths, std::function<void()> listed = {});
    // Whether songs queued by AddPaths or opened are still to be listed.
    bool ReadingRows() const;
    // The file of a row as the file system spells it; "" out of range.
    std::string ItemPath(int row) const;
    // The samples the row's song plays (0 when it did not load); 0 out of range.
    int64_t ItemLengthSamples(int row) const;
    // Starts the file with the bank and lyrics beside it (or STANDARD.BNK) on a
    // new play thread; refuses when the sound device did not open. Returns why
    // the song did not load ("" when it did, or when nothing was started): its
    // thread then ends at once, and the status bar says why.
    std::string StartSong(const std::string& path);
    // Plays row index, -1 for the first selected row; a song that still sounds
    // is stopped first.
    void PlayItem(int index);
    void PlayNext();
    void PlayPrevious();
    // Stops the song that still sounds and waits for its thread to end;
    // requests still waiting for rows are dropped.
    bool StopSong();
    // Removes the selected rows, except the row of a song that still sounds.
    void RemoveSelectedItems();
    int FirstSelectedItem();
    int NextItem();
    int PreviousItem();

    // Seeking in the song that sounds; GUI thread. SeekTo goes to a sample of
    // the pass being heard (negative: its start), SeekBy that many samples on
    // from the block heard next (negative: back). Moved: the slider, the lyric
    // line and the meter follow at once, and seekListener hears the new
    // position. PastEnd: the song ends as at its end, and the next row plays
    // when there is one. NotPlaying: nothing sounds, or the song cannot seek.
    SeekOutcome SeekTo(int64_t sample);
    SeekOutcome SeekBy(int64_t samples);
    // The voice pane (closed at first): V, or the window's context menu,
    // opens and closes it. While it is open the renderer watches the voices
    // and the pane shows them with each block heard. GUI thread.
    void ShowVoicePane(bool show);
    bool VoicePaneShown() const;
    // The voices heard from now on: every voice but the muted, and only the
    // soloed while any is (mutes stay for the next song, not for the next
    // run). A song that sounds plays on from the block heard next with them,
    // as a seek to that block would. GUI thread.
    void SetVoiceMutes(VoiceSet muted, VoiceSet soloed);

    // The position of the block heard last, in samples from the start of the
    // pass (SampleRate a second); 0 while nothing sounds. Any thread.
    int64_t HeardPosition() const { return heardPosition.load(); }
    // Told the position after every seek that moved (the media controls'
    // Seeked signal). GUI thread.
    std::function<void(int64_t position)> seekListener;

    // The playlist, the row played last, the repeat mode and the volume kept
    // in folder between runs (see PlaylistModel::restore): after each change
    // to the list and when the window closes. Without a call nothing is kept.
    void RestoreState(const std::string& folder, bool fresh);
    // Writes what RestoreState's folder keeps now (see PlaylistModel::keepState).
    void KeepState();

    // Bytes of one sample frame of the device format (2 for signed 16-bit mono).
    uint8_t BytesPerFrame() const;
    // Renders one bank of the ring from the playing song; play or audio thread.
    void RenderBank(int bytes, int bank);
    // The sound device's fill callback; userdata is the frame. Audio thread.
    static void AudioCallback(void* userdata, Uint8* stream, int len);
    // Analyses a block of len bytes about to be played into the 23 band
    // levels the meter shows with it (levels holds SpectrumBandCount); false,
    // and levels untouched, when len is 0. Audio thread.
    bool UpdateSpectrum(const int16_t* samples, int len, int* levels);

    // The controls Tab visits, in reading order: the meter's repeat and play
    // mode buttons, the playlist, the transport buttons, the volume slider
    // (those shown; the meter's buttons exist once it has been laid out).
    std::vector<wxWindow*> FocusOrder() const;

    void OnItemActivated(wxListEvent& event);
    // Delete (or Backspace) in the playlist removes the selected rows.
    void OnListKeyDown(wxListEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxAuiManager auiManager;
    wxStatusBar* statusBar = nullptr;
    SliderPanel* sliderPanel = nullptr;
    // Replaced only while no song plays; the audio thread reads it while one does.
    PlayThread* playThread = nullptr;
    wxListCtrl* listCtrl = nullptr;
    PeakMeter* peakMeter = nullptr;
    SDL_AudioSpec audioSpec;
    // Exists only when the sound device opened.
    wxTimer* timer = nullptr;
    IssViewer* issViewer = nullptr;
    ButtonPanel* buttonPanel = nullptr;
    VoicePane* voicePane = nullptr;

private:
    // The frame as the playlist's sound side and as its view.
    class Sound;
    class Rows;

    // The icon, the status bar and the panels around the playlist.
    void BuildPanels();
    // Tells screen readers the roles, names, actions, values and rows of the
    // drawn controls (those that exist now; called again for later ones).
    void DescribeControls();
    // Lists the rows the reader has read so far (a timer, while it reads).
    void OnRowsRead(wxTimerEvent& event);
    // Opens the sound device, paused, in the player's format; on failure says
    // why in a box and leaves the frame without a device (and without timer).
    void OpenDevice();
    // Why nothing plays: the status bar names SDL's reason the device failed.
    void SayNoDevice();
    // Stops the song that still sounds, waits for its thread, and resets the
    // displays.
    void StopPlayback();
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    // Shows what the sound-device thread handed over for the blocks heard by
    // now: the position and the levels of the last, a lyric line that
    // changed. GUI thread.
    void ShowHeardBlock(std::chrono::steady_clock::time_point now);
    void OnDisplayTimer(wxTimerEvent& event);
    // announce: the media controls hear of the move (a seek the listener
    // asked for, not a replay for new mutes).
    SeekOutcome Seek(bool relative, int64_t value, bool announce = true);
    void OnVoiceMenu(wxContextMenuEvent& event);
    // The window's keys wherever the focus is: Tab and Shift+Tab (the focus
    // order), Ctrl+O, Ctrl+Q, V (the voice pane), and the seek keys while a
    // song sounds.
    void OnCharHook(wxKeyEvent& event);
    // Gives the focus to the next control of FocusOrder (back: the one
    // before), round from the last to the first.
    void MoveFocus(bool forward);

    // Filled by the callback with each block, emptied by ShowHeardBlock as
    // the blocks are heard.
    DisplayHandOver heard;
    // Set as each block is heard, by a seek and by a stop.
    std::atomic<int64_t> heardPosition{0};
    // The whole second of the position screen readers were last told.
    int64_t toldSecond = -1;
    // Polls heard while a song plays; exists only when the sound device opened.
    wxTimer* displayTimer = nullptr;
    // Keeps the pane manager from painting under the main panel; owned.
    wxEvtHandler* paintFilter = nullptr;

    std::unique_ptr<Sound> sound;
    std::unique_ptr<Rows> rows;
    std::unique_ptr<PlaylistModel> playlist;
    wxTimer* rowTimer = nullptr;
    wxTimer* keepTimer = nullptr;
    void OnKeepTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};
