/*
 * Loads, saves and applies the editor settings held in GlobalSettings. Editor_LoadSettings starts
 * from defaults and reads the INI file at the path; if that file cannot be read, it reads the same
 * path with ".json" in place of ".ini". INI text is split by ini_lines, gathered into sections and
 * read key by key, with a fallback for the former single [editor] section. settings_to_ini quotes
 * keys and values where needed, so ini_lines reads back what it wrote. Editor_SaveSettings needs
 * the settingsPath that loading records, and Editor_ApplySettings pushes the values into ImGui,
 * the editor state, the keymap and the theme.
 */
#include "editor/shell/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory_resource>
#include <string_view>

#include <imgui.h>

#include "editor/shell/code_actions.h"
#include "editor/shell/editor_state.h"
#include "engine/base/json.h"
#include "engine/base/numbers.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "lib/text/hex.h"
#include "lib/text/paths.h"

Editor_Settings GlobalSettings;
std::string settingsPath;

namespace {

std::string trimmed_copy(std::string_view s) { return std::string(Text_Trim(s)); }

bool parse_float(const std::string& v, float* out) {
  char* end = nullptr;
  const float f = std::strtof(v.c_str(), &end);
  // The whole string must parse: "1.5x" fails and leaves the field as it was. The empty test is
  // needed because strtof leaves end at the terminator of an empty string.
  if (v.empty() || *end != '\0') return false;
  *out = f;
  return true;
}

// The text is parsed as a float first, so "3.0" and "1e2" are also accepted as integer settings.
bool parse_int(const std::string& v, int* out) {
  float f = 0;
  if (!parse_float(v, &f)) return false;
  *out = Float_ToInt32Saturated(f);
  return true;
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

// Fields whose keys are missing or have the wrong JSON type keep their current values. The parsed
// tree lives in `memory` and is freed when the function returns.
void settings_from_json(const std::string& text, Editor_Settings* s) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (root == nullptr || root->kind != JsonKind::Object) return;
  double n = 0;
  if (Json_GetNumber(root, "ui_scale", &n)) s->ui_scale = float(n);
  if (Json_GetNumber(root, "autosave_minutes", &n)) s->autosave_minutes = int(n);
  if (Json_GetNumber(root, "grid_size", &n)) s->grid_size = float(n);
  if (Json_GetNumber(root, "code_font_size", &n)) s->font_size = float(n);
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
  // The list is replaced only when the array is present; its items that are not strings are
  // skipped.
  if (const JsonValue* recent = Json_Get(root, "recent_projects"); recent && recent->kind == JsonKind::Array) {
    s->recent_projects.clear();
    for (const JsonValue& item : *recent) {
      if (item.kind == JsonKind::String) s->recent_projects.emplace_back(item.String());
    }
  }
  // "keymap": an action id to an array of at most three chord texts.
  if (const JsonValue* keymap = Json_Get(root, "keymap"); keymap && keymap->kind == JsonKind::Object) {
    s->keymap.clear();
    for (uint32_t i = 0; i < keymap->Length(); ++i) {
      const JsonMember& entry = keymap->Members()[i];
      if (entry.value.kind != JsonKind::Array) continue;
      std::array<Chord, 3> chords{};
      int slot = 0;
      for (const JsonValue& item : entry.value) {
        Chord chord;
        // An invalid chord takes no slot, and chords after the third are dropped. Unused slots
        // stay value-initialized, and an entry with no valid chords still replaces the binding.
        if (slot < 3 && item.kind == JsonKind::String && Chord_Parse(item.String(), &chord)) chords[size_t(slot++)] = chord;
      }
      s->keymap[std::string(entry.key)] = chords;
    }
  }
}

// A quoted key or value as a string literal with backslash escapes; false
// when it is not one (it is then kept as written).
bool unquote(const std::string& text, std::string* out) {
  // Both ends must be the same quote character, single or double.
  if (text.size() < 2 || (text[0] != '"' && text[0] != '\'') || text.back() != text[0]) return false;
  std::string value;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    // An unescaped quote inside fails the whole literal, so "a"b" is kept exactly as written.
    if (c == text[0]) return false;  // the literal ends before the text does
    if (c == '\\') {
      // A backslash directly before the closing quote has nothing to escape, so the literal fails.
      if (++i >= text.size() - 1) return false;  // the closing quote escaped
      switch (text[i]) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '0': c = '\0'; break;
        case '\\': case '"': case '\'': c = text[i]; break;
        case 'x': {
          // Two hexadecimal digits: any other control character.
          if (i + 2 >= text.size() - 1) return false;
          const int hi = Hex_Value(text[i + 1]), lo = Hex_Value(text[i + 2]);
          if (hi < 0 || lo < 0) return false;
          c = char(hi * 16 + lo);
          i += 2;
          break;
        }
        // An escape that is not listed fails the whole literal, not just that character.
        default: return false;
      }
    }
    value += c;
  }
  *out = std::move(value);
  return true;
}

// A value as the file holds it: plain, or double-quoted with backslash
// escapes when reading it back plain would change it (a leading quote,
// blanks at either end, or a control character, which would end the line).
std::string quoted(std::string_view value);

std::string ini_value(std::string_view value) {
  bool quote = !value.empty() && (value[0] == '"' || value[0] == '\'' || Text_Trim(value).size() != value.size());
  // DEL (0x7f) is quoted along with the control bytes below 0x20.
  for (char c : value) quote = quote || (unsigned char)c < 0x20 || c == 0x7f;
  return quote ? quoted(value) : std::string(value);
}

// A key as the file holds it: quoted as a value would be, and also when it
// holds "=" (the line would split there), is empty, or starts a section or a
// comment.
std::string ini_key(std::string_view key) {
  const bool quote = key.empty() || key.find('=') != std::string_view::npos || key[0] == '[' || key[0] == ';';
  return quote ? quoted(key) : ini_value(key);
}

// Double-quoted with backslash escapes.
std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        // Other control bytes become two lowercase hex digits, which unquote reads back through
        // Hex_Value.
        if ((unsigned char)c < 0x20 || c == 0x7f) out += Text_Format("\\x%02x", unsigned((unsigned char)c));
        else out += c;
    }
  }
  return out + "\"";
}

// The file's sections: name to keys, a later key replacing an earlier one.
using Ini_Sections = std::map<std::string, std::map<std::string, std::string>>;

// One key line, together with the section in effect when it was read.
struct Ini_Line {
  std::string section, key, value;
};

std::vector<Ini_Line> ini_lines(const std::string& text) {
  std::vector<Ini_Line> lines;
  std::string section;
  size_t at = 0;
  // The `<=` also visits a last line that has no newline; at then moves past the end, which ends
  // the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + at, end - at);
    at = end + 1;
    // Lines ending in CRLF lose their carriage return before trimming.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string line = trimmed_copy(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" takes the rest of the line, so "[code" names the section "code".
      section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      continue;
    }
    size_t eq = std::string::npos;
    if (line[0] == '"' || line[0] == '\'') {
      // A quoted key: the "=" after its closing quote.
      size_t close = 1;
      while (close < line.size() && line[close] != line[0]) close += line[close] == '\\' ? 2 : 1;
      if (close < line.size()) {
        const size_t next = line.find_first_not_of(" \t", close + 1);
        // The "=" must be the next non-blank character after the closing quote; otherwise the line
        // falls through to the plain-key rule.
        if (next != std::string::npos && line[next] == '=') eq = next;
      }
    }
    if (eq == std::string::npos) {
      // A plain key, as every key was once written: up to " =".
      eq = line.find(" =");
      const size_t quote = line.find('"');
      // " =" is preferred, so "path = a=b" splits into "path" and "a=b". When a quote comes before
      // the " =", as in k="x = y", the first "=" is used, giving the key k and the value x = y.
      if (eq == std::string::npos || (quote != std::string::npos && quote > 0 && quote < eq)) eq = line.find('=');
      else eq += 1;
    }
    // A line with no "=" is dropped.
    if (eq == std::string::npos) continue;
    Ini_Line l{section, trimmed_copy(std::string_view(line).substr(0, eq)), trimmed_copy(std::string_view(line).substr(eq + 1))};
    // Any key or value that forms a literal is unquoted, which is why ini_value quotes values that
    // begin with a quote.
    for (std::string* part : {&l.key, &l.value}) {
      std::string plain;
      if (unquote(*part, &plain)) *part = std::move(plain);
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

const std::string* find_key(const Ini_Sections& ini, const char* section, const std::string& key) {
  const auto s = ini.find(section);
  if (s == ini.end()) return nullptr;
  const auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

// The read_* helpers leave the field unchanged when the key is missing or its value does not
// parse.
void read_float(const Ini_Sections& ini, const char* section, const char* key, float* field) {
  if (const std::string* v = find_key(ini, section, key)) parse_float(*v, field);
}
void read_int(const Ini_Sections& ini, const char* section, const char* key, int* field) {
  if (const std::string* v = find_key(ini, section, key)) parse_int(*v, field);
}
void read_bool(const Ini_Sections& ini, const char* section, const char* key, bool* field) {
  // A present value other than "1", "yes" or "true" sets the flag to false.
  if (const std::string* v = find_key(ini, section, key)) *field = *v == "1" || *v == "yes" || *v == "true";
}
void read_text(const Ini_Sections& ini, const char* section, const char* key, std::string* field) {
  // An empty value leaves the field as it was.
  if (const std::string* v = find_key(ini, section, key); v && !v->empty()) *field = *v;
}

// A member pointer lets one table drive both reading and writing of the flags.
struct Bool_Key {
  const char* key;
  bool Editor_Settings::*field;
};
// Read from both the [general] section and the former [editor] section.
const Bool_Key GENERAL_FLAGS[] = {
    {"snap_to_grid", &Editor_Settings::snap_to_grid},   {"show_grid", &Editor_Settings::show_grid},
    {"confirm_quit", &Editor_Settings::confirm_quit},   {"show_welcome", &Editor_Settings::show_welcome},
    {"check_updates", &Editor_Settings::check_updates}, {"show_tab_bars", &Editor_Settings::show_tab_bars},
    {"auto_bottom_panel", &Editor_Settings::auto_bottom_panel},
};
const Bool_Key CODE_FLAGS[] = {
    {"insert_spaces", &Editor_Settings::insert_spaces},   {"auto_close_pairs", &Editor_Settings::auto_close_pairs},
    {"format_on_save", &Editor_Settings::format_on_save}, {"lsp_enabled", &Editor_Settings::lsp_enabled},
    {"rainbow_brackets", &Editor_Settings::rainbow_brackets}, {"indent_guides", &Editor_Settings::indent_guides},
    {"soft_wrap", &Editor_Settings::soft_wrap},           {"sticky_scroll", &Editor_Settings::sticky_scroll},
    {"breadcrumbs", &Editor_Settings::breadcrumbs},       {"inlay_hints", &Editor_Settings::inlay_hints},
    {"color_swatches", &Editor_Settings::color_swatches},
};

const char* whitespace_text(Whitespace_Mode mode) {
  // Any mode other than None and All is written as "selection"; on read, unknown text also maps to
  // Selection.
  return mode == Whitespace_Mode::None ? "none" : mode == Whitespace_Mode::All ? "all" : "selection";
}

void read_trust(const Ini_Sections& ini, const char* section, std::map<std::string, bool>* table, bool onlyTrue) {
  const auto s = ini.find(section);
  if (s == ini.end()) return;
  for (const auto& [key, value] : s->second) {
    // In plugins_off only "true" entries are kept, so that table acts as a set of names.
    if (onlyTrue && value != "true") continue;
    (*table)[key] = value == "true";
  }
}

// The former layout: one [editor] section of flat keys, a "recent_project"
// line per entry.
void read_former_layout(const std::vector<Ini_Line>& lines, Editor_Settings* s) {
  // recent_project lines are collected in order into a vector, because a map would keep only the
  // last one.
  Ini_Sections ini;
  std::vector<std::string> recent;
  for (const Ini_Line& l : lines) {
    if (l.section != "editor") continue;
    if (l.key == "recent_project") {
      if (!l.value.empty()) recent.push_back(l.value);
    } else {
      ini["editor"][l.key] = l.value;
    }
  }
  read_float(ini, "editor", "ui_scale", &s->ui_scale);
  read_int(ini, "editor", "autosave_minutes", &s->autosave_minutes);
  read_float(ini, "editor", "grid_size", &s->grid_size);
  read_float(ini, "editor", "code_font_size", &s->font_size);
  read_int(ini, "editor", "tab_width", &s->tab_width);
  for (const Bool_Key& b : GENERAL_FLAGS) read_bool(ini, "editor", b.key, &(s->*b.field));
  for (const Bool_Key& b : CODE_FLAGS) read_bool(ini, "editor", b.key, &(s->*b.field));
  read_text(ini, "editor", "lua_server_path", &s->lua_server_path);
  read_text(ini, "editor", "update_feed_url", &s->update_feed_url);
  read_text(ini, "editor", "release_host", &s->release_host);
  read_text(ini, "editor", "issue_tracker_url", &s->issue_tracker_url);
  // The recent list is replaced only when the old file listed at least one project.
  if (!recent.empty()) s->recent_projects = std::move(recent);
}

}  // namespace

Editor_Settings Editor_DefaultSettings() { return Editor_Settings{}; }

std::string settings_to_ini(const Editor_Settings& s) {
  std::string out = "; Tovek editor settings (Settings in the editor writes this file)\n\n[general]\n";
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(ini_key(key)).append(" = ").append(ini_value(value)).append("\n");
  };
  // Written with two decimals; grid_size and font_size are written with none, so a grid size of
  // 16.4 is saved as "16".
  line("ui_scale", Text_Format("%.2f", double(s.ui_scale)));
  line("autosave_minutes", std::to_string(s.autosave_minutes));
  line("grid_size", Text_Format("%.0f", double(s.grid_size)));
  for (const Bool_Key& b : GENERAL_FLAGS) line(b.key, bool_text(s.*b.field));
  out += "\n[code]\n";
  line("font_size", Text_Format("%.0f", double(s.font_size)));
  line("tab_width", std::to_string(s.tab_width));
  for (const Bool_Key& b : CODE_FLAGS) line(b.key, bool_text(s.*b.field));
  line("show_whitespace", whitespace_text(s.show_whitespace));
  line("lua_server_path", s.lua_server_path);
  out += "\n[tools]\n";
  line("aseprite_path", s.aseprite_path);
  out += "\n[theme]\n";
  line("name", s.theme.name);
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) line(THEME_COLOR_INFO[i].key, theme_color_text(s.theme.colors[i]));
  out += "\n[paths]\n";
  line("import", s.import_dir);
  line("export", s.export_dir);
  line("projects", s.projects_dir);
  const std::pair<const char*, const std::map<std::string, bool>*> tables[] = {
      {"ldtk_trust", &s.ldtk_trust}, {"plugin_trust", &s.plugin_trust}, {"plugins_off", &s.plugins_off}};
  for (const auto& [name, table] : tables) {
    // A table is written only when it has entries; plugins_off entries are always written as
    // "true".
    if (table->empty()) continue;
    out.append("\n[").append(name).append("]\n");
    const bool offList = table == &s.plugins_off;
    for (const auto& [key, value] : *table) line(key, offList || value ? "true" : "false");
  }
  out += "\n[recent_projects]\n";
  // Keys 0 to n-1, which is the sequence the reader looks up.
  for (size_t i = 0; i < s.recent_projects.size(); ++i) line(std::to_string(i), s.recent_projects[i]);
  out += "\n[keymap]\n";
  for (const auto& [id, chords] : s.keymap) {  // std::map: ascending byte order
    std::string text;
    for (const Chord& c : chords) {
      // Chords with key 0 are skipped. An entry with none left is still written with an empty
      // value, and reading it back gives three empty chords.
      if (c.key == 0) continue;
      if (!text.empty()) text += ", ";
      text += Chord_Text(c);
    }
    line(id, text);
  }
  const Editor_Settings defaults;
  // The services section is written only when a value differs from the default, so a file holding
  // only defaults omits it and the built-in values are used on read.
  if (s.update_feed_url != defaults.update_feed_url || s.release_host != defaults.release_host ||
      s.issue_tracker_url != defaults.issue_tracker_url) {
    out += "\n[services]\n";
    line("update_feed_url", s.update_feed_url);
    line("release_host", s.release_host);
    line("issue_tracker_url", s.issue_tracker_url);
  }
  return out;
}

void settings_from_ini(const std::string& text, Editor_Settings* s) {
  const std::vector<Ini_Line> lines = ini_lines(text);
  Ini_Sections ini;
  // A later duplicate key replaces an earlier one.
  for (const Ini_Line& l : lines) ini[l.section][l.key] = l.value;
  // The former layout is used only when [editor] is present and [general] is not. The reads below
  // still take any new-style sections the file also has.
  if (ini.count("editor") && !ini.count("general")) read_former_layout(lines, s);

  read_float(ini, "general", "ui_scale", &s->ui_scale);
  read_int(ini, "general", "autosave_minutes", &s->autosave_minutes);
  read_float(ini, "general", "grid_size", &s->grid_size);
  for (const Bool_Key& b : GENERAL_FLAGS) read_bool(ini, "general", b.key, &(s->*b.field));

  read_float(ini, "code", "font_size", &s->font_size);
  read_int(ini, "code", "tab_width", &s->tab_width);
  for (const Bool_Key& b : CODE_FLAGS) read_bool(ini, "code", b.key, &(s->*b.field));
  if (const std::string* v = find_key(ini, "code", "show_whitespace")) {
    s->show_whitespace = *v == "none" ? Whitespace_Mode::None
                         : *v == "all" ? Whitespace_Mode::All
                                       : Whitespace_Mode::Selection;
  }
  read_text(ini, "code", "lua_server_path", &s->lua_server_path);

  read_text(ini, "tools", "aseprite_path", &s->aseprite_path);

  read_text(ini, "theme", "name", &s->theme.name);
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) {
    ImVec4 color;
    // A color is replaced only when its text parses.
    if (const std::string* v = find_key(ini, "theme", THEME_COLOR_INFO[i].key); v && theme_parse_color(*v, &color))
      s->theme.colors[i] = color;
  }

  read_text(ini, "paths", "import", &s->import_dir);
  read_text(ini, "paths", "export", &s->export_dir);
  read_text(ini, "paths", "projects", &s->projects_dir);

  read_trust(ini, "ldtk_trust", &s->ldtk_trust, false);
  read_trust(ini, "plugin_trust", &s->plugin_trust, false);
  read_trust(ini, "plugins_off", &s->plugins_off, true);

  if (const auto recent = ini.find("recent_projects"); recent != ini.end()) {
    s->recent_projects.clear();
    const size_t n = recent->second.size();
    // Only the keys "0" to "n-1" count, in that order, where n is the number of keys in the
    // section; keys 0 and 2 give just the entry of key 0. Empty entries are skipped.
    for (size_t i = 0; i < n; ++i) {
      const auto entry = recent->second.find(std::to_string(i));
      if (entry != recent->second.end() && !entry->second.empty()) s->recent_projects.push_back(entry->second);
    }
  }

  if (const auto keymap = ini.find("keymap"); keymap != ini.end()) {
    s->keymap.clear();
    for (const auto& [id, value] : keymap->second) {
      std::array<Chord, 3> chords{};
      int slot = 0;
      size_t at = 0;
      // The `<=` visits a trailing empty part, which the check below skips; at most three chords
      // are kept.
      while (slot < 3 && at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        Chord chord;
        const std::string part = trimmed_copy(std::string_view(value).substr(at, comma - at));
        if (!part.empty() && Chord_Parse(part, &chord)) chords[size_t(slot++)] = chord;
        at = comma + 1;
      }
      s->keymap[id] = chords;
    }
  }

  read_text(ini, "services", "update_feed_url", &s->update_feed_url);
  read_text(ini, "services", "release_host", &s->release_host);
  read_text(ini, "services", "issue_tracker_url", &s->issue_tracker_url);
}

void Editor_LoadSettings(const std::string& path) {
  // Recorded even when no file exists, so a later save creates it.
  settingsPath = path;
  // Reset first, so fields the file lacks take their defaults.
  GlobalSettings = Editor_DefaultSettings();
  std::string text;
  if (File_ReadAll(path, &text)) {
    settings_from_ini(text, &GlobalSettings);
    return;
  }
  std::string json_path = path;
  // The JSON fallback applies only to a path ending in ".ini": "/c/editor.ini" becomes
  // "/c/editor.json".
  if (json_path.size() > 4 && json_path.compare(json_path.size() - 4, 4, ".ini") == 0) {
    json_path.replace(json_path.size() - 4, 4, ".json");
    if (File_ReadAll(json_path, &text)) settings_from_json(text, &GlobalSettings);
  }
}

bool Editor_SaveSettings() {
  // False when no load has set the path.
  if (settingsPath.empty()) return false;
  std::error_code ec;
  // An error creating the folder is ignored here; a write that fails because of it is reported
  // below.
  std::filesystem::create_directories(Path_Dir(settingsPath), ec);
  std::string error;
  if (!File_WriteAtomic(settingsPath, settings_to_ini(GlobalSettings), &error)) {
    Log_Warning("Could not write the editor settings %s: %s", settingsPath.c_str(), error.c_str());
    return false;
  }
  return true;
}

void Editor_AddRecentProject(const std::string& path) {
  // Absolute and lexically clean, so one folder is one entry.
  std::string folder = path;
  // A relative path is joined onto the working directory; if that cannot be read, the path stays
  // relative.
  if (folder.empty() || folder[0] != '/') {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) folder = Path_Join(cwd.string(), folder);
  }
  folder = Path_Clean(folder);
  auto& recent = GlobalSettings.recent_projects;
  // Any earlier copy is removed before the path goes to the front, and the list is then cut to
  // EDITOR_RECENT_MAX entries.
  recent.erase(std::remove(recent.begin(), recent.end(), folder), recent.end());
  recent.insert(recent.begin(), folder);
  if (recent.size() > EDITOR_RECENT_MAX) recent.resize(EDITOR_RECENT_MAX);
}

void Editor_ApplySettings(EditorState* state) {
  if (ImGui::GetCurrentContext() != nullptr) {
    // The style is set only when an ImGui context exists, with the scale clamped to 0.75 to 2.0.
    ImGui::GetStyle().FontScaleMain = std::clamp(GlobalSettings.ui_scale, 0.75f, 2.0f);
  }
  state->snapToGrid = GlobalSettings.snap_to_grid;
  // A grid size below 1 is raised to 1.
  state->gridSize = std::max(1.0f, GlobalSettings.grid_size);
  state->showGrid = GlobalSettings.show_grid;
  // A font size of exactly 14 sets the override to 0; any other size is used as the override.
  codeFontOverride = GlobalSettings.font_size == 14.0f ? 0 : GlobalSettings.font_size;
  Actions_ApplyKeymap(GlobalSettings.keymap);
  Theme_Apply(GlobalSettings.theme);
}
