#include "app/main_app.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // The paths as the file system spells them, before the toolkit turns the
    // command line into text.
    MainApp::SetArguments(std::vector<std::string>(argv + 1, argv + argc));
    return wxEntry(argc, argv);
}
