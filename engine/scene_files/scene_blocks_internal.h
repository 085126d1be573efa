#pragma once
// Shared helpers of the kind-block readers and writers (engine/scene_blocks*.cpp):
// the small conversions of array elements that the object helpers of
// engine/scene_file.h do not cover.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/game_context.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/numbers.h"
#include "engine/scene_files/scene_file.h"

struct Node;
struct ResourceManager;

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
