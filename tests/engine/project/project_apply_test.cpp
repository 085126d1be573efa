/*
 * Tests how a parsed project record is applied to a Game: virtual size, physics, audio buses,
 * scene registration, the initial scene, global scripts and accessibility, plus asset path
 * resolution and scene file names. The fixture builds and initialises a fresh Game on a temporary
 * project folder and ends it with GameTerminate and Temp_FreeAll. Tests that need a clean game
 * part-way through repeat the same three set-up steps. The third argument of
 * Game_LoadProjectConfig marks a running project rather than the editor. It decides whether debug
 * drawing, starting the initial scene, "ready" calls and the player's accessibility file take
 * effect.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <filesystem>
#include <memory_resource>

#include "engine/audio/mixer.h"
#include "engine/project/asset_manager.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/input/accessibility.h"
#include "engine/project/project_apply.h"
#include "engine/project/save.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/scene_files/scene_file.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

class ProjectApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    game = new Game();
    InitializeGame(game);
    AssetManager_SetProjectDir(&game->assetManager, project.path());
  }
  void TearDown() override {
    GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  // A record that fails to parse is reported as a test failure, and the default record is
  // returned.
  ProjectConfig Config(const std::string& text) {
    ProjectConfig config;
    EXPECT_TRUE(Project_ParseConfig(text, &config));
    return config;
  }
  void WriteScene(const std::string& path, const std::string& name) {
    // An empty name writes "{}", so the scene file has no name field and must be named after its
    // file.
    project.Write(path, name.empty() ? "{}" : "{\"name\": \"" + name + "\"}");
  }

  TempDir project;
  Game* game = nullptr;
};

// A zero width leaves both sides at 1280 by 720, although the height in the record is 200. The
// three volumes are stored on the game exactly as given, even outside 0 to 1. An empty
// initial_scene logs a not-found warning.
TEST_F(ProjectApplyTest, GameStateFromTheRecord) {
  ProjectConfig c = Config(R"({"window": {"virtual_width": 0, "virtual_height": 200},
      "physics": {"gravity": [10, -20], "debug_draw": false},
      "audio": {"master_volume": 0.5, "music_volume": -0.5, "sfx_volume": 2}, "initial_scene": ""})");
  LogCapture log;
  Game_LoadProjectConfig(game, &c, false, false);
  EXPECT_EQ(game->virtualSize.x, 1280);  // a zero side keeps the previous size
  EXPECT_EQ(game->virtualSize.y, 720);
  EXPECT_EQ(game->physicsWorld.gravity.x, 10);
  EXPECT_EQ(game->physicsWorld.gravity.y, -20);
  EXPECT_TRUE(game->physicsWorld.drawPhysicsDebug);  // only a running project takes it
  EXPECT_EQ(game->masterVolume, 0.5f);
  EXPECT_EQ(game->musicVolume, -0.5f);
  EXPECT_EQ(game->sfxVolume, 2.0f);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[ProjectLoader] initial_scene '' not found"), 1);

  c.virtual_width = 320;
  c.virtual_height = 180;
  // Now the project is running, so the record's debug_draw false is applied, and the new 320 by
  // 180 size is taken.
  Game_LoadProjectConfig(game, &c, true);  // no window: nothing to resize
  EXPECT_EQ(game->virtualSize.x, 320);
  EXPECT_EQ(game->virtualSize.y, 180);
  EXPECT_FALSE(game->physicsWorld.drawPhysicsDebug);
}

// Without a bus list, three buses are made from the volumes. Master comes first and the others are
// found by name. The bus clamps the negative music volume to 0, but keeps 2. A bus list replaces
// them all: Master takes its own 0.25 over master_volume, and no Music bus is left.
TEST_F(ProjectApplyTest, MixerTakesTheBusListOrTheVolumes) {
  ProjectConfig c = Config(R"({"audio": {"master_volume": 0.5, "music_volume": -0.5, "sfx_volume": 2}})");
  Game_LoadProjectConfig(game, &c, false, false);
  std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  ASSERT_EQ(buses.size(), 3u);
  EXPECT_EQ(buses[0].volume, 0.5f);
  EXPECT_EQ(buses[Mixer_FindBus("Music")].volume, 0);  // below 0 gives 0
  EXPECT_EQ(buses[Mixer_FindBus("SFX")].volume, 2);

  c = Config(R"({"audio": {"master_volume": 0.5,
      "buses": [{"name": "Master", "volume": 0.25}, {"name": "Voice", "effects": [{"type": "eq"}]}]}})");
  Game_LoadProjectConfig(game, &c, false, false);
  buses = Mixer_Buses();
  ASSERT_EQ(buses.size(), 2u);
  EXPECT_EQ(buses[0].volume, 0.25f);
  EXPECT_EQ(buses[1].name, "Voice");
  EXPECT_EQ(buses[1].effects.size(), 1u);
  EXPECT_EQ(Mixer_FindBus("Music"), -1);
}

// Each scene registers under the name in its JSON. If that name is taken, it uses its file's base
// name, and if that is taken too, its full path. So other/level1 falls back to "level1", and
// x/plain, whose base "plain" is taken by scenes/plain, goes under its path. The initial scene is
// queued as nextScene, but in editor mode none becomes current.
TEST_F(ProjectApplyTest, SceneNames) {
  WriteScene("scenes/level1.scene.json", "forest");
  WriteScene("other/level1.scene.json", "forest");
  WriteScene("scenes/plain.scene.json", "");
  WriteScene("x/plain.scene.json", "");
  ProjectConfig c = Config(R"({"initial_scene": "scenes/level1.scene.json", "scenes": [
      "scenes/level1.scene.json", "scenes/level1.scene.json", "other/level1.scene.json",
      "scenes/plain.scene.json", "x/plain.scene.json", "missing.scene.json"]})");
  LogCapture log;
  Game_LoadProjectConfig(game, &c, false, false);
  SceneManager& scenes = game->sceneManager;
  ASSERT_TRUE(scenes.scenes.count("forest"));
  EXPECT_EQ(scenes.scenes["forest"]->filePath, "scenes/level1.scene.json");
  EXPECT_EQ(scenes.scenes["forest"]->sourceJson, "{\"name\": \"forest\"}");
  EXPECT_EQ(scenes.nextScene, scenes.scenes["forest"]);
  // The second file named "forest" goes under its file name, then the path.
  ASSERT_TRUE(scenes.scenes.count("level1"));
  EXPECT_EQ(scenes.scenes["level1"]->filePath, "other/level1.scene.json");
  EXPECT_EQ(scenes.scenes["plain"]->filePath, "scenes/plain.scene.json");
  EXPECT_EQ(scenes.scenes["x/plain.scene.json"]->filePath, "x/plain.scene.json");
  EXPECT_EQ(log.Count(LogLevel::Warning,
                      "[ProjectLoader] Scene name 'forest' of 'other/level1.scene.json' is already used by "
                      "'scenes/level1.scene.json'"),
            1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[ProjectLoader] Scene name 'plain' of 'x/plain.scene.json'"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[ProjectLoader] Scene file 'missing.scene.json' not found"), 1);
  // Exactly three warnings are logged: the "forest" clash, the "plain" clash and the missing file.
  // The repeated path adds none.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 3);  // listing a file twice is no conflict
  EXPECT_EQ(scenes.currentScene, nullptr);          // the editor's way: nothing runs
}

TEST_F(ProjectApplyTest, InitialScene) {
  WriteScene("a.scene.json", "alpha");
  WriteScene("start.scene.json", "begin");
  struct Case {
    std::string text;
    std::string current;  // empty: no scene runs
    int warnings;
  };
  // The initial scene may be a path that is not in the list, which is then registered, or a
  // registered scene's name. The unknown "nowhere" yields two warnings, one of them the not-found
  // message checked below.
  const Case cases[] = {
      // A path that is not listed is registered as the initial scene.
      {R"({"initial_scene": "start.scene.json", "scenes": ["a.scene.json"]})", "begin", 0},
      // A scene's name selects it.
      {R"({"initial_scene": "alpha", "scenes": ["a.scene.json"]})", "alpha", 0},
      {R"({"initial_scene": "nowhere", "scenes": ["a.scene.json"]})", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a new game, so scenes registered by an earlier case cannot satisfy a later
    // one.
    GameTerminate(game);
    game = new Game();
    InitializeGame(game);
    AssetManager_SetProjectDir(&game->assetManager, project.path());
    ProjectConfig config = Config(c.text);
    LogCapture log;
    Game_LoadProjectConfig(game, &config, true);
    Scene* current = game->sceneManager.currentScene;
    EXPECT_EQ(current ? current->name : "", c.current);
    EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(log.Count(LogLevel::Warning, "[ProjectLoader] initial_scene 'nowhere' not found"), 1);
    }
  }
}

// Global scripts are loaded in both cases; only a running project calls
// their "ready".
TEST_F(ProjectApplyTest, GlobalScripts) {
  // Each "ready" call on the script's table increments a Lua global, readies, so the test can
  // count the calls.
  project.Write("globals/game.lua", "return { ready = function(self) readies = (readies or 0) + 1 end, lives = 3 }");
  ProjectConfig c = Config(R"({"initial_scene": "", "globals": [{"name": "GameState", "script": "globals/game.lua"}]})");
  lua_State* L = game->scriptManager.L;
  ASSERT_NE(L, nullptr);
  // The expression's value is read back as text; an unset global reads "nil".
  auto eval = [&](const char* expr) { return Lua_Value(L, expr); };
  Game_LoadProjectConfig(game, &c, false, false);
  EXPECT_EQ(eval("GameState.lives"), "3");
  EXPECT_EQ(eval("readies"), "nil");
  // The first, editor-mode load left readies unset. This running load makes it exactly 1, so the
  // earlier load queued no call that ran later.
  Game_LoadProjectConfig(game, &c, true, false);
  EXPECT_EQ(eval("readies"), "1");
}

// Accessibility values are always usable: a scale of 0 never reaches a
// division, whether it comes from the project or from a player's file.
TEST(AccessibilityTest, ValuesAreBounded) {
  // Each row gives the accessibility text, then the expected UI scale, subtitle scale, colourblind
  // strength, subtitle background and screen shake.
  struct Case {
    const char* text;
    float uiScale, subtitleScale, strength, background, shake;
  };
  // Text that is empty or not an object gives the defaults. UI scale 0 or NaN falls back to 1,
  // while 10 or Infinity is capped at 3. A subtitle scale of -2 falls back to 1, and 0.1 is raised
  // to 0.5. Strength is capped at 1 and NaN gives 0. A background of -1 becomes 0. Shake is capped
  // at 2 and NaN gives 0.
  const Case cases[] = {
      {"", 1.0f, 1.0f, 1.0f, 0.6f, 1.0f},
      {"[1]", 1.0f, 1.0f, 1.0f, 0.6f, 1.0f},
      {R"({"ui_scale": 0, "subtitle_scale": -2})", 1.0f, 1.0f, 1.0f, 0.6f, 1.0f},
      {R"({"ui_scale": 10, "subtitle_scale": 0.1})", 3.0f, 0.5f, 1.0f, 0.6f, 1.0f},
      {R"({"ui_scale": NaN, "colorblind_strength": 5, "subtitle_background": -1, "screen_shake": 9})", 1.0f, 1.0f,
       1.0f, 0.0f, 2.0f},
      {R"({"ui_scale": Infinity, "colorblind_strength": NaN, "screen_shake": NaN})", 3.0f, 1.0f, 0.0f, 0.6f, 0.0f},
      {R"({"ui_scale": 1.25, "subtitle_scale": 2, "subtitle_background": 0.3})", 1.25f, 2.0f, 1.0f, 0.3f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProjectConfig config;
    config.accessibility = c.text;
    for (const Access_Settings& s :
         {ProjectConfig_Accessibility(&config), Access_FromUserText(c.text, Access_Settings{})}) {
      EXPECT_EQ(s.uiScale, c.uiScale);
      EXPECT_EQ(s.subtitleScale, c.subtitleScale);
      EXPECT_EQ(s.colorblindStrength, c.strength);
      EXPECT_FLOAT_EQ(s.subtitleBackground, c.background);
      EXPECT_EQ(s.screenShake, c.shake);
      EXPECT_GT(s.uiScale, 0.0f);
    }
  }
  // The colourblind mode is read from a name or a number; 3 gives Tritanopia. An out-of-range 9
  // keeps the mode from the base settings passed as the second argument.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* object = Json_Parse(
      R"({"colorblind": "Deuteranopia", "colorblind_simulate": true, "subtitles": false, "captions": true})", &memory);
  Access_Settings s = Access_FromJSON(object, Access_Settings{});
  EXPECT_EQ(s.colorblind, Colorblind_Mode::Deuteranopia);
  EXPECT_TRUE(s.simulate && !s.subtitles && s.captions);
  EXPECT_EQ(Access_FromJSON(Json_Parse(R"({"colorblind": 3})", &memory), s).colorblind, Colorblind_Mode::Tritanopia);
  EXPECT_EQ(Access_FromJSON(Json_Parse(R"({"colorblind": 9})", &memory), s).colorblind, Colorblind_Mode::Deuteranopia);
}

// The project's accessibility settings, bounded, become the game's defaults
// and the settings in force; a running project reads the player's own file
// from the save folder over them, bounded the same way.
TEST_F(ProjectApplyTest, AccessibilityReachesTheGame) {
  TempDir saves;
  // Saves go to a temporary folder for this test; Save_ResetState at the end undoes the change.
  Save_SetDirectory(saves.path());
  ProjectConfig c = Config(R"({"initial_scene": "", "accessibility": {"ui_scale": 10, "screen_shake": 0.5}})");
  struct Case {
    const char* file;  // nullptr: no file
    bool activate;
    float uiScale, shake, subtitleScale;
  };
  // The project's UI scale of 10 is always bounded to 3 in the defaults. Only a running project
  // reads the player's file over them. The file's UI scale of 0 becomes 1 rather than the
  // project's 3, and its subtitle scale of 50 becomes 3. Text that is not JSON leaves the
  // project's values in force.
  const Case cases[] = {
      {nullptr, true, 3.0f, 0.5f, 1.0f},
      {R"({"subtitle_scale": 2, "screen_shake": 1.5})", true, 3.0f, 1.5f, 2.0f},
      {R"({"subtitle_scale": 2, "screen_shake": 1.5})", false, 3.0f, 0.5f, 1.0f},  // the editor reads no file
      {R"({"ui_scale": 0, "subtitle_scale": 50})", true, 1.0f, 0.5f, 3.0f},        // bounded too
      {"not json", true, 3.0f, 0.5f, 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file ? k.file : "no file");
    // The previous case's file is removed first, and access is reset, so only this case's file and
    // record count.
    std::filesystem::remove(saves / "accessibility.json");
    if (k.file) saves.Write("accessibility.json", k.file);
    game->access = Access_Settings{};
    Game_LoadProjectConfig(game, &c, k.activate, false);
    EXPECT_EQ(game->accessDefaults.uiScale, 3.0f);
    EXPECT_EQ(game->accessDefaults.screenShake, 0.5f);
    EXPECT_EQ(game->access.uiScale, k.uiScale);
    EXPECT_EQ(game->access.screenShake, k.shake);
    EXPECT_EQ(game->access.subtitleScale, k.subtitleScale);
  }
  Save_ResetState();
}

// The project's own file wins over a file of the same name in the working
// folder; "assets/" may be left out of the project's layout.
TEST_F(ProjectApplyTest, ResolveAssetPath) {
  TempDir cwd;
  project.Write("hero.png", "project hero");
  project.Write("img/a.png", "project a");
  cwd.Write("img/a.png", "working a");
  cwd.Write("only_here.png", "working");
  cwd.Write("assets/sub/b.png", "assets b");
  // The working folder is cwd for the rest of the test and is restored when chdir goes out of
  // scope.
  ScopedChdir chdir(cwd.path());
  GameContext* ctx = &game->gameContext;
  struct Case {
    const GameContext* ctx;
    std::string path;
    std::string resolved;
  };
  // Empty stays empty. A leading "assets/" is dropped when looking in the project
  // ("assets/hero.png" gives the project's hero.png), and a project file wins over one in the
  // working folder. A file found only in the working folder is returned as given. "sub/b.png" is
  // found under the working folder's assets/ and gains that prefix. A path found nowhere, an
  // absolute path, and any path with no context come back unchanged.
  const Case cases[] = {
      {ctx, "", ""},
      {ctx, "assets/hero.png", project / "hero.png"},
      {ctx, "img/a.png", project / "img/a.png"},
      {ctx, "only_here.png", "only_here.png"},
      {ctx, "sub/b.png", "assets/sub/b.png"},
      {ctx, "nowhere.png", "nowhere.png"},
      {ctx, cwd / "only_here.png", cwd / "only_here.png"},
      {nullptr, "img/a.png", "img/a.png"},
      {nullptr, "assets/hero.png", "assets/hero.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(Project_ResolveAssetPath(c.ctx, c.path), c.resolved) << c.path;
}

TEST(SceneFileNamesTest, BaseNames) {
  // Folders and up to two dot suffixes are stripped: "level1.json" loses one, "a/b.c.d.e" keeps
  // "b.c". JSON that is not an object, or does not parse, yields an empty name.
  EXPECT_EQ(Scene_FileBaseName("scenes/level1.scene.json"), "level1");
  EXPECT_EQ(Scene_FileBaseName("level1.json"), "level1");
  EXPECT_EQ(Scene_FileBaseName("a/b.c.d.e"), "b.c");
  EXPECT_EQ(Scene_FileBaseName("plain"), "plain");
  EXPECT_EQ(Scene_ReadJSONName(R"({"name": "x"})"), "x");
  EXPECT_EQ(Scene_ReadJSONName("[1]"), "");
  EXPECT_EQ(Scene_ReadJSONName("{"), "");
}

// A started project parses its initial scene's file once: the scene set up
// from the document read for its name is the scene its text gives, and a
// file that does not parse fails the load with the parser's message.
TEST_F(ProjectApplyTest, InitialSceneIsSetUpFromItsFileAsFromItsText) {
  // The started scene must match its text exactly: the nodes and background are checked directly,
  // then the serialised form is compared with a scene set up the plain way from the same text.
  const std::string text = R"({"name": "begin", "background": [10, 20, 30, 255], "root": {"type": "Node", "name": "root",
      "children": [{"type": "Node2D", "name": "hero", "position": [3, 4]}]}})";
  project.Write("start.scene.json", text);
  project.Write("broken.scene.json", "{\"name\": \"broken\", \"root\": [1, 2");
  ProjectConfig config = Config(R"({"initial_scene": "start.scene.json", "scenes": ["start.scene.json"]})");
  Game_LoadProjectConfig(game, &config, true);
  Scene* started = game->sceneManager.currentScene;
  ASSERT_NE(started, nullptr);
  EXPECT_FALSE(started->loadFailed);
  EXPECT_EQ(started->sourceJson, text);
  Node* hero = Scene_FindNodeByName(started, "hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_FLOAT_EQ(hero->position.x, 3);
  EXPECT_FLOAT_EQ(hero->position.y, 4);
  EXPECT_EQ(started->backgroundColor.g, 20);
  const std::string startedJson = Scene_SerializeToJSON(started);
  // The same text read by the plain path gives the same document back.
  Scene* plain = GameCreateScene(game, "plain", false, Scene_JsonSetup);
  plain->sourceJson = text;
  game->sceneManager.nextScene = plain;
  ProcessSceneChange(&game->sceneManager, &game->gameContext);
  ASSERT_EQ(game->sceneManager.currentScene, plain);
  EXPECT_EQ(plain->name, "plain");
  // The two scenes differ only in name, so the plain one is renamed before the serialised text is
  // compared.
  plain->name = "begin";
  EXPECT_EQ(Scene_SerializeToJSON(plain), startedJson);
  EXPECT_NE(startedJson.find("\"hero\""), std::string::npos);

  GameTerminate(game);
  game = new Game();
  InitializeGame(game);
  AssetManager_SetProjectDir(&game->assetManager, project.path());
  ProjectConfig brokenConfig = Config(R"({"initial_scene": "broken.scene.json", "scenes": ["broken.scene.json"]})");
  JsonError error;
  std::pmr::monotonic_buffer_resource memory;
  // Parsing the broken file directly gives the parser's own message, so the logged error can be
  // matched word for word.
  ASSERT_EQ(Json_Parse(ReadText(project / "broken.scene.json"), &memory, &error), nullptr);
  LogCapture log;
  // The scene still becomes current, but it is marked as failed and named after its file's base
  // name.
  Game_LoadProjectConfig(game, &brokenConfig, true);
  Scene* broken = game->sceneManager.currentScene;
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->loadFailed);
  EXPECT_EQ(broken->name, "broken");  // named after its file
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Failed to parse scene JSON: " + error.message), 1);
}

// An offered document is read only while the scene's text is still the one
// it was parsed from.
TEST_F(ProjectApplyTest, OfferedSceneDocumentNeedsTheSameText) {
  // An offer carries the scene, the text pointer and length it was parsed from, and the parsed
  // document. Setup uses the document only while the scene's text still matches, and one setup
  // uses up the offer.
  Scene* scene = GameCreateScene(game, "s", true, nullptr);
  GameRun(game, 0);
  ASSERT_TRUE(scene->isLoaded);
  const std::string offeredText = R"({"root": {"children": [{"type": "Node", "name": "offered"}]}})";
  // The document lives in the temporary allocator, which the fixture frees in TearDown with
  // Temp_FreeAll.
  const JsonValue* offered = Json_Parse(offeredText, Temp_Allocator());
  ASSERT_NE(offered, nullptr);
  // The text changed after parsing: the offer is passed over.
  scene->sourceJson = R"({"root": {"children": [{"type": "Node", "name": "current"}]}})";
  // This offer points at offeredText's buffer, while the scene now holds different text, so setup
  // parses the scene's own text and builds "current".
  const Scene_ParsedSource stale{scene, offeredText.data(), offeredText.size(), offered};
  Scene_OfferParsedSource(&stale);
  Scene_JsonSetup(scene, &game->gameContext);
  EXPECT_NE(Scene_FindNodeByName(scene, "current"), nullptr);
  EXPECT_EQ(Scene_FindNodeByName(scene, "offered"), nullptr);
  // The stale offer is cleared before a matching one is made.
  Scene_OfferParsedSource(nullptr);
  // The same text: the offered document is what is read.
  scene->sourceJson = offeredText;
  // This offer points at the scene's own text buffer, so its text matches and its document is
  // read.
  const Scene_ParsedSource same{scene, scene->sourceJson.data(), scene->sourceJson.size(), offered};
  Scene_OfferParsedSource(&same);
  Scene_JsonSetup(scene, &game->gameContext);
  EXPECT_NE(Scene_FindNodeByName(scene, "offered"), nullptr);
  // Once only.
  scene->sourceJson = R"({"root": {"children": [{"type": "Node", "name": "later"}]}})";
  // No new offer was made, so this setup parses the changed text and finds "later"; the earlier
  // offer was not used again.
  Scene_JsonSetup(scene, &game->gameContext);
  EXPECT_NE(Scene_FindNodeByName(scene, "later"), nullptr);
}
