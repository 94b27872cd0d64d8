#include "app/song_search.h"

#include <wx/arrstr.h>

#include <climits>
#include <cstdlib>

// The folder's real location, with every link resolved; empty if it cannot be
// resolved (a dangling or looping link, or a folder that could not be read).
static std::string RealFolder(const wxString& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.fn_str(), resolved) == nullptr)
        return std::string();
    return resolved;
}

SongSearch::SongSearch(wxArrayString& files, const wxString& root) : files(files)
{
    std::string real = RealFolder(root);
    if (!real.empty())
        entered.insert(real);
}

wxDirTraverseResult SongSearch::OnFile(const wxString& path)
{
    files.Add(path);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult SongSearch::OnDir(const wxString& path)
{
    std::string real = RealFolder(path);
    if (real.empty())
        return wxDIR_IGNORE;
    return entered.insert(real).second ? wxDIR_CONTINUE : wxDIR_IGNORE;
}
