#pragma once
// The editor settings: the record, its INI file and the recent projects.
// Holds the keys start-up reads; the settings window adds the rest.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "editor/shell/actions.h"
#include "editor/shell/theme.h"

struct EditorState;

enum class Whitespace_Mode : int { None = 0, Selection = 1, All = 2 };

struct Editor_Settings {
  float ui_scale = 1.0f;
  int autosave_minutes = 0;
  float grid_size = 32.0f;
  bool snap_to_grid = true;
  bool show_grid = true;
  bool confirm_quit = true;
  bool show_welcome = true;
  bool check_updates = true;  // the automatic check at start-up
  bool show_tab_bars = false;
  bool auto_bottom_panel = true;
  float font_size = 14.0f;  // the code editor's
  int tab_width = 4;
  bool insert_spaces = true;
  bool auto_close_pairs = true;
  bool rainbow_brackets = true;
  bool indent_guides = true;
  bool soft_wrap = false;
  bool sticky_scroll = true;
  bool breadcrumbs = true;
  bool inlay_hints = true;
  bool color_swatches = true;
  Whitespace_Mode show_whitespace = Whitespace_Mode::Selection;
  bool format_on_save = false;
  bool lsp_enabled = true;
  std::string lua_server_path;
  std::string aseprite_path;
  Editor_Keymap keymap;
  std::vector<std::string> recent_projects;
  EditorTheme theme = Theme_PresetColors(Theme_Preset::Default);
  std::string import_dir;
  std::string export_dir;
  std::string projects_dir;
  std::map<std::string, bool> ldtk_trust;
  std::map<std::string, bool> plugin_trust;
  std::map<std::string, bool> plugins_off;
  // Where releases and issues live. Written (section "services") only when
  // one differs from its default, so a mirror set by hand survives a save.
  std::string update_feed_url = "https://tovek.dev/api/v1/repos/tovek/tovek/releases?per_page=30";
  std::string release_host = "tovek.dev";  // release pages are opened only on this host, over https
  std::string issue_tracker_url = "https://tovek.dev/code/tovek";  // new issues: <this>/issues/new
};

inline constexpr size_t EDITOR_RECENT_MAX = 10;

extern Editor_Settings GlobalSettings;
// The settings file chosen at start-up.
extern std::string settingsPath;

Editor_Settings Editor_DefaultSettings();
// The settings file's text: a comment line, then the sections general, code,
// tools, theme, paths, the three trust tables when they hold entries,
// recent_projects and keymap, each "key = value" line in a fixed order.
std::string settings_to_ini(const Editor_Settings& s);
// Reads the known sections and keys over `s`; malformed lines, unknown keys
// and values that do not parse are skipped and leave their field alone. A
// file of the former layout (one "[editor]" section) is read too.
void settings_from_ini(const std::string& text, Editor_Settings* s);
// Resets to the defaults and reads the INI file at `path`, else the older
// JSON file beside it (".json" in place of ".ini").
void Editor_LoadSettings(const std::string& path);
// Writes the settings file atomically; false (logged) when it cannot.
bool Editor_SaveSettings();
// Puts the folder, made absolute and cleaned, first among the recent
// projects (no duplicates, at most EDITOR_RECENT_MAX).
void Editor_AddRecentProject(const std::string& folder);
// Makes the settings effective: the GUI font scale (ui_scale within
// 0.75..2), grid and snapping in the editor state, the code editor's font
// size (0 for the built-in 14), the key map on the command table and the
// theme.
void Editor_ApplySettings(EditorState* state);
