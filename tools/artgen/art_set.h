#pragma once
// The named images one art source draws; the generator embeds them in the
// program under these names.

#include "tools/artgen/canvas.h"

#include <string>
#include <vector>

struct ArtImage {
    std::string name;  // a C++ identifier
    Canvas canvas;
};

using ArtSet = std::vector<ArtImage>;

// Drawn by the art source of the transport and position panels.
ArtSet drawPanelArt();

// Drawn by the art source of the meter strip and the lyrics bar.
ArtSet drawDisplayArt();
