#include "app/dnd.h"

#include "app/main_frame.h"
#include "app/song_search.h"

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>

bool hasSongExtension(const wxString& path)
{
    wxString name = path.AfterLast('/');
    int dot = name.Find('.', true);
    if (dot == wxNOT_FOUND)
        return false;
    return name.Mid(dot + 1).Lower() == "ims";
}

wxArrayString songsFromPaths(const wxArrayString& paths)
{
    wxArrayString songs;
    for (const wxString& path : paths) {
        if (wxFileExists(path)) {
            if (hasSongExtension(path))
                songs.Add(path);
            continue;
        }
        // Neither a file nor a folder that opens: nothing to add. wxDir would
        // report it in a log window otherwise.
        wxLogNull quiet;
        wxDir dir(path);
        if (!dir.IsOpened())
            continue;
        wxArrayString found;
        SongSearch search(found, path);
        dir.Traverse(search, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        for (const wxString& file : found)
            if (hasSongExtension(file))
                songs.Add(file);
    }
    return songs;
}

DnD::DnD(MainFrame* frame) : frame(frame) {}

bool DnD::OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths)
{
    for (const wxString& song : songsFromPaths(paths))
        frame->AddSong(song);
    return true;
}
