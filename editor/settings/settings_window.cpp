/*
 * Runs the modal Settings window on working copies kept in `st`. Settings_Open fills those copies
 * from GlobalSettings and from the project configuration, reread from project.json when that file
 * parses. ProjectSettingsDialog_Render then draws the tabs and pages that edit the copies each
 * frame. settings_save writes project.json and the settings file and applies both to the game and
 * the editor, while Cancel or Escape drops the copies and reapplies the live theme. Folder rows
 * record their string fields each frame in a double-buffered map, so a native folder dialog
 * answering later finds its field by automation id.
 */
#include "editor/settings/settings_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "editor/drive/test_drive.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/native_dialog.h"
#include "editor/settings/project_files.h"
#include "editor/settings/recent_dirs.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/theme.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/input/input.h"
#include "engine/input/accessibility.h"
#include "engine/input/input_bindings.h"
#include "engine/osx/files.h"
#include "engine/project/project_apply.h"
#include "lib/text/paths.h"

// Shared with the page functions in other files through the header's extern; Settings_Open resets
// it before each opening.
Settings_Dialog_State st;
std::string browseTarget;

namespace {

constexpr const char* ICON_GEAR = "\uF013";
// The "###SettingsWindow" part fixes the popup's ImGui id, so the id does not depend on the
// visible "Settings" text.
constexpr const char* SETTINGS_POPUP = "Settings###SettingsWindow";

// The folder rows drawn in the last frame, by automation id; the dialog's
// answer finds its field here.
std::map<std::string, std::string*, std::less<>> folderFields;
// Filled while this frame draws; Render swaps it into folderFields at the start of the next frame,
// so folderFields holds the rows of the frame before. std::less<> lets find() take a string_view
// without building a std::string.
std::map<std::string, std::string*, std::less<>> folderFieldsDrawing;

// Copies into the working settings what changed in the live record while the
// window was open: the Plugins tab's trust and off switches, and what other
// parts of the editor change in place (recent projects, remembered folders,
// the welcome and tab-bar switches, LDtk trust). Save would otherwise put
// back the values of the moment the window opened. Fields a page edits (the
// Code Editor page's switches among them) are the window's own and are not
// copied: that would undo the user's change.
void take_live_fields(Editor_Settings* copy, const Editor_Settings& live) {
  copy->plugin_trust = live.plugin_trust;
  copy->plugins_off = live.plugins_off;
  copy->ldtk_trust = live.ldtk_trust;
  copy->recent_projects = live.recent_projects;
  copy->import_dir = live.import_dir;
  copy->export_dir = live.export_dir;
  copy->projects_dir = live.projects_dir;
  copy->show_welcome = live.show_welcome;
  copy->show_tab_bars = live.show_tab_bars;
}

// The NativeDialog_Open callback. Only the first chosen path is used. browseTarget is cleared
// before the write, so a second answer for the same request does nothing.
void browse_done(EditorState* state, const std::vector<std::string>& paths) {
  if (browseTarget.empty() || paths.empty()) return;
  // The field is looked up by id instead of through a kept pointer, so a row that is no longer
  // drawn cannot be written.
  std::string* target = folder_field_target(browseTarget);
  browseTarget.clear();
  if (target == nullptr) return;  // the window closed or no longer shows the field
  *target = paths.front();
  // Remembered under the Export purpose, the same purpose folder_field passes to Editor_StartDir,
  // so the next Browse can start there.
  Editor_RememberDir(state, Dir_Purpose::Export, paths.front(), true);
}

}  // namespace

// The same flag is handed to BeginPopupModal as its open flag, and Cancel, Escape and a successful
// Save clear it.
bool Settings_IsOpen(const EditorState* state) { return state->settingsRequested; }

void Settings_Open(EditorState* state, int tab) {
  state->settingsRequested = true;
  // Clearing an unfinished shortcut recording and the listening flag keeps keys from being
  // captured when the window opens.
  st.recording.clear();
  st.settings = GlobalSettings;
  // The in-memory project is cloned first. A missing project folder, an unreadable project.json or
  // a parse failure all leave that clone in place.
  st.project = ProjectConfig_Clone(&state->project);
  std::string text;
  ProjectConfig parsed;
  if (!state->projectDir.empty() && File_ReadAll(Path_Join(state->projectDir, "project.json"), &text) &&
      Project_ParseConfig(text, &parsed)) {
    st.project = std::move(parsed);
  }
  // An empty action list is replaced by the defaults, so Save writes at least those actions.
  if (st.project.actions.empty()) st.project.actions = Project_DefaultActionConfigs();
  st.tab = tab;
  // Makes the next Render force-select st.tab once; Render clears the flag after that frame.
  st.selectTab = true;
  st.copiesValid = true;
  st.actionSel = 0;
  st.listening = false;
  // Drops any rows registered before opening, so a dialog answer that arrives now finds no field
  // until rows are drawn again.
  folderFields.clear();
}

// Tab 2 is the Project tab.
void ProjectSettingsDialog_Open(EditorState* state) { Settings_Open(state, 2); }

// Each label gets a 28-pixel Selectable whose ImGui id adds the nav name and index. For example,
// name "general", index 1 and label "Keymap" give "Keymap##nav_general_1", so equal labels in
// different navs do not clash. The automation id is "settings.page:<label>".
void settings_nav(const char* name, const char* const* labels, int count, int* selected) {
  for (int i = 0; i < count; ++i) {
    const std::string label = Text_Format("%s##nav_%s_%d", labels[i], name, i);
    if (ImGui::Selectable(label.c_str(), *selected == i, 0, ImVec2(0, 28))) *selected = i;
    Drive_Item(Text_Format("settings.page:%s", labels[i]));
  }
}

void text_field(std::string_view id, std::string* value, const char* hint) {
  char buffer[256] = {};
  // At most 255 bytes are copied into the zeroed 256-byte buffer, so the last byte stays NUL. A
  // longer value is shown cut, and it is stored cut only once the user edits it, because the value
  // is written back only when InputText reports a change.
  std::memcpy(buffer, value->data(), std::min<size_t>(value->size(), 255));
  ImGui::SetNextItemWidth(-1);
  const std::string label = "##" + std::string(id);
  if (ImGui::InputTextWithHint(label.c_str(), hint, buffer, sizeof buffer)) *value = buffer;
  Drive_Item(id);
}

void check_row(const char* label, const char* id, bool* value, const char* tip) {
  UI_PropLabel(label);
  ImGui::Checkbox(Text_Format("##%s", id).c_str(), value);
  Drive_Item(id);
  if (tip != nullptr) UI_Tooltip(tip);
}

bool clear_button(const char* glyph, const std::string& id, const char* tip, float size) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool pressed = ImGui::Button((std::string(glyph) + "##" + id).c_str(), ImVec2(size, size));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  UI_Tooltip(tip);
  return pressed;
}

std::string* folder_field_target(std::string_view id) {
  const auto it = folderFields.find(id);
  return it == folderFields.end() ? nullptr : it->second;
}

void folder_field(EditorState* state, std::string_view id, std::string* value, const char* hint) {
  char buffer[512] = {};
  // Same scheme as text_field with a 512-byte buffer; 511 bytes are kept.
  std::memcpy(buffer, value->data(), std::min<size_t>(value->size(), 511));
  // Leaves 90 pixels for the 86-pixel Browse button and its 4-pixel gap.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 90);
  const std::string label = "##" + std::string(id);
  if (ImGui::InputTextWithHint(label.c_str(), hint, buffer, sizeof buffer)) *value = buffer;
  Drive_Item(id);
  // Registered every frame the row draws, so browse_done can find it after the next swap.
  folderFieldsDrawing[std::string(id)] = value;
  ImGui::SameLine(0, 4);
  const std::string browseId = std::string(id) + ".browse";
  const std::string button = "Browse...##" + browseId;
  const bool clicked = ImGui::Button(button.c_str(), ImVec2(86, 0));
  Drive_Item(browseId);
  if (!clicked) return;
  browseTarget = std::string(id);
  folderFields[browseTarget] = value;  // the answer may come before the next frame ends
  std::string start = *value;
  // Starts in the field's folder when that folder exists. Otherwise it uses Path_Dir of the
  // project folder, after dropping one trailing slash.
  if (start.empty() || !Path_IsFolder(start)) {
    std::string project = state->projectDir;
    if (!project.empty() && project.back() == '/') project.pop_back();
    start = Path_Dir(project);
  }
  Dialog_Options options;
  options.title = "Output Folder";
  options.folder = true;
  options.startFolder = Editor_StartDir(Dir_Purpose::Export, start);
  NativeDialog_Open(state, options, browse_done);
}

bool settings_save(EditorState* state) {
  // Marks thumbnails stale, invalidates the project file list and marks the Lua project types
  // dirty. It runs once before the write and once after the project is applied.
  auto project_files_changed = [] {
    assetThumbsStale = true;
    Editor_InvalidateProjectFiles();
    Lua_MarkProjectTypesDirty();
  };
  project_files_changed();
  std::string error;
  // On a failed write, nothing is applied: state->project and GlobalSettings stay as they were,
  // and the window stays open.
  if (!File_WriteAtomic(Path_Join(state->projectDir, "project.json"), Project_SerializeToJSON(&st.project), &error)) {
    Editor_Log(state, Editor_LogLevel::Error, "Failed to write %s/project.json", state->projectDir.c_str());
    return false;
  }
  state->project = ProjectConfig_Clone(&st.project);
  const ProjectConfig& config = state->project;
  Physics_SetLayerNames(config.layers);
  if (Game* game = state->game) {
    game->physicsWorld.gravity = config.gravity;
    // A zero or negative virtual width leaves the game's current virtual size unchanged.
    if (config.virtual_width > 0) game->virtualSize = Vector2{config.virtual_width, config.virtual_height};
    game->musicVolume = config.music_volume;
    game->sfxVolume = config.sfx_volume;
    // Input bindings are applied only when the project has actions.
    if (!config.actions.empty()) Project_ApplyInput(game, &config, false);
    Project_ApplyAccessibility(game, &config, false);
  }
  project_files_changed();
  // Global scripts are applied only while no simulation runs.
  if (state->game && !state->simulating) Project_ApplyGlobalScripts(state->game, &config, false);
  // Must come before the assignment below. Otherwise changes made to the live record while the
  // window was open would be overwritten by the copy from opening time.
  take_live_fields(&st.settings, GlobalSettings);
  GlobalSettings = st.settings;
  Editor_ApplySettings(state);
  // A failed settings write only logs a warning; Save still counts as done and the window closes.
  if (!Editor_SaveSettings()) {
    Editor_Log(state, Editor_LogLevel::Warn, "Could not write editor settings to %s", settingsPath.c_str());
  }
  Editor_Log(state, Editor_LogLevel::Info, "Saved settings (startup scene %s)", config.initial_scene.c_str());
  state->settingsRequested = false;
  return true;
}

void ProjectSettingsDialog_Render(EditorState* state) {
  // The rows drawn last frame become the lookup table, and the drawing map starts empty for this
  // frame.
  folderFields.swap(folderFieldsDrawing);
  folderFieldsDrawing.clear();
  // The popup is opened from the request flag, so Settings_Open needs no ImGui context of its own.
  if (state->settingsRequested && !ImGui::IsPopupOpen(SETTINGS_POPUP)) ImGui::OpenPopup(SETTINGS_POPUP);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(940, 640), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 16));
  if (!ImGui::BeginPopupModal(SETTINGS_POPUP, &state->settingsRequested, ImGuiWindowFlags_NoTitleBar)) {
    ImGui::PopStyleVar();
    // While the window is not shown, no field is registered, so a late dialog answer is dropped.
    folderFields.clear();
    return;
  }
  Drive_Window("settings");
  UI_PanelTitle(ICON_GEAR, "Settings", "", 0);
  ImGui::SameLine(0, 8);
  UI_DimText(state->projectDir);
  ImGui::Dummy(ImVec2(0, 4));
  // Reserves the bottom area for the Cancel and Save row.
  const float height = ImGui::GetContentRegionAvail().y - 46 - 40;
  // Escape that ends a recording this frame does not close the window too.
  const bool keysTaken = !st.recording.empty() || st.listening;

  struct Tab_Row {
    const char* icon;
    const char* label;
    const char* id;
  };
  static const Tab_Row TABS[] = {{ICON_GEAR, "General###st_general", "settings.tab:general"},
                                 {ICON_CODE, "Code Editor###st_code", "settings.tab:code"},
                                 {ICON_FOLDER, "Project###st_project", "settings.tab:project"},
                                 {ICON_CODE, "Plugins###st_plugins", "settings.tab:plugins"}};
  if (ImGui::BeginTabBar("##settings_tabs")) {
    for (int i = 0; i < 4; ++i) {
      const ImGuiTabItemFlags flags = st.selectTab && st.tab == i ? ImGuiTabItemFlags_SetSelected : 0;
      const std::string label = Text_Format("%s  %s", TABS[i].icon, TABS[i].label);
      const bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
      Drive_Item(TABS[i].id);
      if (!open) continue;
      // On the forced-selection frame, st.tab is not overwritten by whichever tab ImGui still
      // reports as open.
      if (!st.selectTab) st.tab = i;
      switch (i) {
        case 0: {
          static const char* const PAGES[] = {"Basic", "Keymap", "Theme"};
          ImGui::BeginChild("##gen_nav", ImVec2(170, height));
          settings_nav("general", PAGES, 3, &st.generalPage);
          ImGui::EndChild();
          ImGui::SameLine(0, 16);
          ImGui::BeginChild("##gen_body", ImVec2(0, height));
          if (st.generalPage == 0) settings_general(state);
          else if (st.generalPage == 1) settings_keymap(state);
          else Theme_Editor(&st.settings.theme);
          ImGui::EndChild();
          break;
        }
        case 1:
          ImGui::BeginChild("##code_body", ImVec2(0, height));
          settings_code(state);
          ImGui::EndChild();
          break;
        case 2: settings_project(state, height); break;
        // Tab 3, Plugins.
        default: settings_plugins(state, height); break;
      }
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  st.selectTab = false;

  const ImVec2 size = ImGui::GetWindowSize();
  // Right-aligns the buttons as padding 18 + Save 120 + Cancel 96 + gap 8 from the right edge, and
  // padding 16 + height 32 from the bottom. In a 940 by 640 window they start at x = 698, y = 592.
  ImGui::SetCursorPos(ImVec2(size.x - 18 - 120 - 96 - 8, size.y - 16 - 32));
  const bool cancel = ImGui::Button("Cancel##settings.cancel", ImVec2(96, 32));
  Drive_Item("settings.cancel");
  ImGui::SameLine(0, 8);
  const bool save = UI_PrimaryButton("Save", "settings.save", ImVec2(120, 32));
  // keysTaken was taken before the pages drew, so Escape that ends a recording this frame is
  // ignored. The live checks also ignore Escape when a recording or listening starts this frame.
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, true) && !keysTaken && st.recording.empty() && !st.listening;
  if (cancel || escape) {
    state->settingsRequested = false;
    // Reapplies the saved theme, undoing any theme that was applied while editing.
    Theme_Apply(GlobalSettings.theme);
    ImGui::CloseCurrentPopup();
  } else if (save && settings_save(state)) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  ImGui::PopStyleVar();
}
