// The game's texture services as scene flow uses them.
#include <algorithm>

#include "engine/core/game.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"

SharedTexture* Game_TakeLoadedTexture(Game* game, const std::string& path) {
  ResourceManager* resources = &game->resourceManager;
  // Already loaded under that path, or in the export atlas: a reference is
  // taken now instead of decoding the file again.
  bool loaded = std::any_of(resources->textures.begin(), resources->textures.end(),
                            [&](const ResourceTexture* t) { return t->path == path; });
  bool atlas = Atlas_Lookup(resources, path, nullptr);
  if (!loaded && !atlas) return nullptr;
  SharedTexture* texture = nullptr;
  return resources->loadTexture && resources->loadTexture(resources, path, &texture) ? texture : nullptr;
}

SharedTexture* Game_TextureFromImage(Game* game, const std::string& path, Image image) {
  return ResourceManager_TextureFromImage(&game->resourceManager, path, image);
}

void Game_ReleaseTexture(Game* game, SharedTexture* texture) {
  if (texture) ResourceManager_ReleaseTexture(&game->resourceManager, texture);
}

ResourceManager* GameContext_Resources(const GameContext* ctx) {
  return ctx && ctx->game ? &ctx->game->resourceManager : nullptr;
}
