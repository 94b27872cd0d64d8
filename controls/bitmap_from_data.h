#pragma once
// Decodes an image file held in memory (the program's embedded BMP art).

#include <cstddef>

class wxBitmap;

// The format is detected from the bytes; the bitmap has the screen's depth.
// Undecodable data gives an invalid bitmap (IsOk() false), never a crash.
wxBitmap BitmapFromData(const unsigned char* data, int length);
