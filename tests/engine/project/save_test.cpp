/*
 * Tests the save store that Lua scripts reach through the Save table. Values set under string keys
 * are held per slot and flushed as one-line JSON to "<folder>/<safe slot name>.json" through a
 * ".tmp" file. A slot file that cannot be read is moved aside to ".bad" before its first
 * overwrite. The fixture makes a temporary folder, resets the global save state, points the store
 * at the folder and starts a Lua state; TearDown stops Lua, resets the state and removes the
 * folder. RestartLua begins a new Lua state so that values must come back from the slot file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/project/save.h"
#include "engine/lua54/lua_json.h"
#include "engine/lua54/script_bindings.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"
#include "tests/env_override.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes the bytes exactly as given, with no line-ending translation.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    // mkdtemp fills in the Xs in place, so the buffer must be writable and holds the new folder's
    // path afterwards.
    char pattern[] = "/tmp/tovek_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Save state is global, so it is reset before the folder is set, and the slot, folder and
    // loaded store of an earlier test cannot leak in.
    Save_ResetState();
    Save_SetDirectory(dir);
    StartLua();
  }
  void TearDown() override {
    StopLua();
    Save_ResetState();
    std::error_code ec;
    fs::remove_all(dir, ec);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  void StartLua() { ASSERT_TRUE(ScriptManager_Init(&scripts, nullptr)); }
  void StopLua() {
    // L stays null when StartLua failed, so Destroy is called only for a state that exists.
    if (scripts.L) ScriptManager_Destroy(&scripts);
  }
  // A new Lua state: the store is read from the slot file again.
  void RestartLua() {
    StopLua();
    // The manager is value-initialised before Init, so nothing of the destroyed state is reused.
    scripts = ScriptManager{};
    StartLua();
  }

  void Run(const std::string& code) { EXPECT_EQ(Lua_Run(scripts.L, code), "ok") << code; }
  std::string Eval(const std::string& expr) { return Lua_Value(scripts.L, expr); }
  // The JSON text of a Lua expression's value.
  std::string Json(const std::string& expr) {
    lua_State* L = scripts.L;
    std::string code = "return " + expr;
    // On error the message is popped to keep the stack balanced. It is returned as "error: ..." so
    // that a comparison fails showing it.
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
      std::string err = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + err;
    }
    std::string out = lua_to_json(L, -1);
    lua_pop(L, 1);
    return out;
  }

  std::string File(const std::string& name) { return dir + "/" + name; }

  std::string dir;
  ScriptManager scripts;
  LogCapture log;
};

// Separators, colons, tabs, each non-ASCII code point and each invalid byte become one underscore.
// Leading and trailing spaces and points are trimmed, and a name left empty becomes "TovekGame".
// For example, "My Game!" later becomes "My Game_".
TEST(SaveNames, SafeNames) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"../evil", "_evil"},
      {"   ", "TovekGame"},
      {"...", "TovekGame"},
      {" . . ", "TovekGame"},
      {"", "TovekGame"},
      {"  My Game  ", "My Game"},
      {"a/b\\c:d", "a_b_c_d"},
      {"h\xC3\xA9llo w\xC3\xB6rld", "h_llo w_rld"},     // two-byte code points
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__"},                // three-byte code points
      {"smile \xF0\x9F\x98\x80", "smile _"},             // a four-byte code point
      {"\xFF\xFEx", "__x"},                              // bytes that are not UTF-8
      {"tab\tin", "tab_in"},
      {".hidden.", "hidden"},
      {"slot-1_b.v2", "slot-1_b.v2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Save_SafeName(c.name), c.safe) << c.name;
}

// A set XDG_DATA_HOME is used with the safe name appended. An empty one falls back to HOME plus
// ".local/share" without doubling the slash, and the file path adds the default slot "save.json".
// EnvOverride restores each variable at the end of its block, and the final reset keeps the set
// folder from leaking.
TEST(SaveNames, UserDataFolderRules) {
  Save_ResetState();
  {
    EnvOverride xdg("XDG_DATA_HOME", "/x/data");
    EnvOverride home("HOME", "/h");
    EXPECT_EQ(Save_UserDataDir("My Game!"), "/x/data/My Game_");
    EXPECT_EQ(Save_UserDataDir(""), "/x/data/TovekGame");
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", "");
    EnvOverride home("HOME", "/h/");
    EXPECT_EQ(Save_UserDataDir("Quest"), "/h/.local/share/Quest");
    Save_SetGameName("Quest");
    EXPECT_EQ(Save_FilePath(), "/h/.local/share/Quest/save.json");
    // A folder given with --user-data is used as it is, without the name.
    Save_SetDirectory("/d/user");
    EXPECT_EQ(Save_UserDataDir("Quest"), "/d/user");
    EXPECT_EQ(Save_FilePath(), "/d/user/save.json");
  }
  Save_ResetState();
}

TEST_F(SaveTest, RegisteredWithTheEngineBindings) {
  // ScriptManager_Init must register every one of these as a function in the Save table.
  for (const char* name : {"set", "get", "has", "delete", "keys", "clear", "flush", "slot", "path"}) {
    EXPECT_EQ(Eval(std::string("type(Save.") + name + ")"), "function") << name;
  }
}

TEST_F(SaveTest, SlotFileOfAnEscapingNameAndItsContents) {
  // The slot name is made safe before it becomes a file name, so nothing is written outside the
  // folder.
  Run(R"(Save.slot("../evil"); Save.set("f", 1.0); Save.set("t", {1, 2, 3}))");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(Eval("Save.path()"), dir + "/_evil.json");
  std::string text = ReadText(File("_evil.json"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The whole store is one line ending in a newline, and the float 1.0 keeps its ".0". No ".tmp"
  // file remains, and the default slot's file is never made.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find("\"f\": 1.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"t\": [1, 2, 3]"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(File("_evil.json.tmp")));
  EXPECT_FALSE(fs::exists(File("save.json")));
  EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "evil.json"));
}

TEST_F(SaveTest, InfiniteFloatsComeBackAbsent) {
  // Infinite and NaN floats are written as null with no warning. Reading back turns null members
  // into absent keys.
  Run(R"(Save.set("inf", math.huge); Save.set("nan", 0/0); Save.set("ok", 2))");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(ReadText(File("save.json")).find("inf\": null") != std::string::npos, true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save]"), 0);  // no message for these
  RestartLua();
  EXPECT_EQ(Eval("Save.has('inf')"), "false");
  EXPECT_EQ(Eval("Save.has('nan')"), "false");
  EXPECT_EQ(Eval("Save.get('ok')"), "2");
}

// Integers stay integers, and floats always carry a point or an exponent with enough digits to
// read back exactly, so 0.1 has 17 significant digits. Strings end at the first NUL byte. Keys
// that are not numbers or strings, and keys left empty after that cut, are dropped without a
// warning. A float key with an integer value is written as an integer.
TEST_F(SaveTest, EncodingOfLuaValues) {
  struct Case {
    const char* lua;
    const char* json;
  } cases[] = {
      {"nil", "null"},
      {"true", "true"},
      {"false", "false"},
      {"42", "42"},
      {"-7", "-7"},
      {"math.mininteger", "-9223372036854775808"},
      {"1.0", "1.0"},
      {"3.0", "3.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.10000000000000001"},
      {"1e300", "1.0000000000000001e+300"},
      {"math.huge", "null"},
      {"-math.huge", "null"},
      {"'plain'", "\"plain\""},
      {"'q\"b\\\\s\\n'", "\"q\\\"b\\\\s\\n\""},
      {"'ab\\0cd'", "\"ab\""},
      {"{}", "{}"},
      {"{1, 2, 3}", "[1, 2, 3]"},
      {"{{}, {1}, {x = {}}}", "[{}, [1], {\"x\": {}}]"},
      {"{1, nil, 3}", nullptr},  // checked below: an object
      {"{x = {y = {z = 'deep'}}}", "{\"x\": {\"y\": {\"z\": \"deep\"}}}"},
      {"{[true] = 1}", "{}"},
      {"{[''] = 1}", "{}"},
      {"{['\\0x'] = 1}", "{}"},
      {"{[1.5] = 2}", "{\"1.5\": 2}"},
      {"{[2.0] = 'i'}", "{\"2\": \"i\"}"},
      {"{[{}] = 1, a = 2}", "{\"a\": 2}"},
  };
  for (const Case& c : cases) {
    if (c.json) {
      EXPECT_EQ(Json(c.lua), c.json) << c.lua;
    }
  }
  // A table with holes is not a sequence, so it becomes an object with string keys. Its key order
  // is not fixed, and either order is accepted.
  std::string holes = Json("{1, nil, 3}");
  EXPECT_TRUE(holes == "{\"1\": 1, \"3\": 3}" || holes == "{\"3\": 3, \"1\": 1}") << holes;
  std::string sparse = Json("{[1] = 'a', [3] = 'c'}");
  EXPECT_TRUE(sparse == "{\"1\": \"a\", \"3\": \"c\"}" || sparse == "{\"3\": \"c\", \"1\": \"a\"}") << sparse;
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save]"), 0);
}

TEST_F(SaveTest, UnsaveableValuesBecomeNullWithAWarning) {
  // Functions, threads and userdata become null, with one warning each naming the key and the kind
  // of value. The same holds for values in the store when it is flushed.
  EXPECT_EQ(Json("{f = print}"), "{\"f\": null}");
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save] f: a function can't be saved (written as null)"), 1);
  EXPECT_EQ(Json("{coroutine.create(print)}"), "[null]");
  EXPECT_EQ(log.Count(LogLevel::Warning, "a thread can't be saved"), 1);
  Run("Save.set('io', io.stdout)");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save] io: a userdata can't be saved (written as null)"), 1);
}

// Each value kind survives a reload: 1.0 stays a float, the maximum integer is exact, string bytes
// are unchanged, and nested tables come back as tables.
TEST_F(SaveTest, ValuesReadBackWithTheirKinds) {
  Run(R"(
    Save.set("int", 1)
    Save.set("float", 1.0)
    Save.set("big", math.maxinteger)
    Save.set("str", "h\195\169llo")
    Save.set("yes", true)
    Save.set("empty", {})
    Save.set("list", {1, 2.5, "x", {true}})
    Save.set("sparse", {[1] = "a", [3] = "c"})
    Save.set("map", {hp = 10, name = "Ann", pos = {x = 1.5, y = -2}})
  )");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  RestartLua();
  EXPECT_EQ(Eval("math.type(Save.get('int'))"), "integer");
  EXPECT_EQ(Eval("math.type(Save.get('float'))"), "float");
  EXPECT_EQ(Eval("Save.get('float')"), "1.0");
  EXPECT_EQ(Eval("Save.get('big') == math.maxinteger"), "true");
  EXPECT_EQ(Eval("Save.get('str')"), "h\xC3\xA9llo");
  EXPECT_EQ(Eval("Save.get('yes')"), "true");
  EXPECT_EQ(Eval("type(Save.get('empty'))"), "table");
  EXPECT_EQ(Eval("next(Save.get('empty'))"), "nil");
  EXPECT_EQ(Eval("#Save.get('list')"), "4");
  EXPECT_EQ(Eval("math.type(Save.get('list')[2])"), "float");
  EXPECT_EQ(Eval("Save.get('list')[4][1]"), "true");
  // Keys of a table that is not a sequence come back as strings.
  EXPECT_EQ(Eval("Save.get('sparse')[1]"), "nil");
  EXPECT_EQ(Eval("Save.get('sparse')['1']"), "a");
  EXPECT_EQ(Eval("Save.get('sparse')['3']"), "c");
  EXPECT_EQ(Eval("Save.get('map').pos.y"), "-2");
  EXPECT_EQ(Eval("math.type(Save.get('map').pos.y)"), "integer");
  EXPECT_EQ(Eval("Save.get('map').name"), "Ann");
}

TEST_F(SaveTest, GetHasDeleteKeysClear) {
  // Setting nil deletes "gone". get returns a stored false rather than the default, which is used
  // only for an absent key, and keys() is sorted.
  Run(R"(Save.set("b", false); Save.set("z", 1); Save.set("a", 2); Save.set("gone", 3); Save.set("gone", nil))");
  EXPECT_EQ(Eval("Save.get('b', 5)"), "false");
  EXPECT_EQ(Eval("Save.get('none', 5)"), "5");
  EXPECT_EQ(Eval("Save.get('none')"), "nil");
  EXPECT_EQ(Eval("Save.has('b')"), "true");
  EXPECT_EQ(Eval("Save.has('gone')"), "false");
  EXPECT_EQ(Eval("table.concat(Save.keys(), ',')"), "a,b,z");
  Run("Save.delete('z')");
  EXPECT_EQ(Eval("table.concat(Save.keys(), ',')"), "a,b");
  // Tables are kept by reference: later changes are saved too.
  Run("local t = {1}; Save.set('t', t); t[2] = 2");
  EXPECT_EQ(Eval("#Save.get('t')"), "2");
  Run("Save.clear()");
  EXPECT_EQ(Eval("#Save.keys()"), "0");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  // After clear the flush still writes a file, holding an empty object.
  EXPECT_EQ(ReadText(File("save.json")), "{}\n");
}

// Every function that takes a key raises the same error for a number key and for a missing key.
TEST_F(SaveTest, KeysMustBeStrings) {
  for (const char* fn : {"set", "get", "has", "delete"}) {
    std::string call = std::string("select(2, pcall(Save.") + fn + ", 1, 2))";
    EXPECT_EQ(Eval(call), "Save: the key must be a string") << fn;
    call = std::string("select(2, pcall(Save.") + fn + "))";
    EXPECT_EQ(Eval(call), "Save: the key must be a string") << fn;
  }
}

// The self-reference is followed 64 levels deep and then written as null with one warning naming
// the key, so the file holds 65 braces.
TEST_F(SaveTest, ATableThatHoldsItselfIsCutAtDepth64) {
  Run("local t = {}; t.self = t; Save.set('t', t)");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  std::string text = ReadText(File("save.json"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), 65);  // the store and 64 levels
  EXPECT_NE(text.find("{\"self\": null}"), std::string::npos);
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save] self: nested too deep (a cycle?), written as null"), 1);
}

TEST_F(SaveTest, ATableThatHoldsItselfTwiceStillEnds) {
  Run("local t = {}; t.a = t; t.b = t; t.c = t; Save.set('t', t)");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  // Unrolled naively the three branches would give 3^64 tables; re-entering
  // a table that is being written is allowed 1024 times in all, so the file
  // holds the store, the table and at most 1024 copies of it.
  std::string text = ReadText(File("save.json"));
  EXPECT_GE(std::count(text.begin(), text.end(), '{'), 65);
  EXPECT_LE(std::count(text.begin(), text.end(), '{'), 2 + 1024);
  EXPECT_GE(log.Count(LogLevel::Warning, "nested too deep"), 1);
  EXPECT_LE(log.Count(LogLevel::Warning, "nested too deep"), 3);  // once per name
  // The file is still one valid store; the branch written first is the deep one.
  RestartLua();
  EXPECT_EQ(Eval("type(Save.get('t'))"), "table");
  EXPECT_EQ(Eval("type(Save.get('t').a or Save.get('t').b or Save.get('t').c)"), "table");
}

TEST_F(SaveTest, FlushWithoutUseWritesNothing) {
  // With no Save call, flush returns true and writes no file, and path still reports the default
  // slot. A null state returns false.
  EXPECT_TRUE(Save_Flush(scripts.L));
  EXPECT_EQ(Eval("Save.path()"), File("save.json"));
  EXPECT_FALSE(fs::exists(File("save.json")));
  EXPECT_FALSE(Save_Flush(nullptr));
}

TEST_F(SaveTest, SlotsSwitchFlushAndRead) {
  // With no name, an empty name or a non-string, slot returns the current name unchanged. Naming
  // the current slot writes nothing either.
  EXPECT_EQ(Eval("Save.slot()"), "save");
  EXPECT_EQ(Eval("Save.slot('')"), "save");
  EXPECT_EQ(Eval("Save.slot(5)"), "save");
  EXPECT_EQ(Eval("Save.slot('save')"), "save");
  EXPECT_FALSE(fs::exists(File("save.json")));
  Run("Save.set('where', 'first')");
  // Switching slots flushes the old store and starts on the new slot's file, which is empty here.
  // Switching back reads save.json again.
  EXPECT_EQ(Eval("Save.slot('two')"), "two");
  EXPECT_EQ(ReadText(File("save.json")), "{\"where\": \"first\"}\n");
  EXPECT_EQ(Eval("Save.get('where')"), "nil");
  Run("Save.set('where', 'second')");
  EXPECT_EQ(Eval("Save.slot('save')"), "save");
  EXPECT_EQ(Eval("Save.get('where')"), "first");
  EXPECT_EQ(ReadText(File("two.json")), "{\"where\": \"second\"}\n");
  // The name ends at its first NUL byte.
  EXPECT_EQ(Eval("Save.slot('c\\0d')"), "c");
  EXPECT_EQ(Eval("Save.path()"), File("c.json"));
  // A slot of only spaces and points is written as TovekGame.json.
  EXPECT_EQ(Eval("Save.slot(' .. ')"), " .. ");
  EXPECT_EQ(Eval("Save.path()"), File("TovekGame.json"));
}

TEST_F(SaveTest, FoldersAreMadeOnTheFirstWrite) {
  std::string deep = dir + "/a/b/c";
  Save_SetDirectory(deep);
  Run("Save.set('x', 1)");
  // The missing folders a, b and c are made on the first flush.
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(ReadText(deep + "/save.json"), "{\"x\": 1}\n");
}

// A slot file that cannot be read as save data is kept aside before the
// store is written over it.
TEST_F(SaveTest, InvalidSaveFileIsMovedAsideBeforeTheFirstWrite) {
  const std::string bad = "{\"coins\": 12, oops";
  write_text(File("save.json"), bad);
  EXPECT_EQ(Eval("Save.get('coins')"), "nil");
  // The bad file is reported once, and the store starts empty.
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Save] " + File("save.json") + " is not valid JSON ("), 1);
  // Reading alone changes nothing on disk.
  EXPECT_EQ(ReadText(File("save.json")), bad);
  EXPECT_FALSE(fs::exists(File("save.json.bad")));

  Run("Save.set('coins', 1)");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  // The first write moves the bad file to ".bad" with a warning and then writes the store.
  EXPECT_EQ(ReadText(File("save.json.bad")), bad);
  EXPECT_EQ(ReadText(File("save.json")), "{\"coins\": 1}\n");
  EXPECT_EQ(log.Count(LogLevel::Warning, "kept as " + File("save.json.bad")), 1);
  // Later writes replace the now valid file and leave the kept one alone.
  Run("Save.set('coins', 2)");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(ReadText(File("save.json.bad")), bad);
  EXPECT_EQ(ReadText(File("save.json")), "{\"coins\": 2}\n");
}

TEST_F(SaveTest, ASecondBadFileDoesNotReplaceTheFirstKeptOne) {
  write_text(File("save.json.bad"), "older");
  // Valid JSON that is not an object also counts as bad. An existing ".bad" file is kept, and the
  // next free name ".bad.1" is used.
  write_text(File("save.json"), "[1, 2]");  // valid JSON, but not a store
  Run("Save.clear()");
  EXPECT_EQ(Eval("Save.flush()"), "true");
  EXPECT_EQ(ReadText(File("save.json.bad")), "older");
  EXPECT_EQ(ReadText(File("save.json.bad.1")), "[1, 2]");
  EXPECT_EQ(ReadText(File("save.json")), "{}\n");
}

TEST_F(SaveTest, BadFileIsKeptWhenTheSlotChanges) {
  write_text(File("save.json"), "garbage");
  // Reading loads the store, so the slot switch flushes it. That moves the bad file aside and
  // writes an empty object.
  Run("Save.get('x')");
  EXPECT_EQ(Eval("Save.slot('other')"), "other");  // flushes the old slot
  EXPECT_EQ(ReadText(File("save.json.bad")), "garbage");
  EXPECT_EQ(ReadText(File("save.json")), "{}\n");
}

TEST_F(SaveTest, FailedWriteKeepsTheOldFile) {
  Run("Save.set('v', 1)");
  ASSERT_EQ(Eval("Save.flush()"), "true");
  // The temporary file cannot be made: a folder stands in its place.
  fs::create_directory(File("save.json.tmp"));
  Run("Save.set('v', 2)");
  // The flush fails with one error naming the ".tmp" path, and save.json keeps its old contents.
  EXPECT_EQ(Eval("Save.flush()"), "false");
  EXPECT_EQ(log.Count(LogLevel::Error, "[Save] Could not write " + File("save.json.tmp") + ": "), 1);
  EXPECT_EQ(ReadText(File("save.json")), "{\"v\": 1}\n");
  fs::remove(File("save.json.tmp"));

  // The slot file cannot be replaced: it is a folder that is not empty.
  Save_SetDirectory(dir + "/other");
  fs::create_directories(dir + "/other/save.json/inside");
  // Here the temporary file is written but cannot be renamed over the folder. The flush returns
  // false, the folder is untouched and the ".tmp" file is removed.
  EXPECT_EQ(Eval("Save.flush()"), "false");
  EXPECT_EQ(log.Count(LogLevel::Error, "[Save] Could not replace " + dir + "/other/save.json: "), 1);
  EXPECT_TRUE(fs::is_directory(dir + "/other/save.json/inside"));
  EXPECT_FALSE(fs::exists(dir + "/other/save.json.tmp"));
}

TEST_F(SaveTest, JsonTextToLua) {
  lua_State* L = scripts.L;
  // Relaxed JSON with single quotes and an unquoted key is accepted. Numbers come in as floats,
  // even 1, and null leaves a nil without shifting "x" from position 4.
  Lua_PushJSONText(L, "[1, 2.5, null, 'x', {a: true}]");
  lua_setglobal(L, "t");
  EXPECT_EQ(Eval("math.type(t[1])"), "float");
  EXPECT_EQ(Eval("t[2]"), "2.5");
  EXPECT_EQ(Eval("t[3]"), "nil");
  EXPECT_EQ(Eval("t[4]"), "x");
  EXPECT_EQ(Eval("t[5].a"), "true");
  // Text that cannot be parsed pushes nil. The stack is then empty again, because setglobal popped
  // the table.
  Lua_PushJSONText(L, "{broken");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
