/*
 * Draws the window icon into a raylib image with primitive fills, then hands it to the open
 * window; the set procedure makes the image, sets it and unloads it straight away.
 */
#include "editor/shell/window_icon.h"

#include <initializer_list>

namespace {

constexpr int ICON_PX = 64;
constexpr int CORNER_PX = 12;
constexpr Color ICON_ACCENT{0x5c, 0x8d, 0xff, 255};

}  // namespace

Image WindowIcon_Image() {
  Image image = GenImageColor(ICON_PX, ICON_PX, BLANK);
  // The rounded square: two crossing bands and four corner discs.
  ImageDrawRectangle(&image, CORNER_PX, 2, ICON_PX - 2 * CORNER_PX, ICON_PX - 4, ICON_ACCENT);
  ImageDrawRectangle(&image, 2, CORNER_PX, ICON_PX - 4, ICON_PX - 2 * CORNER_PX, ICON_ACCENT);
  for (const int cx : {CORNER_PX, ICON_PX - 1 - CORNER_PX}) {
    for (const int cy : {CORNER_PX, ICON_PX - 1 - CORNER_PX}) ImageDrawCircle(&image, cx, cy, CORNER_PX - 2, ICON_ACCENT);
  }
  // The "T": its bar and its stem.
  ImageDrawRectangle(&image, 16, 15, 32, 8, WHITE);
  ImageDrawRectangle(&image, 28, 15, 8, 34, WHITE);
  return image;
}

void WindowIcon_Set() {
  // Without a window nothing is drawn or set.
  if (!IsWindowReady()) return;
  Image icon = WindowIcon_Image();
  SetWindowIcon(icon);
  UnloadImage(icon);
}
