#pragma once
// The main window: the skinned panels around the playlist, the status bar, the
// sound device and the end-of-song timer, and the playlist's operations.

#include "engine/display_hand_over.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <SDL_audio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxListCtrl;
class wxListEvent;
class wxPanel;
class wxStatusBar;
class wxTimer;
class wxTimerEvent;
class IssViewer;
class PeakMeter;
class PlayThread;
class RowReader;
class SliderPanel;
struct SongRow;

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

    // Playlist operations; GUI thread only. Paths are the file system's bytes
    // throughout; only what the rows and the status bar show is decoded.
    // Appends one row for the file at once: path, mark, file name, title,
    // duration, singer.
    void AddSong(const std::string& path);
    // Queues files and folders (the command line, a drop, the Open dialog, a
    // second start): their songs are found and read off the GUI thread and
    // appended in order, in batches, while the window goes on answering.
    // listed, when given, runs on the GUI thread once the last of them is in.
    void AddPaths(std::vector<std::string> paths, std::function<void()> listed = {});
    // Whether songs queued by AddPaths are still to be listed.
    bool ReadingRows() const;
    // The file of a row as the file system spells it; "" out of range.
    std::string ItemPath(int row) const;
    // The samples the row's song plays (0 when it did not load); 0 out of range.
    int64_t ItemLengthSamples(int row) const;
    // Starts the file with the bank and lyrics beside it (or STANDARD.BNK) on a
    // new play thread; refuses when the sound device did not open.
    void StartSong(const std::string& path);
    // Plays row index, -1 for the first selected row; a song that still sounds
    // is stopped first.
    void PlayItem(int index);
    void PlayNext();
    void PlayPrevious();
    // Stops the song that still sounds and waits for its thread to end.
    bool StopSong();
    // Removes the selected rows, except the row of a song that still sounds.
    // CurrentItem follows its row; when that row goes, it moves to the row
    // above, so that Next starts the first row that followed the removed one.
    void RemoveSelectedItems();
    int FirstSelectedItem();
    int NextItem();
    int PreviousItem();

    // Bytes of one sample frame of the device format (2 for signed 16-bit mono).
    uint8_t BytesPerFrame() const;
    // Renders one bank of the ring from the playing song; play or audio thread.
    void RenderBank(int bytes, int bank);
    // The sound device's fill callback; userdata is the frame. Audio thread.
    static void AudioCallback(void* userdata, Uint8* stream, int len);
    // Analyses a block of len bytes about to be played and hands its 23 band
    // levels to the meter; false when len is 0. Audio thread.
    bool UpdateSpectrum(const int16_t* samples, int len);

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

private:
    // What a row holds beyond what the list control shows.
    struct PlaylistRow {
        std::string path;  // bytes
        int64_t lengthSamples = 0;
    };

    // The icon, the status bar and the panels around the playlist.
    void BuildPanels();
    void AppendRow(const SongRow& row);
    // Lists the rows the reader has read so far (a timer, while it reads).
    void OnRowsRead(wxTimerEvent& event);
    // Opens the sound device, paused, in the player's format; on failure says
    // why in a box and leaves the frame without a device (and without timer).
    void OpenDevice();
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    // Shows what the sound-device thread handed over since the last call: the
    // position of the block last heard and a lyric line that changed. GUI thread.
    void ShowHeardBlock();
    void OnDisplayTimer(wxTimerEvent& event);

    // Filled by the callback with each block, emptied by ShowHeardBlock.
    DisplayHandOver heard;
    // Polls heard while a song plays; exists only when the sound device opened.
    wxTimer* displayTimer = nullptr;
    // Keeps the pane manager from painting under the main panel; owned.
    wxEvtHandler* paintFilter = nullptr;

    // One per list row, in the same order.
    std::vector<PlaylistRow> rows;
    std::unique_ptr<RowReader> rowReader;
    // What to do when an add of AddPaths is listed, by the reader's number.
    std::map<uint64_t, std::function<void()>> whenListed;
    wxTimer* rowTimer = nullptr;

    wxDECLARE_EVENT_TABLE();
};
