/*
 * Takes a drop as raw URI-list bytes, decodes them into local paths and passes those to the frame.
 * OnData fetches the bytes; DropUriList does the rest and reports whether any path came out.
 */
#include "app/dnd.h"

#include "app/main_frame.h"

#include <wx/dataobj.h>

#include <glib.h>

namespace {

// The drag data as the desktop sends it, bytes untouched: wx's own file data
// object would turn each name into text first.
class UriListData : public wxCustomDataObject {
public:
    UriListData() : wxCustomDataObject(wxDataFormat("text/uri-list")) {}
};

}  // namespace

std::vector<std::string> pathsFromUriList(const std::string& uriList)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        start = end + 1;
        // Splitting at LF leaves the CR of a CR LF ending, and a trailing NUL may remain.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // GLib returns null for a URI it cannot turn into a local path.
        if (gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    return paths;
}

DnD::DnD(MainFrame* frame) : frame(frame)
{
    // The drop target owns this object and deletes it.
    SetDataObject(new UriListData);
}

wxDragResult DnD::OnData(wxCoord, wxCoord, wxDragResult defaultResult)
{
    // Fills the data object, so it must come before the bytes are read.
    if (!GetData())
        return wxDragNone;
    auto* data = static_cast<UriListData*>(GetDataObject());
    const std::string uriList(static_cast<const char*>(data->GetData()), data->GetSize());
    return DropUriList(uriList) ? defaultResult : wxDragNone;
}

bool DnD::DropUriList(const std::string& uriList)
{
    std::vector<std::string> paths = pathsFromUriList(uriList);
    if (paths.empty())
        return false;
    frame->AddPaths(std::move(paths));
    return true;
}
