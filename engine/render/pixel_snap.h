#pragma once
// Pixel snapping: with the project's "pixel_snap" video option on, every 2D
// camera the engine builds is moved so that its target falls on a whole
// screen pixel, which keeps pixel art from shimmering as the camera moves.

#include <raylib.h>

// The project's pixel options, filled when a project is loaded.
struct Render_PixelSettings {
  bool sharp_scaling = false;  // a player scales the game's canvas nearest-neighbour
  bool integer_scaling = false;  // ... and by a whole number
  bool pixel_snap = false;
  bool smooth_camera = false;
};
extern Render_PixelSettings renderPixel;

// Snaps the camera in place while `pixel_snap` is on: the target to whole
// screen pixels at the camera's zoom (0 counts as 1), the offset to whole
// pixels, halves away from zero. Rotation and zoom stay. Nil is ignored.
void Pixel_SnapCamera(Camera2D* camera);
