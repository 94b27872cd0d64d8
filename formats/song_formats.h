#pragma once
// Which format a song file is read as, and an empty song of that format.

#include "formats/song.h"

#include <memory>
#include <string>

// The format a song file is read as, by its extension: "rol" in any letter
// case is a ROL song, anything else an IMS song.
SongFormat songFormatOf(const std::string& path);

// An empty song of the format, or null when memory runs out.
std::unique_ptr<Song> makeSong(SongFormat format);
