// The live link's shared pieces: argument words, reply lines, and the value
// texts of node fields in both directions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene_files/editor_link.h"
#include "engine/scene_files/node_property.h"
#include "tests/engine/test_support.h"

namespace editor_link_test {

// Three reflected members give the link the names it offers for this enum. Names are matched
// exactly here, so "Run" is accepted and "run" is refused.
enum class Mode4 : uint8_t { Idle, Walk, Run };
TOVEK_DECLARE_TYPE(Mode4);
TOVEK_ENUM(Mode4, TOVEK_MEMBER(Mode4, Idle), TOVEK_MEMBER(Mode4, Walk), TOVEK_MEMBER(Mode4, Run))

struct Linked : Node {
  // The min and max tags on this field are what Link_NodeProps passes on as the extra text "0|10".
  float speed = 0;
  double precise = 0;
  int16_t count = 0;
  bool on = false;
  Vector2 size{};
  Color tint{};
  Mode4 mode = Mode4::Idle;
  // A set of Mode4 names, whose text form is the member names joined by "|".
  BitSet<Mode4, 1> mask;
  std::string_view label;
};
TOVEK_DECLARE_TYPE(Linked);
// Every field is tagged gui:"true", so each one can be looked up by name through Node_FindProperty
// and Node_SetFromText.
TOVEK_RECORD(Linked, TOVEK_BASE(Node), TOVEK_FIELD(speed, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(precise, R"(gui:"true")"), TOVEK_FIELD(count, R"(gui:"true")"),
             TOVEK_FIELD(on, R"(gui:"true")"), TOVEK_FIELD(size, R"(gui:"true")"), TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(mode, R"(gui:"true")"), TOVEK_FIELD(mask, R"(gui:"true")"),
             TOVEK_FIELD(label, R"(gui:"true")"));

}  // namespace editor_link_test

using editor_link_test::Linked;
using editor_link_test::Mode4;

// Only a blank (%20) and a percent sign (%25) are escaped. Decoding reads just those two escapes
// and leaves any other percent text as it is.
TEST(EditorLinkWords, NonFinalArgumentsCarryBlanksAndPercentAsEscapes) {
  EXPECT_EQ(Link_EncodeArg("My Node 2"), "My%20Node%202");
  EXPECT_EQ(Link_EncodeArg("100%"), "100%25");
  EXPECT_EQ(Link_DecodeArg("My%20Node%202"), "My Node 2");
  // Decoding makes a single pass: "%25" becomes "%" and the "20" after it is not decoded again,
  // which gives "a%20".
  EXPECT_EQ(Link_DecodeArg("a%2520"), "a%20");
  EXPECT_EQ(Link_DecodeArg("50%"), "50%");      // a lone "%" stays
  EXPECT_EQ(Link_DecodeArg("%41%2"), "%41%2");  // only the two escapes are read
  // The last argument is left unencoded because Link_SplitArgs puts everything after the earlier
  // words, blanks included, into the final word.
  const std::string line = Link_EncodeArg("Root/My Node 2") + " " + Link_EncodeArg("text") + " hello world";
  EXPECT_EQ(Link_SplitArgs(line, 3), (std::vector<std::string>{"Root/My Node 2", "text", "hello world"}));
  // Missing words come back as empty strings, so the result here still has the three entries that
  // were asked for.
  EXPECT_EQ(Link_SplitArgs("only", 3), (std::vector<std::string>{"only", "", ""}));
}

// A reply line starts with "@tovek:". The text up to the first blank is the verb, and whatever
// follows that blank is the payload.
TEST(EditorLinkWords, ReplyLinesAreThosePrefixedWithTheMarker) {
  struct Case {
    const char* line;
    bool reply;
    const char* verb;
    const char* payload;
  };
  const Case cases[] = {
      {"@tovek:hello", true, "hello", ""},
      {"@tovek:tree {\"a\": 1}", true, "tree", "{\"a\": 1}"},
      {"@tovek:", true, "", ""},
      {"@tovek hello", false, "", ""},
      {"log line", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string_view verb, payload;
    EXPECT_EQ(Link_ParseReply(c.line, &verb, &payload), c.reply) << c.line;
    // Verb and payload are not checked for lines that are not replies.
    if (!c.reply) continue;
    EXPECT_EQ(verb, c.verb) << c.line;
    EXPECT_EQ(payload, c.payload) << c.line;
  }
}

// Each test gets a fresh Linked node added at the top of the scene, because the parent passed is
// nullptr.
class EditorLinkValues : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    node = CreateNode<Linked>(scene.manager);
    SceneAddNode(&scene, node, nullptr);
  }
  Linked* node = nullptr;
};

// The cases run in order on one node. When a text is refused, "after" is the value left by the
// previous case.
TEST_F(EditorLinkValues, TextsAreConvertedByTheFieldsKindAndRefusedTextsChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
    const char* after;  // the field's text afterwards
  };
  const Case cases[] = {
      {"speed", "2.5", true, "2.5"},
      {"speed", "fast", false, "2.5"},
      {"precise", " 0.125 ", true, "0.125"},
      {"count", "0x10", true, "16"},
      {"count", "-7", true, "-7"},
      {"count", "1.5", false, "-7"},
      {"on", "true", true, "true"},
      {"on", "yes", true, "false"},
      {"on", "1", true, "true"},
      {"size", "3, 4.5", true, "3,4.5"},
      {"size", "3", false, "3,4.5"},
      {"size", "1,2,3", false, "3,4.5"},
      {"tint", "#ff8000", true, "#ff8000ff"},
      {"tint", "10203040", true, "#10203040"},
      {"tint", "#fff", false, "#10203040"},
      {"mode", "Run", true, "Run"},
      {"mode", "run", false, "Run"},
      {"mask", "Walk | Run", true, "Walk|Run"},
      {"mask", "Walk", true, "Walk"},
      {"label", "My Label", true, "My Label"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Node_SetFromText(node, c.name, c.text), c.accepted) << c.name << " " << c.text;
    Node_Property prop;
    ASSERT_TRUE(Node_FindProperty(node, c.name, &prop));
    EXPECT_EQ(Property_ToText(prop), c.after) << c.name << " " << c.text;
  }
  // An unknown field name is refused.
  EXPECT_FALSE(Node_SetFromText(node, "nosuch", "1"));
}

// Base Node fields can be set by name too. A single number is refused for "scale", while a single
// number is accepted for "rotation".
TEST_F(EditorLinkValues, BaseFieldsAndTheListedProperties) {
  EXPECT_TRUE(Node_SetFromText(node, "position", "12,-3.5"));
  EXPECT_TRUE(Node_SetFromText(node, "rotation", "90"));
  EXPECT_FALSE(Node_SetFromText(node, "scale", "2"));
  // The "visible" name sets node->renderable.
  EXPECT_TRUE(Node_SetFromText(node, "visible", "false"));
  EXPECT_TRUE(Node_SetFromText(node, "enabled", "nonsense"));  // always taken: not "true" is false
  EXPECT_EQ(node->position.x, 12);
  EXPECT_EQ(node->position.y, -3.5f);
  EXPECT_EQ(node->rotation, 90);
  EXPECT_FALSE(node->renderable);
  EXPECT_FALSE(node->enabled);
  // The field is set directly so the test can show that Link_NodeProps reports the node's current
  // value.
  node->mode = Mode4::Walk;

  // Each Link_Prop carries a name, kind, value and extra text.
  const std::vector<Link_Prop> props = Link_NodeProps(node);
  auto find = [&](const char* name) {
    for (const Link_Prop& p : props)
      if (p.name == name) return p;
    // An absent name gives an empty Link_Prop, so the checks on it fail instead of reading past
    // the vector.
    return Link_Prop{};
  };
  // The first entry is of kind "ro".
  EXPECT_EQ(props.front().kind, "ro");
  EXPECT_EQ(find("position").value, "12,-3.5");
  EXPECT_EQ(find("position").kind, "vec2");
  EXPECT_EQ(find("visible").value, "false");
  EXPECT_EQ(find("speed").kind, "float");
  EXPECT_EQ(find("speed").extra, "0|10");
  EXPECT_EQ(find("mode").kind, "enum");
  EXPECT_EQ(find("mode").value, "Walk");
  // An enum's extra text lists its member names in declaration order, joined by "|".
  EXPECT_EQ(find("mode").extra, "Idle|Walk|Run");
  EXPECT_EQ(find("tint").kind, "color");
  EXPECT_EQ(find("count").kind, "int");
  EXPECT_EQ(find("label").kind, "string");
}
