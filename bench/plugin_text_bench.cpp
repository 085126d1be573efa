// Plugin string and table functions on large text: what the bounded library
// functions of a plugin state cost against the same Lua code in a plain
// Lua state with Lua's own libraries. One call per iteration.
//   BM_Text/<case>/{Plugin,Plain}:
//     gsub       s:gsub("\n", "") on 32 MB of two-byte lines
//     plainfind  s:find("ab", 1, true) on 60 MB of 'a'
//     words      counting the words of 8 MB with gmatch("%a+")
//     trim       line:match("^%s*(.-)%s*$") on each of 100,000 lines
//     insert     table.insert at the front of a 20,000-element list, 2,000 times
//     sort       table.sort of 200,000 numbers
//     sortnums   table.sort of 100,000 numbers
//     sortstrs   table.sort of 100,000 strings of 8 to 14 bytes
//     sortcmp    table.sort of 100,000 numbers by a Lua comparison function
//     objects    200,000 objects made by setmetatable, a method called on each
//     inherit    the same through a class with a base class (set as the
//                class's metatable), 20 new fields on the class as it goes
//   Goal: Plugin <= 1.3x Plain for each case but sortcmp, objects and
//   inherit, whose Lua functions spend a sixth of their time in the budget's
//   hook alone (it sees every instruction and return): Plugin <= 1.6x Plain
//   there.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "editor/services/plugin_api.h"
#include "editor/services/plugins.h"
#include "editor/shell/editor_state.h"
#include "engine/script/script_manager.h"

namespace {

struct Text_Case {
  const char* setup;  // makes the globals the run uses (not timed)
  const char* run;    // the body of the function called once per iteration
};

const Text_Case GSUB = {"s = ('a\\n'):rep(1 << 24)", "return (s:gsub('\\n', ''))"};
const Text_Case PLAINFIND = {"s = ('a'):rep(60000000)", "return s:find('ab', 1, true)"};
const Text_Case WORDS = {"s = ('lorem ipsum dolor sit amet, '):rep(280000)",
                         "local n = 0 for w in s:gmatch('%a+') do n = n + 1 end return n"};
const Text_Case TRIM = {"lines = {} for i = 1, 100000 do lines[i] = '   value ' .. i .. '   ' end",
                        "local n = 0 for i = 1, #lines do n = n + #lines[i]:match('^%s*(.-)%s*$') end return n"};
const Text_Case INSERT = {"list = {} for i = 1, 20000 do list[i] = i end",
                          "for i = 1, 2000 do table.insert(list, 1, i) end for i = 1, 2000 do table.remove(list, 1) end"};
const Text_Case SORT = {"nums = {} for i = 1, 200000 do nums[i] = (i * 7919) % 200003 end",
                        "local t = table.move(nums, 1, #nums, 1, {}) table.sort(t) return t[1]"};

const Text_Case SORTNUMS = {"nums = {} for i = 1, 100000 do nums[i] = (i * 7919) % 100003 + i / 7 end",
                            "local t = table.move(nums, 1, #nums, 1, {}) table.sort(t) return t[1]"};
const Text_Case SORTSTRS = {"strs = {} for i = 1, 100000 do strs[i] = 'key' .. ((i * 7919) % 100003) .. 'x' end",
                            "local t = table.move(strs, 1, #strs, 1, {}) table.sort(t) return t[1]"};
const Text_Case SORTCMP = {"nums = {} for i = 1, 100000 do nums[i] = (i * 7919) % 100003 end",
                           "local t = table.move(nums, 1, #nums, 1, {}) table.sort(t, function(a, b) return a > b end) "
                           "return t[1]"};

const Text_Case OBJECTS = {"Point = {} Point.__index = Point function Point:sum() return self.x + self.y end",
                           "local n = 0 for i = 1, 200000 do n = n + setmetatable({x = i, y = 1}, Point):sum() end "
                           "return n"};
const Text_Case INHERIT = {"Base = {} Base.__index = Base function Base:sum() return self.x + self.y end "
                           "Point = setmetatable({}, Base) Point.__index = Point",
                           "local n = 0 for i = 1, 200000 do n = n + setmetatable({x = i, y = 1}, Point):sum() "
                           "if i % 10000 == 0 then Point['f' .. i] = i end end return n"};

bool run_setup(benchmark::State& st, lua_State* L, const Text_Case& c) {
  if (luaL_dostring(L, c.setup) != LUA_OK ||
      luaL_dostring(L, (std::string("return function() ") + c.run + " end").c_str()) != LUA_OK) {
    st.SkipWithError(lua_tostring(L, -1));
    return false;
  }
  return true;
}

void in_plugin(benchmark::State& st, const Text_Case& c) {
  EditorState state;
  Plugin plugin;
  plugin.id = plugin.name = "text";
  plugin.folder = "/nonexistent/text";
  plugin.state = Plugin_State::Running;
  PluginAPI_OpenState(&state, &plugin);
  const int64_t budget = pluginCallBudgetNs;
  pluginCallBudgetNs = 60'000'000'000;  // timed here, not stopped
  lua_State* L = plugin.lua->L;
  if (run_setup(st, L, c)) {
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      if (!Plugin_Call(&state, &plugin, 0, 1, "text")) {
        st.SkipWithError(plugin.lastError.c_str());
        break;
      }
      lua_pop(L, 1);
    }
  }
  pluginCallBudgetNs = budget;
  plugin_close(&plugin);
}

void in_plain(benchmark::State& st, const Text_Case& c) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (run_setup(st, L, c)) {
    for (auto _ : st) {
      lua_pushvalue(L, -1);
      if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
        st.SkipWithError(lua_tostring(L, -1));
        break;
      }
      lua_pop(L, 1);
    }
  }
  lua_close(L);
}

#define TEXT_BENCH(name, tcase)                                                                    \
  BENCHMARK_CAPTURE(in_plugin, name, tcase)->Name("BM_Text/" #name "/Plugin")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(in_plain, name, tcase)->Name("BM_Text/" #name "/Plain")->Unit(benchmark::kMillisecond)

TEXT_BENCH(gsub, GSUB);
TEXT_BENCH(plainfind, PLAINFIND);
TEXT_BENCH(words, WORDS);
TEXT_BENCH(trim, TRIM);
TEXT_BENCH(insert, INSERT);
TEXT_BENCH(sort, SORT);
TEXT_BENCH(sortnums, SORTNUMS);
TEXT_BENCH(sortstrs, SORTSTRS);
TEXT_BENCH(sortcmp, SORTCMP);
TEXT_BENCH(objects, OBJECTS);
TEXT_BENCH(inherit, INHERIT);

}  // namespace
