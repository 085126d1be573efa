/*
 * Builds, reads and edits LdtkJson nodes, each made in a caller-given std::pmr::memory_resource;
 * nothing here frees them. Objects keep parallel keys and items vectors searched linearly by
 * LdtkJson_Index. The typed setters do nothing when the stored value is equal and otherwise put in
 * a new node rather than changing the old one. An array can be "held": its raw bytes hold an
 * LdtkJson_Held with packed cells or tiles instead of item nodes. LdtkJson_Arr expands a held
 * array into items on first access, while LdtkJson_Clone copies it still packed.
 */
#include "engine/ldtk_doc/ldtk_json.h"

#include <cstring>
#include <new>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"

// An empty text allocates nothing. Otherwise the bytes are copied with alignment 1 and no
// terminating NUL.
std::string_view LdtkJson_CopyText(std::string_view text, std::pmr::memory_resource* allocator) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(allocator->allocate(text.size(), 1));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

LdtkJson* LdtkJson_New(LdtkJson_Kind kind, std::pmr::memory_resource* allocator) {
  // The node is constructed in place in allocator memory and is not destroyed by anything here.
  auto* node = new (allocator->allocate(sizeof(LdtkJson), alignof(LdtkJson))) LdtkJson();
  node->kind = kind;
  // The node keeps its allocator, and its keys and items vectors grow in it.
  node->allocator = allocator;
  return node;
}

LdtkJson* LdtkJson_NewInt(int64_t value, std::pmr::memory_resource* allocator) {
  // Every number is a double, so an int64 beyond 2^53 becomes the nearest double.
  return LdtkJson_NewFloat((double)value, allocator);
}

LdtkJson* LdtkJson_NewFloat(double value, std::pmr::memory_resource* allocator) {
  LdtkJson* node = LdtkJson_New(LdtkJson_Kind::Number, allocator);
  node->number = value;
  return node;
}

LdtkJson* LdtkJson_NewString(std::string_view text, std::pmr::memory_resource* allocator) {
  LdtkJson* node = LdtkJson_New(LdtkJson_Kind::String, allocator);
  node->text = LdtkJson_CopyText(text, allocator);
  return node;
}

LdtkJson* jstr(std::string_view text, std::pmr::memory_resource* allocator) {
  return LdtkJson_NewString(text, allocator);
}

LdtkJson* LdtkJson_NewBool(bool value, std::pmr::memory_resource* allocator) {
  LdtkJson* node = LdtkJson_New(LdtkJson_Kind::Bool, allocator);
  node->boolean = value;
  return node;
}

int64_t LdtkJson_Index(const LdtkJson* node, std::string_view key) {
  if (!node || node->kind != LdtkJson_Kind::Object) return -1;
  const size_t count = node->keys.size(), size = key.size();
  // An empty key has no first or last byte to test, so it gets its own search.
  if (size == 0) {
    for (size_t i = 0; i < count; ++i) {
      if (node->keys[i].empty()) return (int64_t)i;
    }
    return -1;
  }
  // Keys of one length often share their start ("__type", "__value"): the
  // last byte, then the first, rule most of them out before a full compare.
  const char first = key.front(), last = key.back();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view k = node->keys[i];
    if (k.size() == size && k.back() == last && k.front() == first && std::memcmp(k.data(), key.data(), size) == 0) {
      return (int64_t)i;
    }
  }
  return -1;
}

LdtkJson* LdtkJson_Get(const LdtkJson* node, std::string_view key) {
  const int64_t at = LdtkJson_Index(node, key);
  // With duplicate keys, the first match is the one returned.
  return at < 0 ? nullptr : node->items[(size_t)at];
}

namespace {

// Gives a held array node the elements it holds, as nodes made in its
// allocator, and makes it a plain array: the same value, so nothing that
// shares the node sees a change.
void ldtk_json_unhold(LdtkJson* node) {
  // Callers call this only when LdtkJson_HeldOf returns a record.
  const LdtkJson_Held* held = LdtkJson_HeldOf(node);
  std::pmr::memory_resource* allocator = node->allocator;
  if (held->isTiles) {
    // For tiles, the node takes the items of a fresh array built by ldtk_tiles_json.
    const LdtkJson* made = ldtk_tiles_json(std::span<const Ldtk_DocTile>(held->tiles, held->count), held->autoTiles, allocator);
    node->items = made->items;
  } else {
    // Cells from -1 to 255 share one node per value (cell 7 uses small[8]), so equal cells in that
    // range point to the same node; other cells each get their own node.
    LdtkJson* small[257] = {};  // -1 .. 255, made once each
    node->items.reserve(held->count, allocator);
    for (size_t i = 0; i < held->count; ++i) {
      const int32_t cell = held->cells[i];
      LdtkJson* value = nullptr;
      if (cell >= -1 && cell <= 255) {
        LdtkJson*& shared = small[cell + 1];
        if (!shared) shared = LdtkJson_NewInt(cell, allocator);
        value = shared;
      } else {
        value = LdtkJson_NewInt(cell, allocator);
      }
      node->items.push_back(value, allocator);
    }
  }
  // Clearing raw makes LdtkJson_HeldOf return nil afterwards, so expansion happens only once per
  // node.
  node->raw = {};
}

}  // namespace

std::span<LdtkJson* const> LdtkJson_Arr(const LdtkJson* node, std::string_view key) {
  LdtkJson* array = LdtkJson_Get(node, key);
  if (!array || array->kind != LdtkJson_Kind::Array) return {};
  // The node is const to the caller but is expanded in place here.
  if (LdtkJson_HeldOf(array)) ldtk_json_unhold(array);
  return {array->items.data(), array->items.size()};
}

void LdtkJson_Set(LdtkJson* node, std::string_view key, LdtkJson* value, std::pmr::memory_resource* allocator) {
  if (!node || node->kind != LdtkJson_Kind::Object) return;
  const int64_t at = LdtkJson_Index(node, key);
  if (at >= 0) {
    // Replacing in place keeps the key's position in the object.
    node->items[(size_t)at] = value;
    return;
  }
  jadd(node, key, value, allocator);
}

void LdtkJson_SetInt(LdtkJson* node, std::string_view key, int64_t value, std::pmr::memory_resource* allocator) {
  LdtkJson_SetFloat(node, key, (double)value, allocator);
}

void LdtkJson_SetFloat(LdtkJson* node, std::string_view key, double value, std::pmr::memory_resource* allocator) {
  if (!node || node->kind != LdtkJson_Kind::Object) return;
  const LdtkJson* old = LdtkJson_Get(node, key);
  // The comparison is exact, so an equal value allocates nothing, while NaN never compares equal
  // and is always rewritten.
  if (old && old->kind == LdtkJson_Kind::Number && old->number == value) return;
  LdtkJson_Set(node, key, LdtkJson_NewFloat(value, allocator), allocator);
}

void LdtkJson_SetStr(LdtkJson* node, std::string_view key, std::string_view text, std::pmr::memory_resource* allocator) {
  if (!node || node->kind != LdtkJson_Kind::Object) return;
  const LdtkJson* old = LdtkJson_Get(node, key);
  if (old && old->kind == LdtkJson_Kind::String && old->text == text) return;
  LdtkJson_Set(node, key, LdtkJson_NewString(text, allocator), allocator);
}

void LdtkJson_SetNull(LdtkJson* node, std::string_view key, std::pmr::memory_resource* allocator) {
  if (!node || node->kind != LdtkJson_Kind::Object) return;
  const LdtkJson* old = LdtkJson_Get(node, key);
  if (old && old->kind == LdtkJson_Kind::Null) return;
  LdtkJson_Set(node, key, LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
}

void LdtkJson_SetBool(LdtkJson* node, std::string_view key, bool value, std::pmr::memory_resource* allocator) {
  if (!node || node->kind != LdtkJson_Kind::Object) return;
  const LdtkJson* old = LdtkJson_Get(node, key);
  if (old && old->kind == LdtkJson_Kind::Bool && old->boolean == value) return;
  LdtkJson_Set(node, key, LdtkJson_NewBool(value, allocator), allocator);
}

void LdtkJson_Remove(LdtkJson* node, std::string_view key) {
  const int64_t at = LdtkJson_Index(node, key);
  if (at < 0) return;
  // Both vectors are erased at the same index to keep keys and items paired. Only the first of
  // duplicate keys is removed.
  node->keys.erase(node->keys.begin() + at);
  node->items.erase(node->items.begin() + at);
}

const LdtkJson_Held* LdtkJson_HeldOf(const LdtkJson* node) {
  // A held array is recognised only by raw being exactly sizeof(LdtkJson_Held) bytes long.
  if (!node || node->kind != LdtkJson_Kind::Array || node->raw.size() != sizeof(LdtkJson_Held)) return nullptr;
  return reinterpret_cast<const LdtkJson_Held*>(node->raw.data());
}

LdtkJson* LdtkJson_NewHeld(const LdtkJson_Held& values, std::pmr::memory_resource* allocator) {
  LdtkJson* node = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  // The record and its cells or tiles are copied into the allocator, so the node does not depend
  // on the caller's buffers; held->node points back to the new node.
  auto* held = new (allocator->allocate(sizeof(LdtkJson_Held), alignof(LdtkJson_Held))) LdtkJson_Held(values);
  held->node = node;
  held->cells = nullptr;
  held->tiles = nullptr;
  // A count of zero leaves both pointers nil.
  if (values.count && values.isTiles) {
    auto* tiles = static_cast<Ldtk_DocTile*>(allocator->allocate(values.count * sizeof(Ldtk_DocTile), alignof(Ldtk_DocTile)));
    std::memcpy(static_cast<void*>(tiles), values.tiles, values.count * sizeof(Ldtk_DocTile));
    held->tiles = tiles;
  } else if (values.count) {
    auto* cells = static_cast<int32_t*>(allocator->allocate(values.count * sizeof(int32_t), alignof(int32_t)));
    std::memcpy(cells, values.cells, values.count * sizeof(int32_t));
    held->cells = cells;
  }
  node->raw = std::string_view(reinterpret_cast<const char*>(held), sizeof(LdtkJson_Held));
  return node;
}

LdtkJson* LdtkJson_Clone(const LdtkJson* node, std::pmr::memory_resource* allocator) {
  if (!node) return nullptr;
  // The clone stays held, with its packed data copied and no item nodes made.
  if (const LdtkJson_Held* held = LdtkJson_HeldOf(node)) return LdtkJson_NewHeld(*held, allocator);
  LdtkJson* copy = LdtkJson_New(node->kind, allocator);
  copy->boolean = node->boolean;
  copy->number = node->number;
  copy->text = LdtkJson_CopyText(node->text, allocator);
  // A parsed string without escapes shares one copy between text and raw.
  copy->raw = node->raw.data() == node->text.data() && node->raw.size() == node->text.size()
                  ? copy->text
                  : LdtkJson_CopyText(node->raw, allocator);
  copy->items.reserve(node->items.size(), copy->allocator);
  // Items are copied depth-first, so the clone shares no node with the source.
  for (const LdtkJson* item : node->items) copy->items.push_back(LdtkJson_Clone(item, allocator), copy->allocator);
  copy->keys.reserve(node->keys.size(), copy->allocator);
  for (std::string_view key : node->keys) copy->keys.push_back(LdtkJson_CopyText(key, allocator), copy->allocator);
  return copy;
}

// Appends without looking for an existing key, so it can make duplicates; LdtkJson_Set replaces
// instead. The allocator argument is used only for the key's text, while the vectors grow in
// node->allocator.
void jadd(LdtkJson* node, std::string_view key, LdtkJson* value, std::pmr::memory_resource* allocator) {
  node->keys.push_back(LdtkJson_CopyText(key, allocator), node->allocator);
  node->items.push_back(value, node->allocator);
}
