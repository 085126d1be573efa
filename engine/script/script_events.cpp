// Event delivery to scripts and the connections scripts make at run time.

#include "engine/script/script_events.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "engine/core/signals.h"

namespace {

// Dispatch needs a ready manager with a Lua state that is not suspended; handlers can change this,
// so Script_DispatchEvent checks it again before the Lua connections.
bool usable(const ScriptManager* manager) { return manager && manager->isReady && manager->L && !manager->suspended; }

// A linear search by id. The returned pointer points into the vector, so it is invalid after any
// push or erase; callers look the id up again after running Lua code.
Lua_Connection* find_connection(ScriptManager* manager, int64_t id, size_t* index = nullptr) {
  for (size_t i = 0; i < manager->connections.size(); ++i) {
    if (manager->connections[i].id == id) {
      if (index) *index = i;
      return &manager->connections[i];
    }
  }
  return nullptr;
}

// The method name is "on_" followed by the event, so "hit" calls on_hit(self, value). Names longer
// than the 128-byte buffer are cut short by snprintf.
void call_own_method(ScriptManager* manager, Node* node, std::string_view event, const EventValue& value) {
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  if (!instance || !instance->isReady || instance->registryRef == 0) return;
  lua_State* L = manager->L;
  char method[128];
  std::snprintf(method, sizeof method, "on_%.*s", (int)event.size(), event.data());
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
  // Stack: handler at top + 1, instance table at top + 2, field at top + 3. A field that is not a
  // function is skipped without a warning.
  if (lua_getfield(L, top + 2, method) == LUA_TFUNCTION) {
    lua_pushvalue(L, top + 2);
    push_event_value(L, value);
    ScriptInstance* previous = manager->currentInstance;
    // The instance is made current so that calls made from the handler, such as node:connect, are
    // attributed to it. The previous value is restored whether or not the call fails.
    manager->currentInstance = instance;
    if (lua_pcall(L, 2, 0, top + 1) != LUA_OK) {
      Script_Problem(SCRIPT_ERROR, "[Script] Error in %s:%s(): %s", instance->modulePath.c_str(), method,
                     lua_tostring(L, -1));
    }
    manager->currentInstance = previous;
  }
  // Resets the stack on both paths, dropping the handler, the table and any error message.
  lua_settop(L, top);
}

void call_scene_connections(ScriptManager* manager, Node* node, std::string_view event, const EventValue& value,
                            GameContext* ctx) {
  // Connections are copied first because a handler can change node->signalConnections while they
  // are being walked.
  if (node->signalConnections.empty()) return;
  Scene* scene = Script_SceneOf(ctx ? ctx : node->gameContext);
  if (!scene) return;
  std::pmr::vector<Signal_Connection> matching(Temp_Allocator());
  for (const Signal_Connection& c : node->signalConnections) {
    if (c.signal == event) matching.push_back(c);
  }
  for (Signal_Connection& c : matching) {
    // Stops once a handler has destroyed the source node.
    if (!Node_IsAlive(node)) break;
    Node* target = nullptr;
    if (c.node.ptr) {
      // A connection stored as a node reference whose target is gone is skipped without a warning;
      // a path that does not resolve gets a warning.
      target = NodeRef_Resolve(&c.node);
      if (!target) continue;
    } else {
      // The path is resolved relative to the emitting node.
      target = Node_ResolvePath(scene->manager, node, c.target);
      if (!target) {
        Log_Warning("[Signals] %.*s.%.*s: target '%.*s' not found", (int)node->name.size(), node->name.data(),
                    (int)event.size(), event.data(), (int)c.target.size(), c.target.data());
        continue;
      }
    }
    script_call_method(manager, target, c.method, value, node, false);
  }
}

void call_lua_connections(ScriptManager* manager, Node* node, std::string_view event, const EventValue& value) {
  if (manager->connections.empty()) return;
  // Only the ids are snapshotted; each one is looked up again before its call, because a handler
  // may disconnect entries or add ones that grow the vector. Connections added during this
  // dispatch are not called for it.
  std::pmr::vector<int64_t> ids(Temp_Allocator());
  for (const Lua_Connection& c : manager->connections) {
    if (c.source == node && c.event == event) ids.push_back(c.id);
  }
  lua_State* L = manager->L;
  for (int64_t id : ids) {
    if (!Node_IsAlive(node)) break;
    Lua_Connection* c = find_connection(manager, id);
    if (!c) continue;
    ScriptInstance* owner = c->owner;
    int top = lua_gettop(L);
    lua_pushcfunction(L, lua_traceback_error_handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->fnRef);
    // A Lua handler receives (value, source), with no self.
    push_event_value(L, value);
    push_node_userdata(L, node);
    ScriptInstance* previous = manager->currentInstance;
    // The owner recorded at connect time is current during the call, and may be null.
    manager->currentInstance = owner;
    if (lua_pcall(L, 2, 0, top + 1) != LUA_OK) {
      Script_Problem(SCRIPT_ERROR, "[Script] Error in '%.*s' handler of %.*s: %s", (int)event.size(), event.data(),
                     (int)node->name.size(), node->name.data(), lua_tostring(L, -1));
    }
    manager->currentInstance = previous;
    lua_settop(L, top);
  }
}

}  // namespace

// Methods are looked up with lua_gettable, which honours metamethods, so a method reached through
// an `__index` chain is found. The method is called as method(self, value, caller).
void script_call_method(ScriptManager* manager, Node* target, std::string_view method, const EventValue& value,
                        Node* caller, bool quiet) {
  if (!manager || !manager->L || !target) return;
  auto* instance = static_cast<ScriptInstance*>(target->scriptInstance);
  if (!instance || !instance->isReady || instance->registryRef == 0) return;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
  int kind = LUA_TNIL;
  if (lua_istable(L, -1)) {
    lua_pushlstring(L, method.data(), method.size());
    kind = lua_gettable(L, -2);
  }
  if (kind == LUA_TFUNCTION) {
    lua_pushvalue(L, -2);  // self
    push_event_value(L, value);
    push_node_userdata(L, caller);
    ScriptInstance* previous = manager->currentInstance;
    manager->currentInstance = instance;
    if (lua_pcall(L, 3, 0, top + 1) != LUA_OK) {
      Script_Problem(SCRIPT_ERROR, "[Script] Error in %s:%.*s(): %s", instance->modulePath.c_str(), (int)method.size(),
                     method.data(), lua_tostring(L, -1));
    }
    manager->currentInstance = previous;
  } else if (!quiet) {
    // The caller's name is read only while it is alive; otherwise the warning shows an empty name.
    std::string_view callerName = caller && Node_IsAlive(caller) ? caller->name : std::string_view();
    Log_Warning("[Signals] %s has no method %.*s (connected from %.*s)", instance->modulePath.c_str(), (int)method.size(),
                method.data(), (int)callerName.size(), callerName.data());
  }
  lua_settop(L, top);
}

void Script_DispatchEvent(Node* node, std::string_view event, const EventValue& value, GameContext* ctx) {
  // The manager comes from the given context, else from the node's context, else from the global
  // scriptManager.
  ScriptManager* manager = ctx && ctx->scriptManager                         ? ctx->scriptManager
                           : node && node->gameContext && node->gameContext->scriptManager ? node->gameContext->scriptManager
                                                                                           : scriptManager;
  if (!node || !usable(manager)) return;
  // Stages run in a fixed order: the node's own on_ method, then connections from the scene, then
  // connections made from Lua. Each later stage runs only while the node is still alive, since any
  // handler may destroy it.
  call_own_method(manager, node, event, value);
  if (Node_IsAlive(node)) call_scene_connections(manager, node, event, value, ctx);
  if (Node_IsAlive(node) && usable(manager)) call_lua_connections(manager, node, event, value);
}

void push_event_value(lua_State* L, const EventValue& value) {
  // Index 0 and any index not listed push nil. A float is pushed as a Lua float, and unsigned
  // values as Lua integers.
  switch (value.index()) {
    case 1: lua_pushinteger(L, std::get<int64_t>(value)); break;
    case 2: lua_pushnumber(L, std::get<float>(value)); break;
    case 3: lua_pushnumber(L, std::get<double>(value)); break;
    case 4: lua_pushboolean(L, std::get<bool>(value)); break;
    case 5: lua_pushinteger(L, (lua_Integer)std::get<uint32_t>(value)); break;
    case 6: lua_pushinteger(L, (lua_Integer)std::get<uint64_t>(value)); break;
    case 7: {
      std::string_view s = std::get<std::string_view>(value);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 8: push_node_userdata(L, std::get<Node*>(value)); break;
    default: lua_pushnil(L); break;
  }
}

// The function reference is released before the entry is erased. The erase shifts later entries
// down by one, so indexes held past this call no longer name the same connection.
void release_connection(ScriptManager* manager, size_t index) {
  if (!manager || index >= manager->connections.size()) return;
  Lua_Connection& c = manager->connections[index];
  if (manager->L && c.fnRef != 0) luaL_unref(manager->L, LUA_REGISTRYINDEX, c.fnRef);
  manager->connections.erase(manager->connections.begin() + (ptrdiff_t)index);
}

void Script_ReleaseInstanceConnections(ScriptManager* manager, ScriptInstance* instance) {
  if (!manager || !instance) return;
  // Walks backwards so that erasing entry i never moves an entry not yet checked.
  for (size_t i = manager->connections.size(); i-- > 0;) {
    if (manager->connections[i].owner == instance) release_connection(manager, i);
  }
}

void Script_ReleaseNodeConnections(ScriptManager* manager, Node* node) {
  if (!manager || !node) return;
  for (size_t i = manager->connections.size(); i-- > 0;) {
    if (manager->connections[i].source == node) release_connection(manager, i);
  }
}

void Script_ReleaseAllConnections(ScriptManager* manager) {
  if (!manager) return;
  while (!manager->connections.empty()) release_connection(manager, manager->connections.size() - 1);
  manager->connections.shrink_to_fit();
}

int lua_node_connect(lua_State* L) {
  Node* node = nullptr;
  // Usage is node:connect(name, fn); wrong argument types raise a Lua error.
  if (!to_node_userdata(L, 1, &node) || lua_type(L, 2) != LUA_TSTRING || lua_type(L, 3) != LUA_TFUNCTION) {
    return luaL_error(L, "usage: node:connect(event_name, function(value, source) ... end)");
  }
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager) {
    lua_pushnil(L);
    return 1;
  }
  // A copy of the function is pushed because luaL_ref pops the value it references; the registry
  // keeps the function alive until release_connection.
  lua_pushvalue(L, 3);
  Lua_Connection c;
  c.fnRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // The counter is incremented before use, so the first id is one more than the counter's starting
  // value. The id is returned to Lua for node:disconnect.
  c.id = ++manager->nextConnectionId;
  c.source = node;
  c.event = lua_tostring(L, 2);
  // The owner is whichever instance is current, so the connection is released with that instance
  // by Script_ReleaseInstanceConnections.
  c.owner = manager->currentInstance;
  manager->connections.push_back(std::move(c));
  lua_pushinteger(L, manager->nextConnectionId);
  return 1;
}

int lua_node_disconnect(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  // A value that is not an integer reads as 0.
  lua_Integer id = lua_tointegerx(L, 2, nullptr);
  size_t index = 0;
  bool found = manager && find_connection(manager, id, &index);
  if (found) release_connection(manager, index);
  // Returns true only when a connection with that id existed and was released.
  lua_pushboolean(L, found);
  return 1;
}

int lua_node_emit(lua_State* L) {
  Node* node = nullptr;
  if (!to_node_userdata(L, 1, &node) || lua_type(L, 2) != LUA_TSTRING) return 0;
  EventValue value;
  // Booleans, integers, floats, strings and node handles become event values; nil, tables,
  // functions and other userdata leave it empty, and an empty value is pushed as nil.
  switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN: value = (bool)lua_toboolean(L, 3); break;
    case LUA_TNUMBER:
      if (lua_isinteger(L, 3)) value = (int64_t)lua_tointeger(L, 3);
      else value = (double)lua_tonumber(L, 3);
      break;
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, 3, &len);
      // The text is copied into temporary memory with a terminating zero that the view leaves out.
      auto* copy = static_cast<char*>(Temp_Allocator()->allocate(len + 1, 1));
      std::memcpy(copy, s, len);
      copy[len] = 0;
      value = std::string_view(copy, len);
      break;
    }
    case LUA_TUSERDATA: {
      Node* other = nullptr;
      if (to_node_userdata(L, 3, &other) && other) value = other;
      break;
    }
    default: break;
  }
  std::string event = lua_tostring(L, 2);
  GameContext* ctx = node->gameContext;
  ScriptManager* manager = ScriptManager_FromState(L);
  GameContext local;
  // Without a context that has a manager, a local context is used, copied from the node's own when
  // it has one, with the manager of the calling Lua state.
  if (!ctx || !ctx->scriptManager) {
    if (ctx) local = *ctx;
    local.scriptManager = manager;
    ctx = &local;
  }
  Script_DispatchEvent(node, event, value, ctx);
  return 0;
}
