#include "app/main_frame.h"

#include "app/button_panel.h"
#include "app/covered_paint_filter.h"
#include "app/dnd.h"
#include "app/main_frame_art.h"
#include "app/message_reporter.h"
#include "app/play_thread.h"
#include "app/player_options.h"
#include "app/screen_reader.h"
#include "app/sdl_audio.h"
#include "app/single_instance.h"
#include "app/slider_panel.h"
#include "app/voice_pane.h"
#include "base/play_state.h"
#include "base/translation.h"
#include "base/whole_file.h"
#include "controls/bitmap_from_data.h"
#include "controls/g_button.h"
#include "controls/g_slider.h"
#include "controls/peak_meter.h"
#include "controls/spectrum.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "formats/song.h"
#include "hangul/g_han_label.h"
#include "hangul/hangul_text.h"
#include "hangul/iss_viewer.h"

#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <unistd.h>
#include <vector>

int CurrentItem = -1;

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_SIZE(MainFrame::OnSize)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_TIMER(wxID_ANY, MainFrame::OnTimer)
    EVT_CHAR_HOOK(MainFrame::OnCharHook)
wxEND_EVENT_TABLE()

static wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// Bytes from the file system (a path, a file name, a text that holds one) as
// the window shows them.
static wxString Shown(const std::string& bytes)
{
    return FromUtf8(displayText(bytes));
}

// How often the rows read off the GUI thread are listed: often enough that a
// folder fills in visibly (the model bounds the time each listing takes).
static const int RowPollMs = 50;
static const int RowTimerId = wxID_HIGHEST + 1;
static const int KeepTimerId = wxID_HIGHEST + 2;
// The context menu's items.
static const int VoicesMenuId = wxID_HIGHEST + 3;
static const int ClearMutesMenuId = wxID_HIGHEST + 4;
// A burst of changes (a folder being listed) is kept once, this long after
// its last change.
static const int KeepDelayMs = 1000;
// How often the displays look for a block heard while none waits: about one
// block (23 ms).
static const int DisplayPollMs = 30;

// The frame as the playlist model's sound side.
class MainFrame::Sound : public SongOutput {
public:
    explicit Sound(MainFrame& frame) : frame(frame) {}
    bool hasDevice() const override { return frame.timer != nullptr; }
    std::string deviceProblem() const override { return soundDeviceProblem(); }
    std::string startSong(const std::string& path) override { return frame.StartSong(path); }
    void stopSong() override { frame.StopPlayback(); }
    bool sounding() const override { return PlayState.load() != Idle; }

private:
    MainFrame& frame;
};

// The frame's list control and status bar as the playlist model's view.
class MainFrame::Rows : public PlaylistView {
public:
    explicit Rows(MainFrame& frame) : frame(frame) {}

    void rowsAppended(int first, int count) override
    {
        wxListCtrl* list = frame.listCtrl;
        // One layout and repaint for all the rows of a listing step.
        if (!appending) {
            list->Freeze();
            appending = true;
        }
        for (int row = first; row < first + count; ++row) {
            const long item = list->InsertItem(row, FromUtf8(frame.playlist->row(row).shownPath));
            list->SetItem(item, 1, "P", 0);
            fill(item, true);
        }
    }
    void rowsListed() override
    {
        if (!appending)
            return;
        appending = false;
        wxListCtrl* list = frame.listCtrl;
        // The list lays its rows out at idle time, and a paint that comes
        // first (the display answers the thaw's refresh before idle time)
        // draws nothing but the background: the whole list flashed white
        // between batches. It lays them out now, as on a resize; frozen, it
        // paints nothing yet. (Update would lay out too, but paint the window
        // at once with the list still frozen, blank.)
        list->SendSizeEvent();
        list->Thaw();
        tellScreenReaders(list);
    }
    void rowRemoved(int row) override
    {
        frame.listCtrl->DeleteItem(row);
        tip = -1;
        tellScreenReaders(frame.listCtrl);
    }
    void rowChanged(int row) override
    {
        fill(row, false);
        tip = -1;
        tellScreenReaders(frame.listCtrl);
    }
    void markMoved(int from, int to) override
    {
        if (from >= 0)
            frame.listCtrl->SetItemColumnImage(from, 1, 0);
        frame.listCtrl->SetItemColumnImage(to, 1, 1);
    }
    void selectRow(int row) override
    {
        wxListCtrl* list = frame.listCtrl;
        for (int selected : selectedRows())
            if (selected != row)
                list->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->EnsureVisible(row);
    }
    void showStatus(const std::string& text) override { frame.statusBar->SetStatusText(FromUtf8(text), 2); }
    void showSettings(int repeatMode, int volume) override
    {
        frame.peakMeter->ShowRepeatMode(repeatMode);
        frame.buttonPanel->ShowVolume(volume);
    }
    std::vector<int> selectedRows() const override
    {
        std::vector<int> selected;
        wxListCtrl* list = frame.listCtrl;
        for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected.push_back(static_cast<int>(row));
        return selected;
    }
    int firstSelectedRow() const override
    {
        return static_cast<int>(frame.listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    }
    void rowsWaiting() override
    {
        if (!frame.rowTimer->IsRunning())
            frame.rowTimer->Start(RowPollMs, wxTIMER_CONTINUOUS);
    }
    void keepSoon() override { frame.keepTimer->StartOnce(KeepDelayMs); }

    // A row that does not play tells why as the pointer rests on it: its
    // full path (the Path column is hidden) and the reason.
    void showTips(wxWindow* rowsWindow)
    {
        rowsWindow->Bind(wxEVT_MOTION, [this, rowsWindow](wxMouseEvent& event) {
            event.Skip();
            int flags = 0;
            tipAt(rowsWindow, static_cast<int>(frame.listCtrl->HitTest(event.GetPosition(), flags)));
        });
        rowsWindow->Bind(wxEVT_LEAVE_WINDOW, [this, rowsWindow](wxMouseEvent& event) {
            event.Skip();
            tipAt(rowsWindow, -1);
        });
    }
    // The tool tip for the row under the pointer (-1: none).
    void tipAt(wxWindow* rowsWindow, int row)
    {
        if (row == tip)
            return;
        tip = row;
        const PlaylistEntry& entry = frame.playlist->row(row);
        if (row < 0 || entry.playable())
            rowsWindow->UnsetToolTip();
        else
            rowsWindow->SetToolTip(FromUtf8(entry.shownPath + ": " + entry.problem));
    }

private:
    // Column 2 on of a row, as the model holds it; a row that does not play
    // is greyed.
    void fill(long item, bool inserted)
    {
        wxListCtrl* list = frame.listCtrl;
        const PlaylistEntry& entry = frame.playlist->row(static_cast<int>(item));
        list->SetItem(item, 2, FromUtf8(entry.fileName));
        list->SetItem(item, 3, FromUtf8(entry.title));
        list->SetItem(item, 4, FromUtf8(entry.duration));
        list->SetItem(item, 5, FromUtf8(entry.singer));
        // The theme's colour for what cannot be used; the default colour
        // back once it plays (a row just inserted has it already).
        if (!entry.playable())
            list->SetItemTextColour(item, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        else if (!inserted)
            list->SetItemTextColour(item, wxNullColour);
    }

    MainFrame& frame;
    // Frozen between the first row of a listing step and rowsListed.
    bool appending = false;
    // The row whose tool tip shows; -1 for none.
    int tip = -1;
};

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame")
{
    // The pane manager swallows the frame's erase events (it paints in its
    // paint handler); without them, no paint context is made just to be
    // ignored.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    sound = std::make_unique<Sound>(*this);
    rows = std::make_unique<Rows>(*this);
    playlist =
        std::make_unique<PlaylistModel>(*sound, *rows, PlaylistValues{CurrentItem, RepeatMode, MixVolume});
    BuildPanels();
    OpenDevice();
}

void MainFrame::BuildPanels()
{
    auiManager.SetManagedWindow(this);
    // Registered once per process; a second window would only add duplicates.
    static bool handlersRegistered = false;
    if (!handlersRegistered) {
        wxInitAllImageHandlers();
        handlersRegistered = true;
    }

    const std::vector<unsigned char>& iconData = windowIconBmp();
    wxIcon icon;
    icon.CopyFromBitmap(BitmapFromData(iconData.data(), static_cast<int>(iconData.size())));
    SetIcon(icon);

    auiManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_RECTANGLE_HINT |
                        wxAUI_MGR_HINT_FADE | wxAUI_MGR_NO_VENETIAN_BLINDS_FADE);
    auiManager.Update();

    // A text wider than its field ends in "..." and shows whole as the
    // field's tool tip: a song's reason is often longer than the window.
    statusBar = new wxStatusBar(
        this, wxID_ANY, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE,
        "statusBar");
    const int widths[3] = {150, 150, -1};
    statusBar->SetFieldsCount(3, widths);
    // The program and its version, as chorlet --version names them.
    std::string version = playerVersionText();
    while (!version.empty() && version.back() == '\n')
        version.pop_back();
    statusBar->SetStatusText(FromUtf8(version), 0);
    SetStatusBar(statusBar);

    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    // Nothing handles the panel's erase events, so GTK draws its themed
    // background: let it do so at once, without an erase event and its paint
    // context in between.
    panel->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    auiManager.AddPane(panel, wxAuiPaneInfo().Name("center").Caption("Center").CenterPane());

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    peakMeter = new PeakMeter(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 74), wxBORDER_NONE);
    peakMeter->SetBandCount(23, 20);
    sizer->Add(peakMeter, 0, wxEXPAND | wxTOP, 3);
    const HangulFontFiles fonts{findDataFile("HAN.FNT"), findDataFile("ENG.FNT"), findDataFile("ISPC.FNT")};
    issViewer = new IssViewer(panel, this, wxID_ANY, wxDefaultPosition, wxSize(-1, 50), wxBORDER_NONE, fonts);
    sizer->Add(issViewer, 0, wxEXPAND | wxALL, 0);
    voicePane = new VoicePane(panel, wxID_ANY);
    voicePane->mutesChanged = [this](VoiceSet muted, VoiceSet soloed) { SetVoiceMutes(muted, soloed); };
    // Closed until asked for: the window looks as it does without it.
    voicePane->Hide();
    sizer->Add(voicePane, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
    panel->Bind(wxEVT_CONTEXT_MENU, &MainFrame::OnVoiceMenu, this);

    listCtrl = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VRULES,
                              wxDefaultValidator, "listCtrl");
    sizer->Add(listCtrl, 3, wxEXPAND | wxLEFT | wxRIGHT, 3);

    wxImageList* marks = new wxImageList(16, 16, true, 1);
    for (const std::vector<unsigned char>* mark : {&idleMarkBmp(), &playingMarkBmp()})
        marks->Add(BitmapFromData(mark->data(), static_cast<int>(mark->size())));
    listCtrl->AssignImageList(marks, wxIMAGE_LIST_SMALL);

    struct Column {
        const char* header;
        int width;
    };
    static const Column columns[] = {
        {wxTRANSLATE("Path"), 0},       {"P", 20},
        {wxTRANSLATE("File"), 100},     {wxTRANSLATE("Title"), 250},
        {wxTRANSLATE("Duration"), 100}, {wxTRANSLATE("Singer"), 100},
    };
    // The play mark's column is a picture; its one-letter header is no word.
    for (int i = 0; i < 6; ++i)
        listCtrl->InsertColumn(i, i == 1 ? wxString(columns[i].header) : wxGetTranslation(columns[i].header),
                               wxLIST_FORMAT_LEFT, columns[i].width);

    listCtrl->Connect(listCtrl->GetId(), wxEVT_LIST_ITEM_ACTIVATED,
                      wxListEventHandler(MainFrame::OnItemActivated), nullptr, this);
    listCtrl->Connect(listCtrl->GetId(), wxEVT_LIST_KEY_DOWN, wxListEventHandler(MainFrame::OnListKeyDown),
                      nullptr, this);
    // Space plays the focused row as Enter does; the multi-select list would
    // toggle its selection instead. Ctrl+Space still toggles it.
    listCtrl->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const long focused = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if ((key == WXK_SPACE || key == WXK_NUMPAD_SPACE) && event.GetModifiers() == wxMOD_NONE &&
            focused != -1)
            PlayItem(static_cast<int>(focused));
        else
            event.Skip();
    });
    listCtrl->SetDropTarget(new DnD(this));
    // The list's child that draws the rows and takes the pointer (its header
    // is the other); the toolkit gives it no class information of its own.
    for (wxWindow* child : listCtrl->GetChildren())
        if (std::string(typeid(*child).name()).find("wxListMainWindow") != std::string::npos)
            rows->showTips(child);
    rowTimer = new wxTimer(this, RowTimerId);
    Bind(wxEVT_TIMER, &MainFrame::OnRowsRead, this, RowTimerId);
    keepTimer = new wxTimer(this, KeepTimerId);
    Bind(wxEVT_TIMER, &MainFrame::OnKeepTimer, this, KeepTimerId);

    sliderPanel = new SliderPanel(panel, this, wxID_ANY, wxDefaultPosition, wxSize(-1, 50), wxBORDER_NONE);
    sliderPanel->SetRange(0, 100);
    sliderPanel->SetValue(0);
    sizer->Add(sliderPanel, 0, wxEXPAND | wxALL, 0);

    buttonPanel = new ButtonPanel(panel, this, wxID_ANY, wxDefaultPosition, wxSize(-1, 38), wxBORDER_NONE);
    sizer->Add(buttonPanel, 0, wxEXPAND | wxALL, 0);
    panel->SetSizer(sizer);

    auiManager.Update();
    // On top of the pane manager's handler, which SetManagedWindow pushed:
    // the main panel covers all that the manager draws under it.
    paintFilter = new CoveredPaintFilter(this, panel);
    PushEventHandler(paintFilter);
    DescribeControls();
    setScreenReaderDescriber([this] { DescribeControls(); });
}

void MainFrame::DescribeControls()
{
    auto button = [](GButton* button, std::function<void()> press) {
        if (button == nullptr)
            return;
        ReaderFacts facts;
        facts.role = ReaderRole::PushButton;
        facts.name = [button] { return button->GetToolTipText().utf8_string(); };
        facts.press = std::move(press);
        describeForScreenReaders(button, std::move(facts));
    };
    button(buttonPanel->prevButton, [this] { PlayPrevious(); });
    button(buttonPanel->stopButton, [this] { StopSong(); });
    button(buttonPanel->playButton, [this] { PlayItem(-1); });
    button(buttonPanel->nextButton, [this] { PlayNext(); });
    button(buttonPanel->openButton, [this] { buttonPanel->OpenFiles(); });
    // The meter's buttons act through their own click, as the mouse's does.
    for (GButton* meterButton : {peakMeter->RepeatButton(), peakMeter->PlayModeButton()})
        button(meterButton, [meterButton] {
            GButtonEvent click(GBUTTON_CLICKED, meterButton->GetId());
            click.SetEventObject(meterButton);
            meterButton->GetEventHandler()->ProcessEvent(click);
        });

    GSlider* volume = buttonPanel->volumeSlider;
    ReaderFacts volumeFacts;
    volumeFacts.role = ReaderRole::Slider;
    volumeFacts.name = [] {
        return wxString::Format(_("Volume %d%%"), static_cast<int>(MixVolume.load() / 128.0 * 100.0))
            .utf8_string();
    };
    volumeFacts.value = [volume] { return volume->GetValue(0); };
    volumeFacts.minimum = [volume] { return volume->GetMin(); };
    volumeFacts.maximum = [volume] { return volume->GetMax(); };
    describeForScreenReaders(volume, std::move(volumeFacts));

    // The position in seconds of the pass being heard.
    GSlider* position = sliderPanel->slider;
    ReaderFacts positionFacts;
    positionFacts.role = ReaderRole::Slider;
    positionFacts.name = [this] {
        const int seconds = static_cast<int>(HeardPosition() / SampleRate);
        return wxString::Format(_("Position %s"), FromUtf8(durationText(seconds))).utf8_string();
    };
    positionFacts.value = [this] { return static_cast<double>(HeardPosition()) / SampleRate; };
    positionFacts.minimum = [] { return 0.0; };
    positionFacts.maximum = [this] {
        const int row = playlist->currentItem();
        return PlayState.load() != Idle && row >= 0 && row < playlist->rowCount()
                   ? static_cast<double>(playlist->row(row).lengthSamples) / SampleRate
                   : 0.0;
    };
    describeForScreenReaders(position, std::move(positionFacts));

    if (GHanLabel* label = issViewer->label()) {
        ReaderFacts lyricFacts;
        lyricFacts.role = ReaderRole::Label;
        lyricFacts.name = [label] {
            return johabToUtf8(reinterpret_cast<const unsigned char*>(label->text().data()),
                               label->text().size());
        };
        describeForScreenReaders(label, std::move(lyricFacts));
    }

    ReaderFacts listFacts;
    listFacts.role = ReaderRole::List;
    listFacts.name = [] { return wxString(_("Playlist")).utf8_string(); };
    listFacts.rows = [this] {
        std::vector<std::string> names;
        for (int row = 0; row < playlist->rowCount(); ++row) {
            const PlaylistEntry& entry = playlist->row(row);
            const std::string& title = entry.title.empty() ? entry.fileName : entry.title;
            names.push_back(title + ", " + entry.duration +
                            (entry.singer.empty() ? "" : ", " + entry.singer));
        }
        return names;
    };
    describeForScreenReaders(listCtrl, std::move(listFacts));
}

void MainFrame::OpenDevice()
{
    std::memset(&audioSpec, 0, sizeof audioSpec);
    audioSpec.freq = SampleRate;
    audioSpec.format = AUDIO_S16LSB;
    audioSpec.channels = 1;
    audioSpec.samples = BlockFrames;
    audioSpec.callback = &MainFrame::AudioCallback;
    audioSpec.userdata = this;
    std::string error;
    switch (openSoundDevice(audioSpec, error)) {
    case SoundDeviceInitFailed:
        showErrorBox(wxString::Format(_("Unable to initialize SDL.\n%s"), FromUtf8(error)));
        break;
    case SoundDeviceOpenFailed:
        showErrorBox(wxString::Format(_("Unable to open audio.\n%s"), FromUtf8(error)));
        break;
    case SoundDeviceOpened:
        timer = new wxTimer(this, wxID_ANY);
        // An id of its own: the event table sends every other timer of the
        // frame to OnTimer.
        displayTimer = new wxTimer(this, wxWindow::NewControlId());
        Bind(wxEVT_TIMER, &MainFrame::OnDisplayTimer, this, displayTimer->GetId());
        break;
    }
}

MainFrame::~MainFrame()
{
    setScreenReaderDescriber({});
    StopPlayback();
    playlist.reset();
    delete rowTimer;
    delete keepTimer;
    delete timer;
    delete displayTimer;
    closeSoundDevice();
    RemoveEventHandler(paintFilter);
    delete paintFilter;
    auiManager.UnInit();
}

void MainFrame::OnSize(wxSizeEvent&)
{
    // The pane manager has already laid out the panel; the frame's own
    // one-child layout would fight it.
}

void MainFrame::OnClose(wxCloseEvent&)
{
    // Every way to end the player comes here: the window's close button, the
    // desktop's Quit, SIGTERM, SIGINT and SIGHUP. The song stops and the
    // device closes, and no socket or lock is left in the runtime folder.
    KeepState();
    StopPlayback();
    closeSoundDevice();
    stopBeingTheFirstInstance();
    auiManager.UnInit();
    // _exit rather than exit: threads that list folders or answer the session
    // bus may still run, and no static destructor may free what they use.
    _exit(0);
}

void MainFrame::AddSong(const std::string& path)
{
    playlist->addSong(path);
}

uint64_t MainFrame::AddPaths(std::vector<std::string> paths, std::function<void()> listed)
{
    return playlist->addPaths(std::move(paths), std::move(listed));
}

bool MainFrame::ReadingRows() const
{
    return playlist->reading();
}

void MainFrame::OnRowsRead(wxTimerEvent&)
{
    if (!playlist->listReadRows())
        rowTimer->Stop();
}

std::string MainFrame::ItemPath(int row) const
{
    return playlist->row(row).path;
}

int64_t MainFrame::ItemLengthSamples(int row) const
{
    return playlist->row(row).lengthSamples;
}

std::string MainFrame::StartSong(const std::string& songPath)
{
    // Without a device no callback would ever end the song; refuse to start.
    if (timer == nullptr) {
        SayNoDevice();
        return {};
    }

    BankChoice bank = chooseBank(songPath);
    {
        InstrumentBank counted;
        const bool loaded = counted.load(bank.path);
        // A bank beside the song that does not load is named with the reason,
        // or every instrument would seem merely missing.
        std::string text = bankStatusText(bank, counted.instrumentCount());
        if (!loaded && !bank.standard) {
            const std::string problem = fileProblemText(checkFile(bank.path, -1));
            text = fileNameOf(bank.path) + ": " + (problem.empty() ? translated(NotABankText) : problem);
        }
        statusBar->SetStatusText(Shown(text), 1);
    }
    std::string lyricsPath = lyricsPathFor(songPath);
    // The text --info prints stays English; the window says it in the
    // listener's language.
    const std::string lyricsText = lyricsStatusText(lyricsPath);
    statusBar->SetStatusText(lyricsText == NoLyricsText ? wxGetTranslation(NoLyricsText) : Shown(lyricsText),
                             2);

    // Whatever the last song left for the displays is not this song's.
    heard.discard();
    heardPosition = 0;
    PlayThread* thread = new PlayThread(this, peakMeter, bank.path, songPath, lyricsPath);
    // Read before the thread runs: a song that fails to load ends its thread,
    // and the thread deletes itself, at once.
    const float totalTicks = static_cast<float>(thread->player->song->totalTicks());
    {
        const Song& song = *thread->player->song;
        std::vector<std::string> names;
        for (int i = 0; i < song.instrumentCount(); ++i)
            names.push_back(song.instrumentName(i));
        voicePane->SetInstruments(std::move(names));
        voicePane->ClearVoices();
    }
    std::string problem;
    if (!thread->loaded) {
        // The song's own flow goes on (its thread starts and ends at once);
        // the status bar says why nothing plays.
        problem = songFileProblem(songPath);
        if (problem.empty())
            problem = songLoadProblem(*thread->player->song);
        statusBar->SetStatusText(Shown(fileNameOf(songPath) + ": " + problem), 2);
    }
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        return problem;
    }
    thread->SetPriority(50);
    playThread = thread;
    // The thread exists from here on: a stop request made before its Entry runs
    // must find the state not Idle, or it would be skipped and a second thread
    // could start beside this one.
    PlayState = Playing;
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        PlayState = Idle;
        playThread = nullptr;
        delete thread;
        return problem;
    }

    sliderPanel->SetRange(0, totalTicks);
    timer->Start(1000, wxTIMER_CONTINUOUS);
    // About one poll per block heard (23 ms): the displays keep time with the
    // sound without waking the GUI thread more often than the meter does.
    displayTimer->Start(30, wxTIMER_CONTINUOUS);
    return problem;
}

void MainFrame::PlayItem(int index)
{
    playlist->playItem(index);
}

void MainFrame::SayNoDevice()
{
    statusBar->SetStatusText(wxString::Format(_("No sound device: %s"), FromUtf8(soundDeviceProblem())), 2);
}

void MainFrame::OnItemActivated(wxListEvent& event)
{
    PlayItem(static_cast<int>(event.GetIndex()));
}

void MainFrame::OnListKeyDown(wxListEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
    case WXK_BACK:
        RemoveSelectedItems();
        break;
    default:
        event.Skip();
    }
}

void MainFrame::RemoveSelectedItems()
{
    playlist->removeSelected();
}

void MainFrame::RestoreState(const std::string& folder, bool fresh)
{
    playlist->restore(folder, fresh);
}

void MainFrame::KeepState()
{
    keepTimer->Stop();
    playlist->keepState();
}

void MainFrame::OnKeepTimer(wxTimerEvent&)
{
    KeepState();
}

void MainFrame::PlayNext()
{
    playlist->playNext();
}

void MainFrame::PlayPrevious()
{
    playlist->playPrevious();
}

bool MainFrame::StopSong()
{
    playlist->stop();
    return true;
}

void MainFrame::StopPlayback()
{
    if (PlayState != Idle) {
        if (timer)
            timer->Stop();
        PlayThread::Stop();
        while (PlayState != Idle)
            wxMilliSleep(100);
    }
    // The blocks mixed while the stop was under way must not move the reset
    // slider or bring a line back over the cleared bar.
    if (displayTimer)
        displayTimer->Stop();
    heard.discard();
    heardPosition = 0;
    sliderPanel->SetRange(0, 100);
    sliderPanel->SetValue(0);
    issViewer->clearLine();
    toldSecond = -1;
    tellScreenReaders(sliderPanel->slider);
    voicePane->ClearVoices();
}

int MainFrame::FirstSelectedItem()
{
    return playlist->firstSelectedItem();
}

int MainFrame::NextItem()
{
    return playlist->nextItem();
}

int MainFrame::PreviousItem()
{
    return playlist->previousItem();
}

void MainFrame::OnTimer(wxTimerEvent&)
{
    if (PlayState != Idle)
        return;
    // The song's last block is heard by now, or within what the device held
    // ahead of it: its position stays on the slider.
    displayTimer->Stop();
    ShowHeardBlock(std::chrono::steady_clock::time_point::max());
    issViewer->clearLine();
    timer->Stop();
    playlist->songEnded();
}

uint8_t MainFrame::BytesPerFrame() const
{
    return audioSpec.channels * (audioSpec.format == AUDIO_U8 ? 1 : 2);
}

void MainFrame::RenderBank(int bytes, int bank)
{
    SongPlayer* player = playThread ? playThread->player : nullptr;
    if (player == nullptr || !player->chip)
        return;
    ::RenderBank(player->ring, player->playing(), bytes, bank);
}

void MainFrame::AudioCallback(void* userdata, Uint8* stream, int len)
{
    MainFrame* frame = static_cast<MainFrame*>(userdata);
    // SDL2 hands over the stream as it was left; mixing adds to it.
    std::memset(stream, frame->audioSpec.silence, len);

    PlayThread* thread = frame->playThread;
    SongPlayer* player = thread ? thread->player : nullptr;
    if (player == nullptr || !player->chip)
        return;
    if (len > BlockBytes)
        len = BlockBytes;

    CallbackBlock block = pullBlock(player->ring, player->playing(), BlockBytes);
    if (block.samples == nullptr)
        return;

    // A song sought into ends inside its last block: the rest is silence.
    len = std::min(len, block.frames * FrameBytes);

    // The window is the GUI thread's, and the block is heard only once what
    // the device holds ahead of it has played: what it shows waits for the
    // display timer with the time it is heard.
    HeardBlock shown;
    shown.due = std::chrono::steady_clock::now() + soundDeviceDelay();
    shown.ticks = block.ticks;
    shown.position = block.position;
    shown.newLine = block.lyricLine >= 0 && block.lyricText != nullptr;
    if (shown.newLine)
        std::memcpy(shown.line.data(), block.lyricText, shown.line.size());
    shown.hasLevels = frame->UpdateSpectrum(block.samples, len, shown.levels.data());
    shown.hasVoices = block.voices != nullptr;
    if (shown.hasVoices)
        shown.voices = *block.voices;
    frame->heard.publish(shown);

    SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(block.samples), AUDIO_S16LSB,
                       static_cast<Uint32>(len), MixVolume.load());
}

SeekOutcome MainFrame::SeekTo(int64_t sample)
{
    return Seek(false, sample);
}

SeekOutcome MainFrame::SeekBy(int64_t samples)
{
    return Seek(true, samples);
}

SeekOutcome MainFrame::Seek(bool relative, int64_t value, bool announce)
{
    SeekResult result;
    std::array<char, DisplayHandOver::LineBytes> line{};
    BlockVoices voices;
    {
        std::lock_guard<std::mutex> hold(PlayThread::SongLock());
        const int state = PlayState.load();
        SongPlayer* player =
            (state == Playing || state == SongEnded) && playThread ? playThread->player : nullptr;
        // Before the device first ran, the play thread may still be setting
        // the song up.
        if (player == nullptr || !player->seeker || !player->deviceStarted())
            return SeekOutcome::NotPlaying;
        pauseSoundDevice();
        result = relative ? player->seeker->seekBy(value) : player->seeker->seek(value);
        if (result.outcome == SeekOutcome::Moved) {
            // Blocks heard before the seek must not move the displays back.
            heard.discard();
            heardPosition = result.position;
            // The record lives in the song's lyrics, which the lock keeps.
            if (result.lyricLine >= 0 && result.lyricText != nullptr)
                std::memcpy(line.data(), result.lyricText, line.size());
            // The block heard next, ready in the ring: the pane shows it now.
            const BlockRing& ring = player->ring;
            voices = ring.BlockVoiceView[ring.PlayBank][ring.PlayIndex];
        }
        resumeSoundDevice();
    }
    switch (result.outcome) {
    case SeekOutcome::Moved:
        sliderPanel->SetValue(static_cast<float>(result.ticks));
        if (result.lyricLine >= 0 && result.lyricText != nullptr)
            issViewer->showLine(line.data(), line.size());
        else
            issViewer->clearLine();
        if (voices.noted)
            voicePane->ShowVoices(voices);
        if (announce && seekListener)
            seekListener(result.position);
        break;
    case SeekOutcome::PastEnd:
        // Playing on from the block heard next cannot pass the end; should
        // the song be over by then, its own end takes it on.
        if (announce)
            playlist->soughtPastEnd();
        break;
    case SeekOutcome::NotPlaying:
        break;
    }
    return result.outcome;
}

std::vector<wxWindow*> MainFrame::FocusOrder() const
{
    std::vector<wxWindow*> order;
    const wxWindow* const stops[] = {
        peakMeter->RepeatButton(), peakMeter->PlayModeButton(), listCtrl,
        buttonPanel->prevButton,   buttonPanel->stopButton,     buttonPanel->playButton,
        buttonPanel->nextButton,   buttonPanel->openButton,     buttonPanel->volumeSlider};
    for (const wxWindow* stop : stops)
        if (stop != nullptr && stop->IsShownOnScreen() && stop->IsEnabled())
            order.push_back(const_cast<wxWindow*>(stop));
    return order;
}

void MainFrame::MoveFocus(bool forward)
{
    const std::vector<wxWindow*> order = FocusOrder();
    if (order.empty())
        return;
    // The list's rows live in a window of its own inside it.
    int at = -1;
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr && at < 0; focus = focus->GetParent())
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == focus)
                at = static_cast<int>(i);
    const int count = static_cast<int>(order.size());
    const int next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    order[static_cast<size_t>(next)]->SetFocus();
}

void MainFrame::ShowVoicePane(bool show)
{
    if (show == voicePane->IsShown())
        return;
    voicePane->GetParent()->Freeze();
    voicePane->Show(show);
    voicePane->GetParent()->Layout();
    voicePane->GetParent()->Thaw();
    if (!show)
        voicePane->ClearVoices();
    ProcessPlay.watchVoices.store(show);
    // The blocks already rendered were not watched: render them again from
    // the block heard next, so the pane fills at once.
    if (show)
        Seek(true, 0, false);
}

bool MainFrame::VoicePaneShown() const
{
    return voicePane->IsShown();
}

void MainFrame::SetVoiceMutes(VoiceSet muted, VoiceSet soloed)
{
    if (voicePane->Muted() != muted || voicePane->Soloed() != soloed)
        voicePane->SetMutes(muted, soloed);
    const uint32_t mask = muteMaskFor(muted, soloed);
    if (ProcessPlay.muteMask.exchange(mask) == mask)
        return;
    // The ring holds up to 40 blocks rendered with the old mask: they are
    // rendered again from the block heard next, exactly as a seek to it
    // renders them, so the change is heard at once.
    Seek(true, 0, false);
}

void MainFrame::OnVoiceMenu(wxContextMenuEvent&)
{
    wxMenu menu;
    menu.AppendCheckItem(VoicesMenuId, _("&Voices\tV"))->Check(VoicePaneShown());
    menu.Append(ClearMutesMenuId, _("&Clear mutes and solos"))
        ->Enable(!voicePane->Muted().empty() || !voicePane->Soloed().empty());
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen == VoicesMenuId)
        ShowVoicePane(!VoicePaneShown());
    else if (chosen == ClearMutesMenuId)
        SetVoiceMutes(VoiceSet(), VoiceSet());
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Tab is the window's own, whatever the focused control would make of
    // it: the order is the reading order, and no control can keep the focus.
    if (key == WXK_TAB && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT)) {
        MoveFocus(modifiers == wxMOD_NONE);
        return;
    }
    if (modifiers == wxMOD_CONTROL && key == 'O') {
        buttonPanel->OpenFiles();
        return;
    }
    if (modifiers == wxMOD_CONTROL && key == 'Q') {
        Close();
        return;
    }
    // The pane's key works whatever sounds; the list's type-to-find never
    // sees a lone V.
    if ((event.GetKeyCode() == 'V' || event.GetKeyCode() == 'v') && event.GetModifiers() == wxMOD_NONE) {
        ShowVoicePane(!VoicePaneShown());
        return;
    }
    // The volume slider takes the arrows, Home and End itself.
    if (wxWindow::FindFocus() == buttonPanel->volumeSlider) {
        event.Skip();
        return;
    }
    const int state = PlayState.load();
    if ((state != Playing && state != SongEnded) || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    const int64_t second = SampleRate;
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        SeekBy(-5 * second);
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        SeekBy(5 * second);
        break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        SeekBy(-30 * second);
        break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        SeekBy(30 * second);
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        SeekTo(0);
        break;
    default:
        event.Skip();
    }
}

void MainFrame::OnDisplayTimer(wxTimerEvent&)
{
    const auto now = std::chrono::steady_clock::now();
    ShowHeardBlock(now);
    // Woken when the next block is heard, to the millisecond; while none
    // waits (before the device runs, or one that holds nothing ahead), about
    // once per block.
    std::chrono::steady_clock::time_point next;
    int wait = DisplayPollMs;
    if (heard.nextDue(next))
        wait = static_cast<int>(std::clamp<int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(next - now).count(), 1, DisplayPollMs));
    displayTimer->StartOnce(wait);
}

void MainFrame::ShowHeardBlock(std::chrono::steady_clock::time_point now)
{
    HeardBlock block;
    if (!heard.takeDue(now, block))
        return;
    sliderPanel->SetValue(static_cast<float>(block.ticks));
    heardPosition = block.position;
    if (block.newLine) {
        issViewer->showLine(block.line.data(), block.line.size());
        if (issViewer->label())
            tellScreenReaders(issViewer->label());
    }
    // A screen reader hears of the position once a second, not every block.
    const int64_t second = block.position / SampleRate;
    if (second != toldSecond) {
        toldSecond = second;
        tellScreenReaders(sliderPanel->slider);
    }
    // Touches only the meter's guarded band values; the meter draws on its own timer.
    if (block.hasLevels)
        peakMeter->SetLevels(block.levels.data(), 0, SpectrumBandCount);
    if (block.hasVoices && voicePane->IsShown())
        voicePane->ShowVoices(block.voices);
}

bool MainFrame::UpdateSpectrum(const int16_t* samples, int len, int* levels)
{
    if (len == 0)
        return false;
    const unsigned n = static_cast<unsigned>(len) / BytesPerFrame();
    computeSpectrumLevels(samples, n, audioSpec.freq, audioSpec.format == AUDIO_U8, levels);
    return true;
}
