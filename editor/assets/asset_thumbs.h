#pragma once
// Small GPU pictures of image and Aseprite files for the Assets panel's grid
// and the code editor's hover, made on demand (at most three a GUI frame) and
// cached by path until a file operation sets `assetThumbsStale`. Main thread,
// inside a GUI frame.

#include <raylib.h>

#include <cstdint>
#include <string_view>

struct Thumb {
  Texture2D texture{};
  bool ok = false;  // made, with a GPU id
};

// Thumbnails may be at most this many pixels on their longer side.
inline constexpr int THUMB_MAX_SIZE = 128;
// Thumbnails made per GUI frame, shared by every caller.
inline constexpr int THUMB_FRAME_BUDGET = 3;

// The thumbnail of an image or Aseprite file (by its path as given), or null
// while it is not made yet (over this frame's budget) or cannot be made. A
// failed file is not tried again until the cache is emptied.
const Thumb* Asset_Thumbnail(std::string_view path);
// The size an image of w by h pixels is scaled to: the longer side at most
// THUMB_MAX_SIZE, each side at least 1.
void Thumb_Size(int w, int h, int* outW, int* outH);
// How many entries the cache holds (failed ones included).
int64_t Thumb_CachedCount();
// The GUI frame count the budget follows; tests put in their own.
extern int (*thumbFrameProc)();
