// The lenient member readers of engine/base/json.h.

#include <raylib.h>

#include "engine/base/json.h"
#include "engine/base/numbers.h"

// Reads typed members of a parsed object for leniently read documents. Each reader looks the key
// up with Json_Get, so the last repeated key wins and a non-object gives no member. It returns the
// member only when its kind matches, and `fallback` otherwise. Numbers of either kind are read
// from `number`, except in sj_int_of, which returns an Integer's exact value. sj_vec2 and sj_int
// only wrap the value readers sj_pair and sj_int_of.
std::string_view sj_string(const JsonValue* object, std::string_view key, std::string_view fallback) {
  const JsonValue* v = Json_Get(object, key);
  return v && v->kind == JsonKind::String ? v->String() : fallback;
}

float sj_float(const JsonValue* object, std::string_view key, float fallback) {
  const JsonValue* v = Json_Get(object, key);
  return v && v->IsNumber() ? Float_Narrow(v->number) : fallback;
}

bool sj_bool(const JsonValue* object, std::string_view key, bool fallback) {
  const JsonValue* v = Json_Get(object, key);
  return v && v->kind == JsonKind::Bool ? v->boolean : fallback;
}

bool sj_pair(const JsonValue* v, Vector2* out) {
  // Elements past the second are ignored. On any failure `*out` is not written, so the
  // uninitialised local in sj_vec2 is never returned.
  if (!v || v->kind != JsonKind::Array || v->count < 2 || !v->Items()[0].IsNumber() || !v->Items()[1].IsNumber()) {
    return false;
  }
  *out = Vector2{Float_Narrow(v->Items()[0].number), Float_Narrow(v->Items()[1].number)};
  return true;
}

Vector2 sj_vec2(const JsonValue* object, std::string_view key, Vector2 fallback) {
  Vector2 v;
  return sj_pair(Json_Get(object, key), &v) ? v : fallback;
}

const JsonValue* sj_arr(const JsonValue* object, std::string_view key) {
  const JsonValue* v = Json_Get(object, key);
  return v && v->kind == JsonKind::Array ? v : nullptr;
}

// True for a member of any kind, null included.
bool sj_obj_has(const JsonValue* object, std::string_view key) { return Json_Get(object, key) != nullptr; }

int64_t sj_int_of(const JsonValue* v, int64_t fallback) {
  if (!v || !v->IsNumber()) return fallback;
  // A Float goes through Float_ToInt64Saturated, so an out-of-range value clamps instead of
  // overflowing.
  return v->kind == JsonKind::Integer ? v->integer : Float_ToInt64Saturated(v->number);
}

int64_t sj_int(const JsonValue* object, std::string_view key, int64_t fallback) {
  return sj_int_of(Json_Get(object, key), fallback);
}
