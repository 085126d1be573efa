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

struct ResourceManager;

// Loads the image at `resolved` through the resource manager and makes it
// the node's: the texture held before is given back when a different one
// came, `filePath` becomes a copy of `path` (as the caller wrote it) and
// `size` the image's (its atlas region's when packed). A failed load leaves
// the node unchanged. The load's success.
bool TextureNode_Load(TextureNode* node, ResourceManager* resources, std::string_view path, std::string_view resolved);

void TextureNode_Render(Node* node, GameContext* ctx);
void TextureNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TEXTURE_NODE_KIND;
