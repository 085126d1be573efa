// Damaged project and level files, made from the fixtures by the seeded
// generator, shown by a level node and queried through every Lua method: each
// call must answer without a Lua error and stay inside the model (the
// sanitizer build checks the memory).

#include <gtest/gtest.h>

#include <lua.hpp>

#include <random>
#include <string>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/project/asset_manager.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"
#include "tests/engine/ldtk/ldtk_mutation.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Calls every Lua method of the level node, and of each node it spawned, with
// the names and places the node itself reports plus edge values. Any Lua
// error is a failure: the methods answer bad input with empty results.
const char* const LUA_PROBE = R"(
spawnedSeen = 0
local edges = {-1e300, -1, 0, 0.5, 7, 15.9, 16, 1e300, 0 / 0}
local cells = {math.mininteger, -1, 0, 1, 3, math.maxinteger}
local function names(list, key)
  local out = {}
  for _, v in ipairs(list) do out[#out + 1] = key and v[key] or v end
  return out
end
local function spot(n, layer, x, y)
  n:ldtk_get_int_grid(layer, x, y)
  n:ldtk_get_int_grid_name(layer, x, y)
  n:ldtk_world_to_cell(layer, x, y)
  n:ldtk_get_tile(layer, x, y)
  n:ldtk_get_tile_enums(layer, x, y)
  n:ldtk_get_collision(x, y)
  n:ldtk_level_at(x, y)
end
local function level_now(n)
  local level = n:ldtk_get_level()
  n:ldtk_get_neighbours()
  n:ldtk_get_level_fields()
  n:ldtk_get_level_size()
  local layers = n:ldtk_get_layers()
  for _, layer in ipairs(layers) do
    local id = layer.identifier
    local xs = {layer.width, (layer.width or 0) * (layer.grid_size or 0)}
    for _, e in ipairs(edges) do xs[#xs + 1] = e end
    for _, x in ipairs(xs) do
      for _, y in ipairs(edges) do spot(n, id, x, y) end
    end
    for _, c in ipairs(cells) do
      n:ldtk_get_int_grid_cell(id, c, c)
      n:ldtk_get_int_grid_cell(id, c, 0)
      n:ldtk_cell_to_world(id, c, c)
    end
    n:ldtk_get_int_grid_values(id)
    n:ldtk_set_layer_visible(id, false)
    n:ldtk_is_layer_visible(id)
    n:ldtk_set_layer_visible(id, true)
  end
  if level then
    for name in pairs(level.fields) do n:ldtk_get_level_field(name) end
  end
end
local function entities(n)
  for _, e in ipairs(n:ldtk_get_entities()) do
    n:ldtk_get_entity(e.iid)
    n:ldtk_get_entity_node(e.iid)
    for _, tag in ipairs(e.tags) do n:ldtk_get_entities_by_tag(tag) end
    local node = e.node
    if node then
      spawnedSeen = spawnedSeen + 1
      node:ldtk_entity()
      node:ldtk_level_node()
      for name in pairs(e.fields) do node:ldtk_field(name) node:ldtk_ref(name) node:ldtk_refs(name) end
      for _, ref in ipairs(e.refs) do n:ldtk_get_entity(ref.iid) node:ldtk_referenced_by(ref.field) end
      node:ldtk_refs()
      node:ldtk_referenced_by()
    end
  end
  n:ldtk_get_entity_defs()
  n:ldtk_get_links()
  n:ldtk_get_triggers()
end
function probe(n)
  for name in pairs(n:ldtk_get_enums()) do n:ldtk_get_enum(name) end
  local worlds = n:ldtk_get_worlds()
  for _, w in ipairs(worlds) do n:ldtk_get_levels(w.identifier) n:ldtk_get_levels(w.iid) end
  for _, name in ipairs(n:ldtk_get_levels()) do
    n:ldtk_get_level(name)
    if n:ldtk_load_level(name) then
      level_now(n)
      entities(n)
    end
  end
  n:ldtk_set_world_mode(true)
  level_now(n)
  entities(n)
  n:ldtk_set_world_mode(false)
  for _, w in ipairs(worlds) do n:ldtk_set_world(w.identifier) n:ldtk_set_world(w.iid, "Start") end
  return n:ldtk_get_world()
end
)";

class LdtkMutationLua : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    AssetManager_SetProjectDir(&game.assetManager, dir.path());
    ctx.game = &game;
    ctx.scene = &scene;
    StartScripts();
    ASSERT_EQ(luaL_dostring(scripts.L, LUA_PROBE), LUA_OK) << lua_tostring(scripts.L, -1);
  }
  void TearDown() override {
    ctx.game = nullptr;
    SceneTest::TearDown();
    AssetManager_Destroy(&game.assetManager);
  }
  Game game{};
  TempDir dir;
};

// Damaged files shown by a ready level node (so that every switch builds its
// colliders, triggers and entities) and queried through every Lua method.
TEST_F(LdtkMutationLua, DamagedFilesAnswerEveryLuaMethod) {
  std::mt19937 rng(20261215);
  const LdtkFiles original = LdtkFixtureFiles();
  int shown = 0;
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (const auto& [name, bytes] : original.files) {
      bool damaged = (round % 2 == 0) == (name == "game/world.ldtk");
      dir.Write(name, damaged ? Mutate(bytes, &rng) : bytes);
    }
    auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    ASSERT_NE(node, nullptr);
    node->gameContext = &ctx;
    node->globalScale = {2, 0};
    testing::internal::CaptureStderr();
    {
      LogCapture quiet;
      LdtkLevelNode_SetProject(node, dir / "game/world.ldtk", "Start");
      LdtkLevelNode_Ready(node, &ctx);
      node->isReady = true;
      Flush();
      if (node->project) ++shown;
      push_node_userdata(scripts.L, node);
      lua_setglobal(scripts.L, "level");
      lua_State* L = scripts.L;
      ASSERT_EQ(luaL_dostring(L, "return probe(level)"), LUA_OK) << lua_tostring(L, -1);
      lua_settop(L, 0);
    }
    testing::internal::GetCapturedStderr();
    remove_tree(scene.manager, node);
    Flush();
    Temp_FreeAll();
  }
  EXPECT_GT(shown, 100);
  // The probe reached spawned entity nodes, not only the level node.
  lua_getglobal(scripts.L, "spawnedSeen");
  EXPECT_GT(lua_tointeger(scripts.L, -1), 100);
  lua_pop(scripts.L, 1);
}

}  // namespace
