// The kind-block dispatch: which family of blocks a node's kind has, and the
// few helpers every family shares.

#include "engine/scene_files/scene_blocks.h"

#include <cstring>

#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/core/game.h"
#include "engine/render/nine_slice_node.h"
#include "engine/core/node.h"
#include "engine/project/project_apply.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/text/text_node.h"
#include "engine/sprites/texture_node.h"

bool SceneBlock_HasPivot(const Node* node) {
  if (!node) return false;
  TypeId type = node->typeId;
  return type == TypeId_Of<NineSliceNode>() || type == TypeId_Of<TextNode>() || type == TypeId_Of<AsepriteNode>() ||
         type == TypeId_Of<AnimationPlayerNode>() || type == TypeId_Of<FrameAnimationNode>() ||
         type == TypeId_Of<TextureNode>();
}

void write_kind_block(Json_Writer* w, Node* node, bool* first) {
  if (!w || !node || !first) return;
  if (SceneBlock_WriteSprite(w, node, first)) return;
  if (SceneBlock_WritePhysics(w, node, first)) return;
  if (SceneBlock_WriteWorld(w, node, first)) return;
  SceneBlock_WriteStateMachine(w, node, first);
}

void read_kind_block(Node* node, const JsonValue* record, GameContext* ctx) {
  if (!node || !record || record->kind != JsonKind::Object) return;
  if (SceneBlock_ReadSprite(node, record, ctx)) return;
  if (SceneBlock_ReadJoint(node, record)) return;
  if (SceneBlock_ReadWorld(node, record, ctx)) return;
  SceneBlock_ReadStateMachine(node, record);
}

ResourceManager* SceneBlock_Resources(GameContext* ctx) { return GameContext_Resources(ctx); }

std::string_view SceneBlock_ResolvePath(GameContext* ctx, std::string_view path) {
  if (path.empty()) return path;
  std::string resolved = Project_ResolveAssetPath(ctx, path);
  if (resolved == path) return path;
  char* copy = static_cast<char*>(Temp_Allocator()->allocate(resolved.size(), 1));
  std::memcpy(copy, resolved.data(), resolved.size());
  return std::string_view(copy, resolved.size());
}
