#pragma once
// The playlist's drop target: song files and folders dropped on the list.

#include <wx/dnd.h>

class MainFrame;

// True if the text after the last dot of the path's file name is "ims" in any
// letter case (SONG.IMS, song.Ims; not song.ims.bak).
bool hasSongExtension(const wxString& path);

class DnD : public wxFileDropTarget {
public:
    // frame is not owned; it receives the dropped songs through AddSong.
    explicit DnD(MainFrame* frame);

    // Adds each dropped song file, and every song file found at any depth below
    // each dropped folder, in the order given. Other paths add nothing.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override;

    MainFrame* frame;
};

// The song files a drop of these paths adds, in order: what OnDropFiles hands to
// AddSong (the command line takes the same route).
wxArrayString songsFromPaths(const wxArrayString& paths);
