// The kind-block dispatch through the kinds' registry rows, and the few
// helpers every family of blocks shares.

#include "engine/scene_files/scene_blocks.h"

#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks_internal.h"

bool SceneBlock_HasPivot(const Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->hasPivot;
}

void write_kind_block(Json_Writer* w, Node* node, bool* first) {
  if (!w || !node || !first) return;
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (row && row->writeBlock) row->writeBlock(w, node, first);
}

void read_kind_block(Node* node, const JsonValue* record, GameContext* ctx) {
  if (!node || !record || record->kind != JsonKind::Object) return;
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (row && row->readBlock) row->readBlock(node, record, ctx);
}

ResourceManager* SceneBlock_Resources(GameContext* ctx) {
  return ctx && ctx->game ? &ctx->game->resourceManager : nullptr;
}

std::string_view SceneBlock_ResolvePath(std::string_view path) { return path; }
