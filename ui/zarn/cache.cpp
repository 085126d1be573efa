#include "ui/zarn/cache.h"

#include <algorithm>
#include <cstring>

#include "ui/zarn/parse/gap_list.h"

namespace zarn {

namespace {

// Little-endian bytes of a 32-bit value, as the keys hash them.
uint64_t fnv_u32(uint64_t hash, uint32_t v) {
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return fnv1a64(hash, bytes, 4);
}

void link_front(Shape_Cache& cache, uint32_t s) {
  Cache_Slot& slot = cache.slots[s];
  slot.prev = 0;
  slot.next = cache.lru_head;
  if (cache.lru_head != 0) {
    cache.slots[cache.lru_head].prev = s;
  } else {
    cache.lru_tail = s;
  }
  cache.lru_head = s;
}

void free_text(Shape_Cache& cache, Cache_Slot& slot) {
  if (!slot.key.text.empty()) {
    cache.allocator->deallocate(const_cast<char*>(slot.key.text.data()), slot.key.text.size(), 1);
  }
  slot.key.text = {};
}

void evict_lru_tail(Shape_Cache& cache) {
  if (cache.index.size() < size_t(cache.max_runs) || cache.lru_tail == 0) return;
  const uint32_t s = cache.lru_tail;
  Cache_Slot& slot = cache.slots[s];
  cache.index.erase(slot.key);
  lru_unlink(cache, s);
  free_text(cache, slot);
  slot.key = Shape_Key{};
  slot.run.glyphs.clear();
  slot.run.glyphs.shrink_to_fit();
  slot.run.advance = 0;
  slot.prev = 0;
  slot.in_use = false;
  slot.next = cache.free_head;
  cache.free_head = s;
}

uint32_t acquire_slot(Shape_Cache& cache) {
  if (cache.free_head != 0) {
    const uint32_t s = cache.free_head;
    cache.free_head = cache.slots[s].next;
    cache.slots[s].next = 0;
    return s;
  }
  cache.slots.emplace_back(cache.allocator);
  return uint32_t(cache.slots.size() - 1);
}

}  // namespace

uint64_t fnv1a64(uint64_t hash, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    hash ^= p[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

size_t Shape_Key_Hash::operator()(const Shape_Key& key) const {
  uint32_t size_bits = 0;
  const float size = key.size == 0.0f ? 0.0f : key.size;  // -0 equals +0: one hash
  std::memcpy(&size_bits, &size, 4);
  uint64_t h = fnv1a64(kFnvOffset, key.text.data(), key.text.size());
  h = fnv_u32(h, size_bits);
  h ^= key.axis_hash * 31 + key.feat_hash * 131 + uint64_t(reinterpret_cast<uintptr_t>(key.font_ptr));
  return size_t(h);
}

Shape_Cache cache_make(std::pmr::memory_resource* allocator) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  Shape_Cache cache{allocator, std::pmr::vector<Cache_Slot>(allocator),
                    std::pmr::unordered_map<Shape_Key, uint32_t, Shape_Key_Hash>(allocator)};
  cache.index.reserve(64);
  cache.slots.reserve(64);
  cache.slots.emplace_back(allocator);
  return cache;
}

void cache_destroy(Shape_Cache& cache) {
  for (size_t s = 1; s < cache.slots.size(); ++s) {
    if (cache.slots[s].in_use) free_text(cache, cache.slots[s]);
  }
  cache = Shape_Cache{};
}

void lru_unlink(Shape_Cache& cache, uint32_t s) {
  Cache_Slot& slot = cache.slots[s];
  if (slot.prev != 0) {
    cache.slots[slot.prev].next = slot.next;
  } else {
    cache.lru_head = slot.next;
  }
  if (slot.next != 0) {
    cache.slots[slot.next].prev = slot.prev;
  } else {
    cache.lru_tail = slot.prev;
  }
}

std::span<const Shaped_Glyph> shape_text_cached(Shape_Cache& cache, const Font_Face& font, std::string_view text,
                                                float size, std::span<const Feature_Setting> features,
                                                std::pmr::memory_resource* frame) {
  if (frame == nullptr) frame = std::pmr::get_default_resource();
  Shape_Key key;
  key.font_ptr = &font;
  key.size = size;
  key.axis_hash = kFnvOffset;
  for (const float c : font.coords) {
    uint32_t bits = 0;
    std::memcpy(&bits, &c, 4);
    key.axis_hash = fnv_u32(key.axis_hash, bits);
  }
  key.feat_hash = kFnvOffset;
  for (const Feature_Setting& f : features) {
    key.feat_hash = fnv_u32(key.feat_hash, f.tag);
    key.feat_hash = fnv_u32(key.feat_hash, f.value);
  }
  key.text = text;

  if (const auto it = cache.index.find(key); it != cache.index.end()) {
    const uint32_t s = it->second;
    if (s != cache.lru_head) {
      lru_unlink(cache, s);
      link_front(cache, s);
    }
    return cache.slots[s].run.glyphs;
  }

  evict_lru_tail(cache);
  const uint32_t s = acquire_slot(cache);
  Cache_Slot& slot = cache.slots[s];
  if (!text.empty()) {
    char* copy = static_cast<char*>(cache.allocator->allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    key.text = std::string_view(copy, text.size());
  } else {
    key.text = {};
  }
  slot.run.glyphs.clear();
  slot.run.glyphs.reserve(std::max<size_t>(text.size(), 8));
  shape_run(font, text, size, features, frame, slot.run.glyphs);
  float advance = 0;
  for (const Shaped_Glyph& g : slot.run.glyphs) advance += g.x_advance;
  slot.run.advance = advance;
  slot.key = key;
  slot.in_use = true;
  cache.index.emplace(key, s);
  link_front(cache, s);
  return slot.run.glyphs;
}

void replay_removals(std::span<const int> removals, std::pmr::vector<int32_t>& clusters,
                     std::pmr::vector<uint8_t>& flags) {
  // Removals come in runs close to each other: a gap that follows them
  // costs each removal its distance from the last one.
  Gap_List<std::pmr::vector<int32_t>> cluster_list(clusters);
  Gap_List<std::pmr::vector<uint8_t>> flag_list(flags);
  for (const int i : removals) {
    if (i < 0) continue;
    if (cluster_list.size() > size_t(i)) cluster_list.erase(size_t(i));
    if (flag_list.size() > size_t(i)) flag_list.erase(size_t(i));
  }
}

}  // namespace zarn
