#pragma once
// The application object: builds and shows the main window.

#include <wx/app.h>

#include <string>
#include <vector>

class MainApp : public wxApp {
public:
    // The command line's arguments after the program's name, as the file
    // system's bytes; given by main() before the toolkit starts (it would
    // turn them into text).
    static void SetArguments(std::vector<std::string> arguments);

    // --fresh: start with an empty playlist and keep the saved one until the
    // list changes. Set by main() before the toolkit starts; false unless set.
    static void SetFreshStart(bool fresh);
    static bool FreshStart();

    // --enqueue: the songs named are only added, none is started. Set by
    // main() before the toolkit starts; false unless set.
    static void SetEnqueue(bool enqueue);

    // Shows the window and opens the song files and folders named on the
    // command line in the playlist, in order (folders searched as a drop
    // would): a song listed already is not listed again, and the first of
    // them plays as soon as it is listed, unless enqueued. From here on SIGTERM, SIGINT and SIGHUP close the window as its
    // close button does. Always true.
    bool OnInit() override;
};
