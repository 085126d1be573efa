#include "engine/resources/shared_texture.h"

#include <cmath>

bool Texture_PixelSnap = false;

Vector2 SharedTexture_Size(const SharedTexture* t) {
  if (!t) return Vector2{0, 0};
  if (t->region.width > 0) return Vector2{t->region.width, t->region.height};
  return Vector2{(float)t->gpu.width, (float)t->gpu.height};
}

Vector2 SharedTexture_SourcePosition(const SharedTexture* t) {
  if (!t || t->region.width <= 0) return Vector2{0, 0};
  return Vector2{t->region.x, t->region.y};
}

void Texture_DrawScaled(Texture2D texture, Color tint, Vector2 sourcePosition, Vector2 sourceSize, Vector2 position,
                        Vector2 size, Vector2 scale, Vector2 origin, float rotation) {
  if (scale.x < 0) {
    origin.x = size.x - origin.x;
    sourceSize.x = -sourceSize.x;
    scale.x = -scale.x;
  }
  if (scale.y < 0) {
    origin.y = size.y - origin.y;
    sourceSize.y = -sourceSize.y;
    scale.y = -scale.y;
  }
  if (Texture_PixelSnap && rotation == 0) {
    float cx = position.x - scale.x * origin.x, cy = position.y - scale.y * origin.y;
    position.x += std::round(cx) - cx;  // halves away from zero
    position.y += std::round(cy) - cy;
  }
  Rectangle source{sourcePosition.x, sourcePosition.y, sourceSize.x, sourceSize.y};
  Rectangle dest{position.x, position.y, size.x * scale.x, size.y * scale.y};
  DrawTexturePro(texture, source, dest, Vector2{origin.x * scale.x, origin.y * scale.y}, rotation, tint);
}
