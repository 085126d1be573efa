/*
 * Tests how properties of a Props node are read from JSON, written back, and set from animation
 * track values, along with parsing colours from hex. The fixture helpers Prop, Read and Write find
 * a property by name, parse a JSON text into the temporary allocator and apply it, and serialise
 * the property into a string. Input that does not fit the field's kind usually leaves the field
 * unchanged. Integers truncate and saturate, and colour channels are clamped to 0..255.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/test_support.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/scene_files/node_property.h"

namespace property_test {

// The members start at 1, yet the mask test shows Layer1 and Layer3 as bits 0 and 2.
enum class Layer16 : uint8_t { Layer1 = 1, Layer2, Layer3, Layer4 };
TOVEK_DECLARE_TYPE(Layer16);
TOVEK_ENUM(Layer16, TOVEK_MEMBER(Layer16, Layer1), TOVEK_MEMBER(Layer16, Layer2), TOVEK_MEMBER(Layer16, Layer3),
           TOVEK_MEMBER(Layer16, Layer4))

struct Props : Node {
  float speed = 0;
  int32_t count = 0;
  int64_t big = 0;
  int8_t tiny = 0;
  bool on = false;
  Vector2 size{};
  Color tint{};
  Pause_Mode mode = Pause_Mode::Inherit;
  BitSet<Layer16, 1> mask;
  std::string_view label;
  double precise = 0;
};
TOVEK_DECLARE_TYPE(Props);
TOVEK_RECORD(Props, TOVEK_BASE(Node), TOVEK_FIELD(speed, R"(gui:"true")"), TOVEK_FIELD(count, R"(gui:"true")"),
             TOVEK_FIELD(big, R"(gui:"true")"), TOVEK_FIELD(tiny, R"(gui:"true")"), TOVEK_FIELD(on, R"(gui:"true")"),
             TOVEK_FIELD(size, R"(gui:"true")"), TOVEK_FIELD(tint, R"(gui:"true")"), TOVEK_FIELD(mode, R"(gui:"true")"),
             TOVEK_FIELD(mask, R"(gui:"true")"), TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(precise, R"(gui:"true")"));

}  // namespace property_test

using property_test::Props;

class PropertyTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    node = CreateNode<Props>(scene.manager);
    SceneAddNode(&scene, node, nullptr);
  }
  // A missing property records a test failure and returns a default-constructed property.
  Node_Property Prop(const char* name) {
    Node_Property p;
    EXPECT_TRUE(Node_FindProperty(node, name, &p)) << name;
    return p;
  }
  // The ASSERT inside this void helper returns only from Read, not from the test that called it.
  void Read(const char* name, const char* json) {
    const JsonValue* v = Json_Parse(json, Temp_Allocator());
    ASSERT_NE(v, nullptr) << json;
    Property_ReadJSON(node, Prop(name), v);
  }
  std::string Write(const char* name) {
    Json_Writer w;
    Property_WriteJSON(&w, Prop(name));
    return w.builder;
  }
  Props* node;
};

TEST_F(PropertyTest, ColourReading) {
  // Channels are clamped to 0..255: 300 becomes ff, -5 becomes 00 and 12 becomes 0c. A missing
  // fourth entry gives alpha ff.
  Read("tint", "[300, -5, 12]");
  EXPECT_EQ(Write("tint"), "\"#ff000cff\"");
  Read("tint", "\"#ff000080\"");
  EXPECT_EQ(Write("tint"), "\"#ff000080\"");
  Read("tint", "\"ff0000\"");
  EXPECT_EQ(Write("tint"), "\"#ff0000ff\"");
  Read("tint", "\"#fff\"");  // not a colour: unchanged
  EXPECT_EQ(Write("tint"), "\"#ff0000ff\"");
  // Fewer than three entries leaves the colour unchanged.
  Read("tint", "[1, 2]");
  EXPECT_EQ(Write("tint"), "\"#ff0000ff\"");
  // A non-number entry reads as 0, giving 01, 00, 03.
  Read("tint", "[1, \"x\", 3]");
  EXPECT_EQ(Write("tint"), "\"#010003ff\"");
  // NaN reads as 0, 1e300 as ff and -Infinity as 00, so the result is #00ff0000.
  Read("tint", "[NaN, 1e300, -Infinity, NaN]");
  EXPECT_EQ(Write("tint"), "\"#00ff0000\"");
}

TEST_F(PropertyTest, EnumerationsReadCaseInsensitivelyAndWriteNames) {
  Read("mode", "\"ALWAYS\"");
  EXPECT_EQ(node->mode, Pause_Mode::Always);
  Read("mode", "\"nope\"");
  EXPECT_EQ(node->mode, Pause_Mode::Always);
  EXPECT_EQ(Write("mode"), "\"Always\"");
  *reinterpret_cast<uint8_t*>(&node->mode) = 9;  // matches no member
  EXPECT_EQ(Write("mode"), "\"Inherit\"");
}

TEST_F(PropertyTest, BitSetsKeepOnlyKnownNames) {
  // The number 7 and "nope" are skipped, and "layer3" matches case-insensitively, which leaves
  // bits 0 and 2 set.
  Read("mask", R"(["Layer1", 7, "nope", "layer3"])");
  EXPECT_EQ(node->mask.bits, 0b101u);
  EXPECT_EQ(Write("mask"), R"(["Layer1", "Layer3"])");
  // A read replaces the whole set, so a list with no known names clears every bit.
  Read("mask", R"(["bad"])");
  EXPECT_EQ(node->mask.bits, 0u);
}

// Fractions are truncated toward zero, and values out of range are clamped to the limits of the
// field's type, as with 300 read into int8 giving 127.
TEST_F(PropertyTest, IntegersTruncateAndSaturate) {
  Read("count", "7.9");
  EXPECT_EQ(node->count, 7);
  Read("count", "-7.9");
  EXPECT_EQ(node->count, -7);
  Read("count", "1e30");
  EXPECT_EQ(node->count, INT32_MAX);
  Read("count", "-1e30");
  EXPECT_EQ(node->count, INT32_MIN);
  Read("tiny", "300");
  EXPECT_EQ(node->tiny, 127);
  // 2^53+1 has no exact double, so getting it back unchanged shows that the integer is read
  // without passing through a double.
  Read("big", "9007199254740993");  // exact beyond double precision
  EXPECT_EQ(node->big, 9007199254740993LL);
  Read("big", "1e300");
  EXPECT_EQ(node->big, INT64_MAX);
  // The count keeps INT32_MIN from the -1e30 read above it.
  Read("count", "\"5\"");  // not a number: unchanged
  EXPECT_EQ(node->count, INT32_MIN);
}

TEST_F(PropertyTest, TrackValuesRoundIntegersHalfAwayFromZero) {
  float v[4] = {2.5f, 0, 0, 0};
  Property_SetTrackValue(Prop("count"), v);
  EXPECT_EQ(node->count, 3);
  v[0] = -2.5f;
  Property_SetTrackValue(Prop("count"), v);
  EXPECT_EQ(node->count, -3);
  // Colour channels from a track are clamped and then truncated: 300 becomes ff, -4 becomes 00,
  // 12.7 becomes 0c and 128 becomes 80.
  float c[4] = {300, -4, 12.7f, 128};
  Property_SetTrackValue(Prop("tint"), c);
  EXPECT_EQ(Write("tint"), "\"#ff000c80\"");
  // NaN channels become 0 and 7 becomes 07.
  float nan[4] = {NAN, 7, NAN, NAN};
  Property_SetTrackValue(Prop("tint"), nan);
  EXPECT_EQ(Write("tint"), "\"#00070000\"");
  float b[4] = {1, 0, 0, 0};
  // A bool field ignores track values.
  Property_SetTrackValue(Prop("on"), b);  // not written
  EXPECT_FALSE(node->on);
}

TEST_F(PropertyTest, OtherKindsRoundTrip) {
  Read("speed", "2.25");
  Read("precise", "0.125");
  Read("on", "true");
  // Only the first two of the three numbers are kept for a vector.
  Read("size", "[3, 4, 5]");
  Read("label", "\"hi \\\"there\\\"\"");
  EXPECT_EQ(Write("speed"), "2.25");
  EXPECT_EQ(Write("precise"), "0.125");
  EXPECT_EQ(Write("on"), "true");
  EXPECT_EQ(Write("size"), "[3, 4]");
  EXPECT_EQ(Write("label"), "\"hi \\\"there\\\"\"");
  // Unlike a colour, a vector refuses a list that is too short or has a non-number entry, and
  // keeps [3, 4].
  Read("size", "[3]");
  Read("size", "[\"a\", 1]");
  EXPECT_EQ(Write("size"), "[3, 4]");
}

// Surrounding blanks are trimmed and both hex cases are accepted. A six-digit form gives alpha
// 255.
TEST(ColorFromHex, Forms) {
  Color c;
  EXPECT_TRUE(Color_FromHex("  #0a0B0c  ", &c));
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.b, 12);
  EXPECT_EQ(c.a, 255);
  EXPECT_FALSE(Color_FromHex("#12345", &c));
  // A refused text still leaves c with alpha 0, so c does not keep its earlier value after a
  // failure.
  EXPECT_EQ(c.a, 0);
  EXPECT_FALSE(Color_FromHex("#gg0000", &c));
}
