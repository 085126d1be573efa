/*
 * Helpers for drawing nodes: matching a node's texture to its path through the game's resource
 * manager, reading the texture region to draw, and mapping local points to the world by scale,
 * then rotation, then translation.
 */
#include "engine/render/visual_support.h"

#include <cmath>
#include <string>

#include "engine/core/game_context.h"
#include "engine/core/node.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"

void texture_for(Node* node, GameContext* ctx, std::string_view path, std::string_view* loadedPath,
                 SharedTexture** texture) {
  if (path == *loadedPath) return;
  if (!ctx) ctx = node->gameContext;
  ResourceManager* resources = GameContext_Resources(ctx);
  // The old reference is released before the new path is stored, so a failed load below leaves the
  // node holding no texture.
  if (*texture && resources) ResourceManager_ReleaseTexture(resources, *texture);
  *texture = nullptr;
  *loadedPath = Node_CopyString(node, path);
  if (!ctx || !ctx->game || path.empty() || !Game_HasWindow() || !resources || !resources->loadTexture) return;
  SharedTexture* loaded = nullptr;
  if (resources->loadTexture(resources, Project_ResolveAssetPath(ctx, path), &loaded) && loaded) *texture = loaded;
}

Rectangle NodeTexture_Source(const SharedTexture* texture) {
  Vector2 at = SharedTexture_SourcePosition(texture), size = SharedTexture_Size(texture);
  return Rectangle{at.x, at.y, size.x, size.y};
}

Vector2 Visual_LocalToWorld(const Node* node, Vector2 local) {
  Vector2 p{local.x * node->globalScale.x, local.y * node->globalScale.y};
  // Rotation is stored in degrees; a zero rotation skips the trigonometry.
  if (node->globalRotation != 0) {
    float r = node->globalRotation * DEG2RAD, c = std::cos(r), s = std::sin(r);
    p = Vector2{p.x * c - p.y * s, p.x * s + p.y * c};
  }
  return Vector2{p.x + node->globalPosition.x, p.y + node->globalPosition.y};
}
