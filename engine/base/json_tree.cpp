/*
 * Copies parsed JsonValue trees into owned, editable JsonTree values, edits objects one member at
 * a time, and compares and writes them. JsonTree_From merges repeated object keys as it copies.
 * JsonTree_Parse parses with the temporary allocator, so the JsonValue tree lasts only as long as
 * that allocator while the JsonTree it returns keeps its own strings and vectors. JsonTree_Lookup
 * serves repeated lookups in one object, through a JsonTree_KeyIndex hash index when the object is
 * wide. json_equal uses it to match members whatever their order.
 */
#include "engine/base/json_tree.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/arena.h"
#include "engine/base/json_writer.h"
#include "engine/base/numbers.h"

// Scans from the back, so with a repeated key the last member wins, as in Json_Get. Non-objects
// give nullptr.
const JsonTree* JsonTree::Get(std::string_view key) const {
  if (kind != JsonKind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

JsonTree* JsonTree::Get(std::string_view key) { return const_cast<JsonTree*>(std::as_const(*this).Get(key)); }

// Overwrites the last member of that key in its place. Earlier duplicates stay, and a missing key
// is appended.
void JsonTree::Set(std::string_view key, JsonTree value) {
  if (JsonTree* existing = Get(key)) {
    *existing = std::move(value);
    return;
  }
  members.emplace_back(std::string(key), std::move(value));
}

// Removes every member of that key, not only the last.
void JsonTree::Erase(std::string_view key) {
  std::erase_if(members, [&](const auto& m) { return m.first == key; });
}

// Picks the smallest power of two that is at least 16 and at least twice `count`, so probing
// always reaches an empty slot. Example: count 20 goes 16, 32, 64, giving mask 63. Zero marks an
// empty slot, which is why places are stored plus one.
void JsonTree_KeyIndex::Reset(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  slots_.assign(size, 0);
  mask_ = size - 1;
}

uint64_t JsonTree_KeyIndex::Hash(std::string_view key) {
  // The low bits pick the slot, the high ones tell keys apart within it.
  uint64_t hash = std::hash<std::string_view>{}(key);
  // The multiplication binds before the xor, so bits from position 29 up are spread into both the
  // low bits the mask picks and the upper half used as the tag.
  return hash ^ (hash >> 29) * 0x9e3779b97f4a7c15ull;
}

JsonTree_Lookup::JsonTree_Lookup(const JsonTree* object) : object_(object && object->IsObject() ? object : nullptr) {
  if (!indexed()) return;
  const auto& members = object_->members;
  const size_t n = members.size();
  index_.Reset(n);
  auto keyAt = [&](size_t place) -> std::string_view { return members[place].first; };
  // Hashes run a few keys ahead of the slots they fill, so that slots of a
  // wide object (out of cache) are fetched several at a time.
  constexpr size_t AHEAD = 8;
  uint64_t hashes[AHEAD];
  // Runs AHEAD extra rounds. Round i puts key i-AHEAD using the hash stored AHEAD rounds earlier,
  // and only then overwrites that entry with key i's hash. Example: round 8 puts key 0 from
  // hashes[0], then stores key 8's hash there.
  for (size_t i = 0; i < n + AHEAD; ++i) {
    if (i >= AHEAD) {
      const size_t at = i - AHEAD;
      // Puts go in member order, so a later duplicate replaces the earlier place and the index
      // holds the last one, as Get does.
      if (index_.Put(members[at].first, hashes[at % AHEAD], at, keyAt)) unique_ = false;  // the last wins
    }
    if (i < n) {
      hashes[i % AHEAD] = JsonTree_KeyIndex::Hash(members[i].first);
      index_.Prefetch(hashes[i % AHEAD]);
    }
  }
}

const JsonTree* JsonTree_Lookup::Get(std::string_view key) const {
  if (!object_) return nullptr;
  if (!indexed()) return object_->Get(key);
  const auto& members = object_->members;
  // Only when keys are unique can the member at next_ be returned without the index. With
  // duplicates it might not be the last one of its key.
  if (unique_ && next_ < members.size() && members[next_].first == key) return &members[next_++].second;
  size_t place = index_.Find(key, [&](size_t at) -> std::string_view { return members[at].first; });
  if (place == JsonTree_KeyIndex::NONE) return nullptr;
  next_ = place + 1;
  return &members[place].second;
}

JsonTree JsonTree_From(const JsonValue* v) {
  JsonTree t;
  if (!v) return t;
  t.kind = v->kind;
  switch (v->kind) {
    case JsonKind::Bool: t.boolean = v->boolean; break;
    case JsonKind::Integer:
      // An Integer keeps both its exact value and its double.
      t.integer = v->integer;
      t.number = v->number;
      break;
    case JsonKind::Float: t.number = v->number; break;
    case JsonKind::String: t.string = std::string(v->String()); break;
    case JsonKind::Array:
      t.items.reserve(v->count);
      for (const JsonValue& item : *v) t.items.push_back(JsonTree_From(&item));
      break;
    case JsonKind::Object: {
      // A repeated key keeps the place of its first appearance and the value
      // of its last. Small objects look for an earlier one by scanning; wide
      // ones keep an index so that the whole build stays linear.
      const bool indexed = v->count > JsonTree_Lookup::SCAN_LIMIT;
      JsonTree_KeyIndex index;
      // The index records places in t.members, not in the source, and keyAt reads keys from there.
      if (indexed) index.Reset(v->count);
      t.members.reserve(v->count);
      auto keyAt = [&](size_t place) -> std::string_view { return t.members[place].first; };
      // Hashes run a few keys ahead of their slots, as in JsonTree_Lookup.
      constexpr uint32_t AHEAD = 8;
      uint64_t hashes[AHEAD];
      // Fills the hash window with the first AHEAD keys before the loop consumes them.
      if (indexed) {
        for (uint32_t i = 0; i < AHEAD && i < v->count; ++i) {
          hashes[i] = JsonTree_KeyIndex::Hash(v->Members()[i].key);
          index.Prefetch(hashes[i]);
        }
      }
      for (uint32_t i = 0; i < v->count; ++i) {
        const JsonMember& m = v->Members()[i];
        size_t at = t.members.size();
        if (indexed) {
          // Returns the earlier place of a repeated key, or records the new place
          // t.members.size(). Only after that is the window entry refilled with the key AHEAD
          // further on.
          at = index.FindOrAdd(m.key, hashes[i % AHEAD], at, keyAt);
          if (i + AHEAD < v->count) {
            hashes[i % AHEAD] = JsonTree_KeyIndex::Hash(v->Members()[i + AHEAD].key);
            index.Prefetch(hashes[i % AHEAD]);
          }
        } else {
          for (size_t j = 0; j < t.members.size(); ++j) {
            if (t.members[j].first == m.key) {
              at = j;
              break;
            }
          }
        }
        // Example: {a:1, b:2, a:3} becomes a:3, b:2.
        if (at == t.members.size()) t.members.emplace_back(std::string(m.key), JsonTree_From(&m.value));
        else t.members[at].second = JsonTree_From(&m.value);
      }
      break;
    }
    case JsonKind::Null: break;
  }
  return t;
}

bool JsonTree_Parse(std::string_view text, JsonTree* out) {
  // The parse error is discarded, so only success or failure is reported.
  const JsonValue* v = Json_Parse(text, Temp_Allocator(), nullptr);
  if (!v) return false;
  *out = JsonTree_From(v);
  return true;
}

void Json_WriteValue(std::string* out, const JsonTree& v) {
  switch (v.kind) {
    case JsonKind::Null: out->append("null"); break;
    case JsonKind::Bool: out->append(v.boolean ? "true" : "false"); break;
    case JsonKind::Integer: out->append(std::to_string(v.integer)); break;
    // Integers print exactly. Floats are narrowed with Float_Narrow before Json_FloatText.
    case JsonKind::Float: out->append(Json_FloatText(Float_Narrow(v.number))); break;
    case JsonKind::String: Json_String(out, v.string); break;
    case JsonKind::Array:
      out->push_back('[');
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out->append(", ");
        Json_WriteValue(out, v.items[i]);
      }
      out->push_back(']');
      break;
    case JsonKind::Object: {
      std::vector<const std::pair<std::string, JsonTree>*> sorted;
      for (const auto& m : v.members) sorted.push_back(&m);
      // Pointers are sorted, leaving the members in place. The stable sort keeps repeated keys in
      // their stored order.
      std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
      out->push_back('{');
      for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) out->append(", ");
        Json_String(out, sorted[i]->first);
        out->append(": ");
        Json_WriteValue(out, sorted[i]->second);
      }
      out->push_back('}');
      break;
    }
  }
}

std::string Json_WriteValue(const JsonTree& value) {
  std::string out;
  Json_WriteValue(&out, value);
  return out;
}

bool json_equal(const JsonTree* a, const JsonTree* b) {
  if (!a) return !b;
  switch (a->kind) {
    // A present Null equals a missing b.
    case JsonKind::Null: return !b || b->kind == JsonKind::Null;
    case JsonKind::Integer:
    // Integer and Float compare through `number` with an absolute tolerance. Example: 1 and
    // 1.00005 are equal. NaN is never equal, since the comparison with NaN is false.
    case JsonKind::Float: return b && b->IsNumber() && std::fabs(a->number - b->number) < 0.0001;
    case JsonKind::Bool: return b && b->kind == JsonKind::Bool && a->boolean == b->boolean;
    case JsonKind::String: return b && b->kind == JsonKind::String && a->string == b->string;
    case JsonKind::Array:
      if (!b || b->kind != JsonKind::Array || a->items.size() != b->items.size()) return false;
      for (size_t i = 0; i < a->items.size(); ++i) {
        if (!json_equal(&a->items[i], &b->items[i])) return false;
      }
      return true;
    case JsonKind::Object: {
      if (!b || b->kind != JsonKind::Object || a->members.size() != b->members.size()) return false;
      // Members of `a` asked in b's own order hit the lookup's in-place path without hashing.
      JsonTree_Lookup others(b);
      for (const auto& [key, value] : a->members) {
        const JsonTree* other = others.Get(key);
        if (!other || !json_equal(&value, other)) return false;
      }
      return true;
    }
  }
  // Reached only for a kind outside the enum.
  return false;
}
