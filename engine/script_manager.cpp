/*
 * Runs the Lua side of game scripts. A ScriptManager owns a Lua state, the script instances
 * attached to nodes and the Lua functions connected to node events at run time. The state's extra
 * space holds its manager, so bound C functions can find it, and the first manager to be
 * initialised also becomes the global default. An instance's Lua table lives in the registry under
 * registryRef; destroying the instance runs its on_destroy, drops the connections it owns and
 * releases that reference. Every Lua call here is protected with lua_traceback_error_handler, so
 * script errors are logged instead of unwinding through the engine.
 */
#include "engine/script_manager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/script_bindings.h"
#include "engine/signals.h"

// Set by the first ScriptManager_Init and cleared when that manager is destroyed. It is the
// fallback whenever no manager is passed in or found.
ScriptManager* scriptManager = nullptr;

namespace {

const char* const NODE_METATABLE = "Tovek.Node";

// Prefers the explicit manager, then the instance's own, then the global default. The result can
// still be null.
ScriptManager* manager_or_default(ScriptManager* manager, ScriptInstance* instance = nullptr) {
  if (manager) return manager;
  if (instance && instance->scriptManager) return instance->scriptManager;
  return scriptManager;
}

// A manager can run Lua only while it is initialised, has a state and is not suspended.
bool usable(const ScriptManager* manager) { return manager && manager->isReady && manager->L && !manager->suspended; }

}  // namespace

// Reads the pointer that ScriptManager_Init stored in the state's extra space, so it is meaningful
// only for states made there.
ScriptManager* ScriptManager_FromState(lua_State* L) { return *static_cast<ScriptManager**>(lua_getextraspace(L)); }

bool ScriptManager_Init(ScriptManager* manager, Game* game) {
  manager->game = game;
  manager->L = luaL_newstate();
  if (!manager->L) {
    Log_Error("[Script] Could not create the Lua state");
    return false;
  }
  *static_cast<ScriptManager**>(lua_getextraspace(manager->L)) = manager;
  luaL_openlibs(manager->L);
  RegisterEngineLuaBindings(manager->L);
  manager->isReady = true;
  manager->hotReload = true;
  if (!scriptManager) scriptManager = manager;
  return true;
}

// Instances are destroyed from the back; each destroy can still run on_destroy in the live state
// and then erases itself from the list. The remaining connections are released before the state
// closes, because releasing them needs the state.
void ScriptManager_Destroy(ScriptManager* manager) {
  if (!manager) return;
  // Instances outlive the state only as plain records: their nodes no longer
  // call into Lua once the state is gone.
  while (!manager->instances.empty()) ScriptInstance_Destroy(manager->instances.back(), manager);
  while (!manager->connections.empty()) release_connection(manager, manager->connections.size() - 1);
  if (manager->L) lua_close(manager->L);
  manager->L = nullptr;
  manager->isReady = false;
  manager->currentInstance = nullptr;
  if (scriptManager == manager) scriptManager = nullptr;
}

// Expects the table on top of the stack. When there is no state or node, or the value is not a
// table, that value is popped and null is returned, so the stack is balanced either way.
ScriptInstance* ScriptInstance_AttachTable(ScriptManager* manager, Node* node, std::string_view modulePath) {
  lua_State* L = manager->L;
  if (!L || !node || !lua_istable(L, -1)) {
    if (L) lua_pop(L, 1);
    return nullptr;
  }
  if (node->scriptInstance) ScriptInstance_Destroy(static_cast<ScriptInstance*>(node->scriptInstance), manager);
  auto* instance = new ScriptInstance();
  instance->scriptManager = manager;
  instance->node = node;
  instance->modulePath = std::string(modulePath);
  // luaL_ref pops the table and keeps it alive in the registry until ScriptInstance_Destroy
  // releases the reference.
  instance->registryRef = luaL_ref(L, LUA_REGISTRYINDEX);
  manager->instances.push_back(instance);
  node->scriptInstance = instance;
  return instance;
}

// The instance is built without a Lua table, so registryRef keeps its default and
// ScriptInstance_Destroy skips both the on_destroy call and the unref.
ScriptInstance* Script_AttachToNode(Node* node, std::string_view path, const std::map<std::string, ScriptValue>& values,
                                    ScriptManager* manager) {
  if (!node) return nullptr;
  manager = manager_or_default(manager);
  // Replacing an older instance runs its on_destroy first, while the node still points to that
  // instance.
  if (node->scriptInstance) ScriptInstance_Destroy(static_cast<ScriptInstance*>(node->scriptInstance), manager);
  auto* instance = new ScriptInstance();
  instance->scriptManager = manager;
  instance->node = node;
  instance->modulePath = std::string(path);
  instance->properties = values;
  // Running the module comes with script modules; until then the instance
  // holds the path and the values.
  if (manager) manager->instances.push_back(instance);
  node->scriptInstance = instance;
  return instance;
}

std::string script_prop_kind(ScriptInstance*, std::string_view, ScriptManager*) { return ""; }

// The steps run in a fixed order. The node link is cut first, so the node cannot reach a
// half-destroyed instance. on_destroy then runs with this instance as current, and the previous
// current instance is restored afterwards. Next the owned connections, the registry reference and
// the list entry are removed, and only then is the memory freed.
void ScriptInstance_Destroy(ScriptInstance* instance, ScriptManager* manager) {
  if (!instance) return;
  manager = manager_or_default(manager, instance);
  if (instance->node && instance->node->scriptInstance == instance) instance->node->scriptInstance = nullptr;
  instance->node = nullptr;
  if (manager && manager->L && instance->registryRef != LUA_NOREF) {
    lua_State* L = manager->L;
    // Saving the top and resetting to it clears the handler, the table, any pushed field and any
    // error message, whichever path was taken.
    int top = lua_gettop(L);
    lua_pushcfunction(L, lua_traceback_error_handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
    // lua_getfield pushes its result even when that result is not a function, which is why the
    // settop below is needed.
    if (lua_istable(L, -1) && lua_getfield(L, -1, "on_destroy") == LUA_TFUNCTION) {
      lua_pushvalue(L, -2);
      ScriptInstance* previous = manager->currentInstance;
      manager->currentInstance = instance;
      // The handler was pushed first, at top + 1, so an error comes back with a traceback
      // attached.
      if (lua_pcall(L, 1, 0, top + 1) != LUA_OK) {
        Script_Problem(SCRIPT_ERROR, "[ScriptInstance] Error in on_destroy() for '%s': %s", instance->modulePath.c_str(),
                       lua_tostring(L, -1));
      }
      manager->currentInstance = previous;
    }
    lua_settop(L, top);
  }
  if (manager) {
    // Walks backwards because release_connection erases by index; walking forwards would skip the
    // entry that slides into an erased slot.
    for (size_t i = manager->connections.size(); i-- > 0;) {
      if (manager->connections[i].owner == instance) release_connection(manager, i);
    }
    if (manager->currentInstance == instance) manager->currentInstance = nullptr;
    if (manager->L && instance->registryRef != LUA_NOREF) luaL_unref(manager->L, LUA_REGISTRYINDEX, instance->registryRef);
    std::erase(manager->instances, instance);
  }
  delete instance;
}

// Marks the instance ready before calling its ready method, so a nested call cannot start it a
// second time. Nothing happens without an initialised manager that has a state.
void ScriptInstance_CallReady(ScriptInstance* instance, ScriptManager* manager) {
  if (!instance || instance->isReady) return;
  manager = manager_or_default(manager, instance);
  if (!manager || !manager->isReady || !manager->L) return;
  instance->isReady = true;
  script_call_method(manager, instance->node, "ready", EventValue{}, nullptr, true);
}

// Indices out of range are ignored. The function reference is released only while the state still
// exists.
void release_connection(ScriptManager* manager, size_t index) {
  if (!manager || index >= manager->connections.size()) return;
  Script_Connection& c = manager->connections[index];
  if (manager->L && c.functionRef != LUA_NOREF) luaL_unref(manager->L, LUA_REGISTRYINDEX, c.functionRef);
  manager->connections.erase(manager->connections.begin() + (ptrdiff_t)index);
}

// Levels at or above SCRIPT_ERROR are logged as errors and anything lower as warnings; for
// example, 30 is an error, while 20 or 25 is a warning.
void Script_Problem(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log_VPrintf(level >= SCRIPT_ERROR ? LogLevel::Error : LogLevel::Warning, format, args);
  va_end(args);
}

// A string message gets a traceback appended. A non-string object whose __tostring yields a string
// is returned as that string, with no traceback. Any other object is described by its type name.
int lua_traceback_error_handler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

// The cases follow the order of EventValue's alternatives, from int64_t at index 1 to Node* at
// index 8. Index 0 and anything else push nil.
void push_event_value(lua_State* L, const EventValue& value) {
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

// A node that is not alive becomes nil. A live node becomes a userdata holding a NodeRef rather
// than the raw pointer, so a handle kept in Lua resolves to null after its node dies.
void push_node_userdata(lua_State* L, Node* node) {
  if (!Node_IsAlive(node)) {
    lua_pushnil(L);
    return;
  }
  auto* ref = static_cast<NodeRef*>(lua_newuserdatauv(L, sizeof(NodeRef), 0));
  *ref = NodeRef_Make(node);
  luaL_setmetatable(L, NODE_METATABLE);
}

// Returns false only when the value is not a node handle. A handle of a dead node still returns
// true, with out set to whatever NodeRef_Resolve gives.
bool to_node_userdata(lua_State* L, int index, Node** out) {
  auto* ref = static_cast<NodeRef*>(luaL_testudata(L, index, NODE_METATABLE));
  if (!ref) return false;
  *out = NodeRef_Resolve(ref);
  return true;
}

// Uses the context's manager when it has one, otherwise the global default, and does nothing
// unless that manager is usable.
void Script_DispatchEvent(Node* node, std::string_view event, const EventValue& value, GameContext* ctx) {
  ScriptManager* manager = ctx && ctx->scriptManager ? ctx->scriptManager : scriptManager;
  if (!node || !usable(manager)) return;
  lua_State* L = manager->L;
  char method[128];
  // The method name is on_ followed by the event, cut to fit the buffer; for the event "hit" it is
  // "on_hit".
  std::snprintf(method, sizeof method, "on_%.*s", (int)event.size(), event.data());

  // 1. The node's own handler.
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  // Only an instance whose ready step has run gets its handler. The method is called with the
  // instance table as self and the event value as its argument.
  if (instance && instance->isReady) {
    int top = lua_gettop(L);
    lua_pushcfunction(L, lua_traceback_error_handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
    if (lua_istable(L, -1) && lua_getfield(L, -1, method) == LUA_TFUNCTION) {
      lua_pushvalue(L, -2);
      push_event_value(L, value);
      ScriptInstance* previous = manager->currentInstance;
      manager->currentInstance = instance;
      if (lua_pcall(L, 2, 0, top + 1) != LUA_OK) {
        Script_Problem(SCRIPT_ERROR, "[Script] Error in %s:%s(): %s", instance->modulePath.c_str(), method,
                       lua_tostring(L, -1));
      }
      manager->currentInstance = previous;
    }
    lua_settop(L, top);
  }

  // 2. Scene-file connections of that signal, from a copy: a called method may
  // add or remove connections, or remove the node itself.
  if (Node_IsAlive(node) && !node->signalConnections.empty()) {
    std::pmr::vector<Signal_Connection> connections(node->signalConnections.begin(), node->signalConnections.end(),
                                                    Temp_Allocator());
    NodeManager* nodeManager = ctx && ctx->scene ? ctx->scene->manager : nullptr;
    for (Signal_Connection& c : connections) {
      // Checked on every pass because an earlier handler may have removed the source node.
      if (!Node_IsAlive(node)) break;
      if (c.signal != event) continue;
      Node* target = nullptr;
      // A connection with a direct node reference is skipped silently when that node is gone. Only
      // path targets that fail to resolve produce a warning.
      if (c.node.ptr) {
        target = NodeRef_Resolve(&c.node);
        if (!target) continue;
      } else {
        target = Node_ResolvePath(nodeManager, node, c.target);
      }
      if (!target) {
        Log_Warning("[Signals] %.*s.%.*s: target '%.*s' not found", (int)node->name.size(), node->name.data(),
                    (int)event.size(), event.data(), (int)c.target.size(), c.target.data());
        continue;
      }
      script_call_method(manager, target, c.method, value, node, false);
    }
  }

  // 3. Lua functions connected at run time, from a copy for the same reason.
  if (!manager->connections.empty() && usable(manager)) {
    // Connections are matched by source pointer and exact event name.
    std::vector<int> refs;
    for (const Script_Connection& c : manager->connections) {
      if (c.source == node && c.event == event) refs.push_back(c.functionRef);
    }
    for (int ref : refs) {
      // Stops as soon as the source dies or the manager becomes unusable during a callback.
      if (!Node_IsAlive(node) || !usable(manager)) break;
      int top = lua_gettop(L);
      lua_pushcfunction(L, lua_traceback_error_handler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      // Connected functions receive only the event value, with no self table.
      if (lua_isfunction(L, -1)) {
        push_event_value(L, value);
        if (lua_pcall(L, 1, 0, top + 1) != LUA_OK) {
          Script_Problem(SCRIPT_ERROR, "[Script] Error in connection %.*s: %s", (int)event.size(), event.data(),
                         lua_tostring(L, -1));
        }
      }
      lua_settop(L, top);
    }
  }
}
