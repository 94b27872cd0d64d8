#pragma once
// Collects every file below a folder, at any depth, for a drop on the playlist.

#include <wx/dir.h>

#include <set>
#include <string>

class wxArrayString;

class SongSearch : public wxDirTraverser {
public:
    // files is owned by the caller and receives the paths in traversal order.
    // root is the folder being traversed; it counts as already entered.
    SongSearch(wxArrayString& files, const wxString& root);

    wxDirTraverseResult OnFile(const wxString& path) override;
    // Enters every subfolder once. A folder reached again through a symbolic
    // link (a link to an ancestor would otherwise recurse until the path is
    // too long, and two such links multiply the work at each level) is skipped.
    wxDirTraverseResult OnDir(const wxString& path) override;

    wxArrayString& files;

private:
    std::set<std::string> entered;
};
