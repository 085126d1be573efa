#pragma once
// What the drawing nodes share: the texture a node names by path, loaded
// lazily through the game's resource manager at draw time, and a node's
// local points in world space.

#include <string_view>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/resources/shared_texture.h"

struct Node;

// Brings `*texture` in line with `path`: nothing while the path equals
// `*loadedPath`; otherwise the old texture is released, the path remembered
// (in the node's memory) and, with a game, a non-empty path and a window,
// the texture loaded. A failed load leaves nil and is not retried until the
// path changes.
void texture_for(Node* node, GameContext* ctx, std::string_view path, std::string_view* loadedPath,
                 SharedTexture** texture);
// The part of the texture drawing reads: its atlas region, else all of it.
Rectangle NodeTexture_Source(const SharedTexture* texture);

// A point of the node's space in the world: scaled by the node's global
// scale, turned by its global rotation (degrees), moved to its position.
Vector2 Visual_LocalToWorld(const Node* node, Vector2 local);
