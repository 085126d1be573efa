#pragma once
// A JSON value that can be edited: component overrides are computed and laid
// over component trees by changing parsed records key by key.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json.h"

struct JsonTree {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  double number = 0;
  int64_t integer = 0;
  std::string string;
  std::vector<JsonTree> items;                             // Array
  std::vector<std::pair<std::string, JsonTree>> members;  // Object, in insertion order

  static JsonTree Object() {
    JsonTree t;
    t.kind = JsonKind::Object;
    return t;
  }
  static JsonTree Array() {
    JsonTree t;
    t.kind = JsonKind::Array;
    return t;
  }
  static JsonTree Text(std::string_view s) {
    JsonTree t;
    t.kind = JsonKind::String;
    t.string = std::string(s);
    return t;
  }
  bool IsObject() const { return kind == JsonKind::Object; }
  bool IsArray() const { return kind == JsonKind::Array; }
  bool IsNumber() const { return kind == JsonKind::Integer || kind == JsonKind::Float; }
  // Member access on objects; Get gives nullptr when missing.
  const JsonTree* Get(std::string_view key) const;
  JsonTree* Get(std::string_view key);
  void Set(std::string_view key, JsonTree value);
  void Erase(std::string_view key);
};

// Places of an object's keys by hash: open addressing over eight-byte slots
// (a key's hash tag in the upper half, its place + 1 in the lower), at most
// half full, so that the index of a wide object stays small enough for the
// cache. The keys themselves stay in the object and are compared there.
class JsonTree_KeyIndex {
 public:
  static constexpr size_t NONE = SIZE_MAX;
  // Room for `count` keys; forgets the keys added before.
  void Reset(size_t count);
  // The place recorded for `key`, or NONE. `keyAt(place)` gives the key at a
  // recorded place.
  template <class KeyAt>
  size_t Find(std::string_view key, const KeyAt& keyAt) const {
    const uint64_t hash = Hash(key);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return NONE;
      if ((slot >> 32) == (hash >> 32) && keyAt((size_t)(uint32_t)slot - 1) == key) return (size_t)(uint32_t)slot - 1;
    }
  }
  // The place already recorded for `key`, or `place` after recording it.
  template <class KeyAt>
  size_t FindOrAdd(std::string_view key, uint64_t hash, size_t place, const KeyAt& keyAt) {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = (hash & ~0xffffffffull) | (uint64_t)(place + 1);
        return place;
      }
      if ((slot >> 32) == (hash >> 32) && keyAt((size_t)(uint32_t)slot - 1) == key) return (size_t)(uint32_t)slot - 1;
    }
  }
  // Records `key` at `place`, replacing the place recorded before; true when
  // there was one.
  template <class KeyAt>
  bool Put(std::string_view key, uint64_t hash, size_t place, const KeyAt& keyAt) {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0 || ((slot >> 32) == (hash >> 32) && keyAt((size_t)(uint32_t)slot - 1) == key)) {
        slots_[i] = (hash & ~0xffffffffull) | (uint64_t)(place + 1);
        return slot != 0;
      }
    }
  }
  // Brings the first slot of a key of that hash towards the cache ahead of a
  // Put or Find, so that a run of them waits on memory side by side.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  static uint64_t Hash(std::string_view key);
  // Places fit the slot's lower half; wider objects are scanned instead.
  static bool Fits(size_t count) { return count < UINT32_MAX; }

 private:
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

// Looks up many keys in one object at a constant cost each, where
// JsonTree::Get scans: a wide object is indexed once, a small one scanned.
// Keys asked in the object's own order (as when two records of one writer
// are compared member by member) are found at the place after the last one
// found, without the index. The object must not change while the lookup is
// in use, and one lookup serves one thread.
class JsonTree_Lookup {
 public:
  // Objects with more members than this are indexed.
  static constexpr size_t SCAN_LIMIT = 16;
  explicit JsonTree_Lookup(const JsonTree* object);
  const JsonTree* Get(std::string_view key) const;

 private:
  bool indexed() const { return object_ && object_->members.size() > SCAN_LIMIT && JsonTree_KeyIndex::Fits(object_->members.size()); }
  const JsonTree* object_;
  JsonTree_KeyIndex index_;
  bool unique_ = true;      // no key appears twice, so a key found in place is the one to give
  mutable size_t next_ = 0;  // the place after the last one found
};

JsonTree JsonTree_From(const JsonValue* value);
// Parses text into an editable tree; false on a parse error.
bool JsonTree_Parse(std::string_view text, JsonTree* out);
// Compact JSON with keys in byte order; reals as 32-bit floats with at most
// four decimals.
std::string Json_WriteValue(const JsonTree& value);
void Json_WriteValue(std::string* out, const JsonTree& value);
// Structural equality; numbers equal within 0.0001. A null `a` or `b` stands
// for a missing value.
bool json_equal(const JsonTree* a, const JsonTree* b);
