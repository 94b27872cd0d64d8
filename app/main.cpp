#include "app/main_app.h"
#include "app/player_options.h"
#include "base/translation.h"
#include "engine/data_paths.h"

#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // The command line is read before the toolkit starts: --help, --version and
    // a mistake need no display, and the paths stay the file system's bytes
    // (the toolkit would turn them into text).
    startTranslations(localeFolder());
    PlayerOptions options;
    std::string error;
    if (!parsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "chorlet: %s\n", error.c_str());
        return 2;
    }
    switch (options.task) {
    case PlayerTask::Help:
        std::fputs(playerUsage(), stdout);
        return 0;
    case PlayerTask::Version:
        std::fputs(playerVersionText().c_str(), stdout);
        return 0;
    case PlayerTask::Play:
        break;
    }
    MainApp::SetArguments(std::move(options.paths));
    MainApp::SetFreshStart(options.fresh);
    MainApp::SetEnqueue(options.enqueue);
    // The toolkit gets no arguments: every one was read above, and GTK would
    // take a song named like one of its own options for that option.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
