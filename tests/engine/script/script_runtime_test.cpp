// The Lua scripting runtime: manager, node handles, diagnostics, modules,
// instances, events, module search, global scripts, hot reload, formatting,
// node methods and the Engine table.

#include <lua.hpp>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/lua54/script_api.h"
#include "engine/script/script_format.h"
#include "engine/script/script_fs.h"
#include "engine/script/script_globals.h"
#include "engine/script/script_hot_reload.h"
#include "engine/core/signals.h"
#include "engine/physics/timer_node.h"
#include "tests/engine/test_support.h"
#include "tests/test_dirs.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the Lua runtime tests, built on SceneTest's scene and the script manager `scripts`,
// with a fresh temporary directory for each test's script files.
class ScriptRuntimeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Scripts are started before the directory is made, so scripts.L exists for every test body.
    StartScripts();
    dir = Test_TempDir("tovek_scripts_");
  }
  void TearDown() override {
    SceneTest::TearDown();
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Returns the path WriteText gives back, which tests then pass on as a module path.
  std::string Write(const std::string& name, const std::string& text) { return WriteText((dir / name).string(), text); }
  // A live node in the tree, ready, with a handle in the Lua global `name`.
  Node* Live(const char* name, Node* parent = nullptr) {
    Node* n = Add(name, parent);
    // Flush applies the pending add, so the node is in the tree before its handle is made.
    Flush();
    // Marking it ready with a game context makes a script attached afterwards run ready() at once,
    // which several tests rely on.
    n->isReady = true;
    n->gameContext = &ctx;
    // The handle is pushed as userdata and bound to a Lua global of the same name, so snippets can
    // refer to the node directly.
    push_node_userdata(scripts.L, n);
    lua_setglobal(scripts.L, name);
    return n;
  }
  fs::path dir;
};

// ---- Manager and Lua state ---------------------------------------------------

TEST_F(ScriptRuntimeTest, InitTwiceKeepsTheState) {
  lua_State* L = scripts.L;
  // A second init reports success and keeps the same lua_State, and FromState maps that state back
  // to this manager.
  EXPECT_TRUE(ScriptManager_Init(&scripts, nullptr));
  EXPECT_EQ(scripts.L, L);
  EXPECT_EQ(ScriptManager_FromState(L), &scripts);
  // Lua 5.4 ships four searchers; a count of five, with the second still present, shows one
  // searcher has been added to the standard list.
  EXPECT_EQ(Eval("package.searchers[2] ~= nil and #package.searchers == 5"), "true");
}

TEST_F(ScriptRuntimeTest, PreludesGiveVectorsCurvesAndGradients) {
  // Each pair is an expression and its printed result. Vec2(3) fills y with 0, a scalar adds to
  // both parts, a zero vector normalizes to itself, rotation is in degrees, and [1] reads x.
  // Curve.sample interpolates linearly, so 0.25 between 0 and 10 gives 2.5, and an empty curve
  // gives 0. A lone gradient key answers for any position, here 5, with its color and an alpha of
  // 1.
  const std::pair<const char*, const char*> cases[] = {
      {"Vec2(3).x .. ',' .. Vec2(3).y", "3,0"},
      {"Vec2(1, 2) + 1", "Vec2(2, 3)"},
      {"#Vec3(1, 2, 3)", "3"},
      {"Vec2(0.5, -1)", "Vec2(0.5, -1)"},
      {"Vec2(0, 0):normalized()", "Vec2(0, 0)"},
      {"Vec2.new(3, 4):length()", "5.0"},
      {"Vec2(1, 0):rotated(90):angle()", "90.0"},
      {"Vec2(1, 2)[1]", "1"},
      {"Vec2.UP", "Vec2(0, -1)"},
      {"Curve.sample({}, 0.5)", "0"},
      {"Curve.sample({{0, 0}, {1, 10}}, 0.25)", "2.5"},
      {"table.concat({Gradient.sample({{0, 1, 0, 0}}, 5)}, ',')", "1,0,0,1"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
}

TEST_F(ScriptRuntimeTest, ApiRowsAreRegistered) {
  // Scene has no metatable, and print is the same function as Log.info.
  EXPECT_EQ(Eval("getmetatable(Scene) == nil and type(Engine.get_fps)"), "function");
  EXPECT_EQ(Eval("print == Log.info"), "true");
  lua_getfield(scripts.L, LUA_REGISTRYINDEX, "Engine.Node");
  // Every row of the node method table must be present as a C function in the "Engine.Node"
  // registry table.
  for (const Lua_ApiRow& row : ScriptApi_NodeMethods()) {
    lua_getfield(scripts.L, -1, row.name);
    EXPECT_TRUE(lua_iscfunction(scripts.L, -1)) << row.name;
    lua_pop(scripts.L, 1);
  }
  lua_getfield(scripts.L, -1, "queue_free");
  lua_getfield(scripts.L, -2, "destroy");
  // queue_free and destroy are one and the same function.
  EXPECT_TRUE(lua_rawequal(scripts.L, -1, -2));
  // Pops the two fields and the registry table.
  lua_pop(scripts.L, 3);
}

// ---- Node handles ----------------------------------------------------------

TEST_F(ScriptRuntimeTest, FreedNodeReadsAsDead) {
  Node* n = Live("n");
  // A live handle prints its name and its type.
  EXPECT_EQ(Eval("n"), R"(Node "n" (Node))");
  remove_tree(scene.manager, n);
  Flush();
  Node* other = Add("other");  // may reuse the freed slot and address
  Flush();
  (void)other;
  // Once freed, the handle reads as dead. Getters answer nil or neutral defaults (position 0, 0 as
  // two values, scale 1, 1, type Unknown) rather than reading the node that may now sit at that
  // address.
  const std::pair<const char*, const char*> cases[] = {
      {"n", "Node (freed)"},
      {"n.name", "nil"},
      {"n:get_name()", "nil"},
      {"select('#', n:get_position()) .. ':' .. table.concat({n:get_position()}, ',')", "2:0.0,0.0"},
      {"table.concat({n:get_scale()}, ',')", "1.0,1.0"},
      {"n:get_type()", "Unknown"},
      {"n:get_property('position')", "nil"},
      {"n:get_script()", "nil"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  // Setters on the dead handle are run as well.
  Run("n:set_position(5, 5); n.name = 'x'; n:set_property('position', 1, 1)");
}

TEST_F(ScriptRuntimeTest, PropertyAccessByName) {
  Node* n = Live("n");
  // speed is declared with a default of 2 and is read back below, both through get_property and
  // through indexing.
  AttachScript(n, "return { properties = { speed = { type = 'float', default = 2 } } }");
  // A table sets position, two values after the name are stored as a two-element list, and a table
  // argument is stored as given.
  Run("n.position = {3, 4}; n:set_property('script.pair', 4, 5); n:set_property('script.t', {9})");
  EXPECT_EQ(n->position.x, 3);
  EXPECT_EQ(n->position.y, 4);
  // n.get_name == n.get_name shows that method lookup returns the same function each time;
  // assigning an undeclared name raises "has no property".
  const std::pair<const char*, const char*> cases[] = {
      {"n.position", "Vec2(3, 4)"},
      {"n:get_property('script.speed')", "2.0"},
      {"n['script.speed']", "2.0"},
      {"n:get_script().pair[1] .. ',' .. n:get_script().pair[2]", "4,5"},
      {"n:get_script().t[1]", "9"},
      {"n.enabled", "true"},
      {"n.get_name == n.get_name", "true"},
      {"select(2, pcall(function() n.nope = 1 end)):match('has no property .*$')", "has no property 'nope'"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  Node* plain = Live("plain");
  (void)plain;
  // Script properties need a script: set_property on a node without one raises an error that names
  // the node.
  EXPECT_EQ(Eval("select(2, pcall(function() plain:set_property('script.x', 1) end)):match('set_property.*$')"),
            "set_property: plain has no script");
}

// "script." names are read by their own text even when Lua frees one name's
// string and the next name of that size takes its memory. Each name is made
// by one call, so no other string takes the freed memory first.
TEST_F(ScriptRuntimeTest, FreedScriptNamesLeaveNoAnswerBehind) {
  Node* n = Live("n");
  AttachScript(n, "return {}");
  Run("n['script.a'] = 1; n['script.b'] = 2");
  // Each pass builds the name anew with string.char and drops it after a full collection. Fifty
  // passes thus give a hundred chances for a freed name's memory to be reused, and any mismatched
  // read adds to wrong.
  const char* code =
      "(function() local wrong = 0 "
      "for i = 1, 50 do "
      "  local k = string.char(115, 99, 114, 105, 112, 116, 46, 97) "  // script.a
      "  if n[k] ~= 1 then wrong = wrong + 1 end "
      "  k = nil collectgarbage() collectgarbage() "
      "  local j = string.char(115, 99, 114, 105, 112, 116, 46, 98) "  // script.b
      "  if n[j] ~= 2 then wrong = wrong + 1 end "
      "  j = nil collectgarbage() collectgarbage() "
      "end "
      "return wrong end)()";
  EXPECT_EQ(Eval(code), "0");
}

// ---- Diagnostics -----------------------------------------------------------

TEST_F(ScriptRuntimeTest, ScriptLogLines) {
  LogCapture log;
  // print joins its arguments with tabs and shows nil and true by name; Log.warn uses the value's
  // __tostring.
  Run("print(1, nil, true); print(); Log.warn(setmetatable({}, {__tostring = function() return 'T' end})); "
      "Log.error('bad')");
  EXPECT_EQ(log.Count(LogLevel::Info, "[Lua] 1\tnil\ttrue"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Lua WARN] T"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, "[Lua ERROR] bad"), 1);
}

TEST_F(ScriptRuntimeTest, MissingPropertyWarnsOncePerLine) {
  Live("n");
  LogCapture log;
  Run("for i = 1, 3 do local _ = n.missing_a end\nlocal _ = n.missing_a");
  EXPECT_EQ(log.Count(LogLevel::Warning, "get_property: n has no property \"missing_a\""), 2);
}

TEST_F(ScriptRuntimeTest, ErrorWithTableValueGivesTheTracebackAlone) {
  Node* n = Live("n");
  LogCapture log;
  // A table error value carries no message, so the log line holds only the traceback after the
  // header.
  AttachScript(n, "return { ready = function() error({}) end }");  // the node is ready: ready() runs now
  EXPECT_EQ(log.Count(LogLevel::Error, "[ScriptInstance] Error in ready() for 'test.lua': stack traceback:"), 1);
}

TEST_F(ScriptRuntimeTest, AnErrorRepeatedEveryFrameGivesItsTracebackOnce) {
  Node* n = Live("n");
  AttachScript(n, "return { update = function(self, dt) local t = nil; return t.x end }");
  auto* instance = static_cast<ScriptInstance*>(n->scriptInstance);
  ASSERT_NE(instance, nullptr);
  LogCapture log;
  // Three frames with the same error log three headers but only one traceback.
  for (int frame = 0; frame < 3; ++frame) ScriptInstance_CallUpdate(instance, &scripts, 0.016f);
  EXPECT_EQ(log.Count(LogLevel::Error, "Error in update() for 'test.lua'"), 3);
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback:"), 1);
  // A new run gives the trace again.
  Script_ForgetTracebacks();
  ScriptInstance_CallUpdate(instance, &scripts, 0.016f);
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback:"), 2);
}

// ---- Modules and properties ------------------------------------------------

TEST_F(ScriptRuntimeTest, ModulePathsAreNormalised) {
  std::string path = Write("m.lua", "return {}");
  ScriptModule* a = ScriptManager_LoadModule(path, &scripts);
  ASSERT_NE(a, nullptr);
  // Surrounding spaces are trimmed, so the padded path finds the cached module.
  EXPECT_EQ(ScriptManager_LoadModule("  " + path + " ", &scripts), a);
  EXPECT_EQ(a->diskPath, path);
  EXPECT_NE(a->modTime, 0);
  LogCapture log;
  std::string none = Write("none.lua", "local x = 1");
  // A chunk that returns nothing still loads, with a warning. A missing file or a syntax error
  // gives null and an error.
  ScriptModule* empty = ScriptManager_LoadModule(none, &scripts);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "did not return a table (got nil)"), 1);
  EXPECT_EQ(ScriptManager_LoadModule(dir.string() + "/absent.lua", &scripts), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "[ScriptManager] Failed to find script file"), 1);
  EXPECT_EQ(ScriptManager_LoadModule(Write("bad.lua", "return {"), &scripts), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "[ScriptManager] Syntax error compiling"), 1);
}

TEST_F(ScriptRuntimeTest, PropertiesAreParsedByType) {
  Run(R"(props_module = { properties = {
    r = { type = 'range', min = 0, max = 10, default = 3 },
    e = { type = 'enum', values = { 'a', 'b', 7, {} } },
    arr = { type = 'array' },
    v = { type = 'vector2', default = Vec2(3, 4) },
    w = { type = 'vec2', default = { 3, 4 } },
    c = { type = 'color', default = { 1, 0, 0 } },
    i = { type = 'int', default = 2.5 },
    t = { type = 'texture', default = 'a.png', group = 'G', tooltip = 'tip', label = 12 },
    odd = { type = 'Float', default = '1.5' },
    'array element', 12,
  } })");
  lua_getglobal(scripts.L, "props_module");
  // Script_ParseProperties reads the table at the given stack index. The two array entries at the
  // end are not named properties and are skipped, which leaves nine.
  std::vector<ScriptProperty> list = Script_ParseProperties(scripts.L, -1);
  lua_pop(scripts.L, 1);
  ASSERT_EQ(list.size(), 9u);
  ScriptModule m;
  m.properties = list;
  auto get = [&](const char* n) { return *ScriptModule_FindProperty(&m, n); };
  // range becomes a Float with a slider and its max. enum keeps string and number values as text,
  // drops the table value, and defaults to its first value.
  EXPECT_TRUE(get("r").slider);
  EXPECT_EQ(get("r").type, ScriptPropertyType::Float);
  EXPECT_EQ(get("r").max, 10);
  EXPECT_EQ(get("r").defaultVal.valFloat, 3);
  EXPECT_EQ(get("e").defaultVal.valString, "a");
  EXPECT_EQ(get("e").values, (std::vector<std::string>{"a", "b", "7"}));
  // An array without elem holds strings and defaults to the text "[]".
  EXPECT_EQ(get("arr").elem, "string");
  EXPECT_EQ(get("arr").defaultVal.valString, "[]");
  // A Vec2 userdata default is not taken, so x reads 0, while the plain table {3, 4} is taken.
  EXPECT_EQ(get("v").defaultVal.valVec2[0], 0);
  EXPECT_EQ(get("w").defaultVal.valVec2[1], 4);
  // A three-part color leaves alpha at 0.
  EXPECT_EQ(get("c").defaultVal.valColor[0], 1);
  EXPECT_EQ(get("c").defaultVal.valColor[3], 0);
  // The int default 2.5 is not taken, which leaves 0.
  EXPECT_EQ(get("i").defaultVal.valInt, 0);
  EXPECT_EQ(get("t").assetKind, "texture");
  EXPECT_EQ(get("t").group, "G");
  // A numeric label is stored as text.
  EXPECT_EQ(get("t").label, "12");
  // Type names match regardless of case, and the string default "1.5" is parsed as a number.
  EXPECT_EQ(get("odd").type, ScriptPropertyType::Float);
  EXPECT_EQ(get("odd").defaultVal.valFloat, 1.5f);
}

// ---- Instances -------------------------------------------------------------

ScriptValue FloatValue(float f) {
  ScriptValue v;
  v.type = ScriptPropertyType::Float;
  v.valFloat = f;
  return v;
}

TEST_F(ScriptRuntimeTest, SavedFloatsBecomeRoundedClampedIntegers) {
  std::string path = Write("ints.lua", "return { properties = { n = { type = 'int' }, f = { type = 'float' } } }");
  // Rounding goes half away from zero: 2.5 gives 3 and -2.5 gives -3. 1e12f is 999999995904 as a
  // float, and that exact value is kept. Values past the int64 range clamp to its ends.
  const std::pair<float, int64_t> cases[] = {
      {2.6f, 3}, {-2.5f, -3}, {2.5f, 3}, {0.4f, 0},
      {1e12f, 999999995904},  // well past 32 bits: kept, not wrapped
      {-5e9f, -5000000000},
      {1e30f, INT64_MAX}, {-1e30f, INT64_MIN},
  };
  for (auto [saved, want] : cases) {
    Node* n = Add("n");
    ScriptValue intAsInt;
    intAsInt.type = ScriptPropertyType::Int;
    intAsInt.valInt = 7;
    // n is declared int but given a float, and f is declared float but given the int 7; each value
    // is converted to its declared type.
    ScriptInstance* instance = Script_AttachToNode(n, path, {{"n", FloatValue(saved)}, {"f", intAsInt}}, &scripts);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->properties["n"].type, ScriptPropertyType::Int);
    EXPECT_EQ(instance->properties["n"].valInt, want) << saved;
    EXPECT_EQ(instance->properties["f"].type, ScriptPropertyType::Float);
    EXPECT_EQ(instance->properties["f"].valFloat, 7.0f);
    // The Lua-side instance table must hold the value with Lua's integer subtype, not as a float.
    lua_rawgeti(scripts.L, LUA_REGISTRYINDEX, instance->registryRef);
    lua_getfield(scripts.L, -1, "n");
    EXPECT_TRUE(lua_isinteger(scripts.L, -1));
    EXPECT_EQ(lua_tointeger(scripts.L, -1), want);
    lua_pop(scripts.L, 2);
  }
}

TEST_F(ScriptRuntimeTest, AttachingReadiesAtOnceOnlyForReadyNodes) {
  std::string path = Write("life.lua", R"(
    log = log or {}
    return {
      properties = { items = { type = 'array', default = { 1, 2 } }, gone = { type = 'node' } },
      ready = function(self) log[#log + 1] = 'ready ' .. self.node.name .. ' ' .. #self.items end,
      on_destroy = function(self) log[#log + 1] = 'destroy ' .. tostring(self.node:get_script()) end,
    })");
  // This node is live and ready, so attaching runs ready() at once.
  Node* ready = Live("ready");
  ScriptValue empty;
  empty.type = ScriptPropertyType::String;
  ScriptValue stale = empty;
  stale.valString = "x";
  // The empty string for the array falls back to the default {1, 2}. "dropped" is not declared by
  // the script and is discarded.
  Script_AttachToNode(ready, path, {{"items", empty}, {"dropped", stale}}, &scripts);
  EXPECT_EQ(Eval("log[1]"), "ready ready 2");
  auto* instance = static_cast<ScriptInstance*>(ready->scriptInstance);
  EXPECT_EQ(instance->properties.count("dropped"), 0u);
  // On the C++ side the array is kept in its text form.
  EXPECT_EQ(instance->properties["items"].valString, "[1, 2]");
  Node* later = Add("later");
  // later is not marked ready, so no ready() runs and the log keeps a single entry.
  Script_AttachToNode(later, path, {}, &scripts);
  EXPECT_EQ(Eval("#log"), "1");
  Script_AttachToNode(ready, path, {}, &scripts);  // replaces: on_destroy first
  // on_destroy sees get_script() as nil because the old instance is already detached when it runs;
  // the new instance then becomes ready.
  EXPECT_EQ(Eval("log[2]"), "destroy nil");
  EXPECT_EQ(Eval("log[3]"), "ready ready 2");
}

TEST_F(ScriptRuntimeTest, UnloadableScriptGivesNoInstance) {
  std::string old = Write("old.lua", "return { on_destroy = function() old_destroyed = true end }");
  std::string broken = Write("broken.lua", "return {");
  // A missing path, written with a leading space and a ./ prefix, behaves the same as a syntax
  // error.
  for (const std::string& path : {std::string(" ./missing/thing.lua"), broken}) {
    Node* n = Add("n");
    ASSERT_NE(Script_AttachToNode(n, old, {}, &scripts), nullptr);
    Run("old_destroyed = false");
    size_t instances = scripts.instances.size();
    LogCapture log;
    // The failed attach first removes the old instance, running its on_destroy, and then leaves
    // the node without a script.
    EXPECT_EQ(Script_AttachToNode(n, path, {{"speed", FloatValue(4)}}, &scripts), nullptr) << path;
    EXPECT_EQ(n->scriptInstance, nullptr);
    EXPECT_EQ(scripts.instances.size(), instances - 1);  // the old one went first
    EXPECT_EQ(Eval("old_destroyed"), "true");
    EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 1) << path;
  }
  std::string path = Write("kinds.lua", "return { properties = { c = { type = 'curve' } } }");
  Node* m = Add("m");
  // A declared curve property reports its kind through script_prop_kind.
  EXPECT_EQ(script_prop_kind(Script_AttachToNode(m, path, {}, &scripts), "c", &scripts), "curve");
}

TEST_F(ScriptRuntimeTest, NodePropertiesResolveBeforeReady) {
  Node* owner = Live("owner");
  Live("kid", owner);
  std::string path = Write("refs.lua", R"(
    return { properties = { a = { type = 'node' }, b = { type = 'node' }, c = { type = 'node' } },
             ready = function(self) found = tostring(self.a) .. '|' .. tostring(self.b) .. '|' .. tostring(self.c) end })");
  ScriptValue kid, nowhere;
  kid.type = nowhere.type = ScriptPropertyType::String;
  kid.valString = "kid";
  nowhere.valString = "nowhere";
  LogCapture log;
  // Node properties hold paths that are resolved from the owner before ready() runs. "kid"
  // resolves, "nowhere" warns and gives nil, and c, never given, is nil with no warning.
  Script_AttachToNode(owner, path, {{"a", kid}, {"b", nowhere}}, &scripts);
  EXPECT_EQ(Eval("found"), R"(Node "kid" (Node)|nil|nil)");
  EXPECT_EQ(log.Count(LogLevel::Warning, "property b points at \"nowhere\", which owner doesn't have"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "property c"), 0);
}

// ---- Events ----------------------------------------------------------------

TEST_F(ScriptRuntimeTest, EventsReachMethodThenSceneConnectionsThenFunctions) {
  Node* a = Live("a");
  Node* b = Live("b");
  Run("order = {}");
  // b's hit method is the target of the scene connection added below.
  AttachScript(b, "return { hit = function(self, v) order[#order + 1] = 'scene ' .. v end }", "b.lua");
  AttachScript(a, "return { on_ping = function(self, v) order[#order + 1] = 'own ' .. v end }", "a.lua");
  Node_AddConnection(a, "ping", "../b", "hit");
  Run(R"(
    first = a:connect('ping', function(v, src) order[#order + 1] = 'fn1 ' .. src.name; a:disconnect(second)
      a:connect('ping', function() order[#order + 1] = 'late' end) end)
    second = a:connect('ping', function() order[#order + 1] = 'fn2' end)
    a:emit('ping', 1))");
  // The node's own on_ping runs first, then the scene connection, then the Lua functions in
  // connect order. fn1 disconnects second during the emit, so fn2 never runs, and the function fn1
  // connects is not called by this emit.
  EXPECT_EQ(Eval("table.concat(order, ',')"), "own 1,scene 1,fn1 a");
  // connect returns a numeric id, 1 for the first connection.
  EXPECT_EQ(Eval("first"), "1");
}

TEST_F(ScriptRuntimeTest, EmitTurnsValuesIntoEventValues) {
  Live("n");
  Run("got = {}; n:connect('v', function(v) got[#got + 1] = math.type(v) or type(v) end)");
  // Integers and floats keep their subtype, a table becomes nil, and strings and nodes pass
  // through. emit(5) has no event name and reaches no listener, which leaves five results.
  Run("n:emit('v', 3); n:emit('v', 3.5); n:emit('v', {}); n:emit('v', 'x'); n:emit('v', n); n:emit(5)");
  EXPECT_EQ(Eval("table.concat(got, ',')"), "integer,float,nil,string,userdata");
  // connect with a non-string name raises.
  EXPECT_EQ(Eval("pcall(n.connect, n, 5, print)"), "false");
  // While the manager is suspended, emits are dropped.
  scripts.suspended = true;
  Run("n:emit('v', 1)");
  EXPECT_EQ(Eval("#got"), "5");
}

TEST_F(ScriptRuntimeTest, ConnectionsGoWithTheirOwnerAndSource) {
  Node* a = Live("a");
  Node* b = Live("b");
  // The connection made inside ready() is owned by a's instance; the one made at top level has no
  // owner.
  AttachScript(a, "return { ready = function(self) b:connect('x', print) end }", "own.lua");  // ready runs now
  Run("b:connect('y', print)");
  ASSERT_EQ(scripts.connections.size(), 2u);
  EXPECT_EQ(scripts.connections[0].owner, a->scriptInstance);
  EXPECT_EQ(scripts.connections[1].owner, nullptr);
  // Removing the owner drops its connection. Removing b, the source of the rest, drops the last
  // one.
  remove_tree(scene.manager, a);
  Flush();
  EXPECT_EQ(scripts.connections.size(), 1u);
  remove_tree(scene.manager, b);
  Flush();
  EXPECT_EQ(scripts.connections.size(), 0u);
}

// ---- Module search and global scripts ----------------------------------------

TEST_F(ScriptRuntimeTest, RequireFindsDottedNamesAndEmbeddedScripts) {
  fs::path old = fs::current_path();
  // The search runs relative to the working directory, so the test moves into dir and restores it
  // at the end. The dotted name finds scripts/util/math2.lua.
  fs::current_path(dir);
  Write("scripts/util/math2.lua", "return { twice = function(x) return 2 * x end }");
  EXPECT_EQ(Eval("require('util.math2').twice(4)"), "8");
  ScriptVFS_RegisterEmbedded("embedded_mod.lua", "return 'emb'");
  // Loading by name trims spaces and ignores the directories and the .lua suffix when matching the
  // embedded script.
  EXPECT_EQ(ScriptVFS_Load("  ./deep/path/embedded_mod").value_or(""), "return 'emb'");
  // An unknown module raises an error that mentions both embedded and disk scripts.
  EXPECT_EQ(Eval("select(2, pcall(require, 'nowhere_mod')):find('no embedded or disk script matching', 1, true) ~= nil"),
            "true");
  fs::current_path(old);
}

TEST_F(ScriptRuntimeTest, GlobalScriptsLoadAndUpdate) {
  std::string path = Write("state.lua", "return { score = 0, update = function(self, dt) self.score = self.score + dt end }");
  LogCapture log;
  std::vector<Script_Global> list = {{"GameState", path}, {"9lives", path}, {"has space", path}, {"", path},
                                     {"Broken", dir.string() + "/nope.lua"}};
  // Only GameState is valid. A name starting with a digit, one containing a space and an empty
  // name each warn, and Broken fails to load, so one global remains.
  Globals_Load(&scripts, list);
  EXPECT_EQ(scripts.globals.size(), 1u);
  EXPECT_EQ(log.Count(LogLevel::Warning, "is not a valid Lua name"), 3);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Globals] Broken: could not load"), 1);
  // update gets dt 2, which adds 2.0 to score; a suspended manager skips the update.
  Globals_Update(&scripts, 2);
  EXPECT_EQ(Eval("GameState.score"), "2.0");
  scripts.suspended = true;
  Globals_Update(&scripts, 2);
  EXPECT_EQ(Eval("GameState.score"), "2.0");
  // Loading an empty list removes the earlier global from Lua.
  Globals_Load(&scripts, {});
  EXPECT_EQ(Eval("GameState"), "nil");
}

// ---- Hot reload ------------------------------------------------------------

TEST_F(ScriptRuntimeTest, ReloadRefillsInPlaceAndKeepsInstanceState) {
  std::string path = Write("hot.lua", "local v = 1; return { properties = { a = { type = 'int', default = 1 } }, "
                                      "version = function() return v end }");
  Node* n = Live("n");
  ScriptValue keep;
  Script_AttachToNode(n, path, {}, &scripts);
  Run("n:get_script().mine = 'kept'; held = n:get_script()");
  // The rewritten module drops a and declares b.
  std::ofstream(path) << "return { properties = { b = { type = 'string', default = 'new' } }, "
                         "version = function() return 2 end }";
  // The reload refills the module in place. The held instance sees the new version() and b's
  // default and keeps its own field mine, and a's Lua value stays 1 though a is gone from the C++
  // property list.
  EXPECT_TRUE(ScriptManager_ReloadModule(&scripts, path, true));
  auto* instance = static_cast<ScriptInstance*>(n->scriptInstance);
  EXPECT_EQ(instance->properties.count("a"), 0u);
  EXPECT_EQ(instance->properties["b"].valString, "new");
  EXPECT_EQ(Eval("held:version() .. held.mine .. held.b .. held.a"), "2keptnew1");
  LogCapture log;
  std::ofstream(path) << "return {";
  // A failed reload returns false, warns, and keeps version 2.
  EXPECT_FALSE(ScriptManager_ReloadModule(&scripts, path, true));
  EXPECT_EQ(log.Count(LogLevel::Warning, "(keeping the previous version)"), 1);
  EXPECT_EQ(Eval("held:version()"), "2");
  // With no manager, a poll reloads nothing.
  EXPECT_EQ(ScriptManager_CheckForChanges(nullptr, true), 0);
}

// A poll reloads a script whose modification time changed either way: a
// file restored from a backup, or copied with its times, keeps an older one.
// The same time, or a file that is gone, reloads nothing.
TEST_F(ScriptRuntimeTest, APollReloadsAScriptWhoseTimeChangedEitherWay) {
  const std::string path = Write("restored.lua", "return { v = function() return 1 end }");
  // Sets the file's modification time to the given seconds on the filesystem clock.
  const auto stamp = [&](int64_t seconds) {
    fs::last_write_time(path, fs::file_time_type(std::chrono::seconds(seconds)));
  };
  stamp(2000);
  Script_AttachToNode(Live("n"), path, {}, &scripts);
  Run("held = n:get_script()");
  struct Step {
    const char* text;  // saved before the poll, or nothing
    int64_t seconds;   // the file's time then
    int reloads;
    const char* v;
  } steps[] = {
      {"return { v = function() return 2 end }", 2000, 0, "1"},  // the same time
      {"return { v = function() return 3 end }", 1000, 1, "3"},  // older
      {nullptr, 1000, 0, "3"},                                   // unchanged since
      {"return { v = function() return 4 end }", 3000, 1, "4"},  // newer
  };
  // Traced through the steps: the same time 2000 with new text gives no reload and v stays 1. The
  // older time 1000 reloads to 3, an unchanged 1000 gives nothing, and the newer 3000 reloads to
  // 4.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seconds);
    if (step.text) Write("restored.lua", step.text);
    stamp(step.seconds);
    EXPECT_EQ(ScriptManager_CheckForChanges(&scripts, true), step.reloads);
    EXPECT_EQ(Eval("held.v()"), step.v);
  }
  // A removed file reloads nothing, and the last version stays in place.
  fs::remove(path);
  EXPECT_EQ(ScriptManager_CheckForChanges(&scripts, true), 0);
  EXPECT_EQ(Eval("held.v()"), "4");
}

TEST_F(ScriptRuntimeTest, RestoringGlobalsRemovesSimulationGlobals) {
  Run("kept = 1; replaced = 'a'");
  // The snapshot taken here is what restore returns to: made is removed, replaced goes back to
  // 'a', and kept stays.
  ScriptManager_SaveGlobals(&scripts);
  Run("made = true; replaced = 'b'");
  ScriptManager_RestoreGlobals(&scripts);
  EXPECT_EQ(Eval("tostring(made) .. replaced .. kept"), "nila1");
}

// ---- Formatting and console ------------------------------------------------

TEST_F(ScriptRuntimeTest, ConsoleFormatsValues) {
  // Lua_Eval prints results separated by commas. Strings come double-quoted, table contents past
  // two levels show as ..., a leading = is accepted, and an assignment with no value prints ok.
  const std::pair<const char*, const char*> cases[] = {
      {"3, 3.5, 1e20", "3, 3.5, 1e+20"},
      {"'a\"b'", R"("a\"b")"},
      {"{1, 2}", "{1, 2}"},
      {"{{{1}}}", "{{{...}}}"},
      {"{x = {y = 1}}", "{x = {y = 1}}"},
      {"{[true] = 1}", "{[true] = 1}"},
      {"=2", "2"},
      {"1 + 1", "2"},
      {"x_console = 5", "ok"},
      {"Vec2(1, 2)", "Vec2(1, 2)"},
      {"nil, false", "nil, false"},
  };
  for (auto [line, want] : cases) {
    Lua_EvalResult r = Lua_Eval(scripts.L, line);
    EXPECT_TRUE(r.ok) << line;
    EXPECT_EQ(r.text, want) << line;
  }
  Lua_EvalResult twenty = Lua_Eval(scripts.L, "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20}");
  // Tables longer than twelve entries are cut off with ....
  EXPECT_EQ(twenty.text, "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, ...}");
  EXPECT_FALSE(Lua_Eval(scripts.L, "error('x', 0)").ok);
  EXPECT_FALSE(Lua_Eval(scripts.L, "+").ok);
  // A null state gives the text "no Lua state".
  EXPECT_EQ(Lua_Eval(nullptr, "1").text, "no Lua state");
  // Each eval leaves the Lua stack empty.
  EXPECT_EQ(lua_gettop(scripts.L), 0);
}

TEST_F(ScriptRuntimeTest, ConsoleQuotesStringsAsLuaDoes) {
  using namespace std::string_literals;
  const std::string texts[] = {"a\"b"s, "back\\slash"s, "line\nnext"s, "nul\0"s, "\0012"s, "\r\t"s, "\177x"s, "\200\377"s};
  for (const std::string& text : texts) {
    // Writing each byte as a decimal escape gets NUL and high bytes into Lua unchanged. The
    // expected text is Lua's own %q output for the same string.
    std::string literal = "'";  // every byte as a decimal escape
    for (char c : text) literal += "\\" + std::to_string((unsigned char)c);
    literal += "'";
    std::string want = Eval("string.format('%q', " + literal + ")");
    Lua_EvalResult r = Lua_Eval(scripts.L, literal);
    EXPECT_TRUE(r.ok) << literal;
    EXPECT_EQ(r.text, want) << literal;
  }
}

// Formatting must not depend on the global `string` and must survive a
// raising __tostring: both used to end the process.
TEST_F(ScriptRuntimeTest, ConsoleSurvivesScriptsThatBreakFormatting) {
  Node* n = Live("n");
  (void)n;
  // string is removed and boom's __tostring raises, which breaks formatting both ways at once.
  Run("string = nil; boom = setmetatable({}, {__tostring = function() error('boom', 0) end})");
  // A raising __tostring, even inside a table, gives ok false with the error as the text. A
  // __tostring that returns a non-string is reported too, and the stack stays empty each time.
  const struct {
    const char* line;
    bool ok;
    const char* text;
  } cases[] = {
      {"'tab\\t'", true, R"("tab\9")"},
      {"{'a', n}", true, R"({"a", Node "n" (Node)})"},
      {"tostring(n)", true, R"x("Node \"n\" (Node)")x"},
      {"boom", false, "boom"},
      {"1, {2, boom}", false, "boom"},
      {"setmetatable({}, {__tostring = function() return {} end})", false, "'__tostring' must return a string"},
  };
  for (const auto& c : cases) {
    Lua_EvalResult r = Lua_Eval(scripts.L, c.line);
    EXPECT_EQ(r.ok, c.ok) << c.line;
    EXPECT_EQ(r.text, c.text) << c.line;
    EXPECT_EQ(lua_gettop(scripts.L), 0) << c.line;
  }
}

// ---- Node methods ----------------------------------------------------------

TEST_F(ScriptRuntimeTest, TransformAndFlagMethods) {
  Node* n = Live("n");
  // One number scales both axes, a table gives 2, 2, and an explicit nil for y sets it to 0.
  const std::tuple<const char*, float, float> scales[] = {
      {"n:set_scale(2)", 2, 2}, {"n:set_scale(2, 3)", 2, 3}, {"n:set_scale({2, 3})", 2, 2}, {"n:set_scale(2, nil)", 2, 0}};
  for (auto [code, x, y] : scales) {
    Run(code);
    EXPECT_EQ(n->scale.x, x) << code;
    EXPECT_EQ(n->scale.y, y) << code;
  }
  // Mode names match case-sensitively: "Always" is not recognized and gives Inherit.
  const std::pair<const char*, Pause_Mode> modes[] = {
      {"always", Pause_Mode::Always}, {"pausable", Pause_Mode::Pausable}, {"Always", Pause_Mode::Inherit}};
  for (auto [mode, want] : modes) {
    Run(std::string("n:set_pause_mode('") + mode + "')");
    EXPECT_EQ(n->pauseMode, want) << mode;
  }
  // translate adds to position, moving 1, 2 to 2, 3. rotate adds degrees, so 10 then 5 gives 15.
  // The number 42 becomes the name "42".
  Run("n:set_position({x = 1, y = 2}); n:translate(1, 1); n:set_rotation(10); n:rotate(5); n:set_name(42)");
  EXPECT_EQ(Eval("table.concat({n:get_position()}, ',') .. ' ' .. n:get_rotation() .. ' ' .. n:get_name()"),
            "2.0,3.0 15.0 42");
  // set_name(nil) keeps the name, and set_paused takes any true value, such as 1.
  Run("n:set_name(nil); n:set_visible(true); n:set_enabled(false); n:set_paused(1)");
  EXPECT_EQ(Eval("n:get_name() .. tostring(n:is_visible()) .. tostring(n:is_enabled()) .. tostring(n:is_paused())"),
            "42truefalsetrue");
  EXPECT_EQ(Eval("n:get_type()"), "Node");
}

TEST_F(ScriptRuntimeTest, HierarchyMethods) {
  Node* parent = Live("parent");
  Live("Sprite", parent);
  Live("other", parent);
  LogCapture log;
  // get_child matches case-sensitively, and get_node with a non-string gives nil.
  const std::pair<const char*, const char*> cases[] = {
      {"parent:get_child('sprite')", "nil"},
      {"parent:get_child('Sprite').name", "Sprite"},
      {"#parent:get_children()", "2"},
      {"parent:get_node('other'):get_parent().name", "parent"},
      {"parent:get_node(5)", "nil"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  // Two failed lookups from one line produce a single warning.
  Run("for i = 1, 2 do parent:get_node('missing') end");
  EXPECT_EQ(log.Count(LogLevel::Warning, "get_node: no node at \"missing\" from parent"), 1);
  // A second destroy of the same node is accepted. After Flush the handle reads as freed and one
  // child remains.
  Run("Sprite:destroy(); Sprite:destroy()");
  Flush();
  EXPECT_EQ(Eval("Sprite"), "Node (freed)");
  EXPECT_EQ(Eval("#parent:get_children()"), "1");
}

// ---- Engine table ----------------------------------------------------------

TEST_F(ScriptRuntimeTest, EngineTableWithoutWindowOrGame) {
  // With no window or game, the Engine table answers fixed defaults: 60 fps, time 0 and a 1280 by
  // 720 size.
  const std::pair<const char*, const char*> cases[] = {
      {"'fps ' .. Engine.get_fps()", "fps 60.0"},
      {"Engine.get_time()", "0.0"},
      {"table.concat({Engine.get_window_size()}, ',')", "1280.0,720.0"},
      {"table.concat({Engine.get_virtual_size()}, ',')", "1280.0,720.0"},
      {"Engine.is_paused()", "false"},
      {"Engine.is_fullscreen()", "false"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
}

TEST_F(ScriptRuntimeTest, EngineTableUsesTheGame) {
  Game game{};
  // scripts.game is reset at the end because game lives on this test's stack.
  scripts.game = &game;
  game.virtualSize = {640, 360};
  // set_paused takes any true value, and both calls land on the game.
  Run("Engine.set_paused(1); Engine.set_fullscreen(true)");
  EXPECT_TRUE(game.treePaused);
  EXPECT_EQ(Eval("Engine.is_fullscreen()"), "true");
  EXPECT_EQ(Eval("table.concat({Engine.get_virtual_size()}, ',')"), "640.0,360.0");
  // A zero virtual size falls back to 1280 by 720.
  game.virtualSize = {0, 0};
  EXPECT_EQ(Eval("table.concat({Engine.get_virtual_size()}, ',')"), "1280.0,720.0");
  scripts.game = nullptr;
}

TEST_F(ScriptRuntimeTest, EngineQuitGoesThroughTheGamesQuitProcedure) {
  Run("Engine.quit()");  // no game: nothing to end, no error
  // The quit hook is a capture-free lambda, so the count lives in a static, which is zeroed in
  // case the test runs more than once.
  static int calls = 0;
  calls = 0;
  Game game{};
  scripts.game = &game;
  game.quit = [](Game* g) {
    ++calls;
    // The hook forwards to GameQuit, which the checks below show sets shouldQuit and moves the
    // state to Quitting.
    GameQuit(g);
  };
  Run("Engine.quit()");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(game.shouldQuit);
  EXPECT_EQ(game.state, GameState::Quitting);
  game.quit = nullptr;  // a host without a quit procedure: nothing happens
  game.shouldQuit = false;
  Run("Engine.quit()");
  EXPECT_FALSE(game.shouldQuit);
  scripts.game = nullptr;
}

}  // namespace
