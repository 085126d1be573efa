// The Settings window's Plugins tab: the plugins found for the project, the
// project's plugin trust, and each plugin's switch, reload and log. Unlike
// the other pages it changes the live settings and writes them at once.

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "editor/drive/test_drive.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/services/system_run.h"
#include "editor/settings/plugin_switches.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "lib/text/paths.h"

namespace {

void open_folder(EditorState* state, const std::string& folder) { System_Open(state, folder); }

}  // namespace

void settings_plugins(EditorState* state, float height) {
  // Trust is stored under this key in GlobalSettings.plugin_trust and has three states: no entry
  // (not yet decided), true (allowed) and false (blocked).
  const std::string key = Plugins_TrustKey(state);
  const auto trust = GlobalSettings.plugin_trust.find(key);
  const bool allowed = trust != GlobalSettings.plugin_trust.end() && trust->second;
  const char* text = trust == GlobalSettings.plugin_trust.end() ? "This project's plugins haven't been allowed yet."
                     : allowed                                  ? "This project's plugins are allowed to run."
                                                                : "This project's plugins are blocked.";
  UI_DimText(text);
  ImGui::SameLine();
  // Anything other than allowed, including the undecided state, offers Allow. The click passes the
  // opposite of allowed.
  const char* button = allowed ? "Block" : "Allow";
  if (ImGui::Button(Text_Format("%s##plugins.trust.toggle", button).c_str())) Plugins_SetTrust(state, !allowed);
  Drive_Item("plugins.trust.toggle");
  ImGui::SameLine();
  // The rescan hook may be unset, in which case the button does nothing.
  if (ImGui::Button("\uF2F9  Rescan##plugins.rescan") && pluginsRescan) pluginsRescan(state);
  Drive_Item("plugins.rescan");
  UI_Tooltip("Find plugins again (after adding or removing a plugin folder)");
  ImGui::SameLine();
  if (ImGui::Button("\uF07C  User Plugins Folder##plugins.user-folder")) {
    // Without HOME the button does nothing. Otherwise the folder is created first so that there is
    // something to open.
    if (const char* home = std::getenv("HOME")) {
      const std::string folder = Path_Join(home, ".config/tovek_editor/plugins");
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      open_folder(state, folder);
    }
  }
  Drive_Item("plugins.user-folder");
  UI_Tooltip("Plugins here run in every project (one folder each, with a plugin.json)");
  ImGui::Spacing();

  auto& plugins = GlobalPlugins.plugins;
  if (plugins.empty()) {
    UI_DimText(
        "No plugins. A plugin is a folder with a plugin.json and Lua files, in the project's plugins/ folder or the "
        "user plugins folder.");
    return;
  }
  const int n = int(plugins.size());
  // A selection past the end of a shorter list lands on the last plugin. n is at least 1 here
  // because of the empty check above.
  st.pluginSel = std::clamp(st.pluginSel, 0, n - 1);
  // Leaves room under the two children for one framed row plus 8 pixels.
  const float listHeight = height - ImGui::GetFrameHeightWithSpacing() - 8;
  ImGui::BeginChild("##plug_list", ImVec2(220, listHeight), ImGuiChildFlags_Borders);
  for (int i = 0; i < n; ++i) {
    const Plugin& p = *plugins[size_t(i)];
    switch (p.state) {
      case Plugin_State::Running: ImGui::TextColored(UI_SUCCESS, "\uF058"); break;
      case Plugin_State::Failed: ImGui::TextColored(UI_DANGER, "\uF057"); break;
      default: ImGui::TextColored(UI_TEXT_FAINT, "\uF111"); break;
    }
    ImGui::SameLine();
    // The ##plug suffix with the index keeps ImGui ids distinct when two plugins share a name.
    if (ImGui::Selectable(Text_Format("%s##plug%d", p.name.c_str(), i).c_str(), st.pluginSel == i)) st.pluginSel = i;
    Drive_Item(Text_Format("plugins.item:%s", std::string(Plugin_Id(p)).c_str()));
  }
  ImGui::EndChild();
  ImGui::SameLine(0, 16);
  ImGui::BeginChild("##plug_body", ImVec2(0, listHeight));
  Plugin* p = plugins[size_t(st.pluginSel)].get();
  // The bold font is pushed only when it is loaded and popped under the same test, so the push and
  // the pop stay paired.
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD], 0);
  ImGui::Text("%s  %s", p->name.c_str(), p->version.c_str());
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  const bool project = Plugin_IsProjectPlugin(state, *p);
  UI_DimText(Text_Format("%s plugin - %s", project ? "Project" : "User", p->folder.c_str()));
  if (!p->description.empty()) ImGui::TextWrapped("%s", p->description.c_str());
  if (p->permissions != 0) {
    std::string what;
    // Joins the set permission flags into one comma-separated phrase.
    if (p->permissions & PLUGIN_RUNS_PROGRAMS) what = "runs programs";
    if (p->permissions & PLUGIN_USES_NETWORK) what += what.empty() ? "uses the network" : ", uses the network";
    UI_DimText("Permissions: " + what);
  }
  switch (p->state) {
    case Plugin_State::Off: ImGui::TextColored(UI_TEXT_FAINT, "Off"); break;
    case Plugin_State::Blocked: ImGui::TextColored(UI_TEXT_FAINT, "Waiting: this project's plugins aren't allowed"); break;
    case Plugin_State::Running: ImGui::TextColored(UI_SUCCESS, "Running"); break;
    case Plugin_State::Failed:
      ImGui::TextColored(UI_DANGER, "Stopped: %s", p->lastError.c_str());
      break;
  }
  Drive_Item("plugins.state");
  // Any state other than Off counts as enabled, so a blocked or failed plugin shows as ticked.
  // Unticking passes true to Plugin_SetOff, and ticking passes false.
  bool on = p->state != Plugin_State::Off;
  if (ImGui::Checkbox("Enabled##plug_on", &on)) Plugin_SetOff(state, p, !on);
  Drive_Item("plugins.enabled");
  ImGui::SameLine();
  if (ImGui::Button("\uF2F1  Reload##plugins.reload")) Plugin_Reload(state, p);
  Drive_Item("plugins.reload");
  UI_Tooltip("Stop and start it again (saving its files reloads it too)");
  ImGui::SameLine();
  if (ImGui::Button("\uF07C  Open Folder##plugins.folder")) open_folder(state, p->folder);
  Drive_Item("plugins.folder");
  ImGui::SeparatorText("Log");
  ImGui::BeginChild("##plug_log", ImVec2(0, 0), ImGuiChildFlags_Borders);
  // Checks whether the log was at the bottom before drawing the lines, and only then scrolls to
  // the new end. A user who has scrolled up is not pulled back down.
  const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
  for (const std::string& line : p->log) ImGui::TextWrapped("%s", line.c_str());
  if (atEnd) ImGui::SetScrollHereY(1.0f);
  ImGui::EndChild();
  ImGui::EndChild();
}
