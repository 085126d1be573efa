/*
 * Creates and tears down a manager's Lua state. ScriptManager_InitWith builds the state with the
 * default or a caller's allocator and stores the manager pointer in the state's extra space and in
 * the registry. It then opens either the standard libraries with the engine's module searcher or
 * the caller's own libraries, registers the engine or plugin bindings, and runs two Lua preludes
 * that define Vec2/Vec3/Vec4, Curve and Gradient. ScriptManager_Destroy reverses this: it releases
 * connections and globals, destroys every instance, frees modules, closes the state and clears
 * cached data. A null manager means the process-wide default, and the global scriptManager points
 * at the first manager initialised with default options.
 */
#include "engine/script/script_manager.h"
#include "engine/script/script_manager_options.h"

#include <lua.hpp>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/lua54/script_bindings.h"
#include "engine/script/lua_node.h"
#include "engine/script/script_debugger.h"
#include "engine/script/script_fs.h"
#include "engine/script/script_globals.h"
#include "engine/script/script_hot_reload.h"
#include "engine/core/game.h"
#include "engine/core/services.h"

ScriptManager* scriptManager = nullptr;

namespace {

// The process-wide manager of callers that name none.
ScriptManager& default_manager() {
  // A function-local static, constructed on first use.
  static ScriptManager manager;
  return manager;
}

// Each class stores components under field names, and a numeric index maps to a field, so v[1] is
// v.x. Missing constructor arguments become 0. A number on either side of an operator applies to
// every component: Vec2(1, 2) * 3 is Vec2(3, 6). # gives the component count, normalizing a zero
// vector gives a zero vector, angles are in degrees, and Vec2.UP is (0, -1).
const char VECTOR_PRELUDE[] = R"lua(
local sqrt, atan, cos, sin, rad, deg = math.sqrt, math.atan, math.cos, math.sin, math.rad, math.deg
local function class(name, fields)
  local n = #fields
  local methods = {}
  local mt = { __name = name }
  local function make(...)
    local args = table.pack(...)
    local v = {}
    for i = 1, n do v[fields[i]] = args[i] or 0 end
    return setmetatable(v, mt)
  end
  local function each(a, b, op)
    local v = {}
    local an, bn = type(a) == "number", type(b) == "number"
    for i = 1, n do
      local f = fields[i]
      v[f] = op(an and a or a[f], bn and b or b[f])
    end
    return setmetatable(v, mt)
  end
  mt.__index = function(v, k)
    if type(k) == "number" then return rawget(v, fields[k]) end
    return methods[k]
  end
  mt.__add = function(a, b) return each(a, b, function(x, y) return x + y end) end
  mt.__sub = function(a, b) return each(a, b, function(x, y) return x - y end) end
  mt.__mul = function(a, b) return each(a, b, function(x, y) return x * y end) end
  mt.__div = function(a, b) return each(a, b, function(x, y) return x / y end) end
  mt.__unm = function(a) return each(a, -1, function(x, y) return x * y end) end
  mt.__eq = function(a, b)
    for i = 1, n do if a[fields[i]] ~= b[fields[i]] then return false end end
    return true
  end
  mt.__len = function() return n end
  mt.__tostring = function(v)
    local parts = {}
    for i = 1, n do parts[i] = string.format("%g", v[fields[i]]) end
    return name .. "(" .. table.concat(parts, ", ") .. ")"
  end
  function methods.dot(a, b)
    local s = 0
    for i = 1, n do s = s + a[fields[i]] * b[fields[i]] end
    return s
  end
  function methods.length_squared(a) return methods.dot(a, a) end
  function methods.length(a) return sqrt(methods.dot(a, a)) end
  function methods.normalized(a)
    local l = methods.length(a)
    if l == 0 then return make() end
    return a / l
  end
  function methods.distance(a, b) return methods.length(a - b) end
  function methods.lerp(a, b, t) return a + (b - a) * t end
  function methods.unpack(a)
    local out = {}
    for i = 1, n do out[i] = a[fields[i]] end
    return table.unpack(out, 1, n)
  end
  function methods.copy(a) return make(methods.unpack(a)) end
  local cls = setmetatable({ new = make, mt = mt }, { __call = function(_, ...) return make(...) end })
  return cls, methods, make
end

local v2methods, v2make
Vec2, v2methods, v2make = class("Vec2", { "x", "y" })
Vec3 = class("Vec3", { "x", "y", "z" })
Vec4 = class("Vec4", { "x", "y", "z", "w" })
function v2methods.angle(a) return deg(atan(a.y, a.x)) end
function v2methods.rotated(a, d)
  local r = rad(d)
  local c, s = cos(r), sin(r)
  return v2make(a.x * c - a.y * s, a.x * s + a.y * c)
end
Vec2.ZERO = v2make(0, 0)
Vec2.ONE = v2make(1, 1)
Vec2.UP = v2make(0, -1)
Vec2.DOWN = v2make(0, 1)
Vec2.LEFT = v2make(-1, 0)
Vec2.RIGHT = v2make(1, 0)
)lua";

// Points are {t, value} pairs in ascending t, and stops are {t, r, g, b, a}, with missing channels
// taken as 1. Between neighbours the result is linear, and outside the range it takes the end
// value. With points {{0, 0}, {1, 10}}, t = 0.25 gives 2.5. Empty input gives 0 or white, and
// equal neighbouring t values give a fraction of 0 instead of dividing by zero.
const char CURVE_PRELUDE[] = R"lua(
local function frac(t, a, b)
  if b == a then return 0 end
  return (t - a) / (b - a)
end
Curve = {}
function Curve.sample(points, t)
  local n = #points
  if n == 0 then return 0 end
  if t <= points[1][1] then return points[1][2] end
  for i = 2, n do
    local a, b = points[i - 1], points[i]
    if t <= b[1] then
      local f = frac(t, a[1], b[1])
      return a[2] + (b[2] - a[2]) * f
    end
  end
  return points[n][2]
end
Gradient = {}
local function channels(s)
  return s[2] or 1, s[3] or 1, s[4] or 1, s[5] or 1
end
function Gradient.sample(stops, t)
  local n = #stops
  if n == 0 then return 1, 1, 1, 1 end
  if t <= stops[1][1] then return channels(stops[1]) end
  for i = 2, n do
    local a, b = stops[i - 1], stops[i]
    if t <= b[1] then
      local f = frac(t, a[1], b[1])
      local ar, ag, ab, aa = channels(a)
      local br, bg, bb, ba = channels(b)
      return ar + (br - ar) * f, ag + (bg - ag) * f, ab + (bb - ab) * f, aa + (ba - aa) * f
    end
  end
  return channels(stops[n])
end
)lua";

// Mode "t" accepts only source text. A load or run error is popped without being logged, leaving
// that prelude's globals undefined.
void run_prelude(lua_State* L, const char* text, size_t size, const char* name) {
  if (luaL_loadbufferx(L, text, size, name, "t") != LUA_OK) {
    lua_pop(L, 1);
    return;
  }
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
}

// Moves the searchers from index 2 up by one and puts the engine's at 2.
void install_searcher(lua_State* L) {
  int top = lua_gettop(L);
  if (lua_getglobal(L, "package") == LUA_TTABLE && lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
    lua_Integer n = (lua_Integer)lua_rawlen(L, -1);
    // Copying downward from n keeps every entry from being overwritten. With [preload, Lua, C,
    // all-in-one] the result is [preload, engine, Lua, C, all-in-one], so engine modules win over
    // files on package.path.
    for (lua_Integer i = n; i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, lua_vfs_searcher);
    lua_rawseti(L, -2, 2);
  }
  lua_settop(L, top);
}

}  // namespace

// ScriptManager_FromState reads the pointer just before L, which InitWith writes into the extra
// space, so any other extra-space size must fail to build.
static_assert(LUA_EXTRASPACE == sizeof(void*), "ScriptManager_FromState reads one pointer of extra space");

Scene* Script_SceneOf(const GameContext* ctx) {
  if (!ctx) return nullptr;
  if (ctx->scene) return ctx->scene;
  return ctx->sceneManager ? ctx->sceneManager->currentScene : nullptr;
}

void Lua_RegisterVectors(lua_State* L) {
  int top = lua_gettop(L);
  run_prelude(L, VECTOR_PRELUDE, sizeof VECTOR_PRELUDE - 1, "=vectors");
  // If the prelude failed and Vec2 is not a table, the registry key stays unset.
  if (lua_getglobal(L, "Vec2") == LUA_TTABLE) {
    lua_getfield(L, -1, "mt");
    lua_setfield(L, LUA_REGISTRYINDEX, "Engine.Vec2");
  }
  lua_settop(L, top);
}

bool ScriptManager_Init(ScriptManager* manager, Game* game) {
  return ScriptManager_InitWith(manager, game, ScriptManager_Options{});
}

bool ScriptManager_InitWith(ScriptManager* manager, Game* game, const ScriptManager_Options& options) {
  // Returns true at once for a ready manager, so repeated init calls are harmless.
  if (!manager) manager = &default_manager();
  if (manager->isReady) return true;
  Script_CaptureLogger();
  lua_State* L = options.alloc ? lua_newstate(options.alloc, options.allocData) : luaL_newstate();
  // luaL_newstate installs its own panic handler, but a custom allocator's state has none. After
  // this one returns, Lua aborts.
  if (L && options.alloc) lua_atpanic(L, [](lua_State* S) {
    Log_Error("[ScriptManager] Lua panic: %s", lua_tostring(S, -1) ? lua_tostring(S, -1) : "?");
    return 0;
  });
  if (!L) {
    Log_Error("[ScriptManager] Failed to create Lua 5.4 state");
    return false;
  }
  manager->L = L;
  *static_cast<ScriptManager**>(lua_getextraspace(L)) = manager;
  lua_pushlightuserdata(L, manager);
  lua_setfield(L, LUA_REGISTRYINDEX, "__Engine_ScriptManager");
  manager->nodeMetaRef = 0;
  manager->nodeMeta = nullptr;
  // A caller's openLibs replaces the standard libraries, the virtual file system setup and the
  // searcher entirely.
  if (options.openLibs) {
    options.openLibs(L);
  } else {
    luaL_openlibs(L);
    ScriptVFS_Init();
    install_searcher(L);
  }
  if (options.pluginApi) RegisterPluginLuaBindings(L, manager);
  else RegisterEngineLuaBindings(L);
  Lua_RegisterVectors(L);
  run_prelude(L, CURVE_PRELUDE, sizeof CURVE_PRELUDE - 1, "=curves");
  ScriptDebugger_Bind(L);  // breakpoints already set reach the first script
  manager->game = game;
  // A freshly created state starts with no modules or instances.
  manager->modules.clear();
  manager->instances.clear();
  manager->isReady = true;
  // Managers with their own allocator, libraries or plugin API never become the global default.
  // Only the first one with default options does.
  const bool own = options.alloc || options.openLibs || options.pluginApi;
  if (!scriptManager && !own) scriptManager = manager;
  Log_Info("[ScriptManager] Lua 5.4 scripting engine successfully initialized");
  return true;
}

void ScriptManager_Destroy(ScriptManager* manager) {
  // A null argument destroys the global manager, else the default one.
  if (!manager) manager = scriptManager ? scriptManager : &default_manager();
  if (!manager->isReady) return;
  Script_ReleaseAllConnections(manager);
  globals_clear(manager);
  while (!manager->instances.empty()) ScriptInstance_Destroy(manager->instances.front(), manager);
  // The manager owns every module and frees it here.
  for (auto& [path, module] : manager->modules) delete module;
  manager->modules.clear();
  if (manager->L) {
    ScriptDebugger_Forget(manager->L);
    lua_close(manager->L);
  }
  manager->L = nullptr;
  Lua_ReleaseNodeNames(manager);
  manager->nodeMetaRef = 0;
  manager->nodeMeta = nullptr;
  manager->currentInstance = nullptr;
  manager->warnedOnce.clear();
  // tracedErrors is process-wide, so destroying any manager lets every error give its traceback
  // again.
  Script_ForgetTracebacks();
  manager->isReady = false;
  if (scriptManager == manager) scriptManager = nullptr;
  Log_Info("[ScriptManager] Lua scripting engine terminated");
}

// Ties init, shutdown and the hot-reload poll to a game's own embedded manager.
const Engine_Service SCRIPTS_SERVICE{
    .name = "scripts",
    .start = [](Game* game) { ScriptManager_Init(&game->scriptManager, game); },
    .shutdown = [](Game* game) { ScriptManager_Destroy(&game->scriptManager); },
    // Saved scripts take effect in the running game (a package's never change).
    .reload = [](Game* game) { ScriptManager_CheckForChanges(&game->scriptManager, false); },
};
