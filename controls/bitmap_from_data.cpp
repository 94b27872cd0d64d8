#include "controls/bitmap_from_data.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

wxBitmap BitmapFromData(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0)
        return wxBitmap();
    wxMemoryInputStream stream(data, static_cast<size_t>(length));
    wxImage image;
    {
        // A broken image is reported by the invalid result, not by a log window.
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1))
            return wxBitmap();
    }
    return wxBitmap(image, -1);
}
