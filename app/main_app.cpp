#include "app/main_app.h"

#include "app/main_frame.h"
#include "app/mpris.h"
#include "app/single_instance.h"

#include <unistd.h>

namespace {

std::vector<std::string>& Arguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

bool Fresh = false;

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

bool MainApp::OnInit()
{
    // A player already running takes this start's songs into its playlist.
    if (handOverToRunningInstance(Arguments()))
        _exit(0);
    MainFrame* frame = new MainFrame(nullptr, wxID_ANY, "Chorlet", wxDefaultPosition, wxSize(620, 600),
                                     wxDEFAULT_FRAME_STYLE);
    frame->SetMinSize(wxSize(620, 600));
    SetTopWindow(frame);
    frame->Show(true);

    // A file manager's "Open with" passes songs or folders: every argument is
    // a path. They are listed off the GUI thread, so the window shows at once.
    frame->AddPaths(Arguments());
    listenForLaterStarts(frame);
    startMediaControls(frame);
    return true;
}
