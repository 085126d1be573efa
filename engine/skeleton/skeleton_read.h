#pragma once
// Reading rules shared by the skeleton readers: typed JSON lookups with
// defaults, name searches and copies into the model's arena. The copies throw
// std::bad_alloc when the arena is exhausted; the readers catch it and fail.

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <optional>
#include <unordered_map>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/skeleton/skeleton_data.h"

namespace skel_read {


inline const JsonValue* object_or_null(const JsonValue* value) {
  return value && value->kind == JsonKind::Object ? value : nullptr;
}

inline float number(const JsonValue* object, std::string_view key, float fallback) {
  const JsonValue* value = Json_Get(object, key);
  return value && value->IsNumber() ? static_cast<float>(value->number) : fallback;
}

inline std::optional<std::string_view> text(const JsonValue* object, std::string_view key) {
  const JsonValue* value = Json_Get(object, key);
  if (value && value->kind == JsonKind::String) return value->String();
  return std::nullopt;
}

// A number truncated toward zero, kept within the range of the target.
inline int64_t truncated(double value, double low, double high) {
  if (!(value == value)) return 0;
  return static_cast<int64_t>(std::clamp(value, low, high));
}

// The bones' and slots' names as they are read, for look-ups that do not
// scan: the first of equal names keeps its index, as a scan from the start
// would find it. The names are the model's own copies.
class NameIndex {
 public:
  void Add(std::string_view name, int64_t index) { indices_.try_emplace(name, index); }
  // The index of the first item with the name among the first `count`, else -1.
  int64_t Find(std::string_view name, size_t count = SIZE_MAX) const {
    auto found = indices_.find(name);
    return found != indices_.end() && static_cast<size_t>(found->second) < count ? found->second : -1;
  }

 private:
  std::pmr::unordered_map<std::string_view, int64_t> indices_{Temp_Allocator()};
};

struct Names {
  NameIndex bones;
  NameIndex slots;
};

template <typename T>
std::span<T> to_arena(Skeleton_Data* data, const std::pmr::vector<T>& items) {
  std::span<T> out = Skel_NewArray<T>(data, items.size());
  if (out.size() != items.size()) throw std::bad_alloc();
  std::copy(items.begin(), items.end(), out.begin());
  return out;
}

inline std::string_view copy_text(Skeleton_Data* data, std::string_view text) {
  std::string_view out = Skel_CopyText(data, text);
  if (out.size() != text.size()) throw std::bad_alloc();
  return out;
}

template <typename T>
std::span<T> new_array(Skeleton_Data* data, size_t count) {
  std::span<T> out = Skel_NewArray<T>(data, count);
  if (out.size() != count) throw std::bad_alloc();
  return out;
}

// Mesh triangles as 32-bit indices; a triangle with an index that is not one
// of the mesh's vertices (or is not a number) is dropped, and so is a last
// incomplete one.
inline std::span<uint32_t> read_triangles(Skeleton_Data* data, const JsonValue* triangles, size_t vertices) {
  if (!triangles || triangles->kind != JsonKind::Array) return {};
  std::pmr::vector<uint32_t> kept(Temp_Allocator());
  for (size_t t = 0; t + 3 <= triangles->Length(); t += 3) {
    uint32_t corner[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const JsonValue& index = triangles->Items()[t + k];
      int64_t value = index.IsNumber() ? truncated(index.number, -1, 4294967295.0) : -1;
      inside = inside && value >= 0 && static_cast<uint64_t>(value) < vertices;
      corner[k] = static_cast<uint32_t>(std::max<int64_t>(value, 0));
    }
    if (inside) kept.insert(kept.end(), corner, corner + 3);
  }
  return to_arena(data, kept);
}

// A weighted vertex's bone count as written, clamped to the groups the array
// still holds (a negative count reads as none).
inline size_t weighted_bone_count(double written, size_t groupsLeft) {
  return static_cast<size_t>(std::min<int64_t>(truncated(written, 0, 1e15), static_cast<int64_t>(groupsLeft)));
}

// An empty attachment table in the model's arena (its memory goes with it).
inline Skel_AttachmentTable* new_table(Skeleton_Data* data) {
  void* at = Arena_Alloc(&data->arena, sizeof(Skel_AttachmentTable), alignof(Skel_AttachmentTable));
  if (!at) throw std::bad_alloc();
  auto* table = new (at) Skel_AttachmentTable(&data->memory);
  table->reserve(16);
  return table;
}

}  // namespace skel_read
