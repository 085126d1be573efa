#pragma once
// The game-script Lua runtime: the one Lua state of a game, the loaded script
// modules, the script instances attached to nodes, the connections scripts
// made at run time and the project's global scripts.
//
// The pieces live in files of their own: modules (script_module), instances
// (script_instance), values crossing to Lua (script_values), events and
// connections (script_events), diagnostics (script_log), the module search
// (script_fs), global scripts (script_globals), hot reload
// (script_hot_reload), console formatting (script_format), node handles
// (lua_node) and the API registration (script_api).

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/events.h"
#include <functional>
#include "engine/core/game_context.h"

struct lua_State;
struct Node;
struct Scene;
struct ScriptManager;

// A property value crossing between Lua, the inspector and scene files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the member names Color and Vector2 are raylib's types too
enum class ScriptPropertyType : uint8_t { Float = 0, Int = 1, String = 2, Boolean = 3, Color = 4, Vector2 = 5 };
#pragma GCC diagnostic pop

// Only the field of `type` is meaningful. Asset paths, node paths, enum
// members and array/curve/gradient JSON travel as String; the property's
// `assetKind` says which.
struct ScriptValue {
  ScriptPropertyType type = ScriptPropertyType::Float;
  float valFloat = 0;
  int64_t valInt = 0;
  std::string valString;
  bool valBool = false;
  float valColor[4] = {};
  float valVec2[2] = {};
};

// One exported property of a script module.
struct ScriptProperty {
  std::string name;
  ScriptPropertyType type = ScriptPropertyType::Float;
  ScriptValue defaultVal;
  float min = 0;
  float max = 0;
  std::string label;
  std::string assetKind;  // "texture", "node", "enum", "array", ... or empty
  std::vector<std::string> values;
  std::string elem;  // element kind of an array
  bool slider = false;
  std::string group;
  std::string tooltip;
};

// One loaded script file. Its Lua table lives in the registry under
// "__Engine_Module_" followed by `path`.
struct ScriptModule {
  std::string path;
  std::vector<ScriptProperty> properties;
  bool isLoaded = false;
  std::string diskPath;  // the file watched for hot reload; empty when none
  int64_t modTime = 0;
};

struct ScriptInstance {
  Node* node = nullptr;
  ScriptManager* scriptManager = nullptr;
  std::string modulePath;  // normalised; written as the script's "path"
  int registryRef = 0;     // the self table; 0 once released
  std::map<std::string, ScriptValue> properties;  // saved values, by name
  bool isReady = false;
};

// A function a script connected to a node event with node:connect.
struct Lua_Connection {
  int64_t id = 0;
  Node* source = nullptr;
  std::string event;
  int fnRef = 0;
  ScriptInstance* owner = nullptr;
};

// A loaded global script: the Lua global `name` holds the module `script`.
struct Script_Global {
  std::string name;
  std::string script;
};

// What a node's scene record said of a script that could not be loaded. The
// node runs without a script, but writing the scene back keeps these.
struct Script_Unloaded {
  std::string path;
  std::map<std::string, ScriptValue> values;
};

struct Lua_NodeNames;

// One warning site of script_warn_once: the calling chunk, its line and the
// key. Looked up through a view, so that a repeated miss builds no text.
struct Script_WarnSite {
  std::string_view source;
  int line = 0;
  std::string_view key;
};
struct Script_WarnEntry {
  std::string source;
  int line = 0;
  std::string key;
};
struct Script_WarnHash {
  using is_transparent = void;
  size_t operator()(const Script_WarnSite& s) const {
    size_t h = std::hash<std::string_view>{}(s.key);
    h = h * 31 + std::hash<std::string_view>{}(s.source);
    return h * 31 + (size_t)s.line;
  }
  size_t operator()(const Script_WarnEntry& e) const { return (*this)(Script_WarnSite{e.source, e.line, e.key}); }
};
struct Script_WarnEqual {
  using is_transparent = void;
  static Script_WarnSite view(const Script_WarnSite& s) { return s; }
  static Script_WarnSite view(const Script_WarnEntry& e) { return {e.source, e.line, e.key}; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    Script_WarnSite x = view(a), y = view(b);
    return x.line == y.line && x.key == y.key && x.source == y.source;
  }
};
using Script_WarnSet = std::unordered_set<Script_WarnEntry, Script_WarnHash, Script_WarnEqual>;

struct ScriptManager {
  int nodeMetaRef = 0;  // registry reference of the node metatable; 0 = not looked up
  const void* nodeMeta = nullptr;  // that table's address while the reference holds it
  Lua_NodeNames* nodeNames = nullptr;  // property names resolved by node handles (lua_node.cpp)
  lua_State* L = nullptr;
  Game* game = nullptr;
  bool isReady = false;
  GameContext context;  // the context bound functions run with
  std::unordered_map<std::string, ScriptModule*> modules;
  std::vector<ScriptInstance*> instances;
  std::vector<Lua_Connection> connections;
  int64_t nextConnectionId = 0;
  ScriptInstance* currentInstance = nullptr;
  // While set (the editor edits its scenes between simulations) no script
  // runs: no event is delivered and no instance gets ready or on_destroy; the
  // instances of ready nodes get their ready call once it is cleared and the
  // scene's ready pass runs.
  bool suspended = false;
  int64_t lastHotReloadCheck = 0;
  bool hotReload = false;
  // Told the path of each module the hot-reload poll has reloaded (a host
  // that reports reloads; nil: nobody is told).
  std::function<void(std::string_view path)> onReloaded;
  std::vector<Script_Global> globals;
  std::unordered_map<const Node*, Script_Unloaded> unloaded;  // by node, while it lives
  // What script_warn_once has warned about (calling chunk, line and key), for
  // the life of the Lua state.
  Script_WarnSet warnedOnce;
};

// The manager used when a caller has none of its own.
extern ScriptManager* scriptManager;

// Creates the Lua state; nil means the process-wide manager. A ready manager
// answers true at once. `game` may be nil.
bool ScriptManager_Init(ScriptManager* manager, Game* game);
void ScriptManager_Destroy(ScriptManager* manager);
// The manager a Lua state belongs to, or nil: the pointer in the state's
// extra space (the pointer-sized block Lua keeps just before every thread).
// Inline: every node method asks for it.
inline ScriptManager* ScriptManager_FromState(lua_State* L) {
  return *reinterpret_cast<ScriptManager**>(reinterpret_cast<char*>(L) - sizeof(void*));
}
// The scene a context names: its `scene`, else its scene manager's current one.
Scene* Script_SceneOf(const GameContext* ctx);
// Runs the vector prelude in any Lua state and records "Engine.Vec2".
void Lua_RegisterVectors(lua_State* L);

// ---- Modules (script_module.cpp)
std::string Script_NormalizePath(std::string_view path);
// The module of a path, loaded on first use; nil when it cannot be loaded.
ScriptModule* ScriptManager_LoadModule(std::string_view path, ScriptManager* manager);
// Makes the Lua table on top of the stack (popped) the module of `path`,
// replacing an earlier one: scripts built in code rather than read from files.
ScriptModule* ScriptManager_AddModuleTable(ScriptManager* manager, std::string_view path);
std::vector<ScriptProperty> Script_ParseProperties(lua_State* L, int tableIndex);
const ScriptProperty* ScriptModule_FindProperty(const ScriptModule* module, std::string_view name);
// Pushes a module's table (nil when none).
void push_module(lua_State* L, std::string_view path);
// The `assetKind` the instance's module declares for a property, or "".
std::string script_prop_kind(ScriptInstance* instance, std::string_view name, ScriptManager* manager);

// ---- Instances (script_instance.cpp)
ScriptInstance* Script_AttachToNode(Node* node, std::string_view path, const std::map<std::string, ScriptValue>& values,
                                    ScriptManager* manager);
// The script a node's record named but that could not be loaded, or nil.
const Script_Unloaded* Script_UnloadedOf(const Node* node, ScriptManager* manager);
// Forgets what Script_UnloadedOf would give for a node (at its termination).
void Script_ForgetUnloaded(const Node* node, ScriptManager* manager);
// Attaches the Lua table on top of the stack (popped) as the module `path`.
ScriptInstance* ScriptInstance_AttachTable(ScriptManager* manager, Node* node, std::string_view modulePath);
void ScriptInstance_CallReady(ScriptInstance* instance, ScriptManager* manager);
void ScriptInstance_CallUpdate(ScriptInstance* instance, ScriptManager* manager, float dt);
void ScriptInstance_Destroy(ScriptInstance* instance, ScriptManager* manager);
bool ScriptInstance_SetProperty(ScriptInstance* instance, std::string_view name, const ScriptValue& value,
                                ScriptManager* manager);
void Script_CallMethod(ScriptManager* manager, Node* node, std::string_view method, const EventValue& value, bool quiet);
void script_push_node_prop(lua_State* L, ScriptInstance* instance, std::string_view name, std::string_view path);

// ---- Events and connections (script_events.cpp)
// Delivers a node event to scripts: the script's "on_<event>" method, the
// node's scene-file connections, then the Lua functions connected at run time.
void Script_DispatchEvent(Node* node, std::string_view event, const EventValue& value, GameContext* ctx);
void push_event_value(lua_State* L, const EventValue& value);
// Calls method(self, value, caller) on the target's script, when it is ready;
// a missing method is reported unless `quiet`.
void script_call_method(ScriptManager* manager, Node* target, std::string_view method, const EventValue& value,
                        Node* caller, bool quiet);
void release_connection(ScriptManager* manager, size_t index);
void Script_ReleaseInstanceConnections(ScriptManager* manager, ScriptInstance* instance);
void Script_ReleaseNodeConnections(ScriptManager* manager, Node* node);
void Script_ReleaseAllConnections(ScriptManager* manager);

// ---- Diagnostics (script_log.cpp)
inline constexpr int SCRIPT_INFO = 10;
inline constexpr int SCRIPT_WARNING = 20;
inline constexpr int SCRIPT_ERROR = 30;
using Script_LogSink = void (*)(int level, std::string_view message);
extern Script_LogSink scriptLogSink;
// One script problem (Warning or Error), to the sink or the engine log. An
// error that carries a stack traceback gives it the first time only: an error
// raised again every frame repeats its one line, not the whole trace.
void Script_Problem(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Forgets which errors gave their traceback (a new run gives them again).
void Script_ForgetTracebacks();
// A warning given once per calling script line and key.
void script_warn_once(lua_State* L, std::string_view key, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A script's own log line: "[Lua] %s", "[Lua WARN] %s", "[Lua ERROR] %s".
void script_log(int level, std::string_view text);
std::string script_log_args(lua_State* L);
// The message handler of every protected call into scripts: adds a traceback.
int lua_traceback_error_handler(lua_State* L);
// Records that script log lines may go to the engine log (the first manager
// of the process does this).
void Script_CaptureLogger();
bool Script_HasLogger();
int lua_log_info(lua_State* L);
int lua_log_warn(lua_State* L);
int lua_log_error(lua_State* L);

// ---- Node handles (lua_node.cpp)
// Node handles in Lua: nil for a node that is not alive.
void push_node_userdata(lua_State* L, Node* node);
// True when the value is a live node's handle; `out` is its node (nil otherwise).
bool to_node_userdata(lua_State* L, int index, Node** out);
