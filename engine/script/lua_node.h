#pragma once
// Node handles in Lua and the methods every node answers, by family:
//   lua_node.cpp            the "Engine.Node" metatable's metamethods, generic
//                           property access, the node's script and its kind
//   lua_node_transform.cpp  identity, transform, visibility and pausing
//   lua_node_tree.cpp       the scene tree
//   lua_node_tags.cpp       tags
// Events (connect, disconnect, emit) are the script runtime's.
//
// A handle is a bare userdata holding a NodeRef. Property names met by
// indexing are resolved once per node kind and kept, per script manager, in a
// small cache keyed by the address of the name's Lua string.

struct lua_State;
struct ScriptManager;

// Forgets the property names the manager's handles resolved; its state is
// closed or closing.
void Lua_ReleaseNodeNames(ScriptManager* manager);

// Pushes the "Engine.Node" metatable (cached per manager).
void push_node_meta(lua_State* L);

int lua_node_index(lua_State* L);
int lua_node_newindex(lua_State* L);
int lua_node_tostring(lua_State* L);
int lua_node_get_script(lua_State* L);
int lua_node_get_property(lua_State* L);
int lua_node_set_property(lua_State* L);
int lua_node_get_type(lua_State* L);

int lua_node_get_name(lua_State* L);
int lua_node_set_name(lua_State* L);
int lua_node_get_position(lua_State* L);
int lua_node_set_position(lua_State* L);
int lua_node_translate(lua_State* L);
int lua_node_get_rotation(lua_State* L);
int lua_node_set_rotation(lua_State* L);
int lua_node_rotate(lua_State* L);
int lua_node_get_scale(lua_State* L);
int lua_node_set_scale(lua_State* L);
int lua_node_get_global_position(lua_State* L);
int lua_node_get_global_rotation(lua_State* L);
int lua_node_is_enabled(lua_State* L);
int lua_node_set_enabled(lua_State* L);
int lua_node_is_visible(lua_State* L);
int lua_node_set_visible(lua_State* L);
int lua_node_set_paused(lua_State* L);
int lua_node_is_paused(lua_State* L);
int lua_node_set_pause_mode(lua_State* L);

int lua_node_get_node(lua_State* L);
int lua_node_get_parent(lua_State* L);
int lua_node_get_children(lua_State* L);
int lua_node_get_child(lua_State* L);
int lua_node_add_child(lua_State* L);
int lua_node_remove_child(lua_State* L);
int lua_node_destroy(lua_State* L);

int lua_node_add_tag(lua_State* L);
int lua_node_remove_tag(lua_State* L);
int lua_node_has_tag(lua_State* L);
int lua_node_get_tags(lua_State* L);
