#include "app/main_frame.h"

#include "app/button_panel.h"
#include "app/covered_paint_filter.h"
#include "app/dnd.h"
#include "app/main_frame_art.h"
#include "app/message_reporter.h"
#include "app/play_thread.h"
#include "app/sdl_audio.h"
#include "app/single_instance.h"
#include "app/slider_panel.h"
#include "base/play_state.h"
#include "base/whole_file.h"
#include "controls/bitmap_from_data.h"
#include "controls/peak_meter.h"
#include "controls/spectrum.h"
#include "engine/block_renderer.h"
#include "engine/data_paths.h"
#include "engine/saved_state.h"
#include "engine/song_info.h"
#include "engine/song_player.h"
#include "formats/ims_song.h"
#include "formats/instrument_bank.h"
#include "formats/iss_lyrics.h"
#include "hangul/hangul_text.h"
#include "hangul/iss_viewer.h"

#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

int CurrentItem = -1;

// Shown in the first status field from the start.
static const char ContactText[] = "chorlet@example.org";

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

static int WholeSeconds(int64_t samples)
{
    return static_cast<int>(std::min<int64_t>(samples / SampleRate, INT32_MAX));
}

// How often the rows read off the GUI thread are listed, and how many at a
// time: often enough that a folder fills in visibly, few enough that the
// window never stops answering for long.
static const int RowPollMs = 50;
static const size_t RowBatch = 25;
static const auto RowListingTime = std::chrono::milliseconds(20);
static const int RowTimerId = wxID_HIGHEST + 1;
static const int KeepTimerId = wxID_HIGHEST + 2;
// A burst of changes (a folder being listed) is kept once, this long after
// its last change.
static const int KeepDelayMs = 1000;
// How often the displays look for a block heard while none waits: about one
// block (23 ms).
static const int DisplayPollMs = 30;

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame")
{
    // The pane manager swallows the frame's erase events (it paints in its
    // paint handler); without them, no paint context is made just to be
    // ignored.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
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

    statusBar = new wxStatusBar(this, wxID_ANY, wxST_SIZEGRIP, "statusBar");
    const int widths[3] = {150, 150, -1};
    statusBar->SetFieldsCount(3, widths);
    statusBar->SetStatusText(ContactText, 0);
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
        {"Path", 0}, {"P", 20}, {"File", 100}, {"Title", 250}, {"Duration", 100}, {"Singer", 100},
    };
    for (int i = 0; i < 6; ++i)
        listCtrl->InsertColumn(i, columns[i].header, wxLIST_FORMAT_LEFT, columns[i].width);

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
        showErrorBox("Unable to initialize SDL.\n" + FromUtf8(error));
        break;
    case SoundDeviceOpenFailed:
        showErrorBox("Unable to open audio.\n" + FromUtf8(error));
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
    StopSong();
    rowReader.reset();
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
    StopSong();
    closeSoundDevice();
    stopBeingTheFirstInstance();
    auiManager.UnInit();
    // _exit rather than exit: threads that list folders or answer the session
    // bus may still run, and no static destructor may free what they use.
    _exit(0);
}

void MainFrame::AddSong(const std::string& path)
{
    AppendRow(readSongRow(path));
}

uint64_t MainFrame::AddPaths(std::vector<std::string> paths, std::function<void()> listed, PathsAre given)
{
    if (!rowReader)
        rowReader = std::make_unique<RowReader>();
    const uint64_t number = rowReader->add(std::move(paths), given);
    if (listed)
        whenListed[number] = std::move(listed);
    if (!rowTimer->IsRunning())
        rowTimer->Start(RowPollMs, wxTIMER_CONTINUOUS);
    return number;
}

bool MainFrame::ReadingRows() const
{
    return rowReader && rowReader->busy();
}

void MainFrame::OnRowsRead(wxTimerEvent&)
{
    // Rows are listed for a bounded time per tick, so that the window goes on
    // answering between batches however fast the reader delivers them.
    const auto until = std::chrono::steady_clock::now() + RowListingTime;
    std::vector<ListedAdd> finished;
    std::vector<SongRow> read = rowReader->take(RowBatch, &finished);
    if (!read.empty()) {
        // One layout and repaint for the batch rather than per row.
        listCtrl->Freeze();
        while (!read.empty()) {
            for (const SongRow& row : read)
                AppendRow(row);
            if (std::chrono::steady_clock::now() >= until)
                break;
            read = rowReader->take(RowBatch, &finished);
        }
        listCtrl->Thaw();
    }
    for (const ListedAdd& add : finished) {
        if (add.skippedEntries > 0 && add.number == restoreAdd)
            statusBar->SetStatusText(
                wxString::Format("%d songs of the last playlist are gone", add.skippedEntries), 2);
        else if (add.skippedEntries > 0)
            statusBar->SetStatusText(
                wxString::Format("%d playlist entries left out: missing or not IMS songs",
                                 add.skippedEntries),
                2);
        auto found = whenListed.find(add.number);
        if (found != whenListed.end()) {
            std::function<void()> listed = std::move(found->second);
            whenListed.erase(found);
            listed();
        }
    }
    if (!rowReader->busy())
        rowTimer->Stop();
}

void MainFrame::AppendRow(const SongRow& song)
{
    // A file that does not load is listed all the same: empty title, 00:00.
    long row = listCtrl->GetItemCount();
    row = listCtrl->InsertItem(row, Shown(song.path));
    listCtrl->SetItem(row, 1, "P", 0);
    listCtrl->SetItem(row, 2, Shown(fileNameOf(song.path)));
    listCtrl->SetItem(row, 3, FromUtf8(song.title));
    listCtrl->SetItem(row, 4, FromUtf8(durationText(WholeSeconds(song.lengthSamples))));
    listCtrl->SetItem(row, 5, FromUtf8(song.singer));
    rows.push_back({song.path, song.lengthSamples, song.singer, song.title});
    ListChanged();
}

std::string MainFrame::ItemPath(int row) const
{
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].path
                                                           : std::string();
}

int64_t MainFrame::ItemLengthSamples(int row) const
{
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].lengthSamples : 0;
}

void MainFrame::StartSong(const std::string& songPath)
{
    // Without a device no callback would ever end the song; refuse to start.
    if (timer == nullptr) {
        SayNoDevice();
        return;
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
            text = fileNameOf(bank.path) + ": " + (problem.empty() ? NotABankText : problem);
        }
        statusBar->SetStatusText(Shown(text), 1);
    }
    std::string lyricsPath = lyricsPathFor(songPath);
    statusBar->SetStatusText(Shown(lyricsStatusText(lyricsPath)), 2);

    // Whatever the last song left for the displays is not this song's.
    heard.discard();
    heardPosition = 0;
    PlayThread* thread = new PlayThread(this, peakMeter, bank.path, songPath, lyricsPath);
    // Read before the thread runs: a song that fails to load ends its thread,
    // and the thread deletes itself, at once.
    const float totalTicks = static_cast<float>(thread->player->song->totalTicks());
    if (!thread->loaded) {
        // The song's own flow goes on (its thread starts and ends at once);
        // the status bar says why nothing plays.
        std::string problem = fileProblemText(checkFile(songPath, ImsSong::MaxFileSize));
        statusBar->SetStatusText(
            Shown(fileNameOf(songPath) + ": " + (problem.empty() ? NotASongText : problem)), 2);
    }
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        return;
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
        return;
    }

    sliderPanel->SetRange(0, totalTicks);
    timer->Start(1000, wxTIMER_CONTINUOUS);
    // About one poll per block heard (23 ms): the displays keep time with the
    // sound without waking the GUI thread more often than the meter does.
    displayTimer->Start(30, wxTIMER_CONTINUOUS);
}

void MainFrame::PlayItem(int index)
{
    if (index == -1) {
        index = FirstSelectedItem();
        if (index == -1)
            return;
    }
    if (index < 0 || index >= listCtrl->GetItemCount())
        return;
    // Without a device nothing plays: no row may look as if it did.
    if (timer == nullptr) {
        SayNoDevice();
        return;
    }
    const std::string path = ItemPath(index);

    if (PlayState != Idle)
        StopSong();

    if (CurrentItem >= 0 && CurrentItem < listCtrl->GetItemCount())
        listCtrl->SetItemColumnImage(CurrentItem, 1, 0);
    CurrentItem = index;
    listCtrl->SetItemColumnImage(index, 1, 1);
    StartSong(path);
    // The row played last is kept too.
    if (!stateFolderPath.empty() && !restoring && !keepSaved)
        keepTimer->StartOnce(KeepDelayMs);
}

void MainFrame::SayNoDevice()
{
    statusBar->SetStatusText("No sound device: " + FromUtf8(soundDeviceProblem()), 2);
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
    std::vector<int> selected;
    for (long row = listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.push_back(static_cast<int>(row));
    // From the bottom up, so the rows still to remove keep their numbers.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int row = *it;
        // The playing mark and Next would lose the song that sounds.
        if (row == CurrentItem && PlayState != Idle)
            continue;
        listCtrl->DeleteItem(row);
        rows.erase(rows.begin() + row);
        if (row <= CurrentItem)
            --CurrentItem;
        ListChanged();
    }
}

void MainFrame::RestoreState(const std::string& folder, bool fresh)
{
    stateFolderPath = folder;
    keepSaved = fresh;
    if (folder.empty()) {
        SayOnce(saidNotKept, "The playlist will not be kept: no home folder");
        return;
    }
    if (fresh)
        return;
    LoadedState loaded = loadState(folder);
    switch (loaded.outcome) {
    case StateLoad::None:
        return;
    case StateLoad::SetAside:
        statusBar->SetStatusText(
            Shown("The last playlist could not be read and was set aside: " + loaded.problem), 2);
        return;
    case StateLoad::Unreadable:
        statusBar->SetStatusText(Shown("The last playlist cannot be read: " + loaded.problem), 2);
        return;
    case StateLoad::Loaded:
        break;
    }
    const SavedState& state = loaded.state;
    peakMeter->ShowRepeatMode(state.repeatMode);
    buttonPanel->ShowVolume(state.volume);
    std::vector<std::string> paths;
    for (const PlaylistItem& item : state.rows)
        paths.push_back(item.path);
    const int lastPlayed = state.lastPlayed;
    const std::string lastPath = lastPlayed >= 0 && lastPlayed < static_cast<int>(paths.size())
                                     ? paths[static_cast<size_t>(lastPlayed)]
                                     : "";
    restoring = true;
    restoreAdd = AddPaths(
        std::move(paths),
        [this, lastPlayed, lastPath] {
            restoring = false;
            // Rows of the command line may have come in with the last of
            // these, and rows gone are left out of the list from now on.
            ListChanged();
            if (lastPath.empty())
                return;
            // The same song may be listed twice, and rows before it may be
            // gone: the row of that path nearest to where it was.
            int best = -1;
            for (int row = 0; row < static_cast<int>(rows.size()); ++row)
                if (rows[static_cast<size_t>(row)].path == lastPath &&
                    (best < 0 || std::abs(row - lastPlayed) < std::abs(best - lastPlayed)))
                    best = row;
            if (best < 0)
                return;
            listCtrl->SetItemState(best, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            listCtrl->EnsureVisible(best);
        },
        PathsAre::ListEntries);
}

void MainFrame::KeepState()
{
    keepTimer->Stop();
    // Rows still being listed would be lost from the file; a fresh start keeps
    // the last list until this one is worth keeping.
    if (stateFolderPath.empty() || restoring || keepSaved)
        return;
    SavedState state;
    for (const PlaylistRow& row : rows)
        state.rows.push_back(
            {row.path, row.lengthSamples > 0 ? row.lengthSamples / SampleRate : -1, row.singer, row.title});
    state.lastPlayed = CurrentItem;
    state.repeatMode = RepeatMode.load();
    state.volume = MixVolume.load();
    std::string error;
    if (!saveState(stateFolderPath, state, error))
        SayOnce(saidNotKept, Shown("The playlist will not be kept: " + error));
}

void MainFrame::ListChanged()
{
    // The kept rows coming back are no change.
    if (restoring)
        return;
    keepSaved = false;
    if (!stateFolderPath.empty())
        keepTimer->StartOnce(KeepDelayMs);
}

void MainFrame::OnKeepTimer(wxTimerEvent&)
{
    KeepState();
}

void MainFrame::SayOnce(bool& said, const wxString& text)
{
    if (said)
        return;
    said = true;
    statusBar->SetStatusText(text, 2);
}

void MainFrame::PlayNext()
{
    if (listCtrl->GetItemCount() == 0)
        return;
    int next = NextItem();
    if (next != -1)
        PlayItem(next);
}

void MainFrame::PlayPrevious()
{
    if (listCtrl->GetItemCount() == 0)
        return;
    int previous = PreviousItem();
    if (previous != -1)
        PlayItem(previous);
}

bool MainFrame::StopSong()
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
    return true;
}

int MainFrame::FirstSelectedItem()
{
    if (listCtrl->GetItemCount() == 0)
        return -1;
    return static_cast<int>(listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

int MainFrame::NextItem()
{
    return static_cast<int>(listCtrl->GetNextItem(CurrentItem, wxLIST_NEXT_ALL, wxLIST_STATE_DONTCARE));
}

int MainFrame::PreviousItem()
{
    // Not GetNextItem(wxLIST_NEXT_ABOVE): the GTK list control ignores the
    // direction and answers with the row below.
    if (CurrentItem <= 0 || CurrentItem > listCtrl->GetItemCount())
        return -1;
    return CurrentItem - 1;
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
    if (RepeatMode == RepeatAll)
        PlayNext();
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

SeekOutcome MainFrame::Seek(bool relative, int64_t value)
{
    SeekResult result;
    std::array<char, DisplayHandOver::LineBytes> line{};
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
        if (seekListener)
            seekListener(result.position);
        break;
    case SeekOutcome::PastEnd:
        // As the media controls' Next: the following row, or silence after the last.
        if (NextItem() != -1) {
            PlayNext();
        } else {
            StopSong();
        }
        break;
    case SeekOutcome::NotPlaying:
        break;
    }
    return result.outcome;
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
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
    if (block.newLine)
        issViewer->showLine(block.line.data(), block.line.size());
    // Touches only the meter's guarded band values; the meter draws on its own timer.
    if (block.hasLevels)
        peakMeter->SetLevels(block.levels.data(), 0, SpectrumBandCount);
}

bool MainFrame::UpdateSpectrum(const int16_t* samples, int len, int* levels)
{
    if (len == 0)
        return false;
    const unsigned n = static_cast<unsigned>(len) / BytesPerFrame();
    computeSpectrumLevels(samples, n, audioSpec.freq, audioSpec.format == AUDIO_U8, levels);
    return true;
}
