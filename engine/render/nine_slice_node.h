#pragma once
// The nine-slice node: a texture stretched to a size with its corners kept.

#include <string_view>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"

struct NineSliceNode : Node {
  std::string_view texturePath;
  Vector2 size{};
  Vector2 marginsLT{};  // left, top
  Vector2 marginsRB{};  // right, bottom
  Color tint{};
  SharedTexture* texture = nullptr;  // shared, one reference held
  std::string_view loadedPath;  // the path `texture` was loaded from
};
TOVEK_DECLARE_TYPE(NineSliceNode);

void NineSliceNode_Render(Node* node, GameContext* ctx);
// Gives the texture back to the game's resource manager when there is one,
// and forgets it in every case.
void NineSliceNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks NINE_SLICE_NODE_KIND;
