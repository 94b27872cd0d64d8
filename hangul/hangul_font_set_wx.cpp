// The wx half of HangulFontSet: paints a line image on a device context.

#include "hangul/hangul_font_set.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/image.h>

namespace {

HangulColour toHangulColour(const wxColour& colour)
{
    if (!colour.IsOk())
        return {};
    return {colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
}

}  // namespace

void HangulFontSet::drawText(wxDC& dc, int x, int y, const char* text, const wxColour& foreground,
                             const wxColour& background) const
{
    const HangulLineImage line = renderLine(text, toHangulColour(foreground), toHangulColour(background));
    if (line.width == 0)
        return;

    // wxImage holds straight (not premultiplied) alpha and the toolkit
    // premultiplies again when it makes the native surface, so the line's
    // colours are divided back by their alpha here.
    wxImage picture(line.width, line.height, false);
    if (!picture.IsOk())
        return;
    picture.InitAlpha();
    unsigned char* rgb = picture.GetData();
    unsigned char* alpha = picture.GetAlpha();
    if (rgb == nullptr || alpha == nullptr)
        return;
    const size_t pixels = static_cast<size_t>(line.width) * line.height;
    for (size_t p = 0; p < pixels; ++p) {
        const unsigned a = line.rgba[p * 4 + 3];
        for (int k = 0; k < 3; ++k) {
            const unsigned c = line.rgba[p * 4 + k];
            const unsigned straight = a == 0 ? 0 : (c * 255 + a / 2) / a;
            rgb[p * 3 + k] = static_cast<unsigned char>(straight > 255 ? 255 : straight);
        }
        alpha[p] = static_cast<unsigned char>(a);
    }

    const wxBitmap bitmap(picture, 32);
    if (!bitmap.IsOk())
        return;
    dc.DrawBitmap(bitmap, x, y, true);
}
