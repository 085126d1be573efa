/*
 * Draws the editor's main menu bar from static tables. Each top menu is a flat array in which
 * SUBMENU and END bracket nested levels. has_entries scans a level to decide whether it holds
 * anything, and draw_entries walks the array recursively. It draws only rows whose id Action_Find
 * knows, plus the entries that draw themselves. Separators collapse so that none leads, trails or
 * doubles. Plugin items follow each menu's table, and the bar's height is returned.
 */
#include "editor/shell/main_menu.h"

#include <imgui.h>

#include <string>
#include <vector>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_panels.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/settings.h"
#include "editor/drive/test_drive.h"
#include "editor/services/update_check.h"
#include "editor/shell/workspaces.h"
#include "engine/base/version.h"

// Stores the preset's number as the layout request and names the current workspace after the
// preset, so that name shows checked in the Workspaces menu.
void Menu_ChoosePreset(Dock_Editor* dock, Layout_Preset preset) {
  dock->layoutRequest = int64_t(preset);
  dock->currentWorkspace = LAYOUT_PRESET_NAMES[int(preset)];
}

void Menu_ResetLayout(EditorState* state, Dock_Editor* dock) {
  Menu_ChoosePreset(dock, Layout_Preset::Default);
  Editor_Log(state, Editor_LogLevel::Info, "Layout reset");
}

void Menu_About(EditorState* state) {
  Editor_Log(state, Editor_LogLevel::Info,
             "Tovek Editor %s - third-party notices: THIRD_PARTY_NOTICES.txt in the editor's folder", TOVEK_VERSION);
}

void Menu_SaveWorkspaceAs(Dock_Editor* dock) { Prompt_Open(Prompt_Kind::SaveWorkspace, dock->currentWorkspace.c_str()); }

namespace {

using Own_Entry = void (*)(EditorState*, Dock_Editor*);

// One line of a menu: a command row (with an optional label), a separator, a
// submenu of command rows, or one of the menu's own entries.
struct Menu_Entry {
  // END closes the nearest open SUBMENU; an OWN entry calls `own`, which draws its own rows.
  enum Kind { ACTION, SEPARATOR, SUBMENU, END, OWN } kind;
  const char* id = nullptr;  // the row's id; the submenu's label
  const char* label = nullptr;
  Own_Entry own = nullptr;
};

// Builders for table entries; the fields they leave out stay null.
constexpr Menu_Entry act(const char* id, const char* label = nullptr) { return {Menu_Entry::ACTION, id, label}; }
constexpr Menu_Entry sep() { return {Menu_Entry::SEPARATOR}; }
constexpr Menu_Entry sub(const char* label) { return {Menu_Entry::SUBMENU, label}; }
constexpr Menu_Entry end() { return {Menu_Entry::END}; }
constexpr Menu_Entry own(Own_Entry draw) { return {Menu_Entry::OWN, nullptr, nullptr, draw}; }

void open_recent(EditorState* state, Dock_Editor*) {
  if (!Drive_BeginMenu("Open Recent", !GlobalSettings.recent_projects.empty())) return;
  for (const std::string& path : GlobalSettings.recent_projects) {
    if (Drive_MenuItem(path.c_str())) {
      // Switching projects relaunches the editor on the chosen folder.
      state->pendingProject = path;
      Editor_RequestQuit(state);
    }
  }
  Drive_EndMenu();
}

void workspaces_menu(EditorState* state, Dock_Editor* dock) {
  // The ### part fixes the menu's ImGui id, so changing the shown workspace name does not make it
  // a different menu.
  const std::string label = "Workspaces (" + dock->currentWorkspace + ")###Workspaces";
  if (!Drive_BeginMenu(label.c_str())) return;
  for (int p = 0; p < 4; ++p) {
    if (Drive_MenuItem(LAYOUT_PRESET_NAMES[p], nullptr, dock->currentWorkspace == LAYOUT_PRESET_NAMES[p])) {
      Menu_ChoosePreset(dock, Layout_Preset(p));
    }
  }
  // The list is read once and reused for the load and delete rows, so both show the same names
  // within a frame.
  const std::vector<std::string> saved = Workspaces_List(state);
  if (!saved.empty()) ImGui::Separator();
  for (const std::string& name : saved) {
    if (Drive_MenuItem(name.c_str(), nullptr, dock->currentWorkspace == name)) Workspace_Load(state, dock, name);
  }
  ImGui::Separator();
  if (Drive_MenuItem("Save Workspace As...")) Menu_SaveWorkspaceAs(dock);
  // The && keeps BeginMenu from running, and so needing an EndMenu, when there is nothing to
  // delete.
  if (!saved.empty() && Drive_BeginMenu("Delete Workspace")) {
    for (const std::string& name : saved) {
      if (Drive_MenuItem(name.c_str())) Workspace_Delete(state, name);
    }
    Drive_EndMenu();
  }
  Drive_EndMenu();
}

void reset_layout(EditorState* state, Dock_Editor* dock) {
  if (Drive_MenuItem("Reset Layout")) Menu_ResetLayout(state, dock);
}

void check_updates(EditorState* state, Dock_Editor*) {
  if (Drive_MenuItem("Check for Updates")) UpdateCheck_Start(state, true);
}

void about(EditorState* state, Dock_Editor*) {
  if (Drive_MenuItem("About")) Menu_About(state);
}

// Commands whose service is not in the editor yet have no row and draw
// nothing; a submenu or menu draws only when it holds something.
const Menu_Entry FILE_MENU[] = {
    act("scene.new"), act("code.new_script"), act("file.new_project"), sep(), act("file.open_project"),
    own(open_recent), act("palette.files", "Open File..."), sep(), act("file.save"), act("file.save_as"),
    act("file.save_all"), act("file.revert"), sep(), sub("Export"), act("file.export", ".tovek Package"),
    act("file.export_standalone", "Standalone Game"), act("file.open_web_export", "Open Web Export in Browser"),
    end(), sep(), act("file.settings"), sep(), act("file.quit"),
};
const Menu_Entry EDIT_MENU[] = {
    act("edit.undo"), act("edit.redo"), sep(), act("node.cut"), act("node.copy"), act("node.paste"),
    act("node.duplicate"), act("node.delete"), act("node.rename"), act("node.lock"), act("node.editor_hide"), sep(),
    act("node.add"), act("node.select_all"), act("node.deselect"), sep(), sub("Align"), act("align.left"),
    act("align.center_x"), act("align.right"), act("align.top"), act("align.center_y"), act("align.bottom"),
    act("align.distribute_x"), act("align.distribute_y"), end(),
};
const Menu_Entry VIEW_MENU[] = {
    act("palette.commands"), sep(), act("view.grid", "Grid"), act("view.bounds", "Bounds & Colliders"),
    act("view.camera_frames", "Camera Frames"), act("view.colliders"), act("view.rulers"), act("view.clear_guides"),
    act("view.inspector_help"), sep(), act("view.vision_protanopia"), act("view.vision_deuteranopia"),
    act("view.vision_tritanopia"), sep(), act("view.snap_grid"), act("view.snap_rotation"), act("view.smart_snap"),
    sep(), act("view.frame"), act("view.zoom_in"), act("view.zoom_out"), act("view.reset_zoom"),
    act("view.fit_scene"), act("view.fit_game"), act("view.fit_selection"), sep(), act("view.viewport"),
    act("view.code"), act("view.console"), sep(), own(workspaces_menu), act("view.tab_bars"), own(reset_layout),
};
const Menu_Entry TOOLS_MENU[] = {
    act("tool.select", "Select"), act("tool.move", "Move"), act("tool.rotate", "Rotate"), act("tool.scale", "Scale"),
    act("tool.pan", "Pan"), sep(), act("tool.sprite_slicer"), act("tool.new_plugin"),
};
const Menu_Entry GAME_MENU[] = {
    act("game.play"), act("game.play_scene"), act("game.pause", "Pause"), act("game.step", "Step One Frame"),
    act("game.restart", "Restart"), act("game.stop", "Stop"), act("game.colliders"), sep(), act("game.simulate"),
    sep(), sub("Save Data"), act("game.save_folder", "Open Folder"), act("game.delete_save", "Delete Save Files"),
    end(),
};
const Menu_Entry HELP_MENU[] = {
    act("help.welcome"), act("help.reference"), act("help.level_reference"), act("help.level_shortcuts"),
    act("help.shortcuts"), act("palette.commands"), own(check_updates), sep(), act("help.report_bug"), act("help.crash_folder"),
    own(about),
};

// Whether the entries from `at` up to the end of their level hold a command
// row that exists or an own entry.
template <size_t N>
bool has_entries(const Menu_Entry (&entries)[N], size_t at) {
  // depth counts nested SUBMENUs. An END at depth 0 drops it below 0 and ends the scan, so only
  // the level that starts at `at`, with its nested submenus, is searched. Example: from the entry
  // after sub("Export") in FILE_MENU, the scan sees the three export rows, then END takes depth to
  // -1 and it stops before Settings.
  int depth = 0;
  for (size_t i = at; i < N && depth >= 0; ++i) {
    switch (entries[i].kind) {
      // A row whose id is not registered adds nothing, so a level made only of such rows counts as
      // empty.
      case Menu_Entry::ACTION: if (Action_Find(entries[i].id)) return true; break;
      case Menu_Entry::OWN: return true;
      case Menu_Entry::SUBMENU: ++depth; break;
      case Menu_Entry::END: --depth; break;
      case Menu_Entry::SEPARATOR: break;
    }
  }
  return false;
}

// Draws the entries of one level from `i`; gives the index after it. A
// separator is drawn only between two drawn entries.
template <size_t N>
size_t draw_entries(EditorState* state, Dock_Editor* dock, const Menu_Entry (&entries)[N], size_t i, bool shown) {
  // drew records that something was drawn at this level, and separator holds a pending separator
  // until the next drawn entry. A separator is emitted only between two drawn entries, so none
  // comes first, last or twice.
  bool drew = false, separator = false;
  auto before = [&] {
    if (shown && separator && drew) ImGui::Separator();
    separator = false;
    drew = true;
  };
  for (; i < N; ++i) {
    const Menu_Entry& e = entries[i];
    // END closes this level, and the index past it lets the caller resume after the submenu.
    if (e.kind == Menu_Entry::END) return i + 1;
    if (e.kind == Menu_Entry::SEPARATOR) {
      separator = true;
    } else if (e.kind == Menu_Entry::SUBMENU) {
      bool open = false;
      // An empty submenu, or one inside a hidden level, is still walked with shown false, only to
      // find its END; nothing is drawn and any pending separator stays pending.
      if (shown && has_entries(entries, i + 1)) {
        before();
        open = Drive_BeginMenu(e.id);
        // The call returns the index after END, and the loop's ++i adds one, hence the -1.
        // Example: the Export submenu at 13 with its END at 17 returns 18, so i becomes 17 and
        // then 18. A closed submenu's rows are walked undrawn, and EndMenu runs only if BeginMenu
        // opened it.
        i = draw_entries(state, dock, entries, i + 1, open) - 1;
        if (open) Drive_EndMenu();
      } else {
        i = draw_entries(state, dock, entries, i + 1, false) - 1;
      }
    } else if (shown && (e.kind == Menu_Entry::OWN || Action_Find(e.id))) {
      before();
      if (e.kind == Menu_Entry::OWN) e.own(state, dock);
      else Actions_MenuItem(state, e.id, e.label);
    }
  }
  // The top level runs off the array without an END, so this returns N.
  return i;
}

template <size_t N>
void top_menu(EditorState* state, Dock_Editor* dock, const char* label, const Menu_Entry (&entries)[N]) {
  // A menu with nothing to show gets no entry in the bar. When BeginMenu does not open the menu,
  // nothing below runs, so plugin items appear only inside an open menu.
  if (!has_entries(entries, 0) || !Drive_BeginMenu(label)) return;
  draw_entries(state, dock, entries, 0, true);
  // Plugin panels (View only), then the plugin commands placed in the menu.
  if (std::string_view(label) == "View") PluginPanels_ViewMenu();
  PluginAPI_MenuItems(state, label);
  Drive_EndMenu();
}

}  // namespace

float Editor_DrawMainMenu(EditorState* state, Dock_Editor* dock) {
  // The fixed height is returned when the bar does not begin; otherwise it is the bar window's
  // measured height.
  float height = EDITOR_MENU_BAR_PX;
  // Both style pushes are popped together after the bar, whether or not it began, so the style
  // stack stays balanced.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
  if (ImGui::BeginMainMenuBar()) {
    height = ImGui::GetWindowSize().y;
    top_menu(state, dock, "File", FILE_MENU);
    top_menu(state, dock, "Edit", EDIT_MENU);
    top_menu(state, dock, "View", VIEW_MENU);
    top_menu(state, dock, "Tools", TOOLS_MENU);
    top_menu(state, dock, "Game", GAME_MENU);
    top_menu(state, dock, "Help", HELP_MENU);
    ImGui::EndMainMenuBar();
  }
  ImGui::PopStyleVar(2);
  return height;
}

