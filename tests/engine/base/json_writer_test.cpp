/*
 * Checks the JSON writer's text output: how floats are rounded, how strings are escaped, how keys
 * and nesting are laid out with indentation, how line arrays are written, and that compact output
 * of a parsed value parses back to the same text. Most tests drive a Json_Writer by hand and
 * compare its builder string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"

TEST(JsonWriter, FloatsHaveAtMostFourDecimals) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{1, "1"},           {0.5f, "0.5"},   {1.0f / 3, "0.3333"}, {640, "640"},       {-0.00001f, "0"},
               {1280.25f, "1280.25"}, {-0.0f, "0"}, {2.50001f, "2.5"},     {100, "100"},       {0.00004f, "0"},
               {-12.5f, "-12.5"},  {NAN, "0"}};
  for (const Case& c : cases) EXPECT_EQ(Json_FloatText(c.value), c.text) << c.value;
}

TEST(JsonWriter, StringsEscapeControlsQuotesAndBadUtf8) {
  Json_Writer w;
  Json_String(&w, "\t\"\x01" "\\\n\r\x7f");
  EXPECT_EQ(w.builder, "\"\\t\\\"\\u0001\\\\\\n\\r\x7f\"");
  w.builder.clear();
  Json_String(&w, "caf\xC3\xA9 \xFF \xE2\x82");
  EXPECT_EQ(w.builder, "\"caf\xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// Json_Key starts each key on a new line indented two spaces per depth, with a comma before every
// key but the first. Lowering depth before Json_NewLine puts the closing brace back at column
// zero.
TEST(JsonWriter, KeysAndNestingFollowTheLayout) {
  Json_Writer w;
  w.builder += "{";
  ++w.depth;
  bool first = true;
  Json_Key(&w, "name", &first);
  Json_String(&w, "root");
  Json_Key(&w, "position", &first);
  Json_Vec2(&w, Vector2{0.33333f, -0.00001f});
  --w.depth;
  Json_NewLine(&w);
  w.builder += "}";
  EXPECT_EQ(w.builder, "{\n  \"name\": \"root\",\n  \"position\": [0.3333, 0]\n}");
}

// At depth 1 the items are indented four spaces and the closing bracket two, so Json_LineArray
// indents the items one level deeper and then restores depth. An empty input gives "[]" and never
// calls the callback.
TEST(JsonWriter, LineArraysPutEachItemOnItsOwnLineOfOneLineObjects) {
  const int items[] = {1, 2};
  Json_Writer w;
  w.depth = 1;
  Json_LineArray(&w, items, [](Json_Writer* out, int item) {
    bool first = true;
    out->builder += "{";
    Json_InlineKey(out, "n", &first);
    out->builder += std::to_string(item);
    Json_InlineKey(out, "s", &first);
    Json_String(out, "x");
    out->builder += "}";
  });
  EXPECT_EQ(w.builder, "[\n    {\"n\": 1, \"s\": \"x\"},\n    {\"n\": 2, \"s\": \"x\"}\n  ]");
  EXPECT_EQ(w.depth, 1);
  Json_Writer empty;
  Json_LineArray(&empty, std::vector<int>{}, [](Json_Writer* out, int) { out->builder += "never"; });
  EXPECT_EQ(empty.builder, "[]");
}

// Compact text keeps the parsed member order and writes 1.0 as "1" and 1e300 as "1e+300". Parsing
// that text and compacting it again gives identical text.
TEST(JsonWriter, CompactTextReadsBackToTheSameValues) {
  const char* text = R"({"a": [1, 2.5, 1.0, 1e300, 0.1], "s": "x\"y", "n": null, "t": true, "o": {}})";
  const JsonValue* v = Json_Parse(text, Temp_Allocator());
  ASSERT_NE(v, nullptr);
  std::string compact = Json_Compact(v);
  EXPECT_EQ(compact, R"({"a": [1, 2.5, 1, 1e+300, 0.1], "s": "x\"y", "n": null, "t": true, "o": {}})");
  const JsonValue* back = Json_Parse(compact, Temp_Allocator());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Json_Compact(back), compact);
  Temp_FreeAll();
}
