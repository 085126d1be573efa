#pragma once
// The `Engine.Node` methods of particle emitters. Any other node, a dead
// handle or a value that is no node gets the neutral result (false) and
// changes nothing.

struct lua_State;

int lua_particle_start(lua_State* L);
int lua_particle_stop(lua_State* L);
int lua_particle_is_emitting(lua_State* L);
int lua_particle_set_amount(lua_State* L);
int lua_particle_set_lifetime(lua_State* L);
