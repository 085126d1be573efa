#pragma once
// Members of the Lua `Scene` table.

struct lua_State;

// Scene.change_scene(name, options): at once, behind a transition, or through
// a loading-screen scene.
int lua_scene_change_scene(lua_State* L);
// Scene.get_name(): the current scene's name.
int lua_scene_get_name(lua_State* L);
// Scene.find_by_tag(tag): the nodes of the current scene with the tag.
int lua_scene_find_by_tag(lua_State* L);
