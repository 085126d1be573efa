/*
 * Gives the drawn size and source corner of a shared texture (its atlas region when it has one,
 * else the whole GPU texture), checks a decoded image for transparency, and turns a sprite's
 * origin, mirroring, scale, rotation and pixel snapping into one DrawTexturePro call.
 */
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

bool Image_IsOpaque(const Image& image) {
  if (!image.data || image.width <= 0 || image.height <= 0) return false;
  const size_t pixels = (size_t)image.width * (size_t)image.height;  // the first mipmap level
  const auto* bytes = static_cast<const unsigned char*>(image.data);
  size_t stride = 0;
  switch (image.format) {
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
    case PIXELFORMAT_UNCOMPRESSED_R5G6B5:
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
      return true;
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
      stride = 2;
      break;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
      stride = 4;
      break;
    default:
      return false;
  }
  // Starts at the last byte of the first pixel, which is the alpha byte in both grey-alpha and
  // RGBA; with stride 4 it reads bytes 3, 7, 11 and so on.
  for (size_t i = stride - 1; i < pixels * stride; i += stride) {
    if (bytes[i] != 255) return false;
  }
  return true;
}

void Texture_DrawScaled(Texture2D texture, Color tint, Vector2 sourcePosition, Vector2 sourceSize, Vector2 position,
                        Vector2 size, Vector2 scale, Vector2 origin, float rotation) {
  // A negative scale negates the source width, which raylib draws mirrored, and reflects the
  // origin inside the size so the sprite turns about the same point: size 16 with origin 4 becomes
  // origin 12.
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
  // Moves the position so the top-left corner cx = position − scale·origin lands on a whole pixel:
  // cx 10.6 adds 0.4. Rotated sprites are left unsnapped.
  if (Texture_PixelSnap && rotation == 0) {
    float cx = position.x - scale.x * origin.x, cy = position.y - scale.y * origin.y;
    position.x += std::round(cx) - cx;  // halves away from zero
    position.y += std::round(cy) - cy;
  }
  Rectangle source{sourcePosition.x, sourcePosition.y, sourceSize.x, sourceSize.y};
  // The destination keeps the unshifted position because DrawTexturePro subtracts the scaled
  // origin itself.
  Rectangle dest{position.x, position.y, size.x * scale.x, size.y * scale.y};
  DrawTexturePro(texture, source, dest, Vector2{origin.x * scale.x, origin.y * scale.y}, rotation, tint);
}
