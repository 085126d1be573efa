// New scripts from templates: the template texts, Editor_NewScript's names
// and placeholders, the dialog's name rules and scripts made for nodes.

#include "editor/dialogs/new_script_dialog.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "editor/code/code_docs.h"
#include "editor/code/new_script.h"
#include "editor/dialogs/script_templates.h"
#include "editor/scene/scene_edit_ops.h"
#include "engine/physics/character_mover_node.h"
#include "engine/script/script_text.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "tests/test_dirs.h"

namespace {

// Replaces every $CLASS$ and then every $NAME$ the way the tests expect a template filled; each
// search resumes after the inserted text, so a value containing a placeholder is not expanded
// again. Example: "$NAME$ $NAME$" with name "a" gives "a a".
std::string filled(std::string text, const std::string& name, const std::string& klass) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"$CLASS$", klass}, {"$NAME$", name}})
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// Each template, filled with my_thing / MyThing, must compile as Lua, open with a header comment,
// declare the class, end by returning it and hold no tabs; the empty template's length and newline
// count are pinned, so any edit to its text shows here.
TEST(ScriptTemplates, EveryTextCompilesAndReturnsItsClassOnTheLastLine) {
  ASSERT_EQ(script_templates[0].id, "empty");
  EXPECT_EQ(script_templates[0].text.size(), 307u);
  EXPECT_EQ(std::count(script_templates[0].text.begin(), script_templates[0].text.end(), '\n'), 17);
  lua_State* L = luaL_newstate();
  for (const Script_Template& t : script_templates) {
    const std::string text = filled(std::string(t.text), "my_thing", "MyThing");
    // luaL_loadbuffer only compiles the chunk; on failure the error message on top of the stack is
    // printed.
    EXPECT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "template"), LUA_OK) << t.id << ": " << lua_tostring(L, -1);
    // Drops the compiled chunk or the error so the stack is empty for the next template.
    lua_settop(L, 0);
    EXPECT_TRUE(text.ends_with("\nreturn MyThing\n")) << t.id;
    EXPECT_EQ(Script_ClassName(text), "MyThing") << t.id;
    // The empty template's header is the name alone; the others follow the name with ": " and a
    // description.
    EXPECT_TRUE(text.starts_with(t.id == "empty" ? "-- my_thing\n" : "-- my_thing: ")) << t.id;
    EXPECT_NE(text.find("---@class MyThing : ScriptInstanceBase\nlocal MyThing = {}\n"), std::string::npos) << t.id;
    EXPECT_EQ(text.find('\t'), std::string::npos) << t.id;
  }
  lua_close(L);
}

// The default template follows the node kind, with TextureNode getting "empty"; template 2 is
// marked as made for movers, and an unknown id is -1.
TEST(ScriptTemplates, DefaultsFollowTheNodeKind) {
  const struct {
    const char* kind;
    const char* id;
  } rows[] = {{"CharacterMoverNode", "platformer"}, {"AreaNode", "pickup"}, {"UIContainerNode", "controls_menu"},
              {"TextureNode", "empty"}};
  for (const auto& r : rows) EXPECT_EQ(script_templates[ScriptTemplate_DefaultFor(r.kind)].id, r.id) << r.kind;
  EXPECT_TRUE(ScriptTemplate_MadeFor(script_templates[2], "CharacterMoverNode"));
  EXPECT_EQ(ScriptTemplate_Find("nope"), -1);
}

// Surrounding spaces are trimmed and only one trailing ".lua" is removed; a name of spaces comes
// out empty.
TEST(NewScriptDialog, TheEffectiveNameIsTrimmedWithoutLua) {
  EXPECT_EQ(newscript_effective_name("  player.lua "), "player");
  EXPECT_EQ(newscript_effective_name("player.lua.lua"), "player.lua");
  EXPECT_EQ(newscript_effective_name("   "), "");
}

// Gives each test its own temporary project folder; TearDown closes the code documents before
// deleting the folder they came from.
class NewScriptTest : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    dir = Test_TempDir("tovek_new_script_");
    state.projectDir = dir.string();
  }
  void TearDown() override {
    Code_CloseAll();
    std::filesystem::remove_all(dir);
    SceneStateTest::TearDown();
  }
  std::filesystem::path dir;
};

// The name is kept as typed, hyphen included, for the file, while the class becomes EnemyBoss;
// repeating the name takes _2, then _3, and $NAME$ is filled with the chosen file name without
// .lua.
TEST_F(NewScriptTest, NewScriptTakesTheNextFreeNameAndPutsTheCaretInTheFirstFunction) {
  EXPECT_EQ(Editor_NewScript(&state, "enemy-boss", script_templates[0].text), "scripts/enemy-boss.lua");
  EXPECT_EQ(ReadText((dir / "scripts/enemy-boss.lua").string()),
            filled(std::string(script_templates[0].text), "enemy-boss", "EnemyBoss"));
  EXPECT_EQ(LastLog(), "Created scripts/enemy-boss.lua");
  ASSERT_NE(Code_ActiveDoc(), nullptr);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors[0].line, 10);
  // A template of just "$NAME$" makes the file's whole text the name that was chosen.
  EXPECT_EQ(Editor_NewScript(&state, "enemy-boss", "$NAME$"), "scripts/enemy-boss_2.lua");
  EXPECT_EQ(Editor_NewScript(&state, "enemy-boss", "$NAME$"), "scripts/enemy-boss_3.lua");
  EXPECT_EQ(ReadText((dir / "scripts/enemy-boss_3.lua").string()), "enemy-boss_3");
}

TEST_F(NewScriptTest, AFailedWriteLogsAndGivesNoPath) {
  // A file where scripts/ should be makes the write fail: the result is an empty path and the
  // error names the full path.
  WriteText((dir / "scripts").string(), "a file where the folder should be");
  EXPECT_EQ(Editor_NewScript(&state, "x", "x"), "");
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  EXPECT_EQ(LastLog(), "Could not create " + (dir / "scripts/x.lua").string());
}

// An all-space name returns false and leaves the dialog open; "hero.lua" closes it and writes
// scripts/hero.lua without a second extension.
TEST_F(NewScriptTest, AnEmptyNameKeepsTheDialogOpen) {
  NewScriptDialog_Open(&state, nullptr);
  NewScriptDialog_SetName("  ");
  EXPECT_FALSE(NewScriptDialog_Create(&state));
  EXPECT_TRUE(NewScriptDialog_IsOpen());
  NewScriptDialog_SetName("hero.lua");
  EXPECT_TRUE(NewScriptDialog_Create(&state));
  EXPECT_FALSE(NewScriptDialog_IsOpen());
  EXPECT_TRUE(std::filesystem::exists(dir / "scripts/hero.lua"));
}

// With the empty template and no name, the file name comes from the node's name and the mover
// stays BuiltIn; with no template id, the mover's default (the movement template) is used, which
// switches the mover to Script and logs it.
TEST_F(NewScriptTest, AMovementTemplateSwitchesAMoverToScriptControl) {
  Node* mover = Editor_CreateNode(&state, "CharacterMoverNode", "Player Character");
  ASSERT_NE(mover, nullptr);
  auto* m = Node_As<CharacterMoverNode>(mover);
  EXPECT_EQ(Editor_NewScriptForNode(&state, mover, "empty", ""), "scripts/player_character.lua");
  EXPECT_EQ(m->controlMode, CharacterMoverMode::BuiltIn);
  EXPECT_EQ(Editor_NewScriptForNode(&state, mover, "", "walker"), "scripts/walker.lua");
  EXPECT_EQ(m->controlMode, CharacterMoverMode::Script);
  EXPECT_EQ(LastLog(), "scripts/walker.lua uses the Platformer Character template; PlayerCharacter now moves by script");
  EXPECT_NE(ReadText((dir / "scripts/walker.lua").string()).find("-- walker: platformer movement"), std::string::npos);
}

}  // namespace
