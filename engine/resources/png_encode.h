#pragma once
// PNG files from 8-bit RGBA pixels, through libpng's simplified writer
// (smaller and faster than the image library's own writer).

#include <cstdint>
#include <string>

// The PNG bytes of width x height RGBA pixels, rows top first; empty on
// failure. `fast` trades size for speed.
std::string Png_EncodeRgba(const uint8_t* rgba, int width, int height, bool fast);
