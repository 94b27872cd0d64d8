#include "app/window_translations.h"

#include "base/translation.h"
#include "engine/data_paths.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include <clocale>

void startWindowTranslations()
{
    const std::string folder = localeFolder();
    const bool translating = startTranslations(folder);
    // The messages (startTranslations) and the character type follow the
    // locale: Pango picks its fonts by the locale's language, so Korean text
    // gets a Korean font first. Numbers, times and sorting keep the C
    // locale's forms that wx starts with.
    std::setlocale(LC_CTYPE, "");
    if (!folder.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString(folder.c_str(), *wxConvFileName));
    wxTranslations* translations = new wxTranslations;
    wxTranslations::Set(translations);
    // wx would choose the language from the environment alone; gettext
    // translates nothing where the system lacks the locale, and the window
    // follows it, so it never shows two languages at once.
    if (!translating)
        translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
    // The toolkit's own texts (stock buttons, standard dialogs) where the
    // system has them, then the player's.
    translations->AddStdCatalog();
    translations->AddCatalog(TextDomain, wxLANGUAGE_ENGLISH_US);
}
