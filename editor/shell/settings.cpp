#include "editor/shell/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory_resource>
#include <sstream>

#include "editor/shell/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"

Editor_Settings GlobalSettings;
std::string settingsPath;

namespace {

std::string trim(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

bool parse_bool(const std::string& v, bool* out) {
  if (v == "true" || v == "1") return *out = true, true;
  if (v == "false" || v == "0") return *out = false, true;
  return false;
}

bool parse_float(const std::string& v, float* out) {
  char* end = nullptr;
  const float f = std::strtof(v.c_str(), &end);
  if (v.empty() || *end != '\0') return false;
  *out = f;
  return true;
}

bool parse_int(const std::string& v, int* out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0') return false;
  *out = int(n);
  return true;
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

void settings_from_json(const std::string& text, Editor_Settings* s) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (root == nullptr || root->kind != JsonKind::Object) return;
  double n = 0;
  if (Json_GetNumber(root, "ui_scale", &n)) s->ui_scale = float(n);
  if (Json_GetNumber(root, "autosave_minutes", &n)) s->autosave_minutes = int(n);
  if (Json_GetNumber(root, "grid_size", &n)) s->grid_size = float(n);
  if (Json_GetNumber(root, "code_font_size", &n)) s->code_font_size = float(n);
  if (Json_GetNumber(root, "tab_width", &n)) s->tab_width = int(n);
  Json_GetBool(root, "snap_to_grid", &s->snap_to_grid);
  Json_GetBool(root, "show_grid", &s->show_grid);
  Json_GetBool(root, "confirm_quit", &s->confirm_quit);
  Json_GetBool(root, "show_welcome", &s->show_welcome);
  Json_GetBool(root, "show_tab_bars", &s->show_tab_bars);
  Json_GetBool(root, "insert_spaces", &s->insert_spaces);
  Json_GetBool(root, "auto_close_pairs", &s->auto_close_pairs);
  Json_GetBool(root, "format_on_save", &s->format_on_save);
  Json_GetBool(root, "lsp_enabled", &s->lsp_enabled);
  std::string_view str;
  if (Json_GetString(root, "lua_server_path", &str)) s->lua_server_path = std::string(str);
  if (const JsonValue* recent = Json_Get(root, "recent_projects"); recent && recent->kind == JsonKind::Array) {
    s->recent_projects.clear();
    for (const JsonValue& item : *recent) {
      if (item.kind == JsonKind::String) s->recent_projects.emplace_back(item.String());
    }
  }
}

}  // namespace

Editor_Settings Editor_DefaultSettings() { return Editor_Settings{}; }

std::string settings_to_ini(const Editor_Settings& s) {
  std::ostringstream out;
  out << "[editor]\n";
  out << "ui_scale = " << s.ui_scale << "\n";
  out << "autosave_minutes = " << s.autosave_minutes << "\n";
  out << "grid_size = " << s.grid_size << "\n";
  out << "snap_to_grid = " << bool_text(s.snap_to_grid) << "\n";
  out << "show_grid = " << bool_text(s.show_grid) << "\n";
  out << "confirm_quit = " << bool_text(s.confirm_quit) << "\n";
  out << "show_welcome = " << bool_text(s.show_welcome) << "\n";
  out << "show_tab_bars = " << bool_text(s.show_tab_bars) << "\n";
  out << "code_font_size = " << s.code_font_size << "\n";
  out << "tab_width = " << s.tab_width << "\n";
  out << "insert_spaces = " << bool_text(s.insert_spaces) << "\n";
  out << "auto_close_pairs = " << bool_text(s.auto_close_pairs) << "\n";
  out << "format_on_save = " << bool_text(s.format_on_save) << "\n";
  out << "lsp_enabled = " << bool_text(s.lsp_enabled) << "\n";
  out << "lua_server_path = " << s.lua_server_path << "\n";
  out << "check_updates = " << bool_text(s.check_updates) << "\n";
  out << "update_feed_url = " << s.update_feed_url << "\n";
  out << "release_host = " << s.release_host << "\n";
  out << "issue_tracker_url = " << s.issue_tracker_url << "\n";
  for (const std::string& p : s.recent_projects) out << "recent_project = " << p << "\n";
  return out.str();
}

void settings_from_ini(const std::string& text, Editor_Settings* s) {
  std::istringstream in(text);
  std::string line;
  bool recent_seen = false;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(std::string_view(t).substr(0, eq));
    const std::string value = trim(std::string_view(t).substr(eq + 1));
    if (key == "ui_scale") parse_float(value, &s->ui_scale);
    else if (key == "autosave_minutes") parse_int(value, &s->autosave_minutes);
    else if (key == "grid_size") parse_float(value, &s->grid_size);
    else if (key == "snap_to_grid") parse_bool(value, &s->snap_to_grid);
    else if (key == "show_grid") parse_bool(value, &s->show_grid);
    else if (key == "confirm_quit") parse_bool(value, &s->confirm_quit);
    else if (key == "show_welcome") parse_bool(value, &s->show_welcome);
    else if (key == "show_tab_bars") parse_bool(value, &s->show_tab_bars);
    else if (key == "code_font_size") parse_float(value, &s->code_font_size);
    else if (key == "tab_width") parse_int(value, &s->tab_width);
    else if (key == "insert_spaces") parse_bool(value, &s->insert_spaces);
    else if (key == "auto_close_pairs") parse_bool(value, &s->auto_close_pairs);
    else if (key == "format_on_save") parse_bool(value, &s->format_on_save);
    else if (key == "lsp_enabled") parse_bool(value, &s->lsp_enabled);
    else if (key == "lua_server_path") s->lua_server_path = value;
    else if (key == "check_updates") parse_bool(value, &s->check_updates);
    else if (key == "update_feed_url" && !value.empty()) s->update_feed_url = value;
    else if (key == "release_host" && !value.empty()) s->release_host = value;
    else if (key == "issue_tracker_url" && !value.empty()) s->issue_tracker_url = value;
    else if (key == "recent_project" && !value.empty()) {
      if (!recent_seen) s->recent_projects.clear();
      recent_seen = true;
      s->recent_projects.push_back(value);
    }
  }
}

void Editor_LoadSettings(const std::string& path) {
  settingsPath = path;
  GlobalSettings = Editor_DefaultSettings();
  std::string text;
  if (File_ReadAll(path, &text)) {
    settings_from_ini(text, &GlobalSettings);
    return;
  }
  std::string json_path = path;
  if (json_path.size() > 4 && json_path.compare(json_path.size() - 4, 4, ".ini") == 0) {
    json_path.replace(json_path.size() - 4, 4, ".json");
    if (File_ReadAll(json_path, &text)) settings_from_json(text, &GlobalSettings);
  }
}

bool Editor_SaveSettings() {
  if (settingsPath.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(Path_Dir(settingsPath), ec);
  std::string error;
  if (!File_WriteAtomic(settingsPath, settings_to_ini(GlobalSettings), &error)) {
    Log_Warning("Could not write the editor settings %s: %s", settingsPath.c_str(), error.c_str());
    return false;
  }
  return true;
}

void Editor_AddRecentProject(const std::string& folder) {
  if (folder.empty()) return;
  auto& recent = GlobalSettings.recent_projects;
  recent.erase(std::remove(recent.begin(), recent.end(), folder), recent.end());
  recent.insert(recent.begin(), folder);
  if (recent.size() > EDITOR_RECENT_MAX) recent.resize(EDITOR_RECENT_MAX);
}

void Editor_ApplySettings(EditorState* state) {
  state->snapToGrid = GlobalSettings.snap_to_grid;
  state->gridSize = std::max(1.0f, GlobalSettings.grid_size);
  state->showGrid = GlobalSettings.show_grid;
}
