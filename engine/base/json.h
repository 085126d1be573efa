#pragma once
// JSON reading in the lenient JSON5 dialect: comments, trailing commas,
// unquoted keys, single-quoted strings, hexadecimal numbers, leading or
// trailing decimal points, Infinity and NaN. The result is a tree of values
// allocated from the memory resource the caller gives (usually the frame's
// temporary allocator) and freed with it.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

struct Vector2;

enum class JsonKind : uint8_t { Null, Integer, Float, Bool, String, Array, Object };

struct JsonMember;

// 24 bytes: an Integer's exact value and the text, elements or members of
// the other kinds share their place, as no value has both.
struct JsonValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  uint32_t count = 0;      // string bytes, array elements or object members
  double number = 0;       // every number, integers included
  union {
    int64_t integer = 0;   // exact value of an Integer (read it only from an Integer)
    const void* data;      // String, Array and Object
  };

  bool IsNumber() const { return kind == JsonKind::Integer || kind == JsonKind::Float; }
  std::string_view String() const {
    return kind == JsonKind::String ? std::string_view(static_cast<const char*>(data), count) : std::string_view();
  }
  const JsonValue* Items() const { return kind == JsonKind::Array ? static_cast<const JsonValue*>(data) : nullptr; }
  const JsonMember* Members() const { return kind == JsonKind::Object ? static_cast<const JsonMember*>(data) : nullptr; }
  uint32_t Length() const { return kind == JsonKind::Array || kind == JsonKind::Object ? count : 0; }
  const JsonValue* begin() const { return Items(); }
  const JsonValue* end() const { return Items() ? Items() + count : nullptr; }
};

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

// Values nest at most this deep (the outermost value is at depth 0); deeper
// text is a "nesting too deep" error. The scene writer keeps within it
// (engine/scene_files/scene_file.h).
constexpr int JSON_MAX_DEPTH = 4096;

struct JsonError {
  int line = 0;
  int column = 0;
  std::string message;  // "line L, column C: what was wrong"
};

// Parses one JSON5 text. Gives the root value, or nullptr with the error filled
// in. Strings are decoded UTF-8 (escapes resolved); numbers are 64-bit floats,
// and integer literals that fit 64 bits are also kept exactly as Integer.
const JsonValue* Json_Parse(std::string_view text, std::pmr::memory_resource* memory, JsonError* error = nullptr);

// Whether two keys are equal. Keys are short: the bytes are compared here
// rather than through a call to memcmp.
inline bool Json_KeyEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Member lookup; the last member of that key wins, as in a map. Nullptr when
// the value is not an object or has no such key.
const JsonValue* Json_Get(const JsonValue* object, std::string_view key);
// Typed lookups that leave `out` untouched unless the member has the right kind.
bool Json_GetNumber(const JsonValue* object, std::string_view key, double* out);
bool Json_GetBool(const JsonValue* object, std::string_view key, bool* out);
bool Json_GetString(const JsonValue* object, std::string_view key, std::string_view* out);

// --- Member readers of documents read leniently: the value of `key` when it
// has the right JSON kind, otherwise `fallback`.
std::string_view sj_string(const JsonValue* object, std::string_view key, std::string_view fallback);
float sj_float(const JsonValue* object, std::string_view key, float fallback);
bool sj_bool(const JsonValue* object, std::string_view key, bool fallback);
// A pair: an array whose first two elements are numbers.
Vector2 sj_vec2(const JsonValue* object, std::string_view key, Vector2 fallback);
// The array of `key`, or nullptr.
const JsonValue* sj_arr(const JsonValue* object, std::string_view key);
bool sj_obj_has(const JsonValue* object, std::string_view key);
// A number converted to an integer with saturation (fractions toward zero).
int64_t sj_int(const JsonValue* object, std::string_view key, int64_t fallback);
// The same for a value (not a member): integers exactly, other numbers
// saturated, `fallback` when it is not a number.
int64_t sj_int_of(const JsonValue* value, int64_t fallback);
// Reads a pair from a value (not a member).
bool sj_pair(const JsonValue* value, Vector2* out);
