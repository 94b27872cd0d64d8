#pragma once
// The main window's own art: the window icon and the playlist's two row marks,
// kept as BMP files in memory and turned into bitmaps through BitmapFromData.

#include <vector>

// 16 x 16, 32 bits per pixel with alpha.
const std::vector<unsigned char>& windowIconBmp();
// 16 x 16, 24 bits per pixel: a row that is not playing, and the playing row.
const std::vector<unsigned char>& idleMarkBmp();
const std::vector<unsigned char>& playingMarkBmp();
