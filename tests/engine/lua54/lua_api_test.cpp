// The engine Lua API: errors raised through C++ frames, and node methods
// whose effects reach engine state beyond the node's fields.

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/lua54/script_api.h"
#include "engine/sprites/animation_player_node.h"
#include "tests/engine/lua54/lua_method_test.h"
#include "tests/engine/test_support.h"

namespace {

// Names past the short-string buffer, so that a skipped destructor leaks.
const std::string LONG_NODE = "a node whose name needs the heap to live in";
const std::string LONG_SCENE = "a scene whose name needs the heap to live in";

int destructorsRun = 0;

struct Counted {
  std::string text = LONG_NODE;
  std::vector<int> items = std::vector<int>(64, 1);
  ~Counted() { ++destructorsRun; }
};

int raise_with_objects_alive(lua_State* L) {
  Counted alive;
  return luaL_error(L, "raised with %d items alive", (int)alive.items.size());
}

TEST(LuaErrors, UnwindThroughCppFramesRunningDestructors) {
  lua_State* L = luaL_newstate();
  lua_register(L, "raise_with_objects_alive", raise_with_objects_alive);
  destructorsRun = 0;
  EXPECT_EQ(Protected(L, "raise_with_objects_alive()"), "[string \"raise_with_objects_alive()\"]:1: raised with 64 items alive");
  EXPECT_EQ(destructorsRun, 1);
  lua_close(L);
}

class LuaApiTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    StartScripts();
  }
};

// Every global table, Pool, Save and Crash among them, holds exactly the
// functions of its rows.
TEST_F(LuaApiTest, GlobalTablesHoldTheirRows) {
  lua_State* L = scripts.L;
  std::vector<std::string> globals;
  for (const Lua_ApiTable& table : ScriptApi_Tables()) {
    globals.emplace_back(table.global);
    ASSERT_EQ(lua_getglobal(L, table.global), LUA_TTABLE) << table.global;
    int fields = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      ++fields;
      lua_pop(L, 1);
    }
    EXPECT_EQ(fields, (int)table.members.size()) << table.global;
    for (const Lua_ApiRow& row : table.members) {
      lua_getfield(L, -1, row.name);
      EXPECT_EQ(lua_tocfunction(L, -1), row.fn) << table.global << "." << row.name;
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  EXPECT_EQ(globals, (std::vector<std::string>{"Engine", "Input", "Audio", "Camera", "Physics", "Scene", "Tween", "Pool",
                                              "Accessibility", "Subtitles", "Save", "Crash", "Navigation", "Locale",
                                              "Log", "Project"}));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaApiTest, ErrorsRaisedInsideEngineFunctionsLeaveNothingBehind) {
  Node* n = Add(LONG_NODE.c_str());
  Flush();
  push_node_userdata(scripts.L, n);
  lua_setglobal(scripts.L, "n");
  const std::pair<const char*, std::string> cases[] = {
      {"n:set_property('no_such_property_anywhere', 1)",
       "set_property: " + LONG_NODE + " has no property 'no_such_property_anywhere'"},
      {"n.no_such_property_anywhere = 1", "set_property: " + LONG_NODE + " has no property 'no_such_property_anywhere'"},
      {"n:set_property('script.speed', 1)", "set_property: " + LONG_NODE + " has no script"},
      // The line being built holds the node's text when the second value raises.
      {"print(n, setmetatable({}, {__tostring = function() error('no text', 0) end}))", "no text"},
  };
  for (const auto& [code, message] : cases) {
    std::string got = Protected(scripts.L, code);
    EXPECT_NE(got.find(message), std::string::npos) << code << ": " << got;
  }
  EXPECT_EQ(lua_gettop(scripts.L), 0);
}

TEST_F(LuaApiTest, AnimationPlayerFpsReachesItsTicker) {
  auto* player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
  ASSERT_NE(player, nullptr);
  Flush();
  push_node_userdata(scripts.L, player);
  lua_setglobal(scripts.L, "p");
  const std::pair<const char*, float> cases[] = {
      {"p:set_property('fps', 24)", 24},
      {"p.fps = 30", 30},
      {"p:set_property('fps', 0.01)", 0.1f},  // raised to the lowest rate
      {"p:set_property('fps', 'fast')", 0.1f},
  };
  for (auto [code, rate] : cases) {
    ASSERT_EQ(Protected(scripts.L, code), "ok") << code;
    EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, rate) << code;
    EXPECT_FLOAT_EQ(player->fps, rate) << code;
  }
  // An animation with a rate of its own keeps it.
  AnimationPlayerNode_AddFrameAnimation(player, nullptr, "walk", {}, true)->fps = 8;
  ASSERT_EQ(Protected(scripts.L, "p.fps = 50"), "ok");
  EXPECT_FLOAT_EQ(player->fps, 50);
  EXPECT_FLOAT_EQ(player->ticker.framesPerSecond, 8);
}

// Names are resolved once per node kind and remembered by the address of the
// name's Lua string, misses included; the answers stay those of a lookup by
// text, and a handle is a bare userdata with no user value.
TEST_F(LuaApiTest, PropertyNamesAreResolvedOncePerKind) {
  Node* n = Add("n");
  auto* player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
  Flush();
  push_node_userdata(scripts.L, n);
  lua_setglobal(scripts.L, "n");
  push_node_userdata(scripts.L, player);
  lua_setglobal(scripts.L, "p");
  LogCapture log;
  const std::pair<const char*, const char*> cases[] = {
      {"n.rotation = n.rotation + 30", "ok"},
      {"n.rotation", "30.0"},
      {"(debug.getuservalue(n))", "nil"},
      {"n.fps", "nil"},  // a name the plain kind lacks
      {"p:set_property('fps', 12)", "ok"},
      {"p.fps", "12.0"},  // the other kind has it
      {"n.fps", "nil"},
      {"p:get_property('rotation'), n:get_property(1)", "0.0"},
      {"n.position.x", "0.0"},
      {"n['script.x']", "nil"},
  };
  for (auto [code, want] : cases) {
    bool statement = std::string_view(want) == "ok";
    std::string expr = statement ? "(function() " + std::string(code) + " return 'ok' end)()" : code;
    EXPECT_EQ(Eval(expr), want) << code;
  }
  EXPECT_FLOAT_EQ(n->rotation, 30);
  EXPECT_FLOAT_EQ(player->fps, 12);
  EXPECT_EQ(log.Count(LogLevel::Warning, "has no property \"fps\""), 1);  // once per line
  // A remembered miss still warns from another chunk.
  EXPECT_EQ(Eval("n['fps']"), "nil");
  EXPECT_EQ(log.Count(LogLevel::Warning, "has no property \"fps\""), 2);
}

// A name's string that Lua frees may leave its memory to the next string of
// that size: a name met later at the same address is still looked up by its
// own text. Each name is made by one call, so no other string takes the
// freed memory first.
TEST_F(LuaApiTest, AFreedNameLeavesNoAnswerBehind) {
  Node* n = Add("n");
  Flush();
  n->zIndex = 7;
  push_node_userdata(scripts.L, n);
  lua_setglobal(scripts.L, "n");
  const char* code =
      "(function() local wrong = 0 "
      "for i = 1, 50 do "
      "  local k = string.char(101, 110, 97, 98, 108, 101, 100) "  // enabled
      "  if type(n[k]) ~= 'boolean' then wrong = wrong + 1 end "
      "  k = nil collectgarbage() collectgarbage() "
      "  local j = string.char(122, 73, 110, 100, 101, 120) "  // zIndex
      "  if n[j] ~= 7 then wrong = wrong + 1 end "
      "  j = nil collectgarbage() collectgarbage() "
      "end "
      "return wrong end)()";
  EXPECT_EQ(Eval(code), "0");
}

class LuaGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
    GameCreateScene(game, "start", true, nullptr);
    target = GameCreateScene(game, LONG_SCENE, false, nullptr);
    GameRun(game, 0.016f);
    L = game->scriptManager.L;
    lua_pushlstring(L, LONG_SCENE.data(), LONG_SCENE.size());
    lua_setglobal(L, "LONG_SCENE");
  }
  void TearDown() override {
    GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  Game* game = nullptr;
  Scene* target = nullptr;
  lua_State* L = nullptr;
};

TEST_F(LuaGameTest, ChangeSceneOptionsThatRaiseLeaveTheSceneAlone) {
  const char* options[] = {"transition", "duration", "color", "loading", "min_time"};
  for (const char* option : options) {
    // The raising option is missing from the table, so that reading it asks
    // __index; "loading" names a scene otherwise, so that "min_time" is read.
    std::string raw = std::string(option) == "loading" ? "{}" : "{loading = 'start'}";
    std::string code = "Scene.change_scene(LONG_SCENE, setmetatable(" + raw +
                       ", {__index = function(_, key) if key == '" + option + "' then error('no ' .. key, 0) end end}))";
    EXPECT_EQ(Protected(L, code), std::string("no ") + option) << code;
    EXPECT_EQ(game->sceneManager.nextScene, nullptr) << option;
    EXPECT_FALSE(game->transition.active) << option;
  }
  EXPECT_EQ(Protected(L, "Scene.change_scene(LONG_SCENE)"), "ok");
  EXPECT_EQ(game->sceneManager.nextScene, target);
}

}  // namespace
