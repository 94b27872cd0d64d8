// The art of the transport strip and the position strip: round, light-blue
// buttons on a soft grey-blue gradient, a volume wedge and a position groove.
//
// The controls paint their images without masks, so every image carries the
// background it will stand on: a button's corners repeat the strip's gradient
// rows at the height where the strip places the button, and a thumb's corners
// repeat the track it slides on.

#include "tools/artgen/art_set.h"

#include <algorithm>
#include <cmath>

namespace {

// Heights where the button strip places its images: the 23-pixel buttons stand
// 4 pixels down, Play at the top, the volume track centred on Play.
constexpr int StripHeight = 39;
constexpr int SmallButtonTop = 4;
constexpr int PlayTop = 0;
constexpr int VolumeTop = (32 - 14) / 2;

// The position strip's plain colour.
const Rgb PanelColour = hexColour("#DDE1E6");

Rgb stripRow(int y)
{
    if (y <= 0)
        return hexColour("#C3CBD5");  // seam to the strip above
    if (y == 1)
        return hexColour("#F8FAFC");  // light edge
    float t = static_cast<float>(y - 2) / static_cast<float>(StripHeight - 3);
    return mix(hexColour("#EEF2F6"), hexColour("#D0D8E1"), t);
}

Canvas stripBackground(int width, int height, int top)
{
    Canvas c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.set(x, y, stripRow(top + y));
    return c;
}

enum class Look { Normal, Hover, Pressed };

struct ButtonColours {
    Rgb border, faceTop, faceBottom, glyph;
    float gloss;
    float shift;  // the glyph sinks when pressed
};

ButtonColours coloursFor(Look look)
{
    switch (look) {
    case Look::Hover:
        return {hexColour("#3B8CC4"),
                hexColour("#FFFFFF"),
                hexColour("#A8E5F6"),
                hexColour("#124F7A"),
                0.45f,
                0.0f};
    case Look::Pressed:
        return {hexColour("#2B6A99"),
                hexColour("#8ECBEA"),
                hexColour("#DDF3FB"),
                hexColour("#0C3A5E"),
                0.0f,
                1.0f};
    case Look::Normal:
    default:
        return {hexColour("#7D93AC"),
                hexColour("#FFFFFF"),
                hexColour("#CDDAE7"),
                hexColour("#34506E"),
                0.55f,
                0.0f};
    }
}

using Glyph = Shape (*)(float cx, float cy, float size);

Shape previousGlyph(float cx, float cy, float size)
{
    const float s = size * 0.8f;  // two triangles and a bar need room inside the ring
    const float h = s * 0.3f;
    Shape bar = roundRect(cx - s * 0.31f, cy - h, cx - s * 0.22f, cy + h, 0.3f);
    Shape a = polygon({{cx - s * 0.22f, cy}, {cx + s * 0.04f, cy - h}, {cx + s * 0.04f, cy + h}});
    Shape b = polygon({{cx + s * 0.02f, cy}, {cx + s * 0.28f, cy - h}, {cx + s * 0.28f, cy + h}});
    return unite(bar, unite(a, b));
}

Shape nextGlyph(float cx, float cy, float s)
{
    Shape mirrored = previousGlyph(0.0f, cy, s);
    return [=](float x, float y) { return mirrored(cx - x, y); };
}

Shape stopGlyph(float cx, float cy, float s)
{
    float h = s * 0.19f;
    return roundRect(cx - h, cy - h, cx + h, cy + h, 0.9f);
}

Shape playGlyph(float cx, float cy, float s)
{
    // Pushed right a little: a triangle's weight sits left of its box centre.
    float h = s * 0.22f, x = cx + s * 0.04f;
    return polygon({{x - h * 0.85f, cy - h}, {x - h * 0.85f, cy + h}, {x + h * 1.05f, cy}});
}

Shape openGlyph(float cx, float cy, float s)
{
    float h = s * 0.22f;
    Shape roof =
        polygon({{cx, cy - h * 1.15f}, {cx + h * 1.05f, cy + h * 0.15f}, {cx - h * 1.05f, cy + h * 0.15f}});
    Shape bar = roundRect(cx - h * 1.05f, cy + h * 0.5f, cx + h * 1.05f, cy + h * 0.95f, 0.4f);
    return unite(roof, bar);
}

// A round button of the given diameter on the strip, drawn into a canvas of
// width x diameter whose top row stands at `top` in the strip.
Canvas button(int width, int diameter, int top, Glyph glyph, Look look)
{
    Canvas c = stripBackground(width, diameter, top);
    const ButtonColours k = coloursFor(look);
    const float cx = diameter / 2.0f, cy = diameter / 2.0f;
    const float r = diameter / 2.0f - (diameter > 24 ? 1.2f : 0.6f);

    if (look != Look::Pressed)
        c.draw(circle(cx, cy + 0.8f, r), hexColour("#8E9DAF"), 0.30f);
    c.draw(circle(cx, cy, r), k.border);
    Shape face = circle(cx, cy, r - 1.1f);
    c.draw(face, vertical(cy - r, k.faceTop, cy + r, k.faceBottom));
    if (look == Look::Pressed) {
        // An inner shadow along the top edge reads as pushed in.
        c.draw(subtract(face, circle(cx, cy + 1.3f, r - 1.1f)), hexColour("#4C7FA6"), 0.35f);
    }
    if (k.gloss > 0.0f) {
        Shape shine = intersect(face, circle(cx, cy - r * 0.55f, r * 0.78f));
        c.draw(shine, hexColour("#FFFFFF"), k.gloss);
    }
    const float size = static_cast<float>(diameter) * (diameter > 24 ? 0.92f : 1.0f);
    Shape mark = glyph(cx + k.shift * 0.5f, cy + k.shift * 0.5f, size);
    // A one-pixel light emboss under the glyph keeps it crisp on the gradient.
    c.draw(offset(mark, 0.0f, 0.8f), hexColour("#FFFFFF"), look == Look::Pressed ? 0.25f : 0.6f);
    c.draw(mark, k.glyph);
    return c;
}

void addButton(ArtSet& art, const char* name, int diameter, int top, Glyph glyph, int pressedWidth)
{
    const std::string base = name;
    art.push_back({base + "Normal", button(diameter, diameter, top, glyph, Look::Normal)});
    art.push_back({base + "Hover", button(diameter, diameter, top, glyph, Look::Hover)});
    art.push_back({base + "Pressed", button(pressedWidth, diameter, top, glyph, Look::Pressed)});
}

// The volume track: a wedge that is thickest at the loud (left) end, since the
// slider's maximum lies on the left.
Canvas volumeTrack()
{
    Canvas c = stripBackground(120, 14, VolumeTop);
    const float left = 4.0f, right = 116.0f, base = 10.5f;
    Shape outer =
        polygon({{left, base - 7.5f}, {right, base - 1.2f}, {right, base + 0.8f}, {left, base + 0.8f}});
    Shape inner = polygon({{left + 1.0f, base - 6.4f},
                           {right - 1.4f, base - 0.6f},
                           {right - 1.4f, base - 0.1f},
                           {left + 1.0f, base - 0.1f}});
    c.draw(outer, hexColour("#8AA0B8"));
    c.draw(inner, [=](float x, float) {
        return mix(hexColour("#4FB0DE"), hexColour("#C6EEF9"), (x - left) / (right - left));
    });
    return c;
}

Canvas knob(int width, int height, Rgb border, Rgb top, Rgb bottom, Rgb grip, const Canvas& under, int underX,
            int underY)
{
    Canvas c(width, height);
    c.blit(under, -underX, -underY);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    c.draw(roundRect(0.0f, 0.0f, w, h, 1.6f), border);
    c.draw(roundRect(1.0f, 1.0f, w - 1.0f, h - 1.0f, 1.0f), vertical(1.0f, top, h - 1.0f, bottom));
    c.draw(roundRect(w / 2.0f - 0.5f, 2.0f, w / 2.0f + 0.5f, h - 2.0f, 0.0f), grip);
    return c;
}

Canvas positionTrack()
{
    Canvas c(544, 15);
    c.draw([](float, float) { return true; }, PanelColour);
    // The groove runs under the whole travel of the thumb's centre (9 .. 534).
    c.draw(roundRect(3.0f, 5.5f, 541.0f, 9.5f, 2.0f), hexColour("#98ABBF"));
    c.draw(roundRect(4.0f, 6.5f, 540.0f, 8.5f, 1.0f),
           vertical(6.5f, hexColour("#9FDDF2"), 8.5f, hexColour("#D4F2FB")));
    // Ticks at every tenth of the range, below the thumb's reach.
    for (int k = 0; k <= 10; ++k) {
        float x = std::floor(534.0f - 52.5f * static_cast<float>(k)) + 0.5f;
        float length = (k % 5 == 0) ? 2.0f : 1.0f;
        c.draw(roundRect(x - 0.5f, 12.0f, x + 0.5f, 12.0f + length, 0.0f), hexColour("#A9B6C4"));
    }
    return c;
}

}  // namespace

ArtSet drawPanelArt()
{
    ArtSet art;
    addButton(art, "PreviousButton", 23, SmallButtonTop, previousGlyph, 23);
    addButton(art, "StopButton", 23, SmallButtonTop, stopGlyph, 23);
    addButton(art, "PlayButton", 32, PlayTop, playGlyph, 32);
    addButton(art, "NextButton", 23, SmallButtonTop, nextGlyph, 23);
    addButton(art, "OpenButton", 23, SmallButtonTop, openGlyph, 24);

    art.push_back({"ButtonStripTile", stripBackground(10, StripHeight, 0)});

    const Canvas volume = volumeTrack();
    art.push_back({"VolumeTrack", volume});
    // The thumb stands 2 pixels down in the track; it is square so that it
    // fits every part of the wedge it slides over.
    const Canvas flat = stripBackground(8, 9, VolumeTop + 2);
    art.push_back({"VolumeThumb", knob(8, 9, hexColour("#4A7699"), hexColour("#FFFFFF"), hexColour("#BFD3E6"),
                                       hexColour("#6F8FAE"), flat, 0, 0)});
    art.push_back({"VolumeThumbActive", knob(8, 9, hexColour("#1E6496"), hexColour("#F2FBFF"),
                                             hexColour("#74CBEE"), hexColour("#1E6496"), flat, 0, 0)});

    const Canvas track = positionTrack();
    // The thumbs stand 4 pixels down; their corners show the groove's middle.
    art.push_back({"PositionTrack", track});
    art.push_back({"PositionThumb", knob(14, 7, hexColour("#2F6F9E"), hexColour("#FFFFFF"),
                                         hexColour("#9ED6F0"), hexColour("#5A8FB5"), track, 272, 4)});
    art.push_back({"PositionThumbActive", knob(14, 8, hexColour("#1B5C8C"), hexColour("#F0FAFF"),
                                               hexColour("#5FC0E8"), hexColour("#1B5C8C"), track, 272, 4)});
    return art;
}
