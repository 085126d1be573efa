/*
 * Lua methods for navigation regions and agents. Each resolves argument 1 with Lua_NodeArg and
 * Node_As, then forwards to a NavRegion_ or NavAgent_ function or reads the agent's fields, with
 * another node kind getting the neutral result.
 */
#include "engine/lua54/lua_nav.h"

#include <lua.hpp>

#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/script/script_manager.h"

namespace {

// Anything that is no number, nil included, gives 0.
float number_or_zero(lua_State* L, int index) { return Float_Narrow(lua_tonumberx(L, index, nullptr)); }

}  // namespace

int lua_nav_rebake(lua_State* L) {
  auto* region = Node_As<NavigationRegionNode>(Lua_NodeArg(L, 1));
  if (!region) return 0;
  ScriptManager* manager = ScriptManager_FromState(L);
  // Without a script manager the bake gets a null context.
  NavRegion_Bake(region, manager ? &manager->context : nullptr);
  return 0;
}

int lua_nav_set_blocked(lua_State* L) {
  auto* region = Node_As<NavigationRegionNode>(Lua_NodeArg(L, 1));
  if (!region) return 0;
  // Missing coordinates are 0: nav_set_blocked(10, 20) passes a 0x0 rectangle at (10, 20).
  Rectangle rect{number_or_zero(L, 2), number_or_zero(L, 3), number_or_zero(L, 4), number_or_zero(L, 5)};
  // Omitted or nil blocks; false unblocks; any other value blocks by its truth.
  bool blocked = lua_isnoneornil(L, 6) || lua_toboolean(L, 6);
  NavRegion_SetBlocked(region, rect, blocked);
  return 0;
}

int lua_nav_set_target(lua_State* L) {
  auto* agent = Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1));
  if (agent) NavAgent_SetTarget(agent, arg_xy(L, 2));
  return 0;
}

int lua_nav_stop(lua_State* L) {
  // Another node kind passes null straight to NavAgent_Stop.
  NavAgent_Stop(Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1)));
  return 0;
}

int lua_nav_is_finished(lua_State* L) {
  auto* agent = Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1));
  lua_pushboolean(L, !agent || agent->finished || !agent->hasTarget);
  return 1;
}

int lua_nav_get_path(lua_State* L) {
  auto* agent = Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1));
  // Waypoints before pathIndex are already behind the agent; only path[pathIndex..] is returned.
  int64_t first = agent ? agent->pathIndex : 0;
  int64_t count = agent ? (int64_t)agent->path.size() : 0;
  // A path of 5 with pathIndex 2 gives 3 entries at 1..3; a pathIndex at or past the end gives an
  // empty table.
  lua_createtable(L, first < count ? (int)(count - first) : 0, 0);
  for (int64_t i = first; i < count; ++i) {
    Vector2 w = agent->path[(size_t)i];
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, w.x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, w.y);
    lua_rawseti(L, -2, 2);
    // Stores the finished {x, y} pair in the outer table.
    lua_rawseti(L, -2, (lua_Integer)(i - first + 1));
  }
  return 1;
}

int lua_nav_distance_left(lua_State* L) {
  lua_pushnumber(L, NavAgent_DistanceLeft(Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1))));
  return 1;
}
