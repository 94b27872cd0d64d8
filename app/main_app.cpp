#include "app/main_app.h"

#include "app/dnd.h"
#include "app/main_frame.h"
#include "app/mpris.h"
#include "app/single_instance.h"

#include <wx/arrstr.h>

#include <unistd.h>

bool MainApp::OnInit()
{
    // A player already running takes this start's songs into its playlist.
    if (handOverToRunningInstance(argv.GetArguments()))
        _exit(0);
    MainFrame* frame = new MainFrame(nullptr, wxID_ANY, "Chorlet", wxDefaultPosition, wxSize(620, 600),
                                     wxDEFAULT_FRAME_STYLE);
    frame->SetMinSize(wxSize(620, 600));
    SetTopWindow(frame);
    frame->Show(true);

    // A file manager's "Open with" passes songs or folders: no options exist,
    // so every argument is a path.
    wxArrayString paths;
    for (int i = 1; i < argc; ++i)
        paths.Add(argv[i]);
    for (const wxString& song : songsFromPaths(paths))
        frame->AddSong(song);
    listenForLaterStarts(frame);
    startMediaControls(frame);
    return true;
}
