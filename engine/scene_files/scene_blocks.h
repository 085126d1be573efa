#pragma once
// The kind blocks of node records: each kind that keeps settings outside
// "properties" writes and reads its own block ("texture", "frames", "shapes",
// "joint", "tilemap", "color_ramp", "points", "follow", "timer", "audio",
// "ldtk", "state_machine", ...) through the `writeBlock` and `readBlock`
// hooks of its registry row, defined in the kind's own file. Older files'
// blocks are read through the kind's `readLegacyBlock` hook. This header also
// holds the small conversions those blocks share.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/numbers.h"
#include "engine/core/game_context.h"
#include "engine/scene_files/scene_file.h"

struct Node;
struct ResourceManager;

// Whether the kind writes "pivot" with the common keys (the six drawable
// kinds: the `hasPivot` of its registry row).
bool SceneBlock_HasPivot(const Node* node);
// Writes the keys of the node's kind block into the record being written
// (through Json_Key with the record's first-key flag) with its kind's
// `writeBlock` hook; nothing for kinds without one.
void write_kind_block(Json_Writer* w, Node* node, bool* first);
// Reads the kind block with its kind's `readBlock` hook; runs after
// "properties".
void read_kind_block(Node* node, const JsonValue* record, GameContext* ctx);
// Reads the blocks of the older layout ("physics", "area", "camera",
// "raycast", "character", "particles") with the kind's `readLegacyBlock`
// hook; runs before "properties", so newer values win. Nothing writes them.
void read_legacy_blocks(Node* node, const JsonValue* record);

// The game's resource manager, or nil without a context or a game.
ResourceManager* SceneBlock_Resources(GameContext* ctx);
// A path read from a file, turned into the path the resources are loaded
// from (Project_ResolveAssetPath); the text lives in the frame's temporary
// memory or in the parsed tree.
std::string_view SceneBlock_ResolvePath(GameContext* ctx, std::string_view path);

// Element `i` of an array as a number; 0 when missing or not a number.
inline double sb_number_at(const JsonValue* array, uint32_t i) {
  if (!array || array->kind != JsonKind::Array || i >= array->count) return 0;
  const JsonValue& item = array->Items()[i];
  return item.IsNumber() ? item.number : 0;
}

inline int64_t sb_int_at(const JsonValue* array, uint32_t i) {
  if (!array || array->kind != JsonKind::Array || i >= array->count) return 0;
  return sj_int_of(&array->Items()[i], 0);
}

// A pair of integers from `key` ([a, b], both numbers), else `fallback`.
inline void sb_int_pair(const JsonValue* object, std::string_view key, const int64_t fallback[2], int64_t out[2]) {
  const JsonValue* value = Json_Get(object, key);
  if (value && value->kind == JsonKind::Array && value->count >= 2 && value->Items()[0].IsNumber() &&
      value->Items()[1].IsNumber()) {
    out[0] = sj_int_of(&value->Items()[0], 0);
    out[1] = sj_int_of(&value->Items()[1], 0);
  } else {
    out[0] = fallback[0];
    out[1] = fallback[1];
  }
}

// Appends an integer in decimal.
inline void sb_write_int(Json_Writer* w, int64_t value) { w->builder.append(std::to_string(value)); }

inline void sb_write_bool(Json_Writer* w, bool value) { w->builder.append(value ? "true" : "false"); }

// [a, b] of two integers.
inline void sb_write_int_pair(Json_Writer* w, const int64_t v[2]) {
  w->builder.push_back('[');
  sb_write_int(w, v[0]);
  w->builder.append(", ");
  sb_write_int(w, v[1]);
  w->builder.push_back(']');
}

// ", " then the quoted key and ": ", for the one-line objects.
inline void sb_inline_key(Json_Writer* w, std::string_view key) {
  w->builder.append(", ");
  Json_String(w, key);
  w->builder.append(": ");
}

// A list of asset paths in their project-relative form.
inline void sb_write_paths(Json_Writer* w, const Node* node, const std::pmr::vector<std::string_view>& paths) {
  w->builder.push_back('[');
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    Json_String(w, asset_rel(node, paths[i]));
  }
  w->builder.push_back(']');
}

// --- Older blocks: values are taken only when of the right JSON kind.

// The object under `key`, or nil.
inline const JsonValue* sb_block_of(const JsonValue* record, std::string_view key) {
  const JsonValue* block = Json_Get(record, key);
  return block && block->kind == JsonKind::Object ? block : nullptr;
}

// Sets the field only when the key holds a number.
inline void sb_set_number(const JsonValue* block, std::string_view key, float* field) {
  const JsonValue* value = Json_Get(block, key);
  if (value && value->IsNumber()) *field = Float_Narrow(value->number);
}

// Sets the field only when the key holds a boolean.
inline void sb_set_bool(const JsonValue* block, std::string_view key, bool* field) {
  const JsonValue* value = Json_Get(block, key);
  if (value && value->kind == JsonKind::Bool) *field = value->boolean;
}

// --- Pivots of older files (the `readLegacyPivot` hooks).

// The pivot an older "origin" in pixels stands for on a drawing of `size`;
// false while the size is not known.
inline bool sb_origin_pivot(Vector2 origin, Vector2 size, Vector2* pivot) {
  if (size.x <= 0 || size.y <= 0) return false;
  *pivot = Vector2{origin.x / size.x, origin.y / size.y};
  return true;
}

// The hook of the kinds whose older records kept a "centered" property: the
// centre when it is true, the top-left corner otherwise.
void SceneBlock_CenteredPivot(Node* node, const JsonValue* record, bool hasPivotKey, GameContext* ctx);
