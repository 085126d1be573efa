#pragma once
// The material and light methods of `Engine.Node`. The material methods
// answer every node kind (the node's material is made on first use); the
// light methods only a light node. A dead handle, a value that is no node,
// or (for lights) a node of another kind gets the neutral result.

struct lua_State;

// node:set_shader(path | nil): nil (or any non-string) removes the shader and
// keeps the parameters and the blend mode.
int lua_material_set_shader(lua_State* L);
// node:set_shader_param(name, texture path | {x, y, z, w} | x, [y, z, w])
int lua_material_set_shader_param(lua_State* L);
// node:get_shader_param(name): the texture path, or four numbers; nil when
// neither the node nor its shader has the parameter.
int lua_material_get_shader_param(lua_State* L);
// node:set_blend_mode(name): "alpha", "additive", "multiply", "add_colors",
// "subtract_colors", "premultiplied"; anything else is alpha.
int lua_material_set_blend_mode(lua_State* L);

int lua_light_set_color(lua_State* L);
int lua_light_set_energy(lua_State* L);
int lua_light_get_energy(lua_State* L);
int lua_light_set_radius(lua_State* L);
