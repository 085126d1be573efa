#pragma once
// Node-handle methods through which scripts connect to and raise events.

struct lua_State;

int lua_node_connect(lua_State* L);
int lua_node_disconnect(lua_State* L);
int lua_node_emit(lua_State* L);
