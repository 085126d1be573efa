// The cache of shaped runs: an LRU of at most 4096 runs keyed by font, size,
// variation coordinates, text and requested features.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/zarn/parse/sfnt.h"
#include "ui/zarn/shape/shape.h"

namespace zarn {

struct Shape_Key {
  const Font_Face* font_ptr = nullptr;
  float size = 0;
  uint64_t axis_hash = 0;
  std::string_view text;  // in a stored key, the cache's own copy
  uint8_t features = 0;   // set of Feature bits; always empty
  uint64_t feat_hash = 0;

  bool operator==(const Shape_Key& o) const {
    return font_ptr == o.font_ptr && size == o.size && axis_hash == o.axis_hash && feat_hash == o.feat_hash &&
           text == o.text && features == o.features;
  }
};

struct Shape_Key_Hash {
  size_t operator()(const Shape_Key& key) const;
};

struct Shaped_Run {
  std::pmr::vector<Shaped_Glyph> glyphs;
  float advance = 0;
};

struct Cache_Slot {
  Cache_Slot() = default;
  explicit Cache_Slot(std::pmr::memory_resource* allocator) : run{std::pmr::vector<Shaped_Glyph>(allocator), 0} {}

  Shape_Key key;
  Shaped_Run run;
  uint32_t prev = 0;
  uint32_t next = 0;
  bool in_use = false;
};

struct Shape_Cache {
  std::pmr::memory_resource* allocator = nullptr;
  std::pmr::vector<Cache_Slot> slots;
  std::pmr::unordered_map<Shape_Key, uint32_t, Shape_Key_Hash> index;
  uint32_t free_head = 0;
  uint32_t lru_head = 0;
  uint32_t lru_tail = 0;
  int max_runs = 4096;
};

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
uint64_t fnv1a64(uint64_t hash, const void* bytes, size_t count);

Shape_Cache cache_make(std::pmr::memory_resource* allocator);
void cache_destroy(Shape_Cache& cache);
void lru_unlink(Shape_Cache& cache, uint32_t slot);

// The shaped glyphs of text at size; a view into the cache, valid until the
// run is evicted or the cache destroyed.
std::span<const Shaped_Glyph> shape_text_cached(Shape_Cache& cache, const Font_Face& font, std::string_view text,
                                                float size, std::span<const Feature_Setting> features,
                                                std::pmr::memory_resource* frame);

// Removes the recorded indices, in order, from the cluster and flag lists.
void replay_removals(std::span<const int> removals, std::pmr::vector<int32_t>& clusters,
                     std::pmr::vector<uint8_t>& flags);

}  // namespace zarn
