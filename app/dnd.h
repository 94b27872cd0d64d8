#pragma once
// The playlist's drop target: files and folders dropped on the list. The
// desktop hands them over as a list of file URIs, which are turned back into
// the file system's bytes here, never into text.

#include <wx/dnd.h>

#include <string>
#include <vector>

class MainFrame;

// The local files a text/uri-list names, in order, as the file system's
// bytes: one URI a line (CR LF or LF), comment lines (#) and URIs that name
// no local file left out.
std::vector<std::string> pathsFromUriList(const std::string& uriList);

class DnD : public wxDropTarget {
public:
    // frame is not owned; it receives the dropped files and folders through
    // AddPaths, which lists every song among them and below the folders.
    explicit DnD(MainFrame* frame);

    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
    // What a drop of this URI list does; true when it named any file.
    bool DropUriList(const std::string& uriList);

    MainFrame* frame;
};
