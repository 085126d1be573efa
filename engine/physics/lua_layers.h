#pragma once
// The collision-layer methods of `Engine.Node`: which of the 16 layers the
// shapes of a body, area or character are on, or collide with. Layers are
// given as project layer names, texts like "Layer3" or "3", numbers 1-16, or
// tables of these. The only node methods that raise a Lua error: an
// unrecognised layer raises it and changes nothing.

struct lua_State;

// node:set_collision_layer(layer, ...)
int lua_set_collision_layer(lua_State* L);
// node:set_collision_mask(layer, ...)
int lua_set_collision_mask(lua_State* L);
