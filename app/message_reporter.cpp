/*
 * Routes error text to the installed handler or, when none is set, to a modal wxWidgets box; the
 * missing-instrument report takes the same route.
 */
#include "app/message_reporter.h"

#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/translation.h>

static std::function<void(const wxString&)>& ErrorBoxHandler()
{
    static std::function<void(const wxString&)> handler;
    return handler;
}

void showErrorBox(const wxString& text)
{
    if (ErrorBoxHandler()) {
        ErrorBoxHandler()(text);
        return;
    }
    wxMessageBox(text, "Chorlet", wxOK | wxICON_ERROR, nullptr);
}

void setErrorBoxHandler(std::function<void(const wxString&)> handler)
{
    ErrorBoxHandler() = std::move(handler);
}

void MessageReporter::missingInstruments(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    // The first line in the listener's language; the names as the bank spells them.
    const std::string text = missingInstrumentsMessage(names);
    // The cut keeps the line break itself, so the translated sentence replaces the first line and
    // the names still start below it.
    showErrorBox(_("Not found instrument(s) in bank.") + wxString::FromUTF8(text.substr(text.find('\n'))));
}
