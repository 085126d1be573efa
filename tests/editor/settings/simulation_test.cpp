// Simulate in Editor: the scene and the script globals come back when the
// simulation stops.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/settings/toolbar.h"
#include "editor/shell/console_log.h"
#include "engine/core/node_manager.h"
#include "engine/script/script_manager.h"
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

namespace {

// A node with a script that counts its ready and on_destroy calls in globals
// and fails in ready, as a script that finds nothing in the editor's copy of
// the scene would.
class SimulationScripts : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_simulation_scripts_",
               R"({"name": "sim", "root": {"type": "Node", "name": "root", "children": [
                   {"type": "Node", "name": "Probe", "script": {"path": "scripts/probe.lua"}},
                   {"type": "Node", "name": "Other"}]}})",
               {"sim"});
    std::filesystem::create_directories(root / "scripts");
    std::ofstream(root / "scripts/probe.lua") << R"(return {
  ready = function(self)
    readies = (readies or 0) + 1
    Scene.find_node("Nowhere"):get_position()
  end,
  on_destroy = function(self) destroyed = (destroyed or 0) + 1 end,
}
)";
    ASSERT_NE(Open("sim"), nullptr);
  }
  std::string Global(const char* name) {
    lua_State* L = state.game->scriptManager.L;
    lua_getglobal(L, name);
    const std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  // The script lines of the editor's scenes go to the editor's own log.
  static int ReadyErrors() {
    int n = 0;
    for (const LogEntry& e : GlobalEditor.log) n += e.message.find("Error in ready()") != std::string::npos;
    return n;
  }
};

}  // namespace

// The edited scene's scripts do not run: opening the scene, attaching a
// script and deleting a node call no ready or on_destroy, and log nothing.
// The simulation runs them, once per start, and their errors say so.
TEST_F(SimulationScripts, OnlyTheSimulationRunsTheScenesScripts) {
  GlobalEditor.log.clear();
  Editor_InstallScriptLogSink();
  Node* other = Scene_FindNodeByName(state.scene, "Other");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->isReady);
  other->gameContext = &state.game->gameContext;
  ASSERT_NE(Script_AttachToNode(other, "scripts/probe.lua", {}, &state.game->scriptManager), nullptr);
  EXPECT_EQ(Global("readies"), "nil");
  EXPECT_EQ(ReadyErrors(), 0);

  Editor_ToggleSimulation(&state);
  ASSERT_TRUE(state.simulating);
  EXPECT_EQ(Global("readies"), "2");
  EXPECT_EQ(ReadyErrors(), 1);  // counted on one line
  Editor_ToggleSimulation(&state);
  ASSERT_FALSE(state.simulating);

  // The restored scene's scripts wait for the next simulation.
  EXPECT_EQ(Global("readies"), "nil");
  Node* probe = Scene_FindNodeByName(state.scene, "Probe");
  ASSERT_NE(probe, nullptr);
  ASSERT_NE(probe->scriptInstance, nullptr);
  remove_tree(state.scene->manager, probe);
  ProcessNodeQueues(state.scene->manager, &state.game->gameContext);
  EXPECT_EQ(Global("destroyed"), "nil");
  Editor_ToggleSimulation(&state);
  EXPECT_EQ(Global("readies"), "1");
  Editor_ToggleSimulation(&state);
  Editor_InstallScriptLogSink(false);
  GlobalEditor.log.clear();
}
