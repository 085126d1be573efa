#pragma once
// A texture shared by the nodes that draw it: the GPU texture, its reference
// count and the path it was loaded from, and, when it is packed into an atlas
// page, the region of that page it occupies. (raylib owns the name Texture.)

#include <cstdint>
#include <string>

#include <raylib.h>

struct SharedTexture {
  Texture2D gpu{};     // id 0 without a window or while not loaded
  int64_t refs = 0;
  std::string path;
  Rectangle region{};  // width 0: the whole texture
  int64_t page = 0;    // atlas page + 1; 0 for a texture of its own
  bool opaque = false;  // known to have no transparent texel (drawn without blending)
};

// Whether no pixel of an image is transparent at all: true for formats
// without alpha, a scan of the alpha for 8-bit RGBA and grey-alpha, false for
// other formats (compressed, floating point), which are not looked into.
bool Image_IsOpaque(const Image& image);

// The size drawing uses: the atlas region's when it has a width, else the
// GPU texture's.
Vector2 SharedTexture_Size(const SharedTexture* texture);
// Where drawing reads from: the region's corner when packed, else (0, 0).
Vector2 SharedTexture_SourcePosition(const SharedTexture* texture);

// The one sprite-drawing routine: origin, scale (a negative axis mirrors),
// rotation and optional pixel snapping, one textured quad.
void Texture_DrawScaled(Texture2D texture, Color tint, Vector2 sourcePosition, Vector2 sourceSize, Vector2 position,
                        Vector2 size, Vector2 scale, Vector2 origin, float rotation);
// Pixel snapping of sprite corners (the project's pixel-snap setting).
extern bool Texture_PixelSnap;
