#include "app/message_reporter.h"

#include <wx/msgdlg.h>
#include <wx/string.h>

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
    showErrorBox(wxString::FromUTF8(missingInstrumentsMessage(names)));
}
