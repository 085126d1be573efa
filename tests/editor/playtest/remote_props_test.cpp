// The remote tree's filter over a parsed "tree" reply, and Apply to Scene:
// the live values of the selected game node copied onto the edited scene's
// node of the same path as one undoable step, or a warning and no change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/playtest/remote_game.h"
#include "editor/playtest/remote_props.h"
#include "editor/playtest/remote_tree.h"
#include "engine/core/node.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

TEST(RemoteTreeFilter, ShowsMatchingNamesOrKindsWithTheirAncestors) {
  remote = Remote_Game{};
  remote_parse_tree(
      R"({"frame":3,"scene":"scenes/level.scene.json","hash":"ab","root":{"name":"Level","type":"Node","children":[)"
      R"({"name":"Player","type":"SpriteNode","children":[{"name":"Gun","type":"SpriteNode"},)"
      R"({"name":"Hitbox","type":"CollisionShape"}]},)"
      R"({"name":"Enemies","type":"Node","children":[{"name":"Bat","type":"SpriteNode"},{"name":"Slime","type":"Body"}]},)"
      R"({"name":"HUD","type":"CanvasLayer"}]}})");
  ASSERT_EQ(remote.rows.size(), 8u);
  const struct {
    std::string_view filter;
    std::vector<std::string> shown;
  } cases[] = {
      {"", {"Level", "Player", "Gun", "Hitbox", "Enemies", "Bat", "Slime", "HUD"}},
      {"gun", {"Level", "Player", "Gun"}},
      {"SLIME", {"Level", "Enemies", "Slime"}},                    // letter case ignored
      {"sprite", {"Level", "Player", "Gun", "Enemies", "Bat"}},    // the kind's name matches too
      {"canvas", {"Level", "HUD"}},
      {"layer", {"Level", "Player", "HUD"}},                       // a name or a kind
      {"enemies", {"Level", "Enemies"}},                           // a match's children stay out
      {std::string_view("gun\0bat", 7), {"Level", "Player", "Gun"}},  // the buffer ends at its zero
      {"dragon", {}},
  };
  for (const auto& c : cases) {
    const std::vector<bool> shown = RemoteTree_Filter(remote.rows, c.filter);
    ASSERT_EQ(shown.size(), remote.rows.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]) names.push_back(remote.rows[i].name);
    EXPECT_EQ(names, c.shown) << c.filter;
  }
  remote = Remote_Game{};
}

// Scene c is edited; the game runs it, with its node "Box" selected. The
// game has moved, turned and hidden the box by itself: nothing was edited in
// the Remote inspector.
class ApplyToSceneTest : public OpenScenesTest {
 protected:
  void SetUp() override {
    OpenScenesTest::SetUp();
    remote = Remote_Game{};
    remote.scene = "scenes/c.scene.json";
    remote.selected = "Box";
    remote.props = {{"position", "5, 6", "vec2", ""},     {"rotation", "0.5", "float", ""},
                    {"enabled", "false", "bool", ""},      {"visible", "false", "bool", ""},
                    {"scale", "wide", "vec2", ""},         // not a pair of numbers: left alone
                    {"position", "9,9", "ro", ""},         // read-only values are never applied
                    {"no_such_field", "1", "float", ""},   // a field the node lacks
                    {"script.speed", "3", "float", ""}};   // the script's, not the node's
  }
  void TearDown() override {
    remote = Remote_Game{};
    OpenScenesTest::TearDown();
  }
  Node* Box() { return Scene_FindNodeByName(state.scene, "Box"); }
};

TEST_F(ApplyToSceneTest, TheGamesCurrentValuesLandOnTheNodeOfTheSamePathAsOneUndoableStep) {
  ASSERT_EQ(state.scene, c);
  EXPECT_FALSE(Editor_CanUndo(&state));
  RemoteGame_ApplyToScene(&state);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Applied 4 live value(s) of Box to the scene");
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Info);
  Node* box = Box();
  EXPECT_EQ(box->position.x, 5);
  EXPECT_EQ(box->position.y, 6);
  EXPECT_FLOAT_EQ(box->rotation, 0.5f);
  EXPECT_FALSE(box->enabled);
  EXPECT_FALSE(box->renderable);  // "visible" is the node's renderable flag
  EXPECT_EQ(box->scale.x, 1);
  EXPECT_EQ(state.selected, box);
  EXPECT_TRUE(Editor_SceneIsModified(&state, c));

  ASSERT_TRUE(Editor_CanUndo(&state));
  Editor_Undo(&state);
  box = Box();
  EXPECT_EQ(box->position.x, 1);
  EXPECT_EQ(box->position.y, 2);
  EXPECT_EQ(box->rotation, 0);
  EXPECT_TRUE(box->enabled);
  EXPECT_TRUE(box->renderable);
  EXPECT_FALSE(Editor_CanUndo(&state));  // it was one step

  // The same live values apply again; a later value the game reports wins.
  remote.props[0].value = "7,8";
  RemoteGame_ApplyToScene(&state);
  EXPECT_EQ(state.log.back().message, "Applied 4 live value(s) of Box to the scene");
  EXPECT_EQ(Box()->position.x, 7);
  EXPECT_EQ(Box()->position.y, 8);
  EXPECT_FLOAT_EQ(Box()->rotation, 0.5f);
}

TEST_F(ApplyToSceneTest, NothingAcceptedStillRecordsOneUndoStep) {
  remote.props = {{"position", "9,9", "ro", ""}, {"scale", "wide", "vec2", ""}};
  RemoteGame_ApplyToScene(&state);
  EXPECT_EQ(state.log.back().message, "Applied 0 live value(s) of Box to the scene");
  EXPECT_EQ(Box()->position.x, 1);
  EXPECT_EQ(state.selected, Box());
  EXPECT_TRUE(Editor_CanUndo(&state));
}

TEST_F(ApplyToSceneTest, AnotherSceneOrAPathTheSceneLacksWarnsAndChangesNothing) {
  const struct {
    const char* scene;
    const char* selected;
    const char* warning;
  } cases[] = {
      {"scenes/a.scene.json", "Box", "The game runs scenes/a.scene.json - open it to apply its values"},
      {"scenes/c.scene.json", "Box/Spawned", "Box/Spawned isn't in the edited scene (made while playing?)"},
      {"", "Ghost", "Ghost isn't in the edited scene (made while playing?)"},
  };
  for (const auto& k : cases) {
    remote.scene = k.scene;
    remote.selected = k.selected;
    RemoteGame_ApplyToScene(&state);
    ASSERT_FALSE(state.log.empty());
    EXPECT_EQ(state.log.back().message, k.warning);
    EXPECT_EQ(state.log.back().level, Editor_LogLevel::Warn);
    EXPECT_EQ(Box()->position.x, 1) << k.warning;
    EXPECT_FALSE(Editor_CanUndo(&state)) << k.warning;
    EXPECT_FALSE(Editor_SceneIsModified(&state, c)) << k.warning;
  }
  // Nothing selected: nothing at all.
  remote.selected.clear();
  const size_t lines = state.log.size();
  RemoteGame_ApplyToScene(&state);
  EXPECT_EQ(state.log.size(), lines);
}

}  // namespace
