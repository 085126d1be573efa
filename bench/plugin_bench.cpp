// Editor plugins: what the event fan-out and the time budget cost.
//   BM_Emit/{Plugins,DirectCalls}: one event to 50 handlers in 5 plugins,
//   through PluginEvents_EmitTexts against a C loop lua_pcall-ing the same
//   functions. Goal: Plugins <= 1.5x DirectCalls.
//   BM_Loop/{Budgeted,Unbudgeted}: a 10^7-step Lua loop in a plugin state
//   under the budget hook against the same loop without it. Goal: Budgeted
//   <= 1.05x Unbudgeted.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugins.h"
#include "editor/shell/editor_state.h"
#include "engine/script/script_manager.h"

namespace {

constexpr int PLUGINS = 5, HANDLERS_EACH = 10;

struct Plugins_Fixture {
  EditorState state;
  std::vector<int> refs;  // every handler, in order, for the direct loop
  Plugins_Fixture() {
    for (int i = 0; i < PLUGINS; ++i) {
      auto plugin = std::make_unique<Plugin>();
      plugin->id = plugin->name = "p" + std::to_string(i);
      plugin->folder = "/nonexistent/" + plugin->id;
      plugin->state = Plugin_State::Running;
      PluginAPI_OpenState(&state, plugin.get());
      lua_State* L = plugin->lua->L;
      luaL_dostring(L, "count = 0");
      for (int h = 0; h < HANDLERS_EACH; ++h) {
        luaL_dostring(L, "return function(path) count = count + 1 end");
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        GlobalPlugins.handlers.push_back({plugin.get(), "scene_saved", ref});
      }
      GlobalPlugins.plugins.push_back(std::move(plugin));
    }
  }
  ~Plugins_Fixture() {
    for (auto& p : GlobalPlugins.plugins) plugin_close(p.get());
    GlobalPlugins = Plugin_Registry{};
  }
};

void BM_Emit_Plugins(benchmark::State& st) {
  Plugins_Fixture f;
  const std::vector<std::string> args = {"scenes/main.scene.json"};
  for (auto _ : st) benchmark::DoNotOptimize(PluginEvents_EmitTexts(&f.state, "scene_saved", args));
}
BENCHMARK(BM_Emit_Plugins)->Name("BM_Emit/Plugins");

void BM_Emit_DirectCalls(benchmark::State& st) {
  Plugins_Fixture f;
  const std::string arg = "scenes/main.scene.json";
  for (auto _ : st) {
    for (const Plugin_Handler& h : GlobalPlugins.handlers) {
      lua_State* L = h.plugin->lua->L;
      lua_rawgeti(L, LUA_REGISTRYINDEX, h.fnRef);
      lua_pushlstring(L, arg.data(), arg.size());
      if (lua_pcall(L, 1, 2, 0) != LUA_OK) st.SkipWithError("handler failed");
      lua_pop(L, 2);
    }
  }
}
BENCHMARK(BM_Emit_DirectCalls)->Name("BM_Emit/DirectCalls");

void loop(benchmark::State& st, bool budgeted) {
  EditorState state;
  Plugin plugin;
  plugin.id = plugin.name = "loop";
  plugin.folder = "/nonexistent/loop";
  plugin.state = Plugin_State::Running;
  PluginAPI_OpenState(&state, &plugin);
  lua_State* L = plugin.lua->L;
  if (!budgeted) lua_sethook(L, nullptr, 0, 0);
  luaL_dostring(L, "return function() local s = 0 for i = 1, 10000000 do s = s + i end return s end");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!Plugin_Call(&state, &plugin, 0, 1, "loop")) st.SkipWithError("loop failed");
    lua_pop(L, 1);
  }
  plugin_close(&plugin);
}
void BM_Loop_Budgeted(benchmark::State& st) { loop(st, true); }
void BM_Loop_Unbudgeted(benchmark::State& st) { loop(st, false); }
BENCHMARK(BM_Loop_Budgeted)->Name("BM_Loop/Budgeted")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_Unbudgeted)->Name("BM_Loop/Unbudgeted")->Unit(benchmark::kMillisecond);

}  // namespace
