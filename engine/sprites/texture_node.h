#pragma once
// The texture node: one shared texture drawn at the node.

#include <string_view>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"

struct TextureNode : Node {
  std::string_view filePath;  // project path of the image
  Vector2 size{};             // drawn size; the texture's size once loaded
  SharedTexture* texture = nullptr;  // shared, one reference held
  Vector2 origin{};           // pixels; (0, 0): the pivot is used instead
  Color tint{};               // all four 0 means white
};
TOVEK_DECLARE_TYPE(TextureNode);

void TextureNode_Render(Node* node, GameContext* ctx);
void TextureNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TEXTURE_NODE_KIND;
