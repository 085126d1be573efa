#pragma once
// JSON text writing for scene and component files: fixed key order, two
// spaces per level, reals with at most four decimals.

#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>

#include <raylib.h>

struct JsonValue;

struct Json_Writer {
  std::string builder;
  int depth = 0;
};

// A line feed, then two spaces per level.
void Json_NewLine(Json_Writer* w);
// "," unless first (which it clears), a new line, the quoted key and ": ".
void Json_Key(Json_Writer* w, std::string_view key, bool* first);
// The same for an object written on one line: ", " unless first (which it
// clears), the quoted key and ": ".
void Json_InlineKey(Json_Writer* w, std::string_view key, bool* first);
// A quoted string with JSON escapes; invalid UTF-8 becomes U+FFFD.
void Json_String(Json_Writer* w, std::string_view text);
void Json_String(std::string* out, std::string_view text);
// "%.4f" with trailing zeros (and a bare point) removed; "-0" becomes "0".
void Json_Float(Json_Writer* w, float value);
std::string Json_FloatText(float value);
void Json_Vec2(Json_Writer* w, Vector2 v);
// One line of text for a parsed value (members in the parsed order).
std::string Json_Compact(const JsonValue* value);

// An array with one element per line: "[", then each item written by
// `write(w, item)` on a line of its own one level deeper, separated by ",",
// then "]" on a line at the writer's depth; "[]" when there are none.
template <typename Items, typename Write>
void Json_LineArray(Json_Writer* w, Items&& items, Write write) {
  w->builder.push_back('[');
  if (std::empty(items)) {
    w->builder.push_back(']');
    return;
  }
  ++w->depth;
  bool first = true;
  for (auto& item : items) {
    if (!first) w->builder.push_back(',');
    first = false;
    Json_NewLine(w);
    write(w, item);
  }
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back(']');
}
