/*
 * Binds navigation queries and agent control to Lua. Grid queries read an optional options table
 * through nav_opts and resolve a grid with Nav_GridFor. Region and agent functions cast argument 1
 * and forward to the NavRegion and NavAgent calls. Paths come back as Lua point lists built by
 * Lua_PushPoints.
 */
#include "engine/physics/lua_nav.h"

#include <lua.hpp>

#include "engine/base/arena.h"
#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/script/script_manager.h"

namespace {

// The boolean option `key`; the value is left alone when it holds another type.
void bool_option(lua_State* L, int table, const char* key, bool* value, bool* given = nullptr) {
  // lua_getfield pushes the field whatever its type, so the pop below runs on every path to keep
  // the stack balanced.
  if (lua_getfield(L, table, key) == LUA_TBOOLEAN) {
    *value = lua_toboolean(L, -1);
    // given records that the key was present, so an explicit false can be told apart from an
    // absent key.
    if (given) *given = true;
  }
  lua_pop(L, 1);
}

}  // namespace

NavOptions nav_opts(lua_State* L, int index) {
  NavOptions options;
  if (lua_type(L, index) != LUA_TTABLE) return options;
  // Made absolute because each lua_getfield pushes a value, which would shift a negative index.
  index = lua_absindex(L, index);
  bool_option(L, index, "diagonal", &options.diagonal);
  bool_option(L, index, "smooth", &options.smooth);
  bool_option(L, index, "walkable_painted", &options.walkablePainted, &options.hasWalkablePainted);
  // A non-number radius keeps the default; a number is narrowed to float.
  if (lua_getfield(L, index, "radius") == LUA_TNUMBER) options.radius = Float_Narrow(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return options;
}

int lua_nav_find_path(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // Options are argument 6, after the four coordinates.
  NavOptions options = nav_opts(L, 6);
  // grid stays null for a non-node and is passed on as it is.
  Nav_Grid* grid = node ? Nav_GridFor(node, options) : nullptr;
  Vector2 start{Lua_FloatArg(L, 2), Lua_FloatArg(L, 3)};
  Vector2 goal{Lua_FloatArg(L, 4), Lua_FloatArg(L, 5)};
  // The path lives in the temporary allocator and is only used until it is pushed below.
  std::pmr::vector<Vector2> path = Nav_FindPath(grid, options, Temp_Allocator(), start, goal);
  // An empty path, whether from no grid or no route, becomes nil rather than an empty table.
  if (path.empty()) lua_pushnil(L);
  else Lua_PushPoints(L, path);
  return 1;
}

int lua_nav_is_walkable(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  NavOptions options = nav_opts(L, 4);
  Nav_Grid* grid = node ? Nav_GridFor(node, options) : nullptr;
  lua_pushboolean(L, Nav_IsWalkable(grid, options, Vector2{Lua_FloatArg(L, 2), Lua_FloatArg(L, 3)}));
  return 1;
}

int lua_nav_rebake(lua_State* L) {
  auto* region = Node_As<NavigationRegionNode>(Lua_NodeArg(L, 1));
  if (!region) return 0;
  ScriptManager* manager = ScriptManager_FromState(L);
  NavRegion_Bake(region, manager ? &manager->context : nullptr);
  return 0;
}

int lua_nav_set_blocked(lua_State* L) {
  auto* region = Node_As<NavigationRegionNode>(Lua_NodeArg(L, 1));
  if (!region) return 0;
  Rectangle rect{Lua_FloatArg(L, 2), Lua_FloatArg(L, 3), Lua_FloatArg(L, 4), Lua_FloatArg(L, 5)};
  // Only an explicit false unblocks; an absent or nil argument 6 means blocked.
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
  NavAgent_Stop(Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1)));
  return 0;
}

int lua_nav_is_finished(lua_State* L) {
  auto* agent = Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1));
  // Counts as finished when the node is no agent, when it has no target, or when finished is set.
  lua_pushboolean(L, !agent || agent->finished || !agent->hasTarget);
  return 1;
}

int lua_nav_get_path(lua_State* L) {
  auto* agent = Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1));
  int64_t first = agent ? agent->pathIndex : 0;
  int64_t count = agent ? (int64_t)agent->path.size() : 0;
  // Points before pathIndex are skipped, and an out-of-range index gives an empty list: a 5-point
  // path with pathIndex 2 returns its last 3 points.
  if (first < 0 || first >= count) Lua_PushPoints(L, {});
  else Lua_PushPoints(L, std::span<const Vector2>(agent->path.data() + first, (size_t)(count - first)));
  return 1;
}

int lua_nav_distance_left(lua_State* L) {
  lua_pushnumber(L, NavAgent_DistanceLeft(Node_As<NavigationAgentNode>(Lua_NodeArg(L, 1))));
  return 1;
}
