#pragma once
// The strip of transport controls at the bottom of the main window: Previous,
// Stop, Play, Next, Open File(s) and the volume slider in one centred row on a
// tiled background. Everything here runs on the GUI thread.

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <string>
#include <vector>

class wxDC;
class GButton;
class GButtonEvent;
class GSlider;
class GSliderEvent;
class MainFrame;

class ButtonPanel : public wxPanel {
public:
    // frame is not owned; its playlist operations are called from the handlers
    // (a null frame leaves the buttons without effect).
    ButtonPanel(wxWindow* parent, MainFrame* frame, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxBORDER_NONE);

    // Tiles the background onto dc and places the row centred in the panel's
    // width; the row keeps its place at the top whatever the panel's height.
    void LayOut(wxDC& dc);

    // What the open-file dialog does with its answer (the file system's
    // bytes): one playlist row per song, in the order given.
    void AddFiles(const std::vector<std::string>& paths);

    // Puts the volume slider and its tooltip at volume (0..128) and plays at it.
    void ShowVolume(int volume);

    void OnPrevious(GButtonEvent& event);
    void OnStop(GButtonEvent& event);
    void OnPlay(GButtonEvent& event);
    void OnNext(GButtonEvent& event);
    void OnOpenFiles(GButtonEvent& event);
    // Asks for songs and playlists in the Open dialog and adds the chosen
    // ones (Open File(s), Ctrl+O).
    void OpenFiles();
    void OnVolumeChanged(GSliderEvent& event);
    void OnVolumeReleased(GSliderEvent& event);
    void OnVolumeDragEnded(GSliderEvent& event);

    MainFrame* frame;
    GButton* prevButton = nullptr;
    GButton* stopButton = nullptr;
    GButton* playButton = nullptr;
    GButton* nextButton = nullptr;
    GButton* openButton = nullptr;
    GSlider* volumeSlider = nullptr;

private:
    // Moves the six controls to their places in the row.
    void PlaceControls();
    // The volume slider's tip shows the mix volume as a percentage.
    void ShowVolumeTip();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    wxBitmap backgroundTile;

    wxDECLARE_EVENT_TABLE();
};
