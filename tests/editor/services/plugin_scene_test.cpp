// Plugins reading and editing the open scene: selection, scene and project
// tables, node creation and deletion, and one undo step per Editor.edit.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/scene/scene_history.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_extend.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugins.h"
#include "editor/shell/settings.h"
#include "editor/settings/plugin_switches.h"
#include "engine/base/ticker.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_manager.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "tests/editor/services/plugin_child.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class PluginScene : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    dir = Test_TempDir("tovek_plugin_scene_");
    state.projectDir = dir.string();
    state.project.name = "Demo";
    savedSettings = GlobalSettings;
    savedClocks = pluginBudgetClocks;
    GlobalSettings.plugin_trust[Plugins_TrustKey(&state)] = true;
    WriteText((dir / "plugins/ed/plugin.json").string(), "{}");
    WriteText((dir / "plugins/ed/main.lua").string(), "");
    const char* home = std::getenv("HOME");
    savedHome = home ? home : "";
    setenv("HOME", (dir / "home").c_str(), 1);
    Plugins_Load(&state, false);
    ASSERT_EQ(GlobalPlugins.plugins.size(), 1u);
    plugin = GlobalPlugins.plugins[0].get();
    ASSERT_EQ(plugin->state, Plugin_State::Running) << plugin->lastError;
  }
  void TearDown() override {
    pluginBudgetClocks = savedClocks;  // whatever clocks a test put in, also when it failed
    PluginBudget_Reset();
    Plugins_Unload(&state);
    GlobalPlugins = Plugin_Registry{};
    GlobalSettings = savedSettings;
    if (savedHome.empty()) unsetenv("HOME");
    else setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(dir);
    SceneStateTest::TearDown();
  }
  // Runs `code` as a call into the plugin; its result as text (or the error).
  std::string Run(const std::string& code) {
    lua_State* L = plugin->lua->L;
    if (luaL_loadstring(L, code.c_str()) != LUA_OK) {
      std::string e = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "syntax: " + e;
    }
    if (!Plugin_Call(&state, plugin, 0, 1, "test")) return "failed: " + plugin->lastError;
    std::string out = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return out;
  }

  fs::path dir;
  std::string savedHome;
  Editor_Settings savedSettings;
  PluginBudget_Clocks savedClocks{};
  Plugin* plugin = nullptr;
};

TEST_F(PluginScene, NodesAreMadeSelectedAndDeletedUnderOneUndoStepPerEdit) {
  Node* a = Add("A");
  Flush();
  EXPECT_EQ(Run("return #Editor.selection()"), "0");
  state.selected = a;
  EXPECT_EQ(Run("return Editor.selection()[1].name"), "A");
  EXPECT_EQ(Run("local p = Editor.project() return p.name .. '|' .. tostring(p.path:sub(1, 1) == '/')"), "Demo|true");
  EXPECT_EQ(Run("return tostring(Editor.scene().root ~= nil)"), "true");

  const size_t steps = state.history.undoStack.size();
  EXPECT_EQ(Run(R"(
    Editor.edit("Add two", function()
      first = Editor.create_node("texturenode")
      second = Editor.create_node("texturenode")
    end)
    return first.name .. "|" .. second.name .. "|" .. first:get_type())"),
            "texturenode|texturenode2|TextureNode");
  EXPECT_EQ(state.history.undoStack.size(), steps + 1);

  EXPECT_EQ(Run("Editor.select({first, first}) return #Editor.selection()"), "0");  // toggled twice
  // Each listing toggles: the nodes listed an odd number of times, in the
  // order of their last listing.
  EXPECT_EQ(Run("local a = Editor.scene().root local b, c = first, second "
                "Editor.select({a, b, a, c, b, 'not a node', b}) local s = Editor.selection() "
                "return #s .. ' ' .. s[1].name .. ' ' .. s[2].name"),
            "2 texturenode2 texturenode");
  EXPECT_EQ(state.selected, state.selection.back());
  EXPECT_EQ(Run("Editor.select(first) return #Editor.selection()"), "1");
  EXPECT_EQ(Run("Editor.edit('Delete', function() Editor.delete(first) end) return #Editor.selection()"), "0");
  EXPECT_EQ(Run("local ok, e = pcall(Editor.delete, Editor.scene().root) return e"),
            "delete: the scene's root can't be deleted");
  EXPECT_EQ(Run("local ok, e = pcall(Editor.edit, 'Add', function() Editor.create_node(7) end) return tostring(ok)"),
            "true");  // a number is a name

  state.scene = nullptr;
  EXPECT_EQ(Run("return tostring(Editor.scene())"), "nil");
  EXPECT_EQ(Run("local ok, e = pcall(Editor.edit, 'x', function() end) return e"), "edit: no scene is open");
  EXPECT_EQ(Run("local ok, e = pcall(Editor.create_node, 'Node') return e"), "create_node: no scene is open");
  state.scene = &scene;
}

TEST_F(PluginScene, AnErrorInsideEditorEditReportsTheFramesOfTheEditFunction) {
  Add("A");
  Flush();
  const std::string failed = Run(
      "local function inner() error('boom') end\n"
      "local function change() inner() end\n"
      "Editor.edit('Change', change)\n");
  EXPECT_EQ(failed.rfind("failed: test: ", 0), 0u) << failed;
  EXPECT_NE(failed.find(":1: boom\nstack traceback:"), std::string::npos) << failed;
  EXPECT_NE(failed.find(":1: in upvalue 'inner'"), std::string::npos) << failed;
  EXPECT_NE(failed.find(":2: in function <"), std::string::npos) << failed;
  EXPECT_NE(failed.find(":3: in main chunk"), std::string::npos) << failed;

  // Caught by the plugin, the error is the value raised; a later error has
  // its own traceback.
  Plugins_Load(&state, false);
  plugin = GlobalPlugins.plugins[0].get();
  EXPECT_EQ(Run("local _, t = pcall(Editor.edit, 'x', function() error({code = 7}) end) "
                "local _, n = pcall(Editor.edit, 'x', function() error(42) end) "
                "local _, s = pcall(Editor.edit, 'x', function() error('plain', 0) end) "
                "return t.code .. ' ' .. math.type(n) .. ' ' .. s"),
            "7 integer plain");
  const std::string later = Run(
      "pcall(Editor.edit, 'x', function() error('first') end)\n"
      "local function fail() error('second') end\n"
      "fail()\n");
  EXPECT_NE(later.find(":2: second\nstack traceback:"), std::string::npos) << later;
  EXPECT_NE(later.find(":3: in main chunk"), std::string::npos) << later;
  EXPECT_EQ(later.find("first"), std::string::npos) << later;
}

TEST_F(PluginScene, ANodesScriptIsNotReachedFromThePluginsState) {
  // The script's table lives in the game's Lua state; its reference there
  // names nothing in the plugin's, where the same number holds the
  // plugin's own values (tables the editor keeps there, here).
  Node* a = Add("A");
  Flush();
  lua_State* L = plugin->lua->L;
  for (int i = 0; i < 40; ++i) {
    lua_newtable(L);
    luaL_ref(L, LUA_REGISTRYINDEX);
  }
  const std::string path = (dir / "mover.lua").string();
  WriteText(path, "return { properties = { speed = { type = 'float', default = 1 } } }");
  ScriptManager game;
  ASSERT_TRUE(ScriptManager_Init(&game, nullptr));
  ASSERT_NE(Script_AttachToNode(a, path, {}, &game), nullptr);
  EXPECT_EQ(Run("local n = Editor.scene().root:get_child('A') "
                "local ok, e = pcall(Editor.edit, 'Poke', function() n:set_property('script.__gc', 1) end) e = e:match('set_property.*') "
                "return tostring(n:get_script()) .. ' ' .. tostring(n:get_property('script.speed')) .. ' ' .. e"),
            "nil nil set_property: A has no script");
  ScriptInstance_Destroy(static_cast<ScriptInstance*>(a->scriptInstance), &game);
  a->scriptInstance = nullptr;
  ScriptManager_Destroy(&game);
}

// A plugin changes the scene only inside Editor.edit: there the change is
// one undo step and marks the scene modified. Anywhere else every function
// that may change a node, the camera or the scene refuses, with its name,
// and leaves the scene as it was; also after an edit that failed, whether
// its error was caught or ended a coroutine. What only reads works anywhere.
TEST_F(PluginScene, SceneChangesOutsideEditorEditAreRefusedAndInsideAreOneUndoStep) {
  Add("A");
  Add("B");
  Flush();
  ASSERT_EQ(Run("a = Editor.scene().root:get_child('A') b = Editor.scene().root:get_child('B') return a.name"), "A");
  Editor_SetSceneBaseline(&state.history, &scene);
  const std::string before = Scene_SerializeToJSON(&scene);
  const size_t steps = state.history.undoStack.size();
  const struct {
    const char* code;
    const char* refused;  // the function named in the refusal
  } outside[] = {
      {"a:destroy()", "destroy"},
      {"a:queue_free()", "queue_free"},
      {"a:set_position(Vec2(5, 5))", "set_position"},
      {"a:translate(Vec2(5, 5))", "translate"},
      {"a:set_name('C')", "set_name"},
      {"a:set_visible(false)", "set_visible"},
      {"a:set_property('rotation', 3)", "set_property"},
      {"a:add_child(b)", "add_child"},
      {"a:add_tag('t')", "add_tag"},
      {"a.position = Vec2(3, 3)", "setting node.position"},
      {"a.name = 'C'", "setting node.name"},
      {"local f = a.destroy f(a)", "destroy"},
      {"Camera.set_zoom(3)", "Camera.set_zoom"},
      {"Scene.set_ambient(1, 0, 0, 1)", "Scene.set_ambient"},
      {"Editor.create_node('Node')", "create_node"},
      {"Editor.delete(a)", "delete"},
  };
  const auto refused = [&](const char* code, const char* function) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Run(std::string("return select(2, pcall(function() ") + code + " end))"),
              std::string(function) + ": a plugin changes the scene only inside Editor.edit");
  };
  for (const auto& c : outside) {
    refused(c.code, c.refused);
    EXPECT_EQ(Scene_SerializeToJSON(&scene), before);
  }
  EXPECT_EQ(state.history.undoStack.size(), steps);
  EXPECT_FALSE(Editor_SceneIsModified(&state.history, &scene));
  // Reads, anywhere.
  EXPECT_EQ(Run("return tostring(a:get_position()) .. '|' .. a.position.y .. '|' .. a.name .. '|' .. a:get_type() "
                ".. '|' .. tostring(a:get_parent() ~= nil) .. '|' .. #Editor.scene().root:get_children() .. '|' .. "
                "tostring(a:is_visible()) .. '|' .. tostring(pcall(Scene.find_node, 'B')) .. '|' .. "
                "tostring(pcall(Camera.get_zoom)) .. '|' .. tostring(a):sub(1, 8)"),
            "0.0|0.0|A|Node|true|2|true|true|true|Node \"A\"");

  // Inside Editor.edit: one undo step, the scene modified, undone and redone.
  const size_t edited = state.history.undoStack.size();
  EXPECT_EQ(Run(R"(
Editor.edit("Arrange", function()
  a:set_position(Vec2(7, 8))
  a.name = "Moved"
  b:destroy()
  Editor.create_node("Node", a, "Made")
end)
return a.name .. "|" .. a.position.x .. "|" .. #Editor.scene().root:get_children())"),
            "Moved|7.0|1");
  EXPECT_EQ(state.history.undoStack.size(), edited + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Arrange");
  EXPECT_TRUE(Editor_SceneIsModified(&state.history, &scene));
  const std::string after = Scene_SerializeToJSON(&scene);
  Editor_Undo(&state);
  EXPECT_EQ(Run("local r = Editor.scene().root return r:get_child('A').position.x .. '|' .. "
                "tostring(r:get_child('B') ~= nil) .. '|' .. tostring(r:get_child('Moved'))"),
            "0.0|true|nil");
  Editor_Redo(&state);
  EXPECT_EQ(Scene_SerializeToJSON(&scene), after);
  // After an edit that failed, its error caught or ending a coroutine, the
  // plugin is outside it again.
  refused("pcall(Editor.edit, 'Fails', function() error('no') end) Editor.scene().root:get_child('Moved'):destroy()",
          "destroy");
  refused("coroutine.resume(coroutine.create(function() Editor.edit('Dies', function() error('no') end) end)) "
          "Editor.scene().root:get_child('Moved'):destroy()",
          "destroy");
  EXPECT_EQ(Scene_SerializeToJSON(&scene), after);
  // Outside again, refused again; uncaught, the refusal fails the plugin.
  const std::string failed = Run("local n = Editor.scene().root:get_child('Moved') n.name = 'X' return 'changed'");
  EXPECT_EQ(failed.rfind("failed: test: setting node.name: a plugin changes the scene only inside Editor.edit", 0), 0u)
      << failed;
  EXPECT_EQ(Scene_SerializeToJSON(&scene), after);
}

// An overlay's handle drag records its own undo step before the plugin moves
// its node with the drag; the same write in the draw while nothing is
// dragged is refused.
TEST_F(PluginScene, AnOverlaysHandleDragMovesItsNodeUnderTheDragsUndoStep) {
  Add("A");
  Flush();
  ASSERT_EQ(Run(R"(
Editor.add_overlay({ id = "mover", title = "Move A", draw = function(g, view)
  local a = Editor.scene().root:get_child("A")
  local dragging, at = g.handle("h", a.position)
  if dragging then
    a.position = at
  else
    idle = select(2, pcall(function() a.position = Vec2(1, 1) end))
  end
end })
return "ok")"),
            "ok");
  state.viewHovered = true;
  state.viewZoom = 1;
  Editor_SetSceneBaseline(&state.history, &scene);
  const size_t steps = state.history.undoStack.size();
  Gui_Headless gui(800, 600);
  Vector2 mouse{0, 0};
  auto frame = [&] { PluginOverlays_Render(&state, ImGui::GetForegroundDrawList(), mouse); };
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(100, 100);
  gui.frame(frame);
  EXPECT_EQ(Run("return idle"), "setting node.position: a plugin changes the scene only inside Editor.edit");
  io.AddMouseButtonEvent(0, true);
  gui.frame(frame);  // the click starts the drag
  mouse = Vector2{40, 30};
  io.AddMousePosEvent(140, 130);
  gui.frame(frame);
  gui.frame(frame);
  io.AddMouseButtonEvent(0, false);
  gui.frame(frame);
  EXPECT_EQ(plugin->state, Plugin_State::Running) << plugin->lastError;
  EXPECT_EQ(Run("local a = Editor.scene().root:get_child('A') return a.position.x .. ',' .. a.position.y"),
            "40.0,30.0");
  ASSERT_EQ(state.history.undoStack.size(), steps + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Move A");
  EXPECT_TRUE(Editor_SceneIsModified(&state.history, &scene));
  Editor_Undo(&state);
  EXPECT_EQ(Run("return Editor.scene().root:get_child('A').position.x"), "0.0");
}

TEST_F(PluginScene, InspectorSectionsFollowTheirKindAndOverlaysDrawOnlyInTheirPass) {
  Node* a = Add("A");
  Flush();
  EXPECT_EQ(Run(R"(
    Editor.add_inspector({ id = "all", title = "Every Node", draw = function(ui, node) ui.button("Poke " .. node.name) end })
    Editor.add_inspector({ id = "tex", type = "TextureNode", draw = function(ui, node) ui.button("Tex") end })
    Editor.add_overlay({ id = "o", draw = function(g, view)
      g.line({x = 0, y = 0}, {x = 10, y = 10}, "#ff0000")
      g.rect({0, 0}, {5, 5}, "nonsense", true)
      local dragging, at = g.handle("h", {x = 1, y = 2})
      overlay_at = at.x .. "," .. at.y .. "," .. tostring(dragging)
    end })
    local ok, e = pcall(function() __Tovek_Overlay_G.line({0, 0}, {1, 1}) end)
    return e)"),
            "g: drawing only works inside an overlay's draw function");
  Gui_Headless gui(800, 600);
  bool took = true;
  auto frame = [&] {
    ImGui::SetNextWindowSize(ImVec2(300, 300));
    ImGui::Begin("Inspector");
    Drive_Window("inspector");
    PluginInspectors_Render(&state, a);
    ImGui::End();
    took = PluginOverlays_Render(&state, ImGui::GetForegroundDrawList(), Vector2{500, 500});
  };
  gui.frame(frame);
  gui.frame(frame);
  EXPECT_NE(Drive_Find("section:Every Node"), nullptr);
  EXPECT_NE(Drive_Find("panel:plugin.ed.all:Poke A"), nullptr);
  EXPECT_EQ(Drive_Find("panel:plugin.ed.tex:Tex"), nullptr);  // A is a plain Node
  EXPECT_FALSE(took);
  EXPECT_EQ(Run("return overlay_at"), "1.0,2.0,false");
  EXPECT_EQ(plugin->state, Plugin_State::Running) << plugin->lastError;
}

// A plugin that tweens the edited scene's root would leave its on_complete
// in the game's tween list, for the game's state to call by the plugin's
// reference number, and the game's clock would move the node with no undo
// step: Tween is not there. Nor are the Scene functions that swap, reload or
// add to the game's current scene past Editor.edit, nor node:emit, which
// runs the game state's handlers inside the plugin's call, nor
// Accessibility.save, which writes the game's user folder past Editor.fs.
// What only reads stays.
TEST_F(PluginScene, EngineFunctionsThatActPastTheEditorAreLeftOut) {
  Add("A");
  Flush();
  EXPECT_EQ(Run(R"(
local ok = pcall(function()
  return Tween.to(Editor.scene().root, "position", Vec2(300, 300), 0.05, "linear", { on_complete = function() end })
end)
return tostring(ok))"),
            "false");
  const std::pair<const char*, const char*> gone[] = {
      {"Tween", "nil"},
      {"Scene.change_scene", "nil"},
      {"Scene.reload", "nil"},
      {"Scene.create_node", "nil"},
      {"Scene.instantiate", "nil"},
      {"Accessibility.save", "nil"},
      {"type(Accessibility.get)", "function"},
      {"type(select(2, pcall(function() return Editor.scene().root.emit end))) ~= \"function\"", "true"},
      {"type(Editor.scene().root.set_position)", "function"},
      {"type(Scene.find_node)", "function"},
      {"type(Scene.get_nodes)", "function"},
  };
  for (const auto& [code, want] : gone) EXPECT_EQ(Run(std::string("return tostring(") + code + ")"), want) << code;
  EXPECT_EQ(plugin->state, Plugin_State::Running) << plugin->lastError;
}

// The budget's clock: each reading is 0.1 ms later; a plugin's `tick(ms)`
// moves it on as a slow draw would, and each frame the editor's own work
// moves it on by EDITOR_FRAME_NS.
int64_t fakeNs = 0;
int64_t fake_clock() { return fakeNs += 100'000; }
int lua_tick(lua_State* L) {
  fakeNs += int64_t(luaL_checkinteger(L, 1)) * 1'000'000;
  return 0;
}
constexpr int64_t EDITOR_FRAME_NS = 16'000'000;
int64_t still_clock() { return 1; }

// Loads the project's plugins (ed first, then the others by name) with the
// budget's frame and window started afresh and `tick` in every plugin.
void LoadWithTick(EditorState* state) {
  Plugins_Load(state, false);
  PluginBudget_Reset();
  for (const auto& p : GlobalPlugins.plugins)
    if (p->lua) lua_register(p->lua->L, "tick", lua_tick);
}

int Counter(Plugin* plugin, const char* name) {
  lua_getglobal(plugin->lua->L, name);
  const int n = int(lua_tointeger(plugin->lua->L, -1));
  lua_pop(plugin->lua->L, 1);
  return n;
}

// The area the draw list's triangles fill inside the box from `lo` to `hi`:
// what the renderer has to fill for it.
double FilledArea(const ImDrawList* list, ImVec2 lo, ImVec2 hi) {
  double total = 0;
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      std::vector<ImVec2> poly;
      for (unsigned k = 0; k < 3; ++k)
        poly.push_back(list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + k)])].pos);
      // Cut by each side of the box in turn.
      for (int side = 0; side < 4 && !poly.empty(); ++side) {
        const auto inside = [&](ImVec2 p) {
          return side == 0 ? p.x >= lo.x : side == 1 ? p.x <= hi.x : side == 2 ? p.y >= lo.y : p.y <= hi.y;
        };
        const auto cross = [&](ImVec2 a, ImVec2 b) {
          const float t = side < 2 ? ((side == 0 ? lo.x : hi.x) - a.x) / (b.x - a.x)
                                   : ((side == 2 ? lo.y : hi.y) - a.y) / (b.y - a.y);
          return ImVec2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        };
        std::vector<ImVec2> out;
        for (size_t j = 0; j < poly.size(); ++j) {
          const ImVec2 a = poly[j], b = poly[(j + 1) % poly.size()];
          if (inside(a)) out.push_back(a);
          if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        poly.swap(out);
      }
      double twice = 0;
      for (size_t j = 0; j < poly.size(); ++j) {
        const ImVec2 a = poly[j], b = poly[(j + 1) % poly.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
      }
      total += std::abs(twice) / 2;
    }
  }
  return total;
}

// The heavy plugin (ed) is drawn first; the quiet one after it keeps its own
// time of every frame.
TEST_F(PluginScene, APluginWhoseDrawingTakesTooMuchOfTheLastSecondsIsStoppedAndTheOthersDraw) {
  Node* a = Add("A");
  Flush();
  const struct {
    const char* name;
    const char* main;
    int frames;  // frames drawn before it fails
    const char* reason;
  } hogs[] = {
      {"50,000 texts in a panel",
       "Editor.add_panel({ id = 'wall', draw = function(ui) for i = 1, 50000 do ui.text(i) end end })", 10,
       "its panels, overlays and inspectors used up its 30 ms of drawing a frame in 10 of the last 10 frames"},
      {"50,000 buttons in an inspector",
       "Editor.add_inspector({ id = 'form', draw = function(ui) for i = 1, 50000 do ui.button('b' .. i) end end })",
       10, "its panels, overlays and inspectors used up its 30 ms of drawing a frame in 10 of the last 10 frames"},
      {"0.9 s of Lua a draw", "Editor.add_panel({ id = 'slow', draw = function(ui) tick(900) ui.text('x') end })", 2,
       "its panels, overlays and inspectors took 1.8 s of the last 2 s to draw, 900 ms a frame (at most 30 ms a "
       "frame)"},
      {"0.4 s of Lua every other draw",
       "n = 0 Editor.add_panel({ id = 'burst', draw = function(ui) n = n + 1 if n % 2 == 0 then tick(400) end "
       "ui.text('x') end })",
       6, "its panels, overlays and inspectors took 1.2 s of the last 2 s to draw, 200 ms a frame (at most 30 ms a "
       "frame)"},
  };
  WriteText((dir / "plugins/quiet/plugin.json").string(), "{}");
  WriteText((dir / "plugins/quiet/main.lua").string(),
            "drawn = 0\nEditor.add_panel({ id = 'p', draw = function(ui) drawn = drawn + 1 ui.button('Hi') end })\n");
  pluginBudgetClocks = {fake_clock, fake_clock};
  Gui_Headless gui(800, 600);
  auto frame = [&] {
    fakeNs += EDITOR_FRAME_NS;
    PluginPanels_Render(&state);
    ImGui::Begin("Inspector");
    PluginInspectors_Render(&state, a);
    ImGui::End();
  };
  // The vertices of the frame just drawn.
  auto vertices = [] {
    int n = 0;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) n += list->VtxBuffer.Size;
    return n;
  };
  for (const auto& hog : hogs) {
    SCOPED_TRACE(hog.name);
    WriteText((dir / "plugins/ed/main.lua").string(), hog.main);
    LoadWithTick(&state);
    Plugin* ed = GlobalPlugins.plugins[0].get();
    Plugin* quiet = GlobalPlugins.plugins[1].get();
    ASSERT_EQ(ed->id, "ed");
    ASSERT_EQ(ed->state, Plugin_State::Running) << ed->lastError;
    int most = 0;
    for (int i = 1; i <= hog.frames; ++i) {
      EXPECT_EQ(ed->state, Plugin_State::Running) << "frame " << i;
      gui.frame(frame);
      most = std::max(most, vertices());
      Editor_PluginUpkeep(&state);
    }
    ASSERT_EQ(ed->state, Plugin_State::Failed);
    EXPECT_TRUE(ed->lastError.starts_with(hog.reason)) << ed->lastError;
    EXPECT_TRUE(std::any_of(state.log.begin(), state.log.end(), [](const LogEntry& e) {
      return e.message.starts_with("Plugin ed stopped: its panels, overlays and inspectors");
    }));
    // Drawing was cut short at the plugin's time each frame, and the other
    // plugin drew every frame, before and after.
    EXPECT_LT(most, 50'000);
    gui.frame(frame);
    Editor_PluginUpkeep(&state);
    EXPECT_EQ(quiet->state, Plugin_State::Running) << quiet->lastError;
    EXPECT_EQ(Counter(quiet, "drawn"), hog.frames + 1);
  }
}

// Plugins that are each within their time but together hold the editor
// under about 16 frames a second: the heaviest is stopped, and until then
// every plugin draws every frame (none is left out for the one before it).
TEST_F(PluginScene, WhenThePluginsTogetherDrawTooMuchTheHeaviestIsStopped) {
  const std::pair<const char*, int> plugins[] = {{"ed", 28}, {"mid", 24}, {"quiet", 10}};
  for (const auto& [id, ms] : plugins) {
    WriteText((dir / "plugins" / id / "plugin.json").string(), "{}");
    WriteText((dir / "plugins" / id / "main.lua").string(),
              "drawn = 0\nEditor.add_panel({ id = 'p', draw = function(ui) drawn = drawn + 1 tick(" +
                  std::to_string(ms) + ") ui.text('x') end })\n");
  }
  pluginBudgetClocks = {fake_clock, fake_clock};
  LoadWithTick(&state);
  ASSERT_EQ(GlobalPlugins.plugins.size(), 3u);
  Plugin* ed = GlobalPlugins.plugins[0].get();
  Gui_Headless gui(800, 600);
  int frames = 0;
  while (ed->state == Plugin_State::Running && frames < 100) {
    gui.frame([&] {
      fakeNs += EDITOR_FRAME_NS;
      PluginPanels_Render(&state);
    });
    Editor_PluginUpkeep(&state);
    ++frames;
    for (const auto& p : GlobalPlugins.plugins) {
      if (p->lua) {
        EXPECT_EQ(Counter(p.get(), "drawn"), frames) << p->id;
      }
    }
  }
  ASSERT_EQ(ed->state, Plugin_State::Failed);
  EXPECT_TRUE(ed->lastError.starts_with("the plugins' panels, overlays and inspectors took ")) << ed->lastError;
  EXPECT_NE(ed->lastError.find("this plugin's the most of it"), std::string::npos) << ed->lastError;
  // The two left keep the editor over 16 frames a second: they stay.
  for (int i = 0; i < 150; ++i) {
    gui.frame([&] {
      fakeNs += EDITOR_FRAME_NS;
      PluginPanels_Render(&state);
    });
    Editor_PluginUpkeep(&state);
  }
  for (const char* id : {"mid", "quiet"}) {
    Plugin* p = GlobalPlugins.plugins[id[0] == 'm' ? 1 : 2].get();
    EXPECT_EQ(p->state, Plugin_State::Running) << id << ": " << p->lastError;
    EXPECT_EQ(Counter(p, "drawn"), frames + 150) << id;
  }
}

// Plugins that keep the editor near its frame rate stay, frame after frame,
// however much of a fast editor's time (4 ms of its own a frame here) that
// is: one panel at 12 ms a frame, five at 8 ms, three at 4 ms.
TEST_F(PluginScene, PluginsThatKeepTheEditorNearItsFrameRateStay) {
  const struct {
    const char* name;
    int plugins;
    int ms;
  } cases[] = {{"one at 12 ms", 1, 12}, {"five at 8 ms", 5, 8}, {"three at 4 ms", 3, 4}};
  constexpr int64_t FAST_EDITOR_NS = 4'000'000;
  pluginBudgetClocks = {fake_clock, fake_clock};
  Gui_Headless gui(800, 600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plugins_Unload(&state);
    fs::remove_all(dir / "plugins");
    for (int i = 1; i <= c.plugins; ++i) {
      const fs::path folder = dir / "plugins" / ("p" + std::to_string(i));
      WriteText((folder / "plugin.json").string(), "{}");
      WriteText((folder / "main.lua").string(),
                "drawn = 0\nEditor.add_panel({ id = 'p', draw = function(ui) drawn = drawn + 1 tick(" +
                    std::to_string(c.ms) + ") ui.text('x') end })\n");
    }
    LoadWithTick(&state);
    ASSERT_EQ(GlobalPlugins.plugins.size(), size_t(c.plugins));
    for (int frame = 1; frame <= 300; ++frame) {
      gui.frame([&] {
        fakeNs += FAST_EDITOR_NS;
        PluginPanels_Render(&state);
      });
      Editor_PluginUpkeep(&state);
    }
    for (const auto& p : GlobalPlugins.plugins) {
      EXPECT_EQ(p->state, Plugin_State::Running) << p->id << ": " << p->lastError;
      if (p->lua) {
        EXPECT_EQ(Counter(p.get(), "drawn"), 300) << p->id;
      }
    }
  }
}

// An event handler's time counts with the plugin's drawing: a panel that
// selects a node every frame, whose "selection_changed" handler takes 50 to
// 150 ms, is stopped as a slow draw would be; one whose handler takes 1 ms
// stays.
TEST_F(PluginScene, AnEventHandlerThatTakesTooLongEveryFrameIsStoppedLikeASlowDraw) {
  Add("A");
  Add("B");
  Flush();
  pluginBudgetClocks = {fake_clock, fake_clock};
  Gui_Headless gui(800, 600);
  const struct {
    const char* name;
    const char* handler;
    bool stopped;
  } cases[] = {
      {"50 to 150 ms", "heard = heard + 1 tick(50 + (heard % 3) * 50)", true},
      {"1 ms", "heard = heard + 1 tick(1)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText((dir / "plugins/ed/main.lua").string(),
              std::string("heard, n = 0, 0\n"
                          "Editor.on('selection_changed', function(nodes) ") +
                  c.handler +
                  " end)\n"
                  "Editor.add_panel({ id = 'picker', draw = function(ui) n = n + 1 "
                  "Editor.select(Editor.scene().root:get_child(n % 2 == 0 and 'A' or 'B')) ui.text('x') end })\n");
    LoadWithTick(&state);
    Plugin* ed = GlobalPlugins.plugins[0].get();
    ASSERT_EQ(ed->state, Plugin_State::Running) << ed->lastError;
    int frames = 0;
    for (; frames < 100 && ed->state == Plugin_State::Running; ++frames) {
      gui.frame([&] {
        fakeNs += EDITOR_FRAME_NS;
        PluginPanels_Render(&state);
      });
      Editor_PluginUpkeep(&state);
    }
    if (!c.stopped) {
      EXPECT_EQ(ed->state, Plugin_State::Running) << ed->lastError;
      EXPECT_EQ(Counter(ed, "heard"), 100);
      continue;
    }
    ASSERT_EQ(ed->state, Plugin_State::Failed);
    EXPECT_LE(frames, 12);
    EXPECT_TRUE(ed->lastError.starts_with("its event handlers and callbacks used up its 30 ms of work a frame in 10 of "
                                          "the last "))
        << ed->lastError;
  }
}

// What an overlay hands the renderer in a frame is capped, whatever its
// draw function's time (the clock stands still here): its triangles fill
// at most PLUGIN_DRAW_AREAS views, at most PLUGIN_DRAW_ITEMS items are
// drawn, and the draw list stays within what it can index. The plugin keeps
// running, with a line in its log, and the other plugin's overlay draws.
TEST_F(PluginScene, AnOverlayHandsTheRendererNoMoreThanItsCapsAFrame) {
  Add("A");
  Flush();
  state.viewportOrigin = Vector2{0, 0};
  state.viewportSize = Vector2{800, 600};
  state.viewTarget = Vector2{400, 300};
  state.viewZoom = 1;
  const struct {
    const char* name;
    const char* draw;
  } overlays[] = {
      {"50,000 lines across the view", "for i = 1, 50000 do g.line({x = 0, y = i % 600}, {x = 800, y = i % 600}) end"},
      {"50,000 dots", "for i = 1, 50000 do g.rect({x = i % 800, y = i % 600}, {x = i % 800 + 1, y = i % 600 + 1}, "
                      "'#ffffff', true) end"},
      {"lines 1,000 px thick", "for i = 1, 1000 do g.line({x = 0, y = 300}, {x = 800, y = 300}, '#ffffff', 1000) end"},
      {"circles far larger than the view",
       "for i = 1, 1000 do g.circle({x = 400, y = 300}, 1e6, '#ffffff', true) g.circle({x = 400, y = 300}, 1e6) end"},
      {"3 MiB texts", "local s = string.rep('x', 3 << 20) for i = 1, 200 do g.text({x = 0, y = i}, s) end"},
      {"many vertices", "for i = 1, 5000 do g.circle({x = i % 800, y = 300}, 200) end"},
  };
  WriteText((dir / "plugins/quiet/plugin.json").string(), "{}");
  WriteText((dir / "plugins/quiet/main.lua").string(),
            "drawn = 0\nEditor.add_overlay({ id = 'o', draw = function(g) drawn = drawn + 1 "
            "g.line({x = 0, y = 0}, {x = 10, y = 10}) end })\n");
  pluginBudgetClocks = {still_clock, still_clock};
  Gui_Headless gui(800, 600);
  const double view = 800.0 * 600.0;
  for (const auto& o : overlays) {
    SCOPED_TRACE(o.name);
    WriteText((dir / "plugins/ed/main.lua").string(),
              std::string("Editor.add_overlay({ id = 'mesh', draw = function(g) ") + o.draw + " end })");
    LoadWithTick(&state);
    Plugin* ed = GlobalPlugins.plugins[0].get();
    Plugin* quiet = GlobalPlugins.plugins[1].get();
    ASSERT_EQ(ed->state, Plugin_State::Running) << ed->lastError;
    double filled = 0;
    int items = 0, vertices = 0;
    gui.frame([&] {
      ImDrawList* list = ImGui::GetForegroundDrawList();
      PluginOverlays_Render(&state, list, Vector2{0, 0});
      filled = FilledArea(list, ImVec2(0, 0), ImVec2(800, 600));
      vertices = list->VtxBuffer.Size;
      items = ed->frameUse.items;
    });
    Editor_PluginUpkeep(&state);
    EXPECT_EQ(ed->state, Plugin_State::Running) << ed->lastError;
    EXPECT_LE(filled, (PLUGIN_DRAW_AREAS + 0.25) * view);
    EXPECT_LE(items, PLUGIN_DRAW_ITEMS);
    EXPECT_LT(vertices, PLUGIN_DRAW_LIST_VERTICES + 8192);
    EXPECT_TRUE(std::any_of(ed->log.begin(), ed->log.end(), [](const std::string& line) {
      return line.starts_with("(an overlay drew more than a frame allows");
    }));
    EXPECT_EQ(Counter(quiet, "drawn"), 1);
  }
}

// A finalizer slipped into a metatable that the engine gives values from C
// would run, with no hook to stop it, when the plugin's state closes: after
// a failure or at quit.
TEST_F(PluginScene, NoFinalizerComesBackThroughTheEnginesMetatables) {
  const std::string spin = "function() while true do end end";
  const std::string attacks[] = {
      "local mt = Vec2.mt pcall(setmetatable, mt, nil) pcall(function() mt.__gc = " + spin +
          " end) KEEP = Editor.scene().root.position",
      "local mt = getmetatable(Editor.scene().root) if type(mt) == 'table' then pcall(setmetatable, mt, nil) "
      "pcall(function() mt.__gc = " + spin + " end) end KEEP = Editor.scene().root",
  };
  for (const std::string& attack : attacks) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(attack + (fails ? " (fails)" : " (quits)"));
      const bool survived = Plugin_SurvivesInChild(
          [&] {
            Plugins_Load(&state, false);
            plugin = GlobalPlugins.plugins[0].get();
            Run(attack + (fails ? " error('bye')" : ""));
            Editor_PluginUpkeep(&state);  // a failed plugin's state closes here
          },
          [&] { Plugins_Unload(&state); }, 20);  // and a running one's at quit
      if (!survived) return;
    }
  }
  Plugins_Load(&state, false);
  plugin = GlobalPlugins.plugins[0].get();
  EXPECT_EQ(Run("return tostring(getmetatable(Editor.scene().root))"), "false");
  EXPECT_EQ(Run("return select(2, pcall(setmetatable, Vec2.mt, nil))"), "cannot change a protected metatable");
  EXPECT_EQ(Run("return select(2, pcall(function() Vec2.mt.__gc = print end))"), "plugins may not use __gc");
  EXPECT_EQ(Run("return getmetatable(Editor.scene().root.position)"), "false");
  EXPECT_EQ(plugin->state, Plugin_State::Running) << plugin->lastError;
}

}  // namespace
