// The kind-block dispatch through the kinds' registry rows, and the few
// helpers every family of blocks shares.

#include "engine/scene_files/scene_blocks.h"

#include <cstring>

#include "engine/core/game_context.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/project/project_apply.h"

// True only for a node whose kind has a registry row with hasPivot set.
bool SceneBlock_HasPivot(const Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->hasPivot;
}

// A missing argument, or a kind without a writeBlock hook, adds nothing to the record.
void write_kind_block(Json_Writer* w, Node* node, bool* first) {
  if (!w || !node || !first) return;
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (row && row->writeBlock) row->writeBlock(w, node, first);
}

void read_kind_block(Node* node, const JsonValue* record, GameContext* ctx) {
  // Anything but a JSON object is ignored.
  if (!node || !record || record->kind != JsonKind::Object) return;
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (row && row->readBlock) row->readBlock(node, record, ctx);
}

void read_legacy_blocks(Node* node, const JsonValue* record) {
  if (!node || !record || record->kind != JsonKind::Object) return;
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (row && row->readLegacyBlock) row->readLegacyBlock(node, record);
}

ResourceManager* SceneBlock_Resources(GameContext* ctx) { return GameContext_Resources(ctx); }

// When resolving changes nothing, the input view comes back as it is, with no copy. Otherwise the
// resolved text is copied into temporary memory without a terminator and lasts only as long as
// that memory does.
std::string_view SceneBlock_ResolvePath(GameContext* ctx, std::string_view path) {
  if (path.empty()) return path;
  std::string resolved = Project_ResolveAssetPath(ctx, path);
  if (resolved == path) return path;
  char* copy = static_cast<char*>(Temp_Allocator()->allocate(resolved.size(), 1));
  std::memcpy(copy, resolved.data(), resolved.size());
  return std::string_view(copy, resolved.size());
}

void SceneBlock_CenteredPivot(Node* node, const JsonValue* record, bool hasPivotKey, GameContext*) {
  // An explicit "pivot" key wins; otherwise a missing "centered" counts as false and gives the
  // top-left corner.
  if (hasPivotKey) return;
  bool centered = sj_bool(Json_Get(record, "properties"), "centered", false);
  node->pivot = centered ? Vector2{0.5f, 0.5f} : Vector2{0, 0};
}
