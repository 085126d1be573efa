#pragma once
// Members of the Lua `Pool` table: pools of reusable component instances in
// the current scene.

struct lua_State;

// Pool.take(component, [parent], [x, y | vector]): an instance, or nil.
int lua_pool_take(lua_State* L);
// Pool.release(node): true when a taken instance was parked.
int lua_pool_release(lua_State* L);
// Pool.prewarm(component, count): instances made and parked up to `count`.
int lua_pool_prewarm(lua_State* L);
// Pool.set_max(component, max): the cap on instances; below 1 removes it.
int lua_pool_set_max(lua_State* L);
// Pool.stats(component): active, parked and created.
int lua_pool_stats(lua_State* L);
