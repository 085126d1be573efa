// The inspector's rows without a window: display names, values as text, the
// linked vector, integer wrap, defaults and reset, multi-selection, help facts,
// the flash and the tag edits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/inspector/inspector.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_help.h"
#include "editor/inspector/inspector_multi.h"
#include "editor/inspector/inspector_physics.h"
#include "editor/inspector/inspector_tags.h"
#include "editor/inspector/inspector_tile_map.h"
#include "editor/scene/tile_painter.h"
#include "editor/inspector/prop_label.h"
#include "engine/core/node_registry.h"
#include "engine/core/tags.h"
#include "engine/physics/character_mover_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/texture_node.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// SceneStateTest supplies `scene` and `state`. These helpers build nodes, set the selection and
// count undo steps.
class InspectorFields : public SceneStateTest {
 protected:
  // inspectorHelp and the fields' stored state are reset before the base teardown, so nothing that
  // one test stores reaches the next test.
  void TearDown() override {
    InspectorFields_Shutdown();
    inspectorHelp = {};
    SceneStateTest::TearDown();
  }
  // The result of Node_CreateByTypeName is used without a null check, so `kind` must be a
  // registered type name.
  Node* Make(const char* kind, const char* name) {
    Node* node = Node_CreateByTypeName(&scene, kind, nullptr);
    Node_SetName(node, name);
    return node;
  }
  void Select(std::vector<Node*> nodes) {
    // The last node in the list becomes the primary `selected`, so Select({a, c, b}) makes b
    // primary. An empty list must not be passed, because back() would then be undefined.
    state.selection = nodes;
    state.selected = nodes.back();
  }
  size_t Undos() const { return state.history.undoStack.size(); }
};

// A missing property fails the current test without stopping it, and a default-constructed
// Node_Property is returned.
Node_Property Base(Node* node, const char* name) {
  Node_Property prop;
  EXPECT_TRUE(Node_FindProperty(node, name, &prop)) << name;
  return prop;
}

}  // namespace

TEST(PrettyName, SplitsWordsOfIdentifiers) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"motorSpeed", "Motor Speed"}, {"max_speed", "Max Speed"}, {"ySortOffset", "Y Sort Offset"},
               {"isUI", "Is U I"},            {"_private", "Private"},    {"a__b", "A  B"},
               {"layer2Mask", "Layer2 Mask"}, {"", ""},                   {"joint.motorSpeed", "Motor Speed"},
               {"émile", "émile"}};
  // The cases show the rules. A capital starts a new word ("isUI" gives "Is U I"). Each underscore
  // becomes a space. Only the part after the last dot is used. A non-ASCII first letter is left as
  // it is.
  for (const auto& c : cases) EXPECT_EQ(pretty_name(c.in), c.out) << c.in;
}

TEST(Vec2Link, OtherComponentKeepsTheRatio) {
  // Linked x going from 2 to 4 doubles it, so y goes from 1 to 2. In the next case x starts at 0,
  // so no ratio exists and y moves by the same +3, from 1 to 4.
  EXPECT_EQ(vec2_follow_x({2, 1}, 4).y, 2);
  EXPECT_EQ(vec2_follow_x({0, 1}, 3).y, 4);  // from 0: moved by the same amount
  EXPECT_EQ(vec2_follow_y({3, 2}, 4).x, 6);
  EXPECT_EQ(vec2_follow_y({3, 0}, 2).x, 5);
  // Scale ids start linked and position ids start unlinked.
  EXPECT_TRUE(*vec2_linked("insp.scale.probe"));
  EXPECT_FALSE(*vec2_linked("insp.position.probe"));
  *vec2_linked("insp.position.probe") = true;
  EXPECT_TRUE(*vec2_linked("insp.position.probe"));  // kept by id
  // This plain TEST has no fixture teardown, so it calls Shutdown itself.
  InspectorFields_Shutdown();
}

TEST(IntRow, EditsTheLowBitsAndWrapsToTheFieldSize) {
  uint8_t small = 0;
  Node_Property prop;
  prop.kind = Property_Kind::Int;
  prop.ptr = &small;
  prop.typeInfo = TypeId_Of<uint8_t>();
  // Writing 300 into a one-byte field keeps the low bits: 300 - 256 = 44.
  prop_set_int_value(prop, 300);
  EXPECT_EQ(small, 44);
  int64_t wide = (int64_t(1) << 32) + 7;
  prop.ptr = &wide;
  prop.typeInfo = TypeId_Of<int64_t>();
  // The eight-byte value 2^32 + 7 reads back as 7, so only the low 32 bits are read.
  EXPECT_EQ(prop_int_value(prop), 7);
  prop_set_int_value(prop, -5);
  EXPECT_EQ(wide, -5);  // sign-extended into eight bytes
}

TEST(FloatRow, FormatByMagnitude) {
  char text[32];
  std::snprintf(text, sizeof text, prop_float_format(1234.6f), 1234.6f);
  // 1234.6 is printed with no decimals and rounds to 1235. 12.345 gets one decimal and prints as
  // 12.3.
  EXPECT_STREQ(text, "1235");
  std::snprintf(text, sizeof text, prop_float_format(12.345f), 12.345f);
  EXPECT_STREQ(text, "12.3");
}

TEST_F(InspectorFields, LuaValuesOfEachKind) {
  Node* tex = Make("TextureNode", "T");
  Flush();
  tex->position = {1.5f, -2};
  tex->rotation = 0.1f;
  tex->layer = RenderLayer::Layer3;
  tex->paused = true;
  EXPECT_EQ(prop_lua_value(Base(tex, "position")), "1.5, -2");
  EXPECT_EQ(prop_lua_value(Base(tex, "rotation")), "0.1");
  EXPECT_EQ(prop_lua_value(Base(tex, "layer")), "\"Layer3\"");
  EXPECT_EQ(prop_lua_value(Base(tex, "paused")), "true");
  Node_Property tint;
  ASSERT_TRUE(Node_FindProperty(tex, "tint", &tint));
  *static_cast<Color*>(tint.ptr) = Color{255, 255, 255, 255};
  // Colour channels are divided by 255 and printed with up to three decimals: 128 / 255 = 0.50196
  // gives 0.502, and 255 gives 1.
  EXPECT_EQ(prop_lua_value(tint), "{1, 1, 1, 1}");
  *static_cast<Color*>(tint.ptr) = Color{128, 0, 0, 255};
  EXPECT_EQ(prop_lua_value(tint), "{0.502, 0, 0, 1}");
  Node_Property text;
  text.kind = Property_Kind::String;
  text.ptr = &tex->name;
  text.typeInfo = TypeId_Of<std::string_view>();
  // The name is set through Property_SetString, so the node's name holds the new text and not just
  // a raw pointer write.
  Property_SetString(tex, text, "a\"b\\c");
  // Quotes and backslashes are escaped inside the quoted Lua string: a"b\c becomes "a\"b\\c".
  EXPECT_EQ(prop_lua_value(text), "\"a\\\"b\\\\c\"");
}

TEST_F(InspectorFields, DefaultsAreAFreshNodeOfTheKindAndResetCopiesThem) {
  Node* sprite = Make("AsepriteNode", "S");
  Node* other = Make("AsepriteNode", "S2");
  Flush();
  Node* def = Editor_DefaultNode(sprite);
  ASSERT_NE(def, nullptr);
  // Both sprites share one default node, so its properties are the values a fresh node of that
  // kind has.
  EXPECT_EQ(Editor_DefaultNode(other), def);  // one per kind
  Node_Property speed, defSpeed;
  ASSERT_TRUE(Node_FindProperty(sprite, "speed", &speed));
  ASSERT_TRUE(Node_FindProperty(def, "speed", &defSpeed));
  EXPECT_TRUE(prop_is_default(speed, defSpeed));
  static_cast<AsepriteNode*>(sprite)->speed = 2.5f;
  EXPECT_FALSE(prop_is_default(speed, defSpeed));
  // Reset copies the default speed, 1, back into the node and records one undo step labelled with
  // the property's name.
  prop_reset(&state, sprite, speed, defSpeed);
  EXPECT_EQ(static_cast<AsepriteNode*>(sprite)->speed, 1);
  ASSERT_EQ(Undos(), 1u);
  EXPECT_EQ(state.history.undoStack.back().label, "Reset speed");
}

TEST_F(InspectorFields, MultiEditCopiesOnlyTheChangedComponent) {
  Node* a = Make("Node", "A");
  Node* b = Make("Node", "B");
  Flush();
  a->position = {0, 0};
  b->position = {10, 0};
  Select({a, b});
  Node_Property pos = Base(b, "position");
  // b is primary, so a is the only target. `mixed` is true because the x values differ (0 and 10).
  // `mixedY` is false because both y values are 0.
  Multi_Edit edit = multi_begin(&state, b, pos);
  ASSERT_EQ(edit.targets.size(), 1u);
  EXPECT_TRUE(edit.mixed);
  EXPECT_FALSE(edit.mixedY);
  b->position.y = 5;
  // multi_end copies only the component that changed, y, to a, leaving a's x at 0.
  multi_end(edit);
  EXPECT_EQ(a->position.x, 0);
  EXPECT_EQ(b->position.x, 10);
  EXPECT_EQ(a->position.y, 5);

  // A node freed meanwhile is skipped; a lone selection has no targets.
  Select({b});
  EXPECT_TRUE(multi_others(&state, b, pos).empty());
  Select({a, b});
  EXPECT_TRUE(multi_others(&state, a, Base(a, "position")).empty());  // not the primary
}

TEST_F(InspectorFields, MultiEditCopiesTextsAndBitsPerNode) {
  Node* a = Make("StaticBodyNode", "A");
  Node* b = Make("StaticBodyNode", "B");
  Node* c = Make("TextureNode", "C");
  Flush();
  // The primary is b, the last node selected.
  Select({a, c, b});
  // A field that only some kinds have reaches only those.
  Node_PropertyList props = Node_CollectProperties(b, Temp_Allocator());
  for (const Node_Property& prop : props) {
    if (prop.kind != Property_Kind::BitSet) continue;
    // Bit-set fields of the StaticBodyNode reach only a, never the TextureNode c.
    const std::vector<Multi_Target> targets = multi_others(&state, b, prop);
    for (const Multi_Target& t : targets) EXPECT_EQ(t.node, a);
  }
  Node_Property name;
  name.kind = Property_Kind::String;
  name.name = "name";
  name.ptr = &b->name;
  name.typeInfo = TypeId_Of<std::string_view>();
  Multi_Edit edit = multi_begin(&state, b, name);
  // The name is a field every node has, so both a and c are targets even though c is a different
  // kind.
  ASSERT_EQ(edit.targets.size(), 2u);  // a base field: matched by place
  Node_SetName(b, "Shared");
  multi_end(edit);
  EXPECT_EQ(a->name, "Shared");
  EXPECT_EQ(c->name, "Shared");
  // Different data pointers show that a's name was stored in a's own copy rather than pointing at
  // b's text.
  EXPECT_NE(a->name.data(), b->name.data());  // each node's own copy
}

TEST_F(InspectorFields, HelpFactsOfARangedFloat) {
  Node* sprite = Make("AsepriteNode", "S");
  Flush();
  Node_Property speed;
  ASSERT_TRUE(Node_FindProperty(sprite, "speed", &speed));
  // The meta line joins the type, the 0 to 5 range and the default, separated by dots.
  EXPECT_EQ(prop_help_meta(speed, sprite), "number  \xC2\xB7  0 to 5  \xC2\xB7  default 1");
  prop_help(sprite, speed, true, false);
  EXPECT_EQ(inspectorHelp.title, "Speed");
  EXPECT_EQ(inspectorHelp.path, "speed");
  EXPECT_EQ(inspectorHelp.doc, "Playback speed (1 = the file's frame durations).");
  Node_Property runtime = speed;
  runtime.noSave = true;
  // Marking the field noSave replaces the default with a runtime-state note.
  EXPECT_EQ(prop_help_meta(runtime, nullptr), "number  \xC2\xB7  0 to 5  \xC2\xB7  runtime state (not saved)");
  prop_help(sprite, runtime, false, false);  // not hovered: nothing stored
  // The path is still the one stored by the hovered call above.
  EXPECT_EQ(inspectorHelp.path, "speed");
}

TEST_F(InspectorFields, DefaultTextsOfEachKind) {
  Node* tex = Make("TextureNode", "T");
  Flush();
  EXPECT_EQ(prop_default_text(Base(tex, "paused")), "off");
  EXPECT_EQ(prop_default_text(Base(tex, "layer")), "Layer1");
  tex->position = {1, 2.5f};
  EXPECT_EQ(prop_default_text(Base(tex, "position")), "1, 2.5");
  // An empty string_view is described as "empty", and a non-empty one as its text in quotes.
  std::string_view empty;
  Node_Property text;
  text.kind = Property_Kind::String;
  text.ptr = &empty;
  EXPECT_EQ(prop_default_text(text), "empty");
  std::string_view menu = "menu";
  text.ptr = &menu;
  EXPECT_EQ(prop_default_text(text), "\"menu\"");
}

TEST_F(InspectorFields, HelpPaneEntryFollowsTheSelection) {
  // With nothing selected, the pane shows a general Inspector entry.
  EXPECT_EQ(Inspector_HelpEntry(&state).title, "Inspector");
  Node* tex = Make("TextureNode", "T");
  Flush();
  Select({tex});
  const Inspector_Help kind = Inspector_HelpEntry(&state);
  EXPECT_EQ(kind.meta, "Hover a property for its help.");
  EXPECT_FALSE(kind.title.empty());
  prop_help(tex, Base(tex, "position"), true, false);
  // Once a property has been hovered, the entry follows that property instead of the node kind.
  EXPECT_EQ(Inspector_HelpEntry(&state).path, "position");
}

TEST_F(InspectorFields, FlashLastsOneAndAHalfSecondsForItsNodeAndPath) {
  Node* a = Make("Node", "A");
  Node* b = Make("Node", "B");
  Flush();
  // Flashing selects the node as well.
  Inspector_FlashAt(&state, a, "position", 1000);
  EXPECT_EQ(state.selected, a);
  // The flash lasts from its start up to INSPECTOR_FLASH_NS later, with the end excluded. It
  // matches only the same node and the same path.
  EXPECT_TRUE(Inspector_FlashActiveAt(a, "position", 1000 + INSPECTOR_FLASH_NS - 1));
  EXPECT_FALSE(Inspector_FlashActiveAt(a, "position", 1000 + INSPECTOR_FLASH_NS));
  EXPECT_FALSE(Inspector_FlashActiveAt(b, "position", 1001));
  EXPECT_FALSE(Inspector_FlashActiveAt(a, "scale", 1001));
  const std::string longPath(200, 'x');
  Inspector_FlashAt(&state, a, longPath, 1000);
  // Paths are kept to their first 128 characters, so the full 200-character path no longer matches
  // but its 128-character prefix does.
  EXPECT_FALSE(Inspector_FlashActiveAt(a, longPath, 1001));
  EXPECT_TRUE(Inspector_FlashActiveAt(a, longPath.substr(0, 128), 1001));
}

TEST_F(InspectorFields, TagsReachEverySelectedNodeInOneStep) {
  Node* a = Make("Node", "A");
  Node* b = Make("Node", "B");
  Flush();
  Select({a, b});
  // The tag is trimmed of spaces and added to both selected nodes as one undo step.
  Inspector_AddTag(&state, b, "  enemy ");
  EXPECT_EQ(a->tags.size(), 1u);
  EXPECT_EQ(b->tags.size(), 1u);
  EXPECT_EQ(Undos(), 1u);
  Inspector_AddTag(&state, b, "   ");  // nothing to add: no step
  EXPECT_EQ(Undos(), 1u);
  Node_AddTag(a, "boss");
  // a now has boss and enemy, and b has enemy. Each tag is listed once, in sorted order.
  EXPECT_EQ(scene_tags(&scene), (std::vector<std::string>{"boss", "enemy"}));
  Inspector_RemoveTag(&state, b, "enemy");
  EXPECT_TRUE(b->tags.empty());
  // The removal also reached a, taking it from two tags (boss, enemy) down to one, and it was
  // again a single undo step.
  EXPECT_EQ(a->tags.size(), 1u);
  EXPECT_EQ(Undos(), 2u);
}

TEST_F(InspectorFields, RelevantRowsHideWhatOtherSectionsEdit) {
  Node* sprite = Make("AsepriteNode", "S");
  Node* mover = Make("CharacterMoverNode", "M");
  Flush();
  // The sprite's file row is hidden from the generic rows, while speed stays relevant.
  EXPECT_FALSE(prop_relevant(sprite, "file"));
  EXPECT_TRUE(prop_relevant(sprite, "speed"));
  EXPECT_TRUE(prop_relevant(mover, "maxSpeed"));
  static_cast<CharacterMoverNode*>(mover)->controlMode = CharacterMoverMode::Script;
  // In Script control mode maxSpeed is no longer relevant, but gravity still is.
  EXPECT_FALSE(prop_relevant(mover, "maxSpeed"));
  EXPECT_TRUE(prop_relevant(mover, "gravity"));
}

TEST(ShapeRows, FieldsShownByType) {
  // Which fields appear depends on the shape type: radius only for circles, and no type row for
  // chains.
  EXPECT_TRUE(Shape_FieldShown(PhysicsShapeType::Circle, "radius"));
  EXPECT_FALSE(Shape_FieldShown(PhysicsShapeType::Box, "radius"));
  EXPECT_TRUE(Shape_FieldShown(PhysicsShapeType::Capsule, "size"));
  EXPECT_TRUE(Shape_FieldShown(PhysicsShapeType::Segment, "point2"));
  EXPECT_FALSE(Shape_FieldShown(PhysicsShapeType::Chain, "type"));
  EXPECT_TRUE(Shape_FieldShown(PhysicsShapeType::Chain, "friction"));
}

TEST(TilePalette, GridOfTheTilesetAndTilesPerLine) {
  const int64_t tile32[2] = {32, 32};
  // A 128 x 64 tileset with 32 x 32 tiles gives 128 / 32 = 4 columns and 64 / 32 = 2 rows.
  const Tile_Palette p = TileMap_PaletteLayout({128, 64}, tile32, 170);
  EXPECT_EQ(p.columns, 4);
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.perLine, 5);  // (170 + 2) / 34
  // An image narrower than one tile still counts as one column.
  EXPECT_EQ(TileMap_PaletteLayout({16, 16}, tile32, 10).columns, 1);  // narrower than a tile
  const int64_t none[2] = {0, 32};
  // A tile width of zero gives no columns.
  EXPECT_EQ(TileMap_PaletteLayout({128, 64}, none, 170).columns, 0);
}

TEST(TilePalette, PickingATileSwitchesOnlyFromNoneOrEraseToPaint) {
  // GlobalTiles is global state, so the test saves its mode and restores it at the end.
  const int mode = GlobalTiles.mode;
  // Each pair is a starting mode and the mode after picking: 0 and 2 switch to 1, while 3 and 1
  // stay as they are. The tile is set in every case.
  for (const auto& [before, after] : {std::pair{0, 1}, {2, 1}, {3, 3}, {1, 1}}) {
    GlobalTiles.mode = before;
    TileMap_PickTile(5);
    EXPECT_EQ(GlobalTiles.mode, after) << before;
    EXPECT_EQ(GlobalTiles.tile, 5);
  }
  GlobalTiles.mode = mode;
}
