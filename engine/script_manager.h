#pragma once
// The game-script Lua runtime: the state, the script instances attached to
// nodes and the connections scripts made at run time. This holds what the node
// tree needs to deliver events and call script methods.

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events.h"
#include "engine/game_context.h"

struct lua_State;
struct Node;
struct ScriptManager;

// A property value crossing between Lua, the inspector and scene files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the member names Color and Vector2 are raylib's types too
enum class ScriptPropertyType : uint8_t { Float = 0, Int = 1, String = 2, Boolean = 3, Color = 4, Vector2 = 5 };
#pragma GCC diagnostic pop

struct ScriptValue {
  ScriptPropertyType type = ScriptPropertyType::Float;
  float valFloat = 0;
  int64_t valInt = 0;
  std::string valString;  // also the compact JSON text of array values
  bool valBool = false;
  float valColor[4] = {};
  float valVec2[2] = {};
};

struct ScriptInstance {
  ScriptManager* scriptManager = nullptr;
  Node* node = nullptr;
  std::string modulePath;  // written as the script's "path"; shown in error texts
  int registryRef = -2;    // LUA_NOREF: the instance's table in the registry
  bool isReady = false;
  std::map<std::string, ScriptValue> properties;  // by name, in byte order
};

// A connection made by a script: a Lua function called when `source` raises
// `event`.
struct Script_Connection {
  Node* source = nullptr;
  std::string event;
  int functionRef = -2;
  ScriptInstance* owner = nullptr;
};

struct ScriptManager {
  lua_State* L = nullptr;
  bool isReady = false;
  bool suspended = false;
  Game* game = nullptr;
  GameContext context;  // the context bound functions run with
  std::vector<ScriptInstance*> instances;
  ScriptInstance* currentInstance = nullptr;
  std::vector<Script_Connection> connections;
  bool hotReload = false;
};

// The manager used when a caller has none of its own.
extern ScriptManager* scriptManager;

bool ScriptManager_Init(ScriptManager* manager, Game* game);
void ScriptManager_Destroy(ScriptManager* manager);

// Attaches the Lua table on top of the stack (popped) to the node as its script
// instance, replacing an older one. The table's methods are the script's.
ScriptInstance* ScriptInstance_AttachTable(ScriptManager* manager, Node* node, std::string_view modulePath);
void ScriptInstance_Destroy(ScriptInstance* instance, ScriptManager* manager);
// Attaches the script at `path` to the node with saved property values,
// replacing an older instance. The path and values are kept on the node even
// when the script cannot be run, so that saving the scene loses nothing.
ScriptInstance* Script_AttachToNode(Node* node, std::string_view path, const std::map<std::string, ScriptValue>& values,
                                    ScriptManager* manager);
// The kind a script module declares for a property ("array", "curve",
// "gradient", "node", an asset kind, or "").
std::string script_prop_kind(ScriptInstance* instance, std::string_view name, ScriptManager* manager);
void ScriptInstance_CallReady(ScriptInstance* instance, ScriptManager* manager);
void release_connection(ScriptManager* manager, size_t index);

// A script warning (level 20) or error (level 30), logged in one line.
inline constexpr int SCRIPT_WARNING = 20;
inline constexpr int SCRIPT_ERROR = 30;
void Script_Problem(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Delivers a node event to scripts: the script's "on_<event>" method, the
// node's scene-file connections, then the Lua functions connected at run time.
void Script_DispatchEvent(Node* node, std::string_view event, const EventValue& value, GameContext* ctx);

// The message handler of every protected call: adds a traceback.
int lua_traceback_error_handler(lua_State* L);
void push_event_value(lua_State* L, const EventValue& value);
// Node handles in Lua: nil for a node that is not alive.
void push_node_userdata(lua_State* L, Node* node);
// True when the value is a node handle; `out` is its node, nil once dead.
bool to_node_userdata(lua_State* L, int index, Node** out);
// The manager a Lua state belongs to.
ScriptManager* ScriptManager_FromState(lua_State* L);
