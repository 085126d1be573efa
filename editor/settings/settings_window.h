#pragma once
// The modal Settings window: working copies of the editor settings and of the
// project configuration, edited on four tabs (General with Basic, Keymap and
// Theme; Code Editor; Project; Plugins) and written and applied by Save.
// The Plugins tab acts on the live settings at once.

#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/settings.h"
#include "engine/project/project_config.h"

struct EditorState;

struct Settings_Dialog_State {
  int tab = 0;  // 0 General, 1 Code Editor, 2 Project, 3 Plugins
  bool selectTab = false;
  int generalPage = 0;  // 0 Basic, 1 Keymap, 2 Theme
  int projectPage = 0;  // 0 General, 1 Input, 2 Video, 3 Audio, 4 Export, 5 Globals, 6 Accessibility
  int pluginSel = 0;
  Editor_Settings settings;
  ProjectConfig project;
  bool copiesValid = false;
  char keymapFilter[64] = {};
  std::string recording;  // the action whose shortcut is being recorded
  int actionSel = 0;
  char newAction[64] = {};
  bool listening = false;
  int promptFamily = 0;
};

extern Settings_Dialog_State st;

// The folder dialog started by a folder row fills the field with this
// automation id; empty while none is pending. The field is found again by its
// id when the answer comes, so a window reopened meanwhile is never written
// through a stale reference.
extern std::string browseTarget;

// Opens the window on a tab with fresh working copies.
void Settings_Open(EditorState* state, int tab);
void ProjectSettingsDialog_Open(EditorState* state);
// Draws the window; once a frame among the modal dialogs.
void ProjectSettingsDialog_Render(EditorState* state);
// Whether the window is shown.
bool Settings_IsOpen(const EditorState* state);

// The navigation column of a tab with pages.
void settings_nav(const char* name, const char* const* labels, int count, int* selected);
// A one-line text row (at most 255 bytes kept when edited).
void text_field(std::string_view id, std::string* value, const char* hint);
// A folder row with a Browse button asking for an export folder.
void folder_field(EditorState* state, std::string_view id, std::string* value, const char* hint);
// A property row with a check box "##<id>" and an optional tooltip.
void check_row(const char* label, const char* id, bool* value, const char* tip = nullptr);
// A clear square button showing `glyph` dimmed, "<glyph>##<id>", registered
// under `id` with its tooltip; true when pressed.
bool clear_button(const char* glyph, const std::string& id, const char* tip, float size);
// The string a folder row drew under this id in the last frame; nullptr when
// none did.
std::string* folder_field_target(std::string_view id);
// Save: writes project.json and the settings file and applies both.
// False when project.json could not be written (the window stays open).
bool settings_save(EditorState* state);

// The pages, drawn into the current child window.
void settings_general(EditorState* state);
void settings_code(EditorState* state);
void settings_keymap(EditorState* state);
void settings_plugins(EditorState* state, float height);
void settings_project(EditorState* state, float height);

// The Keymap page's parts that need no GUI: an action's chords in effect in
// the working copy, their text, and whether another action of a compatible
// scope already uses `chord` in the command table.
std::array<Chord, 3> keymap_effective(const Editor_Settings& settings, const std::string& id);
std::string keymap_text(const std::array<Chord, 3>& chords);
const Action* keymap_conflict(const Action& action, const Chord& chord);
// Records `chord` as the action's first chord, keeping its slots 1 and 2.
void keymap_record(Editor_Settings* settings, const std::string& id, const Chord& chord);

// The Globals page's name check: empty when the name at `index` is usable.
std::string global_name_problem(const std::vector<Global_Script>& globals, size_t index);
// Appends the global the Add button makes from the project's script list.
void global_add(std::vector<Global_Script>* globals, const std::vector<std::string>& scripts);
// Adds a scene path to the scene list unless it is listed.
void ensure_scene_listed(ProjectConfig* project, const std::string& path);
