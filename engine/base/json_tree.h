#pragma once
// A JSON value that can be edited: component overrides are computed and laid
// over component trees by changing parsed records key by key.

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
