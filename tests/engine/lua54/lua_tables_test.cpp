// The Lua `Scene`, `Locale` and `Project` tables and the global `tr`, run on
// a game with its own script state.

#include <lua.hpp>

#include <string>

#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/project/locale.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Each test builds a full Game with two scenes in a fresh temporary folder. L is the game's own
// script state, not one made by the test.
class LuaTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Silences logging to stderr below Fatal during the test. TearDown restores Info.
    Log_SetStderrLevel(LogLevel::Fatal);
    // The language chosen in one test must not carry into the next, so Locale is reset both before
    // and after.
    Locale_Reset();
    game = new Game();
    InitializeGame(game);
    game->assetManager.projectDir = dir.path();
    // "start" is created with true and becomes the current scene, as the first Scene test asserts.
    // "other" is created with false.
    start = GameCreateScene(game, "start", true, nullptr);
    other = GameCreateScene(game, "other", false, nullptr);
    // Gives "other" the same path that the preload case later passes, so the test can show that
    // preloading a path does not add this scene to game->preloads.
    other->filePath = "scenes/other.scene";
    GameRun(game, 0.016f);
    // L is read only after the first frame has run.
    L = game->scriptManager.L;
  }
  void TearDown() override {
    GameTerminate(game);
    Locale_Reset();
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  // Runs a chunk (one that does not begin with "return" or "do" is returned
  // as an expression list) and gives its results joined by commas, or
  // "error: ..." when it raises.
  std::string Run(const std::string& code) {
    // Only a chunk that starts with "return" or "do " is run as written. Anything else is wrapped
    // as an expression list, so "Scene.get_name()" becomes "return Scene.get_name()".
    bool statement = code.starts_with("return") || code.starts_with("do ");
    std::string chunk = statement ? code : "return " + code;
    int top = lua_gettop(L);
    std::string out;
    // If either loading or calling fails, the error message is left on top of the stack.
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      for (int i = top + 1; i <= lua_gettop(L); ++i) {
        if (i > top + 1) out += ",";
        // luaL_tolstring pushes a converted copy of the value. The pop removes that copy, not the
        // result, so the results stay in place at top+1 and above.
        out += luaL_tolstring(L, i, nullptr);
        lua_pop(L, 1);
      }
    }
    // Restores the stack to its height before the call, whether the chunk succeeded or failed.
    lua_settop(L, top);
    return out;
  }
  Node* RunNode(const std::string& expr) {
    Node* node = nullptr;
    // node stays nullptr if the chunk fails. lua_settop(L, 0) clears the whole stack, not only
    // this result.
    if (luaL_dostring(L, ("return " + expr).c_str()) == LUA_OK) to_node_userdata(L, -1, &node);
    lua_settop(L, 0);
    return node;
  }
  // New and destroyed nodes take effect in the scene only after the node queues are processed.
  // This is why each lookup by name comes after a Flush.
  void Flush() { ProcessNodeQueues(start->manager, &game->gameContext); }

  TempDir dir;
  Game* game = nullptr;
  Scene* start = nullptr;
  Scene* other = nullptr;
  lua_State* L = nullptr;
};

TEST_F(LuaTablesTest, SceneReadsAndSetsTheCurrentScene) {
  ASSERT_EQ(game->sceneManager.currentScene, start);
  // The ambient values are stored as 0–255 channels. 0.5 becomes 128, which reads back as 128/255
  // = 0.50196; 2 is clamped to 1.0. Non-numbers read as 0, and 0.25 becomes 64, giving 64/255 =
  // 0.25098. A missing or non-number alpha reads 1.0.
  const std::pair<const char*, const char*> cases[] = {
      {"Scene.get_name()", "start"},
      {"Scene.get_ambient()", "1.0,1.0,1.0,1.0"},  // never set
      {"Scene.set_ambient(1, 0.5, 2)", ""},
      {"Scene.get_ambient()", "1.0,0.50196078431373,1.0,1.0"},
      {"Scene.set_ambient(0, 0, 0, 0)", ""},
      {"Scene.get_ambient()", "1.0,1.0,1.0,1.0"},  // all zero reads as unset
      {"Scene.set_ambient('x', nil, 0.25, 'y')", ""},
      {"Scene.get_ambient()", "0.0,0.0,0.25098039215686,1.0"},
      {"Scene.get_draw_bounds()", "false"},
      {"Scene.set_draw_bounds(1)", ""},
      {"Scene.get_draw_bounds()", "true"},
      {"Scene.is_transitioning(), Scene.loading_progress(), Scene.loading_target()", "false,1.0,nil"},
      {"Scene.preload_progress('start'), Scene.preload_progress('nowhere')", "1.0,0.0"},
      {"Scene.preload('scenes/other.scene')", ""},  // files are not looked up
      {"Scene.find_node('nobody'), Scene.find_node({})", "nil,nil"},
  };
  for (auto [code, want] : cases) EXPECT_EQ(Run(code), want) << code;
  // set_draw_bounds(1) sets the flag on the current scene itself.
  EXPECT_TRUE(start->drawBounds);
  EXPECT_EQ(game->preloads.count(other), 0u);
  // reload does not switch scenes at once. It queues the current scene as the next one.
  EXPECT_EQ(Run("Scene.reload()"), "");
  EXPECT_EQ(game->sceneManager.nextScene, start);
}

TEST_F(LuaTablesTest, SceneCreatesNodesByKindAliasOrRegistryName) {
  // Kinds can be an alias in any letter case ('SPRITE' gives TextureNode) or a registry name. An
  // unknown kind, or no kind at all, gives a plain Node.
  const std::pair<const char*, std::string_view> cases[] = {
      {"Scene.create_node('SPRITE', 'hero')", "TextureNode"},
      {"Scene.create_node('particles')", "ParticleEmitterNode"},
      {"Scene.create_node('timer')", "TimerNode"},
      {"Scene.create_node('camera')", "CameraNode"},
      {"Scene.create_node('script')", "ScriptNode"},
      {"Scene.create_node('dynamic_body', 'box')", "DynamicBodyNode"},
      {"Scene.create_node('area')", "AreaNode"},
      {"Scene.create_node('AnimationPlayerNode', 'anim')", "AnimationPlayerNode"},
      {"Scene.create_node('no such kind', 'plain')", "Node"},
      {"Scene.create_node()", "Node"},
  };
  for (auto [code, kind] : cases) {
    Node* node = RunNode(code);
    ASSERT_NE(node, nullptr) << code;
    EXPECT_EQ(Node_KindName(node), kind) << code;
  }
  Flush();
  Node* hero = Scene_FindNodeByName(start, "hero");
  ASSERT_NE(hero, nullptr);
  // With no parent given, a created node is attached to the scene's root. A texture node starts
  // with full alpha and a render object.
  EXPECT_EQ(hero->parent, start->rootNode);
  EXPECT_EQ(static_cast<TextureNode*>(hero)->tint.a, 255);
  EXPECT_NE(hero->render, nullptr);
  EXPECT_NE(Scene_FindNodeByName(start, "box"), nullptr);
  EXPECT_NE(Scene_FindNodeByName(start, "anim"), nullptr);
  EXPECT_EQ(RunNode("Scene.find_node('hero')"), hero);
  // The third argument sets the parent. It takes effect, like the node itself, only after Flush.
  Node* child = RunNode("Scene.create_node('Node', 'child', Scene.find_node('hero'))");
  Flush();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, hero);
}

TEST_F(LuaTablesTest, SceneNodesAreNumberedPastEmptySlots) {
  ASSERT_EQ(Run("do a = Scene.create_node('Node', 'a') b = Scene.create_node('Node', 'b') "
                "c = Scene.create_node('Node', 'c') end"),
            "");
  Flush();
  // The count is compared with this baseline because the scene holds nodes other than a, b and c.
  int before = std::stoi(Run("#Scene.get_nodes()"));
  ASSERT_EQ(Run("b:destroy()"), "");
  Flush();
  EXPECT_EQ(Run("#Scene.get_nodes()"), std::to_string(before - 1));
  // ipairs stops at the first hole. Reaching c after b is destroyed shows that get_nodes numbers
  // the list with no gaps.
  EXPECT_EQ(Run("(function() local names = {} for i, n in ipairs(Scene.get_nodes()) do "
                "if n.name == 'a' or n.name == 'c' then names[#names + 1] = n.name end end "
                "return table.concat(names, ' ') end)()"),
            "a c");
}

TEST_F(LuaTablesTest, InstantiatingAMissingComponentWarnsWithTheScriptLine) {
  LogCapture log;
  EXPECT_EQ(Run("return Scene.instantiate('nowhere.component')"), "nil");
  EXPECT_EQ(Run("return Scene.instantiate(12)"), "nil");  // numbers are refused
  EXPECT_EQ(log.Count(LogLevel::Warning, "Scene.instantiate: no component \"nowhere.component\""), 1);
  // The warning carries the position Lua gives the calling chunk, so a script author can see the
  // source line.
  EXPECT_EQ(log.Count(LogLevel::Warning, "...\"]:1: Scene.instantiate: no component"), 1);  // the calling line
}

TEST_F(LuaTablesTest, TranslatesWithTheChosenLanguage) {
  // "en" is the first language column. only_fr has an empty en cell, and greet and braces have
  // empty fr cells.
  dir.Write("locale/texts.csv",
            "key,en,fr\n"
            "hello,Hello,Bonjour\n"
            "only_fr,,Seulement\n"
            "greet,\"Hi {name}, {count} {items}\",\n"
            "braces,{{name}},\n");
  // A key with no text in the active language falls back to text from another column, as only_fr
  // and the fr cases of greet show. Placeholders with no value stay as written. Non-string values
  // go through tostring, and positional entries are ignored. With {{name}}, only the inner braces
  // are replaced, so it gives {N}. Setting a language that has no column, such as 'de', is
  // accepted, and the text comes from the first column.
  const std::pair<const char*, const char*> cases[] = {
      {"tr('hello')", "Hello"},  // no language chosen: the first column
      {"Locale.get()", "en"},
      {"table.concat(Locale.languages(), ' ')", "en fr"},
      {"tr('missing key')", "missing key"},
      {"tr('only_fr')", "Seulement"},
      {"tr('greet', {name = 'Ana', count = 3})", "Hi Ana, 3 {items}"},
      {"tr('greet', {name = true, count = 0.5, [1] = 'x'})", "Hi true, 0.5 {items}"},
      {"tr('greet')", "Hi {name}, {count} {items}"},
      {"tr('braces', {name = 'N'})", "{N}"},
      {"tr({}), tr(7)", ",7"},
      {"Locale.set('fr')", ""},
      {"tr('hello'), Locale.get()", "Bonjour,fr"},
      {"Locale.set({})", ""},  // not text: unchanged
      {"Locale.get()", "fr"},
      {"Locale.set('de')", ""},
      {"tr('hello'), Locale.get()", "Hello,de"},
  };
  for (auto [code, want] : cases) EXPECT_EQ(Run(code), want) << code;
}

TEST_F(LuaTablesTest, ProjectReadsWholeFilesAndTestsPaths) {
  // The file contains a NUL byte. The length of 5 shows the whole file reaches Lua, not just the
  // part before the NUL.
  dir.Write("data/blob.bin", std::string("ab\0cd", 5));
  dir.Write("data/empty.txt", "");
  const std::pair<const char*, const char*> cases[] = {
      {"#Project.read_file('data/blob.bin')", "5"},
      {"Project.read_file('data/blob.bin') == 'ab\\0cd'", "true"},
      {"Project.read_file('data/empty.txt')", ""},
      {"Project.read_file('data/none.bin'), Project.read_file({})", "nil,nil"},
      {"Project.has_file('data/blob.bin'), Project.has_file('data'), Project.has_file('data/none')",
       "true,true,false"},
      {"Project.has_file(), Project.load({}), Project.export_tovek('x')", "false,false,false"},
      {"Project.export_qiv == Project.export_tovek", "true"},
  };
  for (auto [code, want] : cases) EXPECT_EQ(Run(code), want) << code;
  // With a current scene, serialize_scene returns JSON that is more than an empty object.
  std::string json = Run("Project.serialize_scene()");
  EXPECT_NE(json.find('{'), std::string::npos);
  EXPECT_NE(json, "{}");
  game->sceneManager.currentScene = nullptr;
  EXPECT_EQ(Run("Project.serialize_scene()"), "{}");
  // The current scene is put back so that TearDown runs on the game as it was built.
  game->sceneManager.currentScene = start;
}

TEST_F(LuaTablesTest, ProjectExportsAFolderAsAPackage) {
  dir.Write("src/project.json", "{}");
  dir.Write("src/a.txt", "alpha");
  // The first argument is the source folder and the second is the package file to write.
  std::string code = "Project.export_qiv('" + (dir / "src") + "', '" + (dir / "out.tovek") + "')";
  EXPECT_EQ(Run(code), "true");
  EXPECT_TRUE(std::filesystem::exists(dir / "out.tovek"));
}

}  // namespace
