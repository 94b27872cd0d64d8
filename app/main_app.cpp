#include "app/main_app.h"

#include "app/main_frame.h"
#include "app/mpris.h"
#include "app/sdl_audio.h"
#include "app/single_instance.h"
#include "app/window_translations.h"
#include "engine/absolute_path.h"
#include "engine/saved_state.h"

#include <csignal>
#include <unistd.h>

namespace {

std::vector<std::string>& Arguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

bool Fresh = false;
bool Enqueue = false;

// Set once the window is built: from then on a signal closes it.
bool WindowBuilt = false;

// Called by the toolkit on the GUI thread, from its loop, after a signal has
// been noted (its own handler only notes it and wakes the loop): unlike a
// signal handler, this may close windows, stop the song and close the device.
void CloseOnSignal(int)
{
    wxWindow* window = wxTheApp->GetTopWindow();
    if (WindowBuilt && window) {
        window->Close(true);
        return;
    }
    // Before the window is built only the sound device's error box runs the
    // loop; no song can play yet.
    closeSoundDevice();
    stopBeingTheFirstInstance();
    _exit(0);
}

}  // namespace

void MainApp::SetArguments(std::vector<std::string> arguments)
{
    Arguments() = std::move(arguments);
}

void MainApp::SetFreshStart(bool fresh)
{
    Fresh = fresh;
}

bool MainApp::FreshStart()
{
    return Fresh;
}

void MainApp::SetEnqueue(bool enqueue)
{
    Enqueue = enqueue;
}

bool MainApp::OnInit()
{
    // A player already running takes this start's songs into its playlist.
    if (handOverToRunningInstance(Arguments(), Enqueue))
        _exit(0);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, CloseOnSignal);
    startWindowTranslations();
    MainFrame* frame = new MainFrame(nullptr, wxID_ANY, "Chorlet", wxDefaultPosition, wxSize(620, 600),
                                     wxDEFAULT_FRAME_STYLE);
    frame->SetMinSize(wxSize(620, 600));
    SetTopWindow(frame);
    frame->Show(true);
    WindowBuilt = true;

    // A file manager's "Open with" passes songs or folders: every argument is
    // a path. They are listed off the GUI thread, so the window shows at once.
    // Last run's playlist first, then what this start names: opened, so the
    // first of them plays (unless only enqueued) and none is listed twice.
    // Kept and compared as absolute paths: the next start may be made from
    // another folder.
    frame->RestoreState(stateFolder(), FreshStart());
    if (!Arguments().empty())
        frame->Playlist().open(absolutePaths(Arguments(), workingFolder()),
                               Enqueue ? OpenAs::Enqueue : OpenAs::Play);
    listenForLaterStarts(frame, frame->Playlist());
    startMediaControls(frame);
    return true;
}
