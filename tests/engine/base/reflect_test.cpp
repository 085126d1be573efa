/*
 * Checks reflection over records and enumerations declared with the TOVEK_ macros, and how node
 * properties are gathered from them. Test types cover each property kind, fields that are tagged
 * but have no property kind, nested records, base records, and tags that must be skipped.
 * Node_CollectProperties and Node_FindProperty are run on a Gadget added to a scene. The remaining
 * tests check tag parsing, BitSet bit layout, field order in every registered record, and parsing
 * enumeration names under the Fold and Snake case rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine/test_support.h"
#include "engine/scene_files/node_property.h"
#include "engine/base/reflect.h"

namespace reflect_test {

// The values 1 and 5 are not contiguous, so the tests can tell a member's declared value from its
// position and check BitSet's lower-bound offset.
enum class Shade : int32_t { Light = 1, Dark = 5 };
TOVEK_DECLARE_TYPE(Shade);
TOVEK_ENUM(Shade, TOVEK_MEMBER(Shade, Light), TOVEK_MEMBER(Shade, Dark))

enum class Flow : uint8_t { Still, OneWay };
// The two-word member OneWay is what the Snake rule must spell "one_way".
TOVEK_DECLARE_TYPE(Flow);
TOVEK_ENUM(Flow, TOVEK_MEMBER(Flow, Still), TOVEK_MEMBER(Flow, OneWay))

struct Inner {
  // length carries a gui tag with a range. hidden has an empty tag, so it never becomes a
  // property.
  float length = 0;
  int32_t hidden = 0;
};
TOVEK_DECLARE_TYPE(Inner);
TOVEK_RECORD(Inner, TOVEK_FIELD(length, R"(gui:"true" min:"0" max:"100")"), TOVEK_FIELD(hidden, ""));

// Outer nests Inner, so Inner's length appears under the dotted path "joint.distance.length" with
// owner "Inner".
struct Outer {
  Inner distance;
  double weight = 0;
};
TOVEK_DECLARE_TYPE(Outer);
TOVEK_RECORD(Outer, TOVEK_FIELD(distance, R"(gui:"true")"), TOVEK_FIELD(weight, R"(gui:"true")"));

// TOVEK_BASE(Node) chains Widget's record to Node's. Widget's tagged size is listed before any of
// Gadget's own fields, and the untagged focused is left out.
struct Widget : Node {
  Vector2 size{};
  bool focused = false;
};
TOVEK_DECLARE_TYPE(Widget);
TOVEK_RECORD(Widget, TOVEK_BASE(Node), TOVEK_FIELD(size, R"(gui:"true")"), TOVEK_FIELD(focused, ""));

// Gadget has one field per property kind. numbers (a BitSet of a non-enumeration) and limits (a
// Rectangle) are tagged gui yet produce no property. untagged and notGui (gui:"yes") are skipped
// as well, which shows that only gui:"true" counts.
struct Gadget : Widget {
  float speed = 0;
  int64_t count = 0;
  bool active = false;
  Color tint{};
  Shade shade = Shade::Light;
  BitSet<Shade> shades;
  BitSet<int> numbers;  // element is not an enumeration: no property
  std::string_view label;
  Rectangle limits{};  // four floats: no property
  Outer joint;
  float frame = 0;
  float live = 0;
  float untagged = 0;
  float notGui = 0;
};
TOVEK_DECLARE_TYPE(Gadget);
TOVEK_RECORD(Gadget,
             TOVEK_BASE(Widget),
             TOVEK_FIELD(speed, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(count, R"(gui:"true")"),
             TOVEK_FIELD(active, R"(gui:"true")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(shade, R"(gui:"true")"),
             TOVEK_FIELD(shades, R"(gui:"true")"),
             TOVEK_FIELD(numbers, R"(gui:"true")"),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(limits, R"(gui:"true")"),
             TOVEK_FIELD(joint, R"(gui:"true")"),
             TOVEK_FIELD(frame, R"(gui:"true" min:"0")"),
             TOVEK_FIELD(live, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(untagged, ""),
             TOVEK_FIELD(notGui, R"(gui:"yes" min:"1" max:"2")"));

}  // namespace reflect_test

using namespace reflect_test;

// The SceneTest fixture supplies the scene and the Add helper used below.
class ReflectTest : public SceneTest {};

// Base-record properties come first, then Gadget's fields in declaration order, with nested
// records flattened into dotted names. Node's own fields, such as position, are not in this list
// even though Node_FindProperty can still find them.
TEST_F(ReflectTest, CollectsTaggedFieldsInOrderWithNestedNamesAndOwners) {
  Gadget* g = CreateNode<Gadget>(scene.manager);
  SceneAddNode(&scene, g, nullptr);
  Node_PropertyList props = Node_CollectProperties(g, Temp_Allocator());
  std::vector<std::string> names;
  for (auto& p : props) names.emplace_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"size", "speed", "count", "active", "tint", "shade", "shades", "label",
                                             "joint.distance.length", "joint.weight", "frame", "live"}));
  auto find = [&](std::string_view name) -> const Node_Property& {
    for (auto& p : props)
      if (p.name == name) return p;
    static Node_Property none;
    ADD_FAILURE() << name;
    return none;
  };
  EXPECT_EQ(find("size").ownerType, "Widget");
  EXPECT_EQ(find("speed").ownerType, "Gadget");
  EXPECT_EQ(find("joint.distance.length").ownerType, "Inner");
  EXPECT_EQ(find("joint.weight").ownerType, "Outer");
  // ptr points into this node's own storage, through both levels of nesting.
  EXPECT_EQ(find("joint.distance.length").ptr, &g->joint.distance.length);
  EXPECT_EQ(find("speed").kind, Property_Kind::Float);
  EXPECT_EQ(find("count").kind, Property_Kind::Int);
  EXPECT_EQ(find("active").kind, Property_Kind::Bool);
  EXPECT_EQ(find("size").kind, Property_Kind::Vec2);
  EXPECT_EQ(find("tint").kind, Property_Kind::Color);
  EXPECT_EQ(find("shade").kind, Property_Kind::Enum);
  EXPECT_EQ(find("shades").kind, Property_Kind::BitSet);
  EXPECT_EQ(find("label").kind, Property_Kind::String);
  EXPECT_EQ(find("joint.weight").kind, Property_Kind::Float);
  // A double field is also reported as Float kind; its typeInfo keeps the real 8-byte size.
  EXPECT_EQ(find("joint.weight").typeInfo->size, 8u);
  EXPECT_TRUE(find("speed").hasRange);
  EXPECT_FLOAT_EQ(find("speed").min, 0.05f);
  EXPECT_FLOAT_EQ(find("speed").max, 20.0f);
  // frame has only a min tag, yet hasRange is true and max stays 0.
  EXPECT_TRUE(find("frame").hasRange);
  EXPECT_EQ(find("frame").max, 0.0f);
  EXPECT_FALSE(find("count").hasRange);
  EXPECT_TRUE(find("live").noSave);
  EXPECT_FALSE(find("speed").noSave);
  // The enumeration's members come with their declared values.
  ASSERT_EQ(find("shade").typeInfo->members.size(), 2u);
  EXPECT_STREQ(find("shade").typeInfo->members[1].name, "Dark");
  EXPECT_EQ(find("shade").typeInfo->members[1].value, 5);
}

// Lookup is by exact, case-sensitive name. It reaches Gadget's fields and Node's position (owner
// "Node"), but not fields whose tag lacks gui:"true".
TEST_F(ReflectTest, FindPropertyPrefersKindFieldsThenBaseProperties) {
  Gadget* g = CreateNode<Gadget>(scene.manager);
  SceneAddNode(&scene, g, nullptr);
  Node_Property p;
  ASSERT_TRUE(Node_FindProperty(g, "speed", &p));
  EXPECT_EQ(p.ptr, &g->speed);
  ASSERT_TRUE(Node_FindProperty(g, "position", &p));
  EXPECT_EQ(p.ptr, &g->position);
  EXPECT_EQ(p.ownerType, "Node");
  EXPECT_FALSE(Node_FindProperty(g, "Speed", &p));  // case-sensitive
  EXPECT_FALSE(Node_FindProperty(g, "untagged", &p));
}

// Cases run in order on the same node. Names match members ignoring case. A failing name ("Dim",
// "", or "Light " with a trailing space) returns false and leaves the value from the previous
// successful case, which is Dark.
TEST_F(ReflectTest, EnumPropertySetByMemberName) {
  Gadget* g = CreateNode<Gadget>(scene.manager);
  SceneAddNode(&scene, g, nullptr);
  Node_Property p;
  ASSERT_TRUE(Node_FindProperty(g, "shade", &p));
  struct Case {
    const char* name;
    bool set;
    Shade after;
  };
  const Case cases[] = {
      {"Dark", true, Shade::Dark}, {"light", true, Shade::Light}, {"DARK", true, Shade::Dark},
      {"Dim", false, Shade::Dark}, {"", false, Shade::Dark},     {"Light ", false, Shade::Dark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Property_SetEnumName(p, c.name), c.set) << c.name;
    EXPECT_EQ(g->shade, c.after) << c.name;
  }
}

// A node of the base type has no kind properties, and a null node gives an empty list rather than
// failing.
TEST_F(ReflectTest, PlainNodeHasNoKindProperties) {
  Node* n = Add("plain");
  EXPECT_TRUE(Node_CollectProperties(n, Temp_Allocator()).empty());
  EXPECT_TRUE(Node_CollectProperties(nullptr, Temp_Allocator()).empty());
}

// Tag_Get returns the text between the quotes after "key:". An absent key or an empty tag string
// gives false.
TEST(Reflect, TagsParseKeyValuePairs) {
  std::string_view v;
  const char* tags = R"(gui:"true" min:"-2000" max:"2000")";
  ASSERT_TRUE(Tag_Get(tags, "min", &v));
  EXPECT_EQ(v, "-2000");
  ASSERT_TRUE(Tag_Get(tags, "max", &v));
  EXPECT_EQ(v, "2000");
  EXPECT_FALSE(Tag_Get(tags, "save", &v));
  EXPECT_FALSE(Tag_Get("", "gui", &v));
}

// Bits are counted from the lower bound 1, so Light (1) is bit 0 and Dark (5) is bit 4, giving
// 0b10001.
TEST(Reflect, BitSetStoresMembersRelativeToItsLowerBound) {
  BitSet<Shade, 1> set;
  set.Set(Shade::Light);
  set.Set(Shade::Dark);
  EXPECT_EQ(set.bits, 0b10001u);
  set.Set(Shade::Light, false);
  EXPECT_FALSE(set.Has(Shade::Light));
  EXPECT_TRUE(set.Has(Shade::Dark));
}

// Every record table lists its fields in declaration order, inside the record.
TEST(Reflect, EveryRecordTableIsInDeclarationOrder) {
  // Every registered record must have each field fit inside the record (offset plus size) and
  // strictly increasing offsets.
  ASSERT_FALSE(Type_AllRecords().empty());
  for (const TypeInfo* type : Type_AllRecords()) {
    size_t previous = 0;
    bool first = true;
    for (const FieldInfo& field : type->fields) {
      const TypeInfo& ft = field.type();
      EXPECT_LE(field.offset + ft.size, type->size) << type->name << "." << field.name;
      if (!first) {
        EXPECT_GT(field.offset, previous) << type->name << "." << field.name;
      }
      previous = field.offset;
      first = false;
    }
  }
}

// Enum_IndexOf returns a member's position, not its value, and -1 for no match. Fold ignores
// letter case. Snake requires the exact lower-case underscore spelling. Enum_Parse writes only on
// success, and Enum_ParseOr returns the fallback (Shade)7, which is not a member, when nothing
// matches.
TEST(Reflect, EnumParsingByMemberNameTable) {
  using reflect_test::Shade;
  struct Case {
    const char* text;
    Enum_Case rule;
    int64_t index;  // -1: no member
  };
  const Case cases[] = {
      {"Light", Enum_Case::Fold, 0}, {"light", Enum_Case::Fold, 0}, {"DARK", Enum_Case::Fold, 1},
      {"dArK", Enum_Case::Fold, 1},  {"Dim", Enum_Case::Fold, -1},  {"", Enum_Case::Fold, -1},
      {"Lights", Enum_Case::Fold, -1}, {"dark", Enum_Case::Snake, 1}, {"light", Enum_Case::Snake, 0},
      {"Dark", Enum_Case::Snake, -1}, {"DARK", Enum_Case::Snake, -1}, {"", Enum_Case::Snake, -1},
  };
  const Shade values[] = {Shade::Light, Shade::Dark};
  for (const Case& c : cases) {
    EXPECT_EQ(Enum_IndexOf(TypeOf<Shade>().members, c.text, c.rule), c.index) << c.text;
    Shade shade = Shade::Dark;
    bool parsed = Enum_Parse(c.text, &shade, c.rule);
    EXPECT_EQ(parsed, c.index >= 0) << c.text;
    EXPECT_EQ(shade, c.index >= 0 ? values[c.index] : Shade::Dark) << c.text << ": untouched when unknown";
    EXPECT_EQ(Enum_ParseOr(c.text, (Shade)7, c.rule), c.index >= 0 ? values[c.index] : (Shade)7) << c.text;
  }
  // The same Snake rule applies to Pause_Mode: "always" parses, while "Always" falls back to
  // Inherit.
  EXPECT_EQ(Enum_ParseOr("always", Pause_Mode::Inherit, Enum_Case::Snake), Pause_Mode::Always);
  EXPECT_EQ(Enum_ParseOr("Always", Pause_Mode::Inherit, Enum_Case::Snake), Pause_Mode::Inherit);
}

// OneWay's only Snake spelling is "one_way". A missing, doubled, leading or trailing underscore, a
// capital letter or a truncated word all fail. Fold compares against the declared name itself, so
// "ONEWAY" matches.
TEST(Reflect, EnumSnakeCaseWordsTable) {
  using reflect_test::Flow;
  struct Case {
    const char* text;
    int64_t index;  // -1: no member
  };
  const Case cases[] = {
      {"still", 0},     {"one_way", 1},  {"oneway", -1},   {"One_Way", -1},  {"one__way", -1},
      {"_one_way", -1}, {"one_way_", -1}, {"one_wa", -1},  {"OneWay", -1},   {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Enum_IndexOf(TypeOf<Flow>().members, c.text, Enum_Case::Snake), c.index) << c.text;
  }
  EXPECT_EQ(Enum_IndexOf(TypeOf<Flow>().members, "ONEWAY", Enum_Case::Fold), 1);
}
