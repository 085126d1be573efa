/*
 * Checks the typed member readers against one parsed document of mixed kinds. Each reader returns
 * the caller's fallback when the key is missing or holds the wrong kind. Integers are cut toward
 * zero and saturate, and pairs need two leading numbers. The document lives in the temporary
 * allocator, which TearDown frees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/base/json.h"

namespace {

class JsonMembersTest : public ::testing::Test {
 protected:
  void TearDown() override { Temp_FreeAll(); }
  // Parsed when the fixture is constructed, before each test body runs.
  const JsonValue* doc = Json_Parse(
      R"({"s": "text", "f": 2.5, "i": 7, "big": 1e300, "neg": -3.9, "b": true, "pair": [3, 4], "short": [1],
          "mixed": [1, "x"], "list": [1, 2], "o": {}})",
      Temp_Allocator());
};

}  // namespace

// Each reader takes the member only when it has the right JSON kind.
TEST_F(JsonMembersTest, ReadersTakeOnlyTheirKindAndOtherwiseTheFallback) {
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(sj_string(doc, "s", "-"), "text");
  // f is a number, so the string reader falls back. The float reader accepts integers, and the
  // bool reader does not convert 7.
  EXPECT_EQ(sj_string(doc, "f", "-"), "-");
  EXPECT_EQ(sj_string(doc, "missing", "-"), "-");
  EXPECT_FLOAT_EQ(sj_float(doc, "f", 0), 2.5f);
  EXPECT_FLOAT_EQ(sj_float(doc, "i", 0), 7.0f);
  EXPECT_FLOAT_EQ(sj_float(doc, "s", -1), -1.0f);
  EXPECT_TRUE(sj_bool(doc, "b", false));
  EXPECT_FALSE(sj_bool(doc, "i", false));
  EXPECT_NE(sj_arr(doc, "list"), nullptr);
  EXPECT_EQ(sj_arr(doc, "o"), nullptr);
  EXPECT_TRUE(sj_obj_has(doc, "o"));
  EXPECT_FALSE(sj_obj_has(doc, "missing"));
  EXPECT_FALSE(sj_obj_has(Json_Get(doc, "list"), "s"));
}

TEST_F(JsonMembersTest, IntegersSaturateAndCutFractionsTowardZero) {
  ASSERT_NE(doc, nullptr);
  const struct {
    const char* key;
    int64_t want;
  } cases[] = {{"i", 7}, {"neg", -3}, {"big", INT64_MAX}, {"s", 42}, {"missing", 42}};
  for (const auto& c : cases) EXPECT_EQ(sj_int(doc, c.key, 42), c.want) << c.key;
  EXPECT_EQ(sj_int_of(Json_Get(doc, "f"), 0), 2);
  EXPECT_EQ(sj_int_of(nullptr, 5), 5);
}

TEST_F(JsonMembersTest, PairsNeedTwoLeadingNumbers) {
  ASSERT_NE(doc, nullptr);
  Vector2 fallback{-1, -1};
  const struct {
    const char* key;
    Vector2 want;
  } cases[] = {{"pair", {3, 4}}, {"short", fallback}, {"mixed", fallback}, {"s", fallback}, {"missing", fallback}};
  for (const auto& c : cases) {
    Vector2 got = sj_vec2(doc, c.key, fallback);
    EXPECT_EQ(got.x, c.want.x) << c.key;
    EXPECT_EQ(got.y, c.want.y) << c.key;
  }
  Vector2 out{0, 0};
  EXPECT_TRUE(sj_pair(Json_Get(doc, "pair"), &out));
  EXPECT_FALSE(sj_pair(Json_Get(doc, "mixed"), &out));
}
