// The game's texture services as scene flow uses them.
#include "engine/game.h"
#include "engine/shared_texture.h"

// Always gives null, so callers never get a preloaded texture here.
SharedTexture* Game_TakeLoadedTexture(Game*, const std::string&) { return nullptr; }

// The new texture starts with a single reference, owned by the caller.
SharedTexture* Game_TextureFromImage(Game*, const std::string& path, Image image) {
  auto* texture = new SharedTexture();
  texture->gpu = LoadTextureFromImage(image);
  texture->path = path;
  texture->refs = 1;
  return texture;
}

void Game_ReleaseTexture(Game*, SharedTexture* texture) {
  // The GPU texture is unloaded only while a window exists, but the record is deleted in either
  // case.
  if (!texture || --texture->refs > 0) return;
  if (texture->gpu.id && IsWindowReady()) UnloadTexture(texture->gpu);
  delete texture;
}
