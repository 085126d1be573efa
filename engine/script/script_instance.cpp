// Script instances: a module attached to a node with its own `self` table,
// and the calls into it over its life.

#include <lua.hpp>

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_values.h"
#include "engine/core/signals.h"

namespace {

// Picks the manager in this order: the one passed in, then the instance's own, then the global
// scriptManager, which may itself be null.
ScriptManager* instance_manager(ScriptManager* manager, ScriptInstance* instance) {
  if (manager) return manager;
  if (instance && instance->scriptManager) return instance->scriptManager;
  return scriptManager;
}

// Each call path below checks this before touching L. A manager can run Lua only when it exists,
// is marked ready and still holds a state.
bool live(const ScriptManager* manager) { return manager && manager->isReady && manager->L; }

// The manager must be non-null. The result is nullptr when no module is registered under the
// instance's normalised path.
const ScriptModule* module_of(const ScriptManager* manager, const ScriptInstance* instance) {
  auto it = manager->modules.find(instance->modulePath);
  return it == manager->modules.end() ? nullptr : it->second;
}

// These three kinds carry their value as JSON text in valString rather than as a typed field.
bool is_json_kind(std::string_view kind) { return kind == "array" || kind == "curve" || kind == "gradient"; }

// The saved value adjusted to the property it is read for.
ScriptValue adjust_saved(const ScriptProperty& p, const ScriptValue& saved) {
  ScriptValue v = saved;
  if (is_json_kind(p.assetKind)) {
    // Whatever the value was read as, its text is what counts: an array of
    // two to four numbers reads as a vector or a colour and keeps its text.
    std::string text = std::move(v.valString);
    // Resetting v drops any number, colour or vector fields, so only the string survives.
    v = ScriptValue{};
    v.type = ScriptPropertyType::String;
    // An empty saved text falls back to the property's default text. For example, a curve saved as
    // "" reads as the declared default curve.
    v.valString = text.empty() ? p.defaultVal.valString : text;
  }
  if (v.type == ScriptPropertyType::Float && p.type == ScriptPropertyType::Int) {
    // Rounded in 64 bits and clamped: large saved numbers keep their value
    // instead of wrapping through a narrower integer.
    v.valInt = Script_RoundToInt(v.valFloat);
    v.type = ScriptPropertyType::Int;
  } else if (v.type == ScriptPropertyType::Int && p.type == ScriptPropertyType::Float) {
    // A float holds integers exactly only up to 2^24, so 16777217 arrives as 16777216. Any other
    // type mismatch, such as a String saved for a Boolean, passes through unchanged.
    v.valFloat = (float)v.valInt;
    v.type = ScriptPropertyType::Float;
  }
  return v;
}

// Calls the function on top of the stack with `nargs` arguments above it,
// under the handler at `handler`, with `instance` as the current one.
bool call_as(ScriptManager* manager, ScriptInstance* instance, int nargs, int handler) {
  // Saving and restoring lets a script that calls into another node's script get its own instance
  // back as current afterwards. Results are discarded, and on failure the handler's message stays
  // on top of the stack for the caller to read at -1.
  ScriptInstance* previous = manager->currentInstance;
  manager->currentInstance = instance;
  bool ok = lua_pcall(manager->L, nargs, 0, handler) == LUA_OK;
  manager->currentInstance = previous;
  return ok;
}

}  // namespace

// Always pushes exactly one value. It pushes nil for an empty path, for no scene or for an
// unresolved path (with a warning); otherwise it pushes the target node's handle.
void script_push_node_prop(lua_State* L, ScriptInstance* instance, std::string_view name, std::string_view path) {
  Node* node = instance ? instance->node : nullptr;
  Scene* scene = node && node->gameContext ? Script_SceneOf(node->gameContext) : nullptr;
  if (path.empty() || !scene) {
    lua_pushnil(L);
    return;
  }
  // The path resolves relative to the instance's own node, through the manager of the scene that
  // node's game context names.
  Node* target = Node_ResolvePath(scene->manager, node, path);
  if (target) {
    push_node_userdata(L, target);
    return;
  }
  Script_Problem(SCRIPT_WARNING, "%s: property %.*s points at \"%.*s\", which %.*s doesn't have",
                 instance->modulePath.c_str(), (int)name.size(), name.data(), (int)path.size(), path.data(),
                 (int)node->name.size(), node->name.data());
  lua_pushnil(L);
}

// The node must be non-null. The manager comes from the argument, else the node's game context,
// else the global scriptManager.
static ScriptManager* manager_of(const Node* node, ScriptManager* manager) {
  if (!manager && node->gameContext) manager = node->gameContext->scriptManager;
  return manager ? manager : scriptManager;
}

// The returned pointer points into the manager's map. It stays valid only until that map gains or
// loses an entry.
const Script_Unloaded* Script_UnloadedOf(const Node* node, ScriptManager* manager) {
  manager = node ? manager_of(node, manager) : nullptr;
  if (!manager || manager->unloaded.empty()) return nullptr;
  auto it = manager->unloaded.find(node);
  return it == manager->unloaded.end() ? nullptr : &it->second;
}

void Script_ForgetUnloaded(const Node* node, ScriptManager* manager) {
  manager = node ? manager_of(node, manager) : nullptr;
  if (manager && !manager->unloaded.empty()) manager->unloaded.erase(node);
}

// Attaching replaces any earlier script on the node and any unloaded record. It builds the
// instance's self table from the module's declared properties and runs ready at once when the node
// is already ready.
ScriptInstance* Script_AttachToNode(Node* node, std::string_view path, const std::map<std::string, ScriptValue>& values,
                                    ScriptManager* manager) {
  if (!node) return nullptr;
  manager = manager_of(node, manager);
  // A null manager here means no global existed. ScriptManager_Init(nullptr) then initialises the
  // default manager and makes it scriptManager, which the next line picks up. A non-null manager
  // that is not ready is initialised in place.
  if (!manager || !manager->isReady) {
    if (!ScriptManager_Init(manager, nullptr)) return nullptr;
    if (!manager) manager = scriptManager;
  }
  // The old instance is destroyed first. Its on_destroy runs unless the manager is suspended, and
  // its connections are released.
  if (node->scriptInstance) ScriptInstance_Destroy(static_cast<ScriptInstance*>(node->scriptInstance), manager);
  manager->unloaded.erase(node);

  std::string modulePath = Script_NormalizePath(path);
  ScriptModule* module = ScriptManager_LoadModule(modulePath, manager);
  if (!module) {
    // The load reported why. The node runs without a script, but keeps what its
    // record said so that writing the scene back loses nothing.
    manager->unloaded[node] = Script_Unloaded{std::string(path), values};
    return nullptr;
  }

  // Owned by manager->instances and freed only by ScriptInstance_Destroy. The node holds a
  // non-owning pointer.
  auto* instance = new ScriptInstance();
  instance->node = node;
  instance->scriptManager = manager;
  instance->modulePath = std::move(modulePath);

  lua_State* L = manager->L;
  // Restoring this depth at the end leaves the caller's stack exactly as it was, however much was
  // pushed.
  int top = lua_gettop(L);
  lua_newtable(L);
  int self = lua_gettop(L);
  push_node_userdata(L, node);
  lua_setfield(L, self, "node");
  // Self's metatable sends missing keys to the module table, so methods and any fields self lacks
  // are found in the module.
  lua_createtable(L, 0, 1);
  push_module(L, instance->modulePath);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, self);
  // Each declared property gets a field on self: the adjusted saved value, else the default. Saved
  // values for names the module does not declare are dropped. For "node" properties,
  // instance->properties keeps the path string, and the ready call later replaces the Lua field
  // with the resolved handle.
  for (const ScriptProperty& p : module->properties) {
    auto saved = values.find(p.name);
    ScriptValue v = saved == values.end() ? p.defaultVal : adjust_saved(p, saved->second);
    Script_PushValue(L, v, p.assetKind);
    lua_setfield(L, self, p.name.c_str());
    instance->properties[p.name] = std::move(v);
  }
  lua_pushvalue(L, self);
  // luaL_ref pops the copy of self and keeps the table alive from the registry. A non-zero
  // registryRef is what the other calls test to see a live instance.
  instance->registryRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, top);
  node->scriptInstance = instance;
  manager->instances.push_back(instance);
  // A node that is not yet ready gets its ready call later, when the scene's ready pass reaches
  // it.
  if (node->isReady) ScriptInstance_CallReady(instance, manager);
  return instance;
}

// Expects a table on top of the stack. Any other value is popped, but with no manager state
// nothing is popped.
ScriptInstance* ScriptInstance_AttachTable(ScriptManager* manager, Node* node, std::string_view modulePath) {
  if (!manager || !manager->L) return nullptr;
  lua_State* L = manager->L;
  if (!node || !lua_istable(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  // The table becomes the module under modulePath, replacing an earlier one. Attaching with no
  // saved values gives every property its default.
  ScriptManager_AddModuleTable(manager, modulePath);
  return Script_AttachToNode(node, modulePath, {}, manager);
}

// Runs at most once per instance: isReady is set even when ready() is missing or fails. An early
// return for a non-live or suspended manager or a released ref leaves isReady false, so a later
// call still runs it.
void ScriptInstance_CallReady(ScriptInstance* instance, ScriptManager* manager) {
  if (!instance || instance->isReady) return;
  manager = instance_manager(manager, instance);
  if (!live(manager) || manager->suspended || instance->registryRef == 0) return;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
  // Stack layout from here: the traceback handler at top+1, self at top+2.
  int self = top + 2;
  // Node properties resolve at ready rather than at attach, so targets created later in the scene
  // are found. A property with no saved path pushes nil without a warning.
  if (const ScriptModule* module = module_of(manager, instance)) {
    for (const ScriptProperty& p : module->properties) {
      if (p.assetKind != "node") continue;
      auto it = instance->properties.find(p.name);
      std::string path = it != instance->properties.end() ? it->second.valString : std::string();
      script_push_node_prop(L, instance, p.name, path);
      lua_setfield(L, self, p.name.c_str());
    }
  }
  // A non-function result, including nil, stays on the stack until the settop below clears it.
  if (lua_getfield(L, self, "ready") == LUA_TFUNCTION) {
    lua_pushvalue(L, self);
    if (!call_as(manager, instance, 1, top + 1)) {
      Script_Problem(SCRIPT_ERROR, "[ScriptInstance] Error in ready() for '%s': %s", instance->modulePath.c_str(),
                     lua_tostring(L, -1));
    }
  }
  lua_settop(L, top);
  instance->isReady = true;
}

// Unlike ready, update is looked up on every call with a live manager, whether or not the instance
// is ready or the manager suspended. dt reaches Lua as a number.
void ScriptInstance_CallUpdate(ScriptInstance* instance, ScriptManager* manager, float dt) {
  if (!instance || instance->registryRef == 0) return;
  manager = instance_manager(manager, instance);
  if (!live(manager)) return;
  lua_State* L = manager->L;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
  if (lua_getfield(L, top + 2, "update") == LUA_TFUNCTION) {
    lua_pushvalue(L, top + 2);
    lua_pushnumber(L, dt);
    if (!call_as(manager, instance, 2, top + 1)) {
      Script_Problem(SCRIPT_ERROR, "[ScriptInstance] Error in update() for '%s': %s", instance->modulePath.c_str(),
                     lua_tostring(L, -1));
    }
  }
  lua_settop(L, top);
}

// The node is unlinked first, then on_destroy runs with self, then connections and the registry
// ref are released. The instance is then removed from the manager's list and deleted, so the
// caller's pointer dangles afterwards.
void ScriptInstance_Destroy(ScriptInstance* instance, ScriptManager* manager) {
  if (!instance) return;
  manager = instance_manager(manager, instance);
  if (instance->node) {
    if (instance->node->scriptInstance == instance) instance->node->scriptInstance = nullptr;
    instance->node = nullptr;
  }
  if (live(manager) && !manager->suspended && instance->registryRef != 0) {
    lua_State* L = manager->L;
    int top = lua_gettop(L);
    lua_pushcfunction(L, lua_traceback_error_handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
    // on_destroy goes through lua_pcall directly rather than call_as, so currentInstance is not
    // switched to this instance while it runs.
    if (lua_istable(L, -1) && lua_getfield(L, top + 2, "on_destroy") == LUA_TFUNCTION) {
      lua_pushvalue(L, top + 2);
      if (lua_pcall(L, 1, 0, top + 1) != LUA_OK) {
        Script_Problem(SCRIPT_ERROR, "[ScriptInstance] Error in on_destroy() for '%s': %s",
                       instance->modulePath.c_str(), lua_tostring(L, -1));
      }
    }
    lua_settop(L, top);
  }
  // With no manager at all, only the node unlink and the delete take place.
  if (manager) {
    Script_ReleaseInstanceConnections(manager, instance);
    if (manager->currentInstance == instance) manager->currentInstance = nullptr;
    if (manager->L && instance->registryRef != 0) luaL_unref(manager->L, LUA_REGISTRYINDEX, instance->registryRef);
    instance->registryRef = 0;
    auto& list = manager->instances;
    if (auto it = std::find(list.begin(), list.end(), instance); it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  delete instance;
}

// Returns false only for a null instance or a non-live manager. It returns true even for an
// undeclared name, which gets an empty kind, or for a released ref, where only the stored value
// changes.
bool ScriptInstance_SetProperty(ScriptInstance* instance, std::string_view name, const ScriptValue& value,
                                ScriptManager* manager) {
  if (!instance) return false;
  manager = instance_manager(manager, instance);
  if (!live(manager)) return false;
  lua_State* L = manager->L;
  const ScriptModule* module = module_of(manager, instance);
  const ScriptProperty* p = ScriptModule_FindProperty(module, name);
  std::string kind = p ? p->assetKind : std::string();
  if (instance->registryRef != 0) {
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
    lua_pushlstring(L, name.data(), name.size());
    // A node path given as a string resolves at once to a handle, or to nil with a warning. Any
    // other value is converted by its declared kind.
    if (kind == "node" && value.type == ScriptPropertyType::String) {
      script_push_node_prop(L, instance, name, value.valString);
    } else {
      Script_PushValue(L, value, kind);
    }
    // rawset writes the field on self directly, bypassing metamethods.
    lua_rawset(L, -3);
    lua_settop(L, top);
  }
  instance->properties.erase(std::string(name));
  instance->properties[std::string(name)] = value;
  return true;
}

// Null or dead nodes are ignored, and the node is passed as its own caller.
void Script_CallMethod(ScriptManager* manager, Node* node, std::string_view method, const EventValue& value, bool quiet) {
  if (!manager || !node || !Node_IsAlive(node)) return;
  script_call_method(manager, node, method, value, node, quiet);
}
