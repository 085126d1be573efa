// Simulate in Editor: the scene and the script globals come back when the
// simulation stops.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/settings/toolbar.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include <lua.hpp>
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

class Simulation : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_simulation_",
               "{\"name\": \"sim\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [{\"type\": "
               "\"Node\", \"name\": \"Box\", \"position\": [10, 20]}]}}",
               {"sim"});
    ASSERT_NE(Open("sim"), nullptr);
  }
  int LuaGlobalType(const char* name) {
    lua_State* L = state.game->scriptManager.L;
    const int type = lua_getglobal(L, name);
    lua_pop(L, 1);
    return type;
  }
};

}  // namespace

TEST_F(Simulation, StopPutsBackTheSceneAndTheGlobals) {
  ASSERT_NE(state.game->scriptManager.L, nullptr);
  EXPECT_EQ(LuaGlobalType("simulated_flag"), LUA_TNIL);
  Editor_ToggleSimulation(&state);
  EXPECT_TRUE(state.simulating);
  EXPECT_EQ(state.log.back().message, "Simulation started. Scene snapshot saved.");
  // A script run during the simulation sets a global and moves a node.
  ASSERT_EQ(luaL_dostring(state.game->scriptManager.L, "simulated_flag = 42"), LUA_OK);
  EXPECT_EQ(LuaGlobalType("simulated_flag"), LUA_TNUMBER);
  Scene_FindNodeByName(state.scene, "Box")->position.x = 500;

  Editor_ToggleSimulation(&state);
  EXPECT_FALSE(state.simulating);
  EXPECT_EQ(state.log.back().message, "Simulation stopped. Scene restored to pre-simulation snapshot.");
  EXPECT_EQ(LuaGlobalType("simulated_flag"), LUA_TNIL);
  Node* box = Scene_FindNodeByName(state.scene, "Box");
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->position.x, 10);
}

TEST_F(Simulation, NoSceneNoSimulation) {
  state.scene = nullptr;
  Editor_ToggleSimulation(&state);
  EXPECT_FALSE(state.simulating);
}
