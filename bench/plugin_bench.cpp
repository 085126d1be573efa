// Editor plugins: what the event fan-out and the time budget cost.
//   BM_Emit/{Plugins,DirectCalls}: one event to 50 handlers in 5 plugins,
//   through PluginEvents_EmitTexts against a C loop lua_pcall-ing the same
//   functions. Goal: Plugins <= 1.5x DirectCalls.
//   BM_Loop/{Budgeted,Unbudgeted}: a 10^7-step Lua loop in a plugin state
//   under the budget hook against the same loop without it. Goal: Budgeted
//   <= 1.05x Unbudgeted.
//   BM_Panel/{Plugin,Native}: one frame of a panel of 1,000 texts and 100
//   buttons drawn by a plugin's draw function with `ui` against the same
//   widgets drawn from C++ (headless GUI). Goal: Plugin <= 2x Native.
//   BM_Hog/{Budgeted,Unbudgeted}: one frame of a panel drawing 200,000 texts
//   with the plugins' shared drawing time against the same frame without it.
//   Goal: Budgeted <= PLUGIN_DRAW_FRAME_NS + 10 ms, well below Unbudgeted.
//   BM_Commands/SlowEnabled: one frame's shortcut dispatch with no key down
//   beside 250 plugin commands whose enabled function takes about 20 us.
//   Goal: about what the built-in rows alone cost (the functions are not
//   called).
//   BM_Overlay/Lines50k: one frame of an overlay of 50,000 lines across the
//   view, drawn in a hidden window (needs a display; software OpenGL under
//   xvfb-run). Goal: well under 100 ms (what one plugin hands the renderer
//   in a frame is capped).
//   BM_Edit/FieldWrites: one Editor.edit of a plugin writing a node's field
//   100,000 times (each write passes the check that scene changes run inside
//   an edit), with its undo step of a one-node scene.

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "bench/bench_window.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/scene/scene_history.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"

namespace {

constexpr int PLUGINS = 5, HANDLERS_EACH = 10;

// Makes `plugin` a running plugin `id` with a Lua state of its own, bound to
// `state`.
void open_plugin(Plugin* plugin, EditorState* state, const std::string& id) {
  plugin->id = plugin->name = id;
  plugin->folder = "/nonexistent/" + id;
  plugin->state = Plugin_State::Running;
  PluginAPI_OpenState(state, plugin);
}

struct Plugins_Fixture {
  EditorState state;
  std::vector<int> refs;  // every handler, in order, for the direct loop
  Plugins_Fixture() {
    for (int i = 0; i < PLUGINS; ++i) {
      auto plugin = std::make_unique<Plugin>();
      open_plugin(plugin.get(), &state, "p" + std::to_string(i));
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
  open_plugin(&plugin, &state, "loop");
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


struct Gui {
  Gui() { Bench_HeadlessGui(1600, 900); }
  ~Gui() { ImGui::DestroyContext(); }
};

// A plugin of `main` in the registry, running, for the benchmarks below.
Plugin* bench_plugin(EditorState* state, const char* id, const char* main) {
  auto owned = std::make_unique<Plugin>();
  Plugin* plugin = owned.get();
  open_plugin(plugin, state, id);
  GlobalPlugins.plugins.push_back(std::move(owned));
  if (luaL_dostring(plugin->lua->L, main) != LUA_OK) lua_pop(plugin->lua->L, 1);
  return plugin;
}

void bench_plugins_end() {
  for (auto& p : GlobalPlugins.plugins) plugin_close(p.get());
  GlobalPlugins = Plugin_Registry{};
}

void BM_Panel_Plugin(benchmark::State& st) {
  Gui gui;
  EditorState state;
  Plugin* plugin = bench_plugin(&state, "bench", R"(
    Editor.add_panel({ id = "p", draw = function(ui)
      for i = 1, 1000 do ui.text("line") end
      for i = 1, 100 do ui.button("Button " .. i) end
    end }))");
  for (auto _ : st) {
    ImGui::NewFrame();
    PluginPanels_Render(&state);
    ImGui::Render();
    PluginBudget_EndFrame(&state);  // the frame's end, as the editor's upkeep makes it
    // Measured frame after frame, never judged.
    plugin->frameUse.window = Plugin_DrawWindow{};
  }
  if (plugin->state != Plugin_State::Running) st.SkipWithError("the panel's plugin failed");
  bench_plugins_end();
}
BENCHMARK(BM_Panel_Plugin)->Name("BM_Panel/Plugin")->Unit(benchmark::kMicrosecond);

int64_t still_clock() { return 0; }

// One frame of a panel drawing 200,000 texts, with the plugins' drawing time
// of a frame, against the same frame with a clock that never moves (no budget).
void hog(benchmark::State& st, bool budgeted) {
  Gui gui;
  EditorState state;
  Plugin* plugin = bench_plugin(&state, "hog", R"(
    Editor.add_panel({ id = "p", draw = function(ui) for i = 1, 200000 do ui.text(i) end end }))");
  const PluginBudget_Clocks clocks = pluginBudgetClocks;
  if (!budgeted) pluginBudgetClocks = {still_clock, still_clock};
  for (auto _ : st) {
    ImGui::NewFrame();
    PluginPanels_Render(&state);
    ImGui::Render();
    PluginBudget_EndFrame(&state);
    plugin->frameUse = Plugin_FrameUse{};  // measured frame after frame, never stopped
  }
  pluginBudgetClocks = clocks;
  bench_plugins_end();
}
void BM_Hog_Budgeted(benchmark::State& st) { hog(st, true); }
void BM_Hog_Unbudgeted(benchmark::State& st) { hog(st, false); }
BENCHMARK(BM_Hog_Budgeted)->Name("BM_Hog/Budgeted")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hog_Unbudgeted)->Name("BM_Hog/Unbudgeted")->Unit(benchmark::kMillisecond);

// One frame's shortcut dispatch with no key down, beside 250 commands of a
// plugin whose enabled function takes about 20 microseconds.
void BM_Commands_SlowEnabled(benchmark::State& st) {
  Gui gui;
  EditorState state;
  Actions_Init();
  Plugin* plugin = bench_plugin(&state, "cmds", R"(
    local function slow() local s = 0 for i = 1, 2000 do s = s + i end return s > 0 end
    for i = 1, 250 do
      Editor.add_command({ id = "c" .. i, label = "Command " .. i, menu = "Tools", run = function() end,
                           enabled = slow, checked = slow })
    end)");
  for (auto _ : st) {
    ImGui::NewFrame();
    Shortcuts_Dispatch(&state);
    ImGui::Render();
    PluginBudget_EndFrame(&state);
    plugin->frameUse = Plugin_FrameUse{};  // measured frame after frame, never stopped
  }
  Actions_RemovePlugin(plugin);
  bench_plugins_end();
}
BENCHMARK(BM_Commands_SlowEnabled)->Name("BM_Commands/SlowEnabled")->Unit(benchmark::kMicrosecond);

// One frame of an overlay drawing 50,000 lines across the view, built and
// drawn by the editor's GUI renderer in a hidden 1600 x 900 window (software
// OpenGL under xvfb-run).
void BM_Overlay_Lines50k(benchmark::State& st) {
  if (!Bench_OpenWindow(1600, 900, "plugin bench")) {
    st.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  imgui_impl_raylib::init();
  static Scene scene;
  static bool made = false;
  if (!made) InitializeScene(&scene);
  made = true;
  EditorState state;
  state.scene = &scene;
  state.viewZoom = 1;
  state.viewportOrigin = Vector2{0, 0};
  state.viewportSize = Vector2{1600, 900};
  Plugin* plugin = bench_plugin(&state, "lines", R"(
    Editor.add_overlay({ id = "mesh", draw = function(g)
      for i = 1, 50000 do g.line({ x = -5000, y = i % 900 - 450 }, { x = 5000, y = (i * 7) % 900 - 450 }) end
    end }))");
  for (auto _ : st) {
    imgui_impl_raylib::new_frame();
    ImGui::NewFrame();
    PluginOverlays_Render(&state, ImGui::GetForegroundDrawList(), Vector2{0, 0});
    ImGui::Render();
    BeginDrawing();
    ClearBackground(BLACK);
    imgui_impl_raylib::render_draw_data(ImGui::GetDrawData());
    EndDrawing();
    PluginBudget_EndFrame(&state);
    plugin->frameUse = Plugin_FrameUse{};  // measured frame after frame, never stopped
  }
  if (plugin->state != Plugin_State::Running) st.SkipWithError("the overlay's plugin failed");
  bench_plugins_end();
  imgui_impl_raylib::shutdown();
  ImGui::DestroyContext();
}
BENCHMARK(BM_Overlay_Lines50k)->Name("BM_Overlay/Lines50k")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Edit_FieldWrites(benchmark::State& st) {
  Scene scene;
  GameContext ctx;
  InitializeScene(&scene);
  Node* node = CreateNode<Node>(scene.manager);
  Node_SetName(node, "A");
  SceneAddNode(&scene, node, nullptr);
  ProcessNodeQueues(scene.manager, &ctx);
  EditorState state;
  state.scene = &scene;
  state.history.ctx = &ctx;
  state.selected = node;
  Plugin plugin;
  open_plugin(&plugin, &state, "edit");
  lua_State* L = plugin.lua->L;
  luaL_dostring(L, R"(
    local a = Editor.selection()[1]
    return function() Editor.edit("Move", function() for i = 1, 100000 do a.rotation = i end end) end)");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!Plugin_Call(&state, &plugin, 0, 0, "edit")) st.SkipWithError(plugin.lastError.c_str());
  }
  plugin_close(&plugin);
  for (std::vector<Undo_Entry>* stack : {&state.history.undoStack, &state.history.redoStack}) {
    for (Undo_Entry& e : *stack) undo_entry_destroy(&e);
    stack->clear();
  }
  TerminateScene(nullptr, &scene);
}
BENCHMARK(BM_Edit_FieldWrites)->Name("BM_Edit/FieldWrites")->Unit(benchmark::kMillisecond);

void BM_Panel_Native(benchmark::State& st) {
  Gui gui;
  char label[32];
  for (auto _ : st) {
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(320, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("p###plugin.bench.p")) {
      for (int i = 1; i <= 1000; ++i) ImGui::TextWrapped("%s", "line");
      for (int i = 1; i <= 100; ++i) {
        std::snprintf(label, sizeof label, "Button %d", i);
        benchmark::DoNotOptimize(ImGui::Button(label));
      }
    }
    ImGui::End();
    ImGui::Render();
  }
}
BENCHMARK(BM_Panel_Native)->Name("BM_Panel/Native")->Unit(benchmark::kMicrosecond);

}  // namespace
