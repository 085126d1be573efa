#pragma once
// A JSON value that can be edited: component overrides are computed and laid
// over component trees by changing parsed records key by key.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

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

// Looks up many keys in one object at a constant cost each, where
// JsonTree::Get scans: a wide object is indexed once, a small one scanned.
// The object must not change while the lookup is in use.
class JsonTree_Lookup {
 public:
  // Objects with more members than this are indexed.
  static constexpr size_t SCAN_LIMIT = 16;
  explicit JsonTree_Lookup(const JsonTree* object);
  const JsonTree* Get(std::string_view key) const;

 private:
  const JsonTree* object_;
  absl::flat_hash_map<std::string_view, size_t> index_;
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
