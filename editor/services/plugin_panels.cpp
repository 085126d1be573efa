/*
 * Implements plugin panels and the `ui` widget table. api_add_panel stores a Plugin_Panel record
 * in pluginPanels, holding a registry reference to its draw function. Each frame
 * PluginPanels_Render places every open panel either in its dock host or in a floating window,
 * then runs the draw through PluginUi_Call. PluginUi_Call sets pluginDrawing and a fresh
 * openScopes stack, so the widget functions know which panel they draw into and what to close
 * afterwards. Widgets refuse to work outside a draw; once the plugin's frame budget is spent they
 * draw nothing and answer as untouched. A draw can reshape the list, so Render checks its record
 * again after each call.
 */
#include "editor/services/plugin_panels.h"

#include <imgui.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "editor/drive/test_drive.h"
#include "editor/services/plugin_api.h"
#include "editor/services/plugin_budget.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/script/script_manager.h"

// Owned records in registration order; registering a key again replaces the old record and moves
// it to the end.
std::vector<std::unique_ptr<Plugin_Panel>> pluginPanels;
std::string pluginDrawing;

namespace {

// Draw time in milliseconds above which a panel logs its single slow-draw line.
constexpr double SLOW_DRAW_MS = 4.0;

// What the running draw has opened and not closed yet: 't' a tree node,
// 'b' a table, innermost last.
std::vector<char> openScopes;

// ImGui shows the text before "###" but builds the window id from the key alone, so a retitled
// panel keeps its window, dock tab and saved state; e.g. "Stats###plugin.foo.stats".
std::string window_name(const Plugin_Panel& p) { return p.title + "###" + p.key; }

// Unknown or empty text, as when the dock field is absent, gives Float.
Dock_Slot slot_of(std::string_view text) {
  if (text == "right") return Dock_Slot::Right;
  if (text == "left") return Dock_Slot::Left;
  if (text == "bottom") return Dock_Slot::Bottom;
  if (text == "center") return Dock_Slot::Center;
  return Dock_Slot::Float;
}

// Takes a closed panel's tab out of its dock host.
void undock(Plugin_Panel* p) {
  // The name is looked up in every dock node, so a tab is removed from every host that lists it.
  const std::string name = window_name(*p);
  for (auto& [id, node] : GlobalDock.space.nodes) {
    auto it = std::find(node.windows.begin(), node.windows.end(), name);
    if (it == node.windows.end()) continue;
    const int index = int(it - node.windows.begin());
    node.windows.erase(it);
    // Keeps the same window selected when an earlier tab goes, or falls back to the last tab when
    // the index runs past the end; e.g. windows A,B,C with C selected (2): removing A gives 1,
    // still C.
    if (node.selected > index || node.selected >= int(node.windows.size()))
      node.selected = std::max(0, node.selected - 1);
    // A host left with one window hides its strip again, as the layout does.
    if (node.windows.size() == 1 && !GlobalSettings.show_tab_bars) node.flags |= DOCK_NODE_NO_TAB_BAR;
  }
  // Cleared so that Render places the panel in its host again when it reopens.
  p->docked = false;
}

void need_drawing(lua_State* L) {
  if (pluginDrawing.empty()) api_fail(L, "ui: widgets only work inside a panel's (or an inspector's) draw function");
}

// Whether widgets are left out: the drawing plugin's time of this frame is
// used up. A widget left out answers as one that was not touched.
bool left_out() { return PluginBudget_Spent(); }
// False is the answer of a button that was not clicked.
int untouched(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

void ui_item(std::string_view label) {
  if (pluginDrawing.empty() || !GlobalDrive.active) return;  // ids are only read by the test driver
  std::string_view part = label;
  // "##x" hides the whole label, so the text after "##" names it; otherwise the visible part
  // counts: "Save##1" registers "panel:<key>:Save".
  if (label.starts_with("##")) part = label.substr(2);
  else if (size_t hash = label.find("##"); hash != std::string_view::npos) part = label.substr(0, hash);
  Drive_Item("panel:" + pluginDrawing + ":" + std::string(part));
}

int ui_text(lua_State* L) {
  need_drawing(L);
  if (left_out()) return 0;
  // luaL_tolstring turns any value into text (honouring __tostring) and pushes the result, hence
  // the pop.
  ImGui::TextWrapped("%s", luaL_tolstring(L, 1, nullptr));
  lua_pop(L, 1);
  return 0;
}
int ui_dim(lua_State* L) {
  need_drawing(L);
  if (left_out()) return 0;
  UI_DimText(lua_text(L, 1));
  return 0;
}
int ui_separator(lua_State* L) {
  need_drawing(L);
  if (left_out()) return 0;
  if (lua_type(L, 1) == LUA_TSTRING) ImGui::SeparatorText(lua_tostring(L, 1));
  else ImGui::Separator();
  return 0;
}
int ui_same_line(lua_State* L) {
  need_drawing(L);
  // Not skipped when widgets are left out: it only affects layout and draws nothing itself.
  ImGui::SameLine();
  return 0;
}
int ui_spacing(lua_State* L) {
  need_drawing(L);
  if (left_out()) return 0;
  ImGui::Spacing();
  return 0;
}
int ui_width(lua_State* L) {
  need_drawing(L);
  // Applies to the next widget only.
  ImGui::SetNextItemWidth(float(luaL_checknumber(L, 1)));
  return 0;
}
int ui_button(lua_State* L) {
  need_drawing(L);
  // The label is checked before the budget test, so a wrong call fails even on a frame whose
  // widgets are left out.
  const char* label = luaL_checkstring(L, 1);
  if (left_out()) return untouched(L);
  const bool clicked = ImGui::Button(label);
  ui_item(label);
  lua_pushboolean(L, clicked);
  return 1;
}
int ui_selectable(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  if (left_out()) return untouched(L);
  const bool clicked = ImGui::Selectable(label, lua_toboolean(L, 2));
  ui_item(label);
  lua_pushboolean(L, clicked);
  return 1;
}
int ui_checkbox(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  bool value = lua_toboolean(L, 2);
  // A left-out checkbox hands back the value passed in, so code like `changed, v =
  // ui.checkbox(...)` keeps its state.
  if (left_out()) {
    lua_pushboolean(L, 0);
    lua_pushboolean(L, value);
    return 2;
  }
  const bool changed = ImGui::Checkbox(label, &value);
  ui_item(label);
  lua_pushboolean(L, changed);
  lua_pushboolean(L, value);
  return 2;
}
int ui_input(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  // A longer text is cut to 1023 bytes; zero-filling keeps the buffer NUL-terminated, and a
  // non-string value gives an empty field.
  char buffer[1024] = {};
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t len = 0;
    const char* text = lua_tolstring(L, 2, &len);
    std::memcpy(buffer, text, std::min(len, sizeof buffer - 1));
  }
  if (left_out()) {
    lua_pushboolean(L, 0);
    lua_pushstring(L, buffer);
    return 2;
  }
  const bool changed = ImGui::InputText(label, buffer, sizeof buffer);
  ui_item(label);
  lua_pushboolean(L, changed);
  lua_pushstring(L, buffer);
  return 2;
}
int ui_slider(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  float value = float(luaL_checknumber(L, 2));
  const float lo = float(luaL_checknumber(L, 3)), hi = float(luaL_checknumber(L, 4));
  if (left_out()) {
    lua_pushboolean(L, 0);
    lua_pushnumber(L, value);
    return 2;
  }
  const bool changed = ImGui::SliderFloat(label, &value, lo, hi, "%.3f");
  ui_item(label);
  lua_pushboolean(L, changed);
  lua_pushnumber(L, value);
  return 2;
}
int ui_drag(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  float value = float(luaL_checknumber(L, 2));
  // A missing speed defaults to 0.1; min and max of 0 leave DragFloat unbounded.
  const float speed = lua_type(L, 3) == LUA_TNUMBER ? float(lua_tonumber(L, 3)) : 0.1f;
  if (left_out()) {
    lua_pushboolean(L, 0);
    lua_pushnumber(L, value);
    return 2;
  }
  const bool changed = ImGui::DragFloat(label, &value, speed, 0, 0, "%.3f");
  ui_item(label);
  lua_pushboolean(L, changed);
  lua_pushnumber(L, value);
  return 2;
}
int ui_combo(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  // A 1-based index into the items; out of range it shows an empty preview and no item is marked,
  // e.g. 0 or 4 with three items.
  lua_Integer current = luaL_checkinteger(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  if (left_out()) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, current);
    return 2;
  }
  std::vector<std::string> items;
  // The raw length and raw reads take the sequence part and bypass metamethods.
  for (lua_Integer i = 1; i <= lua_Integer(lua_rawlen(L, 3)); ++i) {
    lua_rawgeti(L, 3, i);
    items.push_back(lua_text(L, -1));
    lua_pop(L, 1);
  }
  const lua_Integer n = lua_Integer(items.size());
  const char* preview = current >= 1 && current <= n ? items[size_t(current - 1)].c_str() : "";
  bool changed = false;
  if (ImGui::BeginCombo(label, preview)) {
    for (lua_Integer i = 1; i <= n; ++i) {
      // Pushing the index as the id keeps items with the same text distinct.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(items[size_t(i - 1)].c_str(), i == current)) {
        current = i;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ui_item(label);
  lua_pushboolean(L, changed);
  lua_pushinteger(L, current);
  return 2;
}
int ui_tree_node(lua_State* L) {
  need_drawing(L);
  const char* label = luaL_checkstring(L, 1);
  if (left_out()) return untouched(L);
  const bool open = ImGui::TreeNode(label);
  ui_item(label);
  // Only an opened node is recorded, since ImGui expects TreePop only after TreeNode returned
  // true.
  if (open) openScopes.push_back('t');
  lua_pushboolean(L, open);
  return 1;
}
int ui_tree_pop(lua_State* L) {
  need_drawing(L);
  // Only the innermost scope is checked, so tree_pop can never close a table, the editor's own
  // nodes or those of an outer draw.
  if (openScopes.empty() || openScopes.back() != 't') api_fail(L, "tree_pop: no tree node is open");
  openScopes.pop_back();
  ImGui::TreePop();
  return 0;
}
int ui_tooltip(lua_State* L) {
  need_drawing(L);
  if (left_out()) return 0;
  const std::string text = lua_text(L, 1);
  // Applies to the item drawn last.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
  return 0;
}
int ui_begin_table(lua_State* L) {
  need_drawing(L);
  const char* id = luaL_checkstring(L, 1);
  const lua_Integer columns = luaL_checkinteger(L, 2);
  if (columns < 1 || columns > PLUGIN_TABLE_COLUMNS_MAX) api_fail(L, "begin_table: columns must be 1 to 512");
  if (left_out()) return untouched(L);
  const bool visible = ImGui::BeginTable(id, int(columns), ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders);
  // EndTable is due only after BeginTable returned true, so only a visible table is recorded.
  if (visible) openScopes.push_back('b');
  lua_pushboolean(L, visible);
  return 1;
}
int ui_next_cell(lua_State* L) {
  need_drawing(L);
  if (openScopes.empty() || openScopes.back() != 'b') api_fail(L, "next_cell: no table is open");
  // Moves to the next cell without closing the table.
  ImGui::TableNextColumn();
  return 0;
}
int ui_end_table(lua_State* L) {
  need_drawing(L);
  if (openScopes.empty() || openScopes.back() != 'b') api_fail(L, "end_table: no table is open");
  openScopes.pop_back();
  ImGui::EndTable();
  return 0;
}

}  // namespace

int api_add_panel(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  luaL_checktype(L, 1, LUA_TTABLE);
  const std::string id = field_str(L, "id");
  // The draw function stays on the stack; the getfield/pop pairs below keep it on top until
  // luaL_ref takes it.
  lua_getfield(L, 1, "draw");
  const bool draws = lua_isfunction(L, -1);
  // The table is checked even with no plugin behind the state; without a plugin nothing is
  // registered.
  if (id.empty() || !draws) api_fail(L, "add_panel: id and a draw function are needed");
  if (!plugin) return 0;
  auto panel = std::make_unique<Plugin_Panel>();
  panel->plugin = plugin;
  panel->id = id;
  panel->key = "plugin." + plugin_id(plugin) + "." + id;
  // Only the plugin's other keys are counted, so registering an existing id again is not held
  // against the limit.
  const size_t have = size_t(std::count_if(pluginPanels.begin(), pluginPanels.end(), [&](const auto& p) {
    return p->plugin == plugin && p->key != panel->key;
  }));
  PluginBudget_CheckCount(L, have, PLUGIN_MAX_PANELS, "add_panel", "panels");
  lua_getfield(L, 1, "title");
  panel->title = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : id;
  lua_pop(L, 1);
  panel->dock = slot_of(field_str(L, "dock"));
  lua_getfield(L, 1, "open");
  // An absent open field means open.
  panel->open = lua_isnil(L, -1) || lua_toboolean(L, -1);
  lua_pop(L, 1);
  panel->draw = luaL_ref(L, LUA_REGISTRYINDEX);  // the draw function on top
  for (size_t i = 0; i < pluginPanels.size(); ++i) {
    if (pluginPanels[i]->key != panel->key) continue;
    // A re-registered panel keeps the open state the user left it in, rather than the one in the
    // table.
    panel->open = pluginPanels[i]->open;
    pluginPanels.erase(pluginPanels.begin() + std::ptrdiff_t(i));
    break;
  }
  pluginPanels.push_back(std::move(panel));
  return 0;
}

int api_show_panel(lua_State* L) {
  Plugin* plugin = PluginAPI_PluginOf(L);
  const std::string id = luaL_checkstring(L, 1);
  // A missing second argument means show.
  const bool open = lua_isnoneornil(L, 2) || lua_toboolean(L, 2);
  if (!plugin) return 0;
  const std::string key = "plugin." + plugin_id(plugin) + "." + id;
  for (const auto& p : pluginPanels) {
    if (p->key != key) continue;
    p->open = open;
    // Focus is set only when opening, so the panel comes to the front.
    p->focus = open;
  }
  return 0;
}

void PluginPanels_OpenUi(lua_State* L) {
  const luaL_Reg fns[] = {{"text", ui_text},         {"dim", ui_dim},
                          {"separator", ui_separator}, {"same_line", ui_same_line},
                          {"spacing", ui_spacing},   {"width", ui_width},
                          {"button", ui_button},     {"selectable", ui_selectable},
                          {"checkbox", ui_checkbox}, {"input", ui_input},
                          {"slider", ui_slider},     {"drag", ui_drag},
                          {"combo", ui_combo},       {"tree_node", ui_tree_node},
                          {"tree_pop", ui_tree_pop}, {"tooltip", ui_tooltip},
                          {"begin_table", ui_begin_table}, {"next_cell", ui_next_cell},
                          {"end_table", ui_end_table}};
  lua_createtable(L, 0, int(std::size(fns)));
  for (const luaL_Reg& r : fns) {
    lua_pushcfunction(L, r.func);
    lua_setfield(L, -2, r.name);
  }
}

// Expects the draw function on top of the plugin's stack; when the budget is spent it is popped
// unrun and counted as a success.
bool PluginUi_Call(EditorState* state, Plugin* plugin, std::string_view label, std::string_view key, Plugin_Push push) {
  // The plugin's drawing time of this frame is used up: not drawn this frame.
  if (!PluginBudget_DrawBegin(plugin)) {
    lua_pop(plugin->lua->L, 1);
    return true;
  }
  // The outer key and scopes are saved so that a draw nested in another cannot see, pop or close
  // the outer draw's scopes; both are restored afterwards.
  const std::string outer = pluginDrawing;
  std::vector<char> outerScopes;
  outerScopes.swap(openScopes);
  pluginDrawing = std::string(key);
  const bool ok = Plugin_Call(state, plugin, 0, 0, label, push);
  // Whatever the draw left open, innermost first.
  for (auto it = openScopes.rbegin(); it != openScopes.rend(); ++it) {
    if (*it == 't') ImGui::TreePop();
    else ImGui::EndTable();
  }
  openScopes.swap(outerScopes);
  pluginDrawing = outer;
  PluginBudget_DrawEnd();
  return ok;
}

void PluginPanels_Render(EditorState* state) {
  for (size_t i = 0; i < pluginPanels.size(); ++i) {
    Plugin_Panel* p = pluginPanels[i].get();
    if (!p->open) {
      if (p->docked) undock(p);
      continue;
    }
    // A panel whose plugin is not running stays open but is not drawn.
    if (!plugin_runs(p->plugin)) continue;
    const std::string name = window_name(*p);
    // Host ids are indexed by slot; 0 means the slot has no host.
    const uint32_t hostId = GlobalDock.dockIds[int(p->dock)];
    if (p->dock != Dock_Slot::Float && hostId != 0 && !p->docked) {
      if (!GlobalDock.space.leaf_of(name)) {
        GlobalDock.space.dock_window(name, hostId);
        // Its tabs must show, or the host's own window could not be reached.
        if (Dock_Node* leaf = GlobalDock.space.get(hostId))
          leaf->flags &= ~(DOCK_NODE_NO_TAB_BAR | DOCK_NODE_HIDDEN_TAB_BAR);
      }
      // Focus selects the newly placed tab below.
      p->focus = true;
    }
    p->docked = GlobalDock.space.leaf_of(name) != nullptr;
    bool visible = false;
    const bool docked = p->docked;
    if (docked) {
      if (p->focus) GlobalDock.space.select(name);
      p->focus = false;
      visible = Dock_BeginPanel(&GlobalDock, name.c_str(), GlobalSettings.show_tab_bars);
      if (!visible) continue;  // another tab of its host is shown: nothing to end
    } else {
      ImGui::SetNextWindowSize(ImVec2(320, 400), ImGuiCond_FirstUseEver);
      if (p->focus) ImGui::SetNextWindowFocus();
      p->focus = false;
      // The title bar's close button clears open, and the next frame undocks nothing since the
      // window floats.
      visible = ImGui::Begin(name.c_str(), &p->open);
    }
    if (visible) {
      ImGui::PushID(p->key.c_str());
      Drive_Window(p->key);
      lua_State* L = p->plugin->lua->L;
      const auto start = std::chrono::steady_clock::now();
      lua_rawgeti(L, LUA_REGISTRYINDEX, p->draw);
      // Copied out, since the draw may destroy the record (a plugin that reloads or removes its
      // panels).
      Plugin* plugin = p->plugin;
      const std::string id = p->id;
      const bool ok = PluginUi_Call(state, plugin, "panel " + id, p->key, [](lua_State* ls) { lua_getglobal(ls, "ui"); });
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ImGui::PopID();
      // Touches p only while it is still the record in slot i; logs once per record, and never for
      // a failed draw.
      if (i < pluginPanels.size() && pluginPanels[i].get() == p && ok && ms > SLOW_DRAW_MS && !p->warned) {
        p->warned = true;
        plugin_log(plugin, Text_Format("panel %s took %.1f ms to draw (keep draw cheap: it runs every frame)",
                                       id.c_str(), ms));
      }
    }
    if (docked) Dock_EndPanel();
    else ImGui::End();
    // The draw may have changed the list (a plugin that fails, reloads or
    // removes its panels; `p` may be gone): the record that moved into this
    // slot is not skipped. (At slot 0 the index wraps and the loop's step
    // brings it back to 0.)
    if (i < pluginPanels.size() && pluginPanels[i].get() != p) --i;
  }
}

void PluginPanels_ViewMenu() {
  if (pluginPanels.empty()) return;
  // Registered as "menu:View/Plugins" and "menu:View/Plugins/<title>".
  if (!Drive_BeginMenu("Plugins")) return;
  for (size_t i = 0; i < pluginPanels.size(); ++i) {
    Plugin_Panel* p = pluginPanels[i].get();
    // "##key" keeps menu items with the same title distinct.
    const std::string label = p->title + "##" + p->key;
    if (Drive_MenuItem(label.c_str(), nullptr, p->open)) {
      p->open = !p->open;
      p->focus = p->open;
    }
  }
  Drive_EndMenu();
}

bool PluginPanels_IsOpen(std::string_view key) {
  for (const auto& p : pluginPanels)
    if (p->key == key) return p->open;
  return false;
}

void PluginPanels_Show(std::string_view key) {
  for (const auto& p : pluginPanels) {
    if (p->key != key) continue;
    p->open = true;
    p->focus = true;
  }
}

void PluginPanels_Forget(const Plugin* plugin) {
  // Walks backwards so that erasing leaves the unvisited indexes valid; the tab is taken out
  // before the record, and with it the window name, is gone.
  for (size_t i = pluginPanels.size(); i-- > 0;) {
    if (pluginPanels[i]->plugin != plugin) continue;
    if (pluginPanels[i]->docked) undock(pluginPanels[i].get());
    pluginPanels.erase(pluginPanels.begin() + std::ptrdiff_t(i));
  }
}
