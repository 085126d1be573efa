#include "engine/render/pixel_snap.h"

#include <cmath>

#include "engine/core/services.h"
#include "engine/resources/shared_texture.h"

Render_PixelSettings renderPixel;

void Pixel_SnapCamera(Camera2D* camera) {
  if (!camera || !renderPixel.pixel_snap) return;
  float z = camera->zoom > 0.0001f ? camera->zoom : 1.0f;
  // std::round rounds halves away from zero.
  camera->target.x = std::round(camera->target.x * z) / z;
  camera->target.y = std::round(camera->target.y * z) / z;
  camera->offset.x = std::round(camera->offset.x);
  camera->offset.y = std::round(camera->offset.y);
}

// The project's pixel options last as long as its game.
const Engine_Service PIXEL_SNAP_SERVICE{
    .name = "pixel snap",
    .shutdown =
        [](Game*) {
          renderPixel = Render_PixelSettings{};
          Texture_PixelSnap = false;
        },
};
