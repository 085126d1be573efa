#pragma once
// The editor settings: the record, its INI file and the recent projects.
// Holds the keys start-up reads; the settings window adds the rest.

#include <string>
#include <vector>

struct EditorState;

struct Editor_Settings {
  float ui_scale = 1.0f;
  int autosave_minutes = 0;
  float grid_size = 32.0f;
  bool snap_to_grid = true;
  bool show_grid = true;
  bool confirm_quit = true;
  bool show_welcome = true;
  bool show_tab_bars = false;
  float code_font_size = 14.0f;
  int tab_width = 4;
  bool insert_spaces = true;
  bool auto_close_pairs = true;
  bool format_on_save = false;
  bool lsp_enabled = true;
  std::string lua_server_path;
  std::vector<std::string> recent_projects;
  // Update check and issue pages.
  bool check_updates = true;  // the automatic check at start-up
  std::string update_feed_url = "https://tovek.dev/api/v1/repos/tovek/tovek/releases?per_page=30";
  std::string release_host = "tovek.dev";  // release pages are opened only on this host, over https
  std::string issue_tracker_url = "https://tovek.dev/code/tovek";  // new issues: <this>/issues/new
};

inline constexpr size_t EDITOR_RECENT_MAX = 10;

extern Editor_Settings GlobalSettings;
// The settings file chosen at start-up.
extern std::string settingsPath;

Editor_Settings Editor_DefaultSettings();
// INI text: "key = value" lines, one "recent_project" line per entry.
std::string settings_to_ini(const Editor_Settings& s);
// Reads known keys over `s`; unknown keys and bad values are skipped.
void settings_from_ini(const std::string& text, Editor_Settings* s);
// Resets to the defaults and reads the INI file at `path`, else the older
// JSON file beside it (".json" in place of ".ini").
void Editor_LoadSettings(const std::string& path);
// Writes the settings file atomically; false (logged) when it cannot.
bool Editor_SaveSettings();
// Puts the folder first among the recent projects (no duplicates).
void Editor_AddRecentProject(const std::string& folder);
// Copies grid and snapping settings into the editor state.
void Editor_ApplySettings(EditorState* state);
