// The art of the top of the window: the LED meter's face with its small
// repeat and play-mode buttons and side pieces, and the lyrics bar.
//
// Like the panels' art, every image carries the colour it stands on, since the
// controls paint without masks: the small buttons repeat the flat recess of the
// meter face where they sit, the side pieces and the lyrics bar's corners the
// window's plain panel colour.

#include "tools/artgen/art_set.h"

#include <cmath>

namespace {

const Rgb PanelColour = hexColour("#DDE1E6");
const Rgb RecessColour = hexColour("#E4EAF0");
const Rgb LightBlue = hexColour("#A8E5F6");
const Rgb DeepBlue = hexColour("#0F639C");

constexpr int MeterWidth = 405;
constexpr int MeterHeight = 74;

Shape everywhere()
{
    return [](float, float) { return true; };
}

// The LED columns are drawn from (67, 60) upwards 40 rows and 272 pixels to the
// right, so the dark display window frames that area with a small margin.
Canvas meterFace()
{
    Canvas c(MeterWidth, MeterHeight);
    c.draw(everywhere(), PanelColour);
    const float w = MeterWidth, h = MeterHeight;
    c.draw(roundRect(0.5f, 1.5f, w - 0.5f, h - 1.5f, 9.0f), hexColour("#9FB2C6"));
    c.draw(roundRect(1.5f, 2.5f, w - 1.5f, h - 2.5f, 8.0f),
           vertical(2.5f, hexColour("#FAFCFE"), h - 2.5f, hexColour("#D3DCE6")));
    // Recess for the two small buttons at (20, 25) and (20, 45).
    c.draw(roundRect(13.0f, 19.0f, 59.0f, 62.0f, 4.0f), hexColour("#C5D1DD"));
    c.draw(roundRect(14.0f, 20.0f, 58.0f, 61.0f, 3.5f), RecessColour);
    // The display window.
    c.draw(roundRect(61.0f, 12.0f, 345.0f, 68.0f, 5.0f), hexColour("#2B6A99"));
    c.draw(roundRect(62.0f, 13.0f, 344.0f, 67.0f, 4.5f),
           vertical(13.0f, hexColour("#0B2E4A"), 67.0f, hexColour("#164C75")));
    c.draw(roundRect(63.0f, 13.5f, 343.0f, 20.0f, 4.0f), hexColour("#FFFFFF"), 0.06f);
    // A speaker grille to the right of the display.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            const float x = 359.0f + 9.0f * col, y = 22.0f + 9.0f * row;
            c.draw(circle(x, y + 0.6f, 2.3f), hexColour("#FFFFFF"), 0.8f);
            c.draw(circle(x, y, 2.3f), hexColour("#8FA3B8"));
        }
    return c;
}

enum class Look { Normal, Hover, Pressed };

// A pill-shaped 32 x 11 button standing on the recess.
Canvas pill(const Shape& glyph, Look look)
{
    Canvas c(32, 11);
    c.draw(everywhere(), RecessColour);
    const bool hover = look == Look::Hover;
    c.draw(roundRect(0.5f, 0.5f, 31.5f, 10.5f, 5.0f), hover ? hexColour("#3B8CC4") : hexColour("#7D93AC"));
    c.draw(roundRect(1.5f, 1.5f, 30.5f, 9.5f, 4.0f),
           vertical(1.5f, hexColour("#FFFFFF"), 9.5f, hover ? LightBlue : hexColour("#CDDAE7")));
    c.draw(glyph, hover ? hexColour("#124F7A") : hexColour("#34506E"));
    return c;
}

// Glyphs inside a pill: about 7 pixels high, centred on (16, 5.5).
Shape loopArrow()
{
    Shape ring =
        subtract(roundRect(9.0f, 2.5f, 23.0f, 8.5f, 3.0f), roundRect(10.2f, 3.7f, 21.8f, 7.3f, 1.8f));
    Shape gap = roundRect(17.0f, 7.0f, 20.0f, 9.0f, 0.0f);
    Shape head = polygon({{16.0f, 5.9f}, {19.2f, 7.9f}, {16.0f, 9.9f}});
    return unite(subtract(ring, gap), head);
}

Shape loopOne()
{
    Shape one = roundRect(15.4f, 4.0f, 16.8f, 7.0f, 0.0f);
    return unite(loopArrow(), one);
}

Shape straightArrow()
{
    Shape shaft = roundRect(9.0f, 4.9f, 19.5f, 6.1f, 0.0f);
    Shape head = polygon({{19.0f, 2.8f}, {22.8f, 5.5f}, {19.0f, 8.2f}});
    Shape stop = roundRect(23.2f, 2.5f, 24.4f, 8.5f, 0.0f);
    return unite(unite(shaft, head), stop);
}

Shape playModeGlyph()
{
    Shape play = polygon({{9.5f, 2.5f}, {9.5f, 8.5f}, {14.5f, 5.5f}});
    Shape lines =
        unite(roundRect(16.5f, 2.6f, 23.0f, 3.6f, 0.0f),
              unite(roundRect(16.5f, 5.0f, 23.0f, 6.0f, 0.0f), roundRect(16.5f, 7.4f, 23.0f, 8.4f, 0.0f)));
    return unite(play, lines);
}

// A 45 x 31 side piece on the panel colour: a small rounded plate.
Canvas sidePlate(Look look, bool withNote)
{
    Canvas c(45, 31);
    c.draw(everywhere(), PanelColour);
    const bool hover = look == Look::Hover, pressed = look == Look::Pressed;
    c.draw(roundRect(0.5f, 0.5f, 44.5f, 30.5f, 6.0f),
           hover || pressed ? hexColour("#3B8CC4") : hexColour("#9FB2C6"));
    Rgb top = pressed ? hexColour("#A9D7EE") : hexColour("#FAFCFE");
    Rgb bottom = pressed ? hexColour("#E2F4FB") : (hover ? LightBlue : hexColour("#D3DCE6"));
    c.draw(roundRect(1.5f, 1.5f, 43.5f, 29.5f, 5.0f), vertical(1.5f, top, 29.5f, bottom));
    if (withNote) {
        const float s = pressed ? 0.6f : 0.0f;
        Shape head = [=](float x, float y) {
            const float dx = (x - 19.0f - s) / 4.2f, dy = (y - 20.5f - s) / 3.0f;
            return dx * dx + dy * dy <= 1.0f;
        };
        Shape stem = roundRect(21.6f + s, 8.0f + s, 23.0f + s, 20.5f + s, 0.0f);
        Shape flag = polygon(
            {{23.0f + s, 8.0f + s}, {28.5f + s, 11.5f + s}, {28.5f + s, 14.0f + s}, {23.0f + s, 11.0f + s}});
        c.draw(unite(head, unite(stem, flag)), hover || pressed ? DeepBlue : hexColour("#5D7893"));
    } else {
        for (int k = 0; k < 3; ++k) {
            const float y = 10.0f + 5.0f * k;
            c.draw(roundRect(10.0f, y + 0.8f, 35.0f, y + 2.0f, 0.6f), hexColour("#FFFFFF"), 0.8f);
            c.draw(roundRect(10.0f, y, 35.0f, y + 1.2f, 0.6f), hexColour("#A3B4C6"));
        }
    }
    return c;
}

// The lyrics bar: rounded, light blue, a dark-blue frame with a lighter line
// inside it; the corners show the panel colour it stands on.
Canvas lyricsBar()
{
    Canvas c(594, 40);
    c.draw(everywhere(), PanelColour);
    c.draw(roundRect(0.0f, 0.0f, 594.0f, 40.0f, 12.0f), hexColour("#3B81A9"));
    c.draw(roundRect(1.0f, 1.0f, 593.0f, 39.0f, 11.0f), hexColour("#97CEDD"));
    c.draw(roundRect(2.0f, 2.0f, 592.0f, 38.0f, 10.0f), LightBlue);
    return c;
}

}  // namespace

ArtSet drawDisplayArt()
{
    ArtSet art;
    art.push_back({"MeterBackground", meterFace()});
    art.push_back({"MeterSideImage", sidePlate(Look::Normal, false)});
    art.push_back({"MeterSideButtonNormal", sidePlate(Look::Normal, true)});
    art.push_back({"MeterSideButtonHover", sidePlate(Look::Hover, true)});
    art.push_back({"MeterSideButtonPressed", sidePlate(Look::Pressed, true)});
    art.push_back({"PlayModeNormal", pill(playModeGlyph(), Look::Normal)});
    art.push_back({"PlayModeHover", pill(playModeGlyph(), Look::Hover)});
    art.push_back({"RepeatAllNormal", pill(loopArrow(), Look::Normal)});
    art.push_back({"RepeatAllHover", pill(loopArrow(), Look::Hover)});
    art.push_back({"NoRepeatNormal", pill(straightArrow(), Look::Normal)});
    art.push_back({"NoRepeatHover", pill(straightArrow(), Look::Hover)});
    art.push_back({"RepeatThisNormal", pill(loopOne(), Look::Normal)});
    art.push_back({"RepeatThisHover", pill(loopOne(), Look::Hover)});
    art.push_back({"LyricsBar", lyricsBar()});
    return art;
}
