#pragma once
// The parallax node: a texture layer that moves with the camera by a factor
// and scrolls on its own, repeated across the view.

#include <cstdint>
#include <string_view>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"

struct ParallaxNode : Node {
  std::string_view texturePath;
  Vector2 factor{};  // share of the camera's motion
  bool repeatX = false;
  bool repeatY = false;
  Vector2 scrollSpeed{};  // pixels per second
  Color tint{};
  Vector2 scroll{};  // accumulated scrolling; not wrapped
  SharedTexture* texture = nullptr;
  std::string_view loadedPath;
};
TOVEK_DECLARE_TYPE(ParallaxNode);

// The most tiles one layer draws in a frame; a view that needs more draws
// nothing.
inline constexpr int64_t PARALLAX_MAX_TILES = 4096;

// scroll += scrollSpeed × dt, per axis.
void ParallaxNode_Update(Node* node, GameContext* ctx, float dt);
void ParallaxNode_Render(Node* node, GameContext* ctx);
// Gives the texture back to the game's resource manager when there is one,
// and forgets it in every case.
void ParallaxNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks PARALLAX_NODE_KIND;
