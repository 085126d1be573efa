#pragma once
// Members of the Lua `Scene` table.

struct lua_State;

// Scene.change_scene(name, options): at once, behind a transition, or through
// a loading-screen scene.
int lua_scene_change_scene(lua_State* L);
// Scene.get_name(): the current scene's name.
int lua_scene_get_name(lua_State* L);
