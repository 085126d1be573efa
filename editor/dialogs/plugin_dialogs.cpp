/*
 * Draws, in a fixed order each frame, the project trust prompt, a per-plugin permission prompt,
 * and the front entry of the plugins' dialog queue, which is a confirm or a text prompt. Answers
 * go to Plugins_SetTrust, to Plugins_AnswerPermissions, or to a Lua callback kept in the registry,
 * which PluginDialog_Answer calls and then releases. The permission prompt waits while the trust
 * prompt is asked and while any other popup is open. A queued dialog leaves the queue before its
 * answer is delivered, and plugins are looked up in the owned list before their pointers are used.
 */
#include "editor/dialogs/plugin_dialogs.h"

#include <imgui.h>
#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/shell/icons.h"
#include "editor/drive/test_drive.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/settings/plugin_switches.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/script/script_manager.h"

namespace {

// Centres the next window on the main viewport the first frame it appears.
void centre_on_appearing() {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// Asked and not answered yet: the prompt stays until a button answers it,
// even when another window takes the focus meanwhile.
bool trustAsked = false;

void trust_prompt(EditorState* state) {
  constexpr const char* POPUP = "Project Plugins###PluginTrust";
  // The one-shot request becomes trustAsked, which stays set until a button answers.
  if (GlobalPlugins.trustPromptPending) {
    GlobalPlugins.trustPromptPending = false;
    trustAsked = true;
  }
  // Opened again on any frame it is not open while still asked.
  if (trustAsked && !ImGui::IsPopupOpen(POPUP)) ImGui::OpenPopup(POPUP);
  centre_on_appearing();
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  Drive_Window("plugins.trust");
  UI_DimText("This project has editor plugins - code that runs in this editor:");
  for (const auto& owned : GlobalPlugins.plugins) {
    const Plugin& p = *owned;
    if (!Plugin_IsProjectPlugin(state, p)) continue;
    // Each project plugin's line lists its program and network permissions.
    std::string note = (p.permissions & PLUGIN_RUNS_PROGRAMS) ? "  - runs programs" : "";
    if (p.permissions & PLUGIN_USES_NETWORK) note = Text_Format("%s  - uses the network", note.c_str());
    ImGui::BulletText("%s %s%s", p.name.c_str(), p.version.c_str(), note.c_str());
    if (!p.description.empty()) {
      ImGui::Indent();
      UI_DimText(p.description);
      ImGui::Unindent();
    }
  }
  UI_DimText("Only allow them if you trust where the project comes from.");
  UI_DimText("(Remembered for this project; Settings > Plugins can change it.)");
  ImGui::Dummy(ImVec2(0, 4));
  // Both answers clear trustAsked, which also lets the permission prompt run again.
  if (UI_PrimaryButton("Allow", "plugins.trust.allow")) {
    Plugins_SetTrust(state, true);
    trustAsked = false;
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::IsItemHovered()) UI_Tooltip("Run this project's plugins (now and next time)");
  ImGui::SameLine();
  if (UI_Button("Don't Allow", "plugins.trust.block")) {
    Plugins_SetTrust(state, false);
    trustAsked = false;
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::IsItemHovered()) UI_Tooltip("Don't run them (Settings > Plugins can allow them later)");
  ImGui::EndPopup();
}

// A trusted project's plugin asks for permissions it was not allowed (a new
// plugin, or one asking for more): one prompt per plugin, naming it and what
// it asks for; the answer is about that plugin alone.
void permission_prompt(EditorState* state) {
  constexpr const char* POPUP = "Plugin Permissions###PluginPermissions";
  // Nothing is asked while the trust prompt waits; Plugins_PermissionAsk picks the plugin to ask
  // about.
  Plugin* plugin = trustAsked ? nullptr : Plugins_PermissionAsk(state);
  if (!plugin) return;
  if (!ImGui::IsPopupOpen(POPUP)) {
    // Asked once nothing else is open: opening it would close another
    // popup (a plugin's question, a menu).
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
    ImGui::OpenPopup(POPUP);
  }
  centre_on_appearing();
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  Drive_Window("plugins.permissions");
  UI_DimText(Plugins_PermissionHeading(*plugin));
  const std::vector<std::string> lines = Plugins_PermissionLines(*plugin);
  // The first line is the plugin's own bullet; the rest are indented under its description.
  ImGui::BulletText("%s", lines[0].c_str());
  ImGui::Indent();
  if (!plugin->description.empty()) UI_DimText(plugin->description);
  for (size_t i = 1; i < lines.size(); ++i) ImGui::BulletText("%s", lines[i].c_str());
  ImGui::Unindent();
  UI_DimText("Only allow it if you trust where it comes from.");
  UI_DimText("(Don't Allow turns this plugin off; Settings > Plugins can turn it on again.)");
  ImGui::Dummy(ImVec2(0, 4));
  int answer = -1;
  if (UI_PrimaryButton("Allow", "plugins.permissions.allow")) answer = 1;
  if (ImGui::IsItemHovered()) UI_Tooltip("Let this plugin do this (now and next time)");
  ImGui::SameLine();
  if (UI_Button("Don't Allow", "plugins.permissions.block")) answer = 0;
  if (ImGui::IsItemHovered()) UI_Tooltip("Turn this plugin off; the project's other plugins go on");
  if (answer >= 0) {
    ImGui::CloseCurrentPopup();
    // The popup is closed before the answer is passed on.
    Plugins_AnswerPermissions(state, plugin, answer == 1);
  }
  ImGui::EndPopup();
}

// True only when the plugin has a Lua holder and that holder has a state.
bool has_lua(const Plugin* plugin) { return plugin->lua != nullptr && plugin->lua->L != nullptr; }

// Dialogs keep a raw Plugin pointer, so it is matched against the owned list before use; this is a
// linear scan.
bool plugin_alive(const Plugin* plugin) {
  for (const auto& owned : GlobalPlugins.plugins)
    if (owned.get() == plugin) return true;
  return false;
}

// The question, wrapped to a width that fits the window; one taller than
// half the window scrolls in a box of that height.
void question(const std::string& text) {
  const ImVec2 view = ImGui::GetMainViewport()->WorkSize;
  // 36 font heights wide, limited to the viewport width minus 80, and never under 120. Example: a
  // 16-pixel font gives 576, or 420 in a 500-pixel viewport.
  const float width = std::max(120.0f, std::min(ImGui::GetFontSize() * 36, view.x - 80));
  const float height = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, width).y;
  // The scroll limit is half the viewport height, but never less than four lines.
  const float most = std::max(ImGui::GetTextLineHeight() * 4, view.y / 2);
  const bool scrolls = height > most;
  if (scrolls) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The box adds the scrollbar and both paddings, so the wrapped text keeps its full width.
    ImGui::BeginChild("##question", ImVec2(width + style.ScrollbarSize + style.WindowPadding.x * 2, most),
                      ImGuiChildFlags_None);
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  if (scrolls) ImGui::EndChild();
  Drive_Item("plugin.dialog.question");  // the text, or the box it scrolls in
}

void plugin_dialog(EditorState* state) {
  if (GlobalPlugins.dialogs.empty()) return;
  Plugin_Dialog& d = *GlobalPlugins.dialogs.front();
  // The "###" ID is fixed, so the title can show the plugin's name or "Plugin" while the popup
  // stays the same.
  const std::string title =
      Text_Format("%s###PluginDialog", plugin_alive(d.plugin) ? d.plugin->name.c_str() : "Plugin");
  // Opened only once per dialog, on its first frame.
  if (!d.opened) {
    d.opened = true;
    ImGui::OpenPopup(title.c_str());
  }
  centre_on_appearing();
  if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  Drive_Window("plugin.dialog");
  question(d.text);
  bool accepted = false, refused = false;
  if (d.kind == Plugin_DialogKind::Prompt) {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(360);
    // In a prompt, Enter in the field accepts; in a confirm, Enter anywhere accepts.
    accepted = ImGui::InputText("##plugin_prompt", d.input, sizeof d.input, ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("plugin.dialog.input");
  } else if (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)) {
    accepted = true;
  }
  if (UI_PrimaryButton("OK", "plugin.dialog.ok")) accepted = true;
  ImGui::SameLine();
  if (UI_Button("Cancel", "plugin.dialog.cancel")) refused = true;
  // Escape refuses, with key repeat allowed.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) refused = true;
  // A plugin that keeps asking can always be stopped from its own dialog.
  bool stop = false;
  if (plugin_alive(d.plugin)) {
    ImGui::SameLine();
    stop = UI_Button("Stop Plugin", "plugin.dialog.stop");
    if (ImGui::IsItemHovered())
      UI_Tooltip(Text_Format("Stop %s and switch it off (Settings > Plugins switches it on again)",
                             d.plugin->name.c_str()));
  }
  // The popup ends before the answer runs. Stop wins over accept and refuse.
  if (accepted || refused || stop) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (stop) PluginDialog_StopPlugin(state);
    else PluginDialog_Answer(state, accepted);
    return;
  }
  ImGui::EndPopup();
}

}  // namespace

void PluginDialog_Answer(EditorState* state, bool accepted) {
  if (GlobalPlugins.dialogs.empty()) return;
  // The dialog leaves the queue before its callback runs, so any dialog the callback queues goes
  // behind the others.
  std::unique_ptr<Plugin_Dialog> d = std::move(GlobalPlugins.dialogs.front());
  GlobalPlugins.dialogs.erase(GlobalPlugins.dialogs.begin());
  const std::string input = d->input;
  Plugin* plugin = d->plugin;
  // When the plugin is gone or has no Lua state, the dialog is dropped without a call.
  if (!plugin_alive(plugin) || !has_lua(plugin)) return;
  lua_State* L = plugin->lua->L;
  if (plugin->state == Plugin_State::Running) {
    // Pushes the stored callback. The lambda pushes its one argument: a boolean for a confirm, the
    // typed text when a prompt is accepted, and nil when it is refused.
    lua_rawgeti(L, LUA_REGISTRYINDEX, d->callbackRef);
    const Plugin_DialogKind kind = d->kind;
    Plugin_Call(state, plugin, 0, 0, "dialog callback", [&](lua_State* ls) {
      if (kind == Plugin_DialogKind::Confirm) lua_pushboolean(ls, accepted);
      else if (accepted) lua_pushlstring(ls, input.data(), input.size());
      else lua_pushnil(ls);
    });
  }
  // Checked again after the call, so the reference is released only while a Lua state remains,
  // whether or not the callback ran.
  if (has_lua(plugin)) luaL_unref(L, LUA_REGISTRYINDEX, d->callbackRef);
}

void PluginDialog_StopPlugin(EditorState* state) {
  if (GlobalPlugins.dialogs.empty()) return;
  Plugin* plugin = GlobalPlugins.dialogs.front()->plugin;
  // The dialog is erased before the plugin is switched off.
  GlobalPlugins.dialogs.erase(GlobalPlugins.dialogs.begin());
  if (!plugin_alive(plugin)) return;
  // Its other dialogs go with its registrations.
  Plugin_SetOff(state, plugin, true);
}

void PluginDialogs_Render(EditorState* state) {
  // The trust prompt runs first, so a trust request seen this frame already holds back the
  // permission prompt.
  trust_prompt(state);
  permission_prompt(state);
  plugin_dialog(state);
}
