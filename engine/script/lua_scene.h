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
// Scene.find_node(name): the first node of the current scene with the name.
int lua_scene_find_node(lua_State* L);
// Scene.set_ambient(r, g, b, a) and Scene.get_ambient(): the scene's ambient
// light (1, 1, 1, 1 while never set).
int lua_scene_set_ambient(lua_State* L);
int lua_scene_get_ambient(lua_State* L);
// Background preloading of registered scenes and the loading screen's progress.
int lua_scene_preload(lua_State* L);
int lua_scene_preload_progress(lua_State* L);
int lua_scene_loading_progress(lua_State* L);
int lua_scene_loading_target(lua_State* L);
int lua_scene_is_transitioning(lua_State* L);
// Scene.reload(): switches to the current scene anew.
int lua_scene_reload(lua_State* L);
// Scene.get_nodes(): every node of the current scene, in slot order.
int lua_scene_get_nodes(lua_State* L);
// Scene.create_node(type, name, parent) and Scene.instantiate(path, parent, x, y).
int lua_scene_create_node(lua_State* L);
int lua_scene_instantiate(lua_State* L);
// Whether the current scene draws node bounds.
int lua_scene_get_draw_bounds(lua_State* L);
int lua_scene_set_draw_bounds(lua_State* L);
