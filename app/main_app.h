#pragma once
// The application object: builds and shows the main window.

#include <wx/app.h>

class MainApp : public wxApp {
public:
    // Shows the window and adds the song files and folders named on the
    // command line to the playlist, in order (folders searched as a drop
    // would). Always true.
    bool OnInit() override;
};
