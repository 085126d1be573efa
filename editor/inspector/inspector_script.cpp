/*
 * Draws the Script section. A node without a script gets a picker and a New Script button. A node
 * with a script gets its module row, edit and detach buttons, and one row per entry in the
 * instance's property map. Row metadata (group, label, slider range, asset kind, default) comes
 * from the loaded module through Script_PropInfo. Without metadata a row still shows, with a plain
 * widget and no reset unless the widget draws its own. Every edit copies the value, records undo
 * and writes it back through ScriptInstance_SetProperty. Help text comes from the module's tooltip
 * or from "---" comments read through a file cache keyed by modification time.
 */
#include "editor/inspector/inspector_script.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <imgui.h>

#include "editor/code/code_docs.h"
#include "editor/code/code_inspect.h"
#include "editor/drive/drive_query.h"
#include "editor/dialogs/new_script_dialog.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_help.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/inspector_script_lists.h"
#include "editor/inspector/prop_label.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/script/script_manager.h"

namespace fs = std::filesystem;

namespace {

const char* ICON_LAYERS = "\uF5FD";

// nullptr when no game is running; script calls below are given it as it is.
ScriptManager* script_manager(const EditorState* state) {
  return state->game ? &state->game->scriptManager : nullptr;
}

// Escapes quotes and backslashes and writes a newline as the two characters \n. For example, a"b
// becomes "a\"b" with the outer quotes added. Every other character is copied as it is.
std::string script_lua_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

// Everything after the last '/', or the whole path when there is none.
std::string file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void set_value(EditorState* state, ScriptInstance* instance, const std::string& name, const ScriptValue& value) {
  ScriptInstance_SetProperty(instance, name, value, script_manager(state));
}

struct Row {
  std::string name;
  std::string group;
  const ScriptProperty* info = nullptr;
};

}  // namespace

// The path is trimmed and a leading "./" is dropped to match the keys of the module map, so "
// ./scripts/a.lua" looks up "scripts/a.lua". The result points into the loaded module's own
// property list. A missing, null or not-yet-loaded module gives nullptr.
const ScriptProperty* Script_PropInfo(const EditorState* state, const ScriptInstance* instance, std::string_view name) {
  const ScriptManager* manager = script_manager(state);
  if (!manager || !instance) return nullptr;
  std::string_view path = Text_Trim(instance->modulePath);
  if (path.starts_with("./")) path.remove_prefix(2);
  const auto it = manager->modules.find(std::string(path));
  if (it == manager->modules.end() || !it->second || !it->second->isLoaded) return nullptr;
  for (const ScriptProperty& prop : it->second->properties) {
    if (prop.name == name) return &prop;
  }
  return nullptr;
}

// Splits the source into trimmed lines, dropping a trailing \r, then skips ahead to the first line
// holding ".properties = {" (or the form without spaces). The matched line is never itself
// searched for the property.
std::string Script_PropComment(std::string_view source, std::string_view name) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Text_Trim(line));
    if (end == source.size()) break;
    start = end + 1;
  }
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!inside) {
      inside = line.find(".properties = {") != std::string_view::npos ||
               line.find(".properties={") != std::string_view::npos;
      continue;
    }
    // The first line that is exactly "}" ends the search with no comment.
    if (line == "}") return "";
    if (!line.starts_with(name)) continue;
    const std::string_view rest = Text_Trim(line.substr(name.size()));
    // The name must be followed by '=' after spaces, so a line "speedy = 1" does not match the
    // name "speed".
    if (rest.empty() || rest.front() != '=') continue;
    std::vector<std::string_view> parts;
    // Walks upward from the line just above the property and stops at the first line that does not
    // start with "---", so a blank line cuts the comment off.
    for (size_t j = i; j-- > 0;) {
      if (lines[j].size() < 3 || !lines[j].starts_with("---")) break;
      parts.push_back(Text_Trim(lines[j].substr(3)));
    }
    std::string out;
    // Parts were collected bottom-up; joining them in reverse restores source order. For example,
    // "--- Speed" over "--- in px/s" gives "Speed in px/s".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : " ") + std::string(*it);
    return out;
  }
  return "";
}

bool script_value_equal(const ScriptValue& a, const ScriptValue& b) {
  // Values of different types are never equal. Floats are compared with ==, so a NaN is unequal
  // even to itself.
  if (a.type != b.type) return false;
  switch (a.type) {
    case ScriptPropertyType::Float: return a.valFloat == b.valFloat;
    case ScriptPropertyType::Int: return a.valInt == b.valInt;
    case ScriptPropertyType::String: return a.valString == b.valString;
    case ScriptPropertyType::Boolean: return a.valBool == b.valBool;
    case ScriptPropertyType::Color:
      return std::equal(std::begin(a.valColor), std::end(a.valColor), std::begin(b.valColor));
    case ScriptPropertyType::Vector2: return a.valVec2[0] == b.valVec2[0] && a.valVec2[1] == b.valVec2[1];
  }
  return false;
}

// Numbers go through Drive_FloatText. Colours become a four-number table and vectors a two-number
// table. A type outside the switch gives "nil".
std::string script_value_lua(const ScriptValue& v) {
  switch (v.type) {
    case ScriptPropertyType::Float: return Drive_FloatText(v.valFloat);
    case ScriptPropertyType::Int: return std::to_string(v.valInt);
    case ScriptPropertyType::String: return script_lua_quote(v.valString);
    case ScriptPropertyType::Boolean: return v.valBool ? "true" : "false";
    case ScriptPropertyType::Color:
      return "{" + Drive_FloatText(v.valColor[0]) + ", " + Drive_FloatText(v.valColor[1]) + ", " +
             Drive_FloatText(v.valColor[2]) + ", " + Drive_FloatText(v.valColor[3]) + "}";
    case ScriptPropertyType::Vector2: return "{" + Drive_FloatText(v.valVec2[0]) + ", " + Drive_FloatText(v.valVec2[1]) + "}";
  }
  return "nil";
}

// Cache keyed by path. A file is read again when its modification time differs from the stored
// one, or when the stored text is empty, which means an empty file is read on every call. If the
// time cannot be read, the shared empty `none` with version 0 is returned. References stay usable
// because std::map entries do not move on insert.
const Script_Text& Script_CachedScript(const std::string& path) {
  struct Cached {
    fs::file_time_type mtime;
    Script_Text script;
  };
  static std::map<std::string, Cached> cache;
  static const Script_Text none;
  static uint64_t versions = 0;
  std::error_code ec;
  const fs::file_time_type mtime = fs::last_write_time(path, ec);
  if (ec) return none;
  Cached& entry = cache[path];
  if (entry.mtime != mtime || entry.script.text.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // Versions come from one counter shared by all paths, so every read that brings new text gets
    // a number used nowhere else. A re-read that finds the same text at the same time keeps its
    // version.
    if (entry.script.version == 0 || entry.mtime != mtime || text != entry.script.text) entry.script.version = ++versions;
    entry.mtime = mtime;
    entry.script.text = std::move(text);
  }
  return entry.script;
}

const std::string& Script_CachedText(const std::string& path) { return Script_CachedScript(path).text; }

namespace {

// Tries three sources in order: the module's tooltip, then the "---" comment above the property in
// the script file, then a generic sentence naming the file.
std::string description(EditorState* state, const ScriptInstance* instance, const ScriptProperty* info,
                        const std::string& name) {
  if (info && !info->tooltip.empty()) return info->tooltip;
  const std::string_view rel = asset_rel_editor(state, instance->modulePath);
  if (!rel.empty()) {
    // Relative script paths are resolved against the project directory before the cache is asked.
    const fs::path abs = fs::path(rel).is_absolute() ? fs::path(rel) : fs::path(state->projectDir) / rel;
    const std::string comment = Script_PropComment(Script_CachedText(abs.string()), name);
    if (!comment.empty()) return comment;
  }
  return instance->modulePath.empty() ? "." : "An exported property of " + file_name(instance->modulePath) + ".";
}

// Short name of the value's type, passed to the help popup.
const char* kind_word(ScriptPropertyType type) {
  switch (type) {
    case ScriptPropertyType::Float: return "number";
    case ScriptPropertyType::Int: return "integer";
    case ScriptPropertyType::String: return "text";
    case ScriptPropertyType::Boolean: return "on / off";
    case ScriptPropertyType::Color: return "colour";
    case ScriptPropertyType::Vector2: return "x, y";
  }
  return "";
}

// Draws one row's widget; true (with `value` updated) when it changed.
bool row_widget(EditorState* state, Node* node, const std::string& rowId, const std::string& name,
                const ScriptProperty* info, const ScriptValue* def, ScriptValue* value, bool* drawnReset) {
  // The "##" prefix hides the label text while keeping the id unique per property row.
  const std::string label = "##" + rowId;
  const std::string undo = "Edit " + name;
  bool changed = false;
  // For continuous widgets: undo is recorded once when the widget is first activated, not on each
  // changed frame.
  auto activated = [&] {
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, undo);
    Drive_Item(rowId);
  };
  // For pickers that hand back a whole new string: undo is recorded only when the text really
  // differs, and the string is then replaced and marked changed.
  auto delivered = [&](const std::string& text) {
    if (text == value->valString) return;
    Editor_RecordUndo(state, undo);
    value->valString = text;
    changed = true;
  };
  switch (value->type) {
    case ScriptPropertyType::Float: {
      // A slider is used only when the metadata asks for one and gives a non-empty range.
      // Otherwise the drag has no bounds, since ImGui treats 0, 0 as unbounded.
      const bool slider = info && info->slider && info->min < info->max;
      changed = slider ? ImGui::SliderFloat(label.c_str(), &value->valFloat, info->min, info->max, "%.2f")
                       : ImGui::DragFloat(label.c_str(), &value->valFloat, 0.1f, 0, 0, prop_float_format(value->valFloat));
      activated();
      break;
    }
    case ScriptPropertyType::Int: {
      // The stored int64 is narrowed to int for ImGui and widened back only on change.
      int v = int(value->valInt);
      const bool slider = info && info->slider && info->min < info->max;
      changed = slider ? ImGui::SliderInt(label.c_str(), &v, int(info->min), int(info->max), "%d")
                       : ImGui::DragInt(label.c_str(), &v, 0.2f, 0, 0, "%d");
      activated();
      if (changed) value->valInt = int64_t(v);
      break;
    }
    case ScriptPropertyType::Boolean:
      changed = ImGui::Checkbox(label.c_str(), &value->valBool);
      activated();
      break;
    case ScriptPropertyType::Color:
      changed = ImGui::ColorEdit4(label.c_str(), value->valColor, ImGuiColorEditFlags_AlphaBar);
      activated();
      break;
    case ScriptPropertyType::Vector2: {
      Vector2 v{value->valVec2[0], value->valVec2[1]};
      // vec2_edit draws its own reset against the default (zero when there is no metadata), so
      // drawnReset tells the caller to skip its reset button.
      const Vector2 d = def ? Vector2{def->valVec2[0], def->valVec2[1]} : Vector2{0, 0};
      if (vec2_edit(state, rowId, &v, undo, 0.5f, d, false, false)) {
        value->valVec2[0] = v.x;
        value->valVec2[1] = v.y;
        changed = true;
      }
      *drawnReset = true;
      break;
    }
    case ScriptPropertyType::String: {
      const std::string kind = info ? info->assetKind : std::string();
      // A value that is not among the enum's values shows as index -1, with nothing selected.
      if (kind == "enum") {
        const auto at = std::find(info->values.begin(), info->values.end(), value->valString);
        bool picked = false;
        const int index = UI_Combo(rowId, at == info->values.end() ? -1 : int(at - info->values.begin()), info->values,
                                   false, &picked);
        if (picked && index >= 0) delivered(info->values[size_t(index)]);
      } else if (kind == "array") {
        const List_Result r = script_array_field(state, rowId, value->valString, info->elem, node);
        if (r.changed) delivered(r.text);
      } else if (kind == "curve") {
        const List_Result r = script_curve_field(rowId, value->valString);
        if (r.changed) delivered(r.text);
      } else if (kind == "gradient") {
        const List_Result r = script_gradient_field(rowId, value->valString);
        if (r.changed) delivered(r.text);
      } else if (kind == "node") {
        const Picked p = node_ref_field(state, node, rowId, value->valString);
        if (p.changed) delivered(p.path);
      } else if (!kind.empty()) {
        const std::vector<std::string_view> files = Script_AssetFiles(state, kind);
        const Picked p = asset_picker(rowId, value->valString, files, true);
        if (p.changed) delivered(p.path);
      } else {
        // Plain text goes through a zeroed 256-byte buffer, which holds at most 255 bytes of the
        // value.
        char buffer[256] = {};
        std::memcpy(buffer, value->valString.data(), std::min(value->valString.size(), sizeof buffer - 1));
        if (ImGui::InputText(label.c_str(), buffer, sizeof buffer)) {
          value->valString = buffer;
          changed = true;
        }
        activated();
      }
      break;
    }
  }
  return changed;
}

// Builds one row per property the instance holds, with group and metadata when the module is
// loaded.
void property_rows(EditorState* state, Node* node, ScriptInstance* instance) {
  std::vector<Row> rows;
  for (const auto& [name, value] : instance->properties) {
    const ScriptProperty* info = Script_PropInfo(state, instance, name);
    rows.push_back({name, info ? info->group : std::string(), info});
  }
  // Sorts by group, then name. An empty group sorts first and, matching the empty starting
  // `group`, gets no header.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.group != b.group ? a.group < b.group : a.name < b.name;
  });
  if (rows.empty()) {
    UI_PropLabel("");
    UI_DimText("No exported properties");
    return;
  }
  std::string group;
  for (const Row& row : rows) {
    if (row.group != group) {
      group = row.group;
      UI_PropLabel("");
      ImGui::TextColored(UI_ACCENT, "%s  %s", ICON_LAYERS, group.c_str());
      Drive_Item("insp.script-group:" + group);
    }
    const auto found = instance->properties.find(row.name);
    // Works on a copy, so the instance changes only through set_value.
    ScriptValue value = found != instance->properties.end() ? found->second : ScriptValue{};
    const std::string display = row.info && !row.info->label.empty() ? row.info->label : pretty_name(row.name);
    const std::string key = "script." + row.name;
    prop_label(display, node, key, [&] { return script_value_lua(value); });
    if (const std::string find = PropLabel_TakeFindInScript(); !find.empty()) Code_FindInScript(state, node, find);
    if (propLabelHover.hovered)
      help_show(node, key, display, propLabelHover.rested, description(state, instance, row.info, row.name),
                kind_word(value.type), key);
    const ScriptValue* def = row.info ? &row.info->defaultVal : nullptr;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
    const std::string rowId = "insp.script:" + row.name;
    bool ownReset = false;
    if (row_widget(state, node, rowId, row.name, row.info, def, &value, &ownReset)) set_value(state, instance, row.name, value);
    if (ownReset) continue;
    const bool nodeRow = row.info && row.info->assetKind == "node";
    // A node-reference row offers reset while it is non-empty, and reset clears the path. Any
    // other row offers reset only when a default exists and differs, and reset restores that
    // default.
    const bool offered = nodeRow ? !value.valString.empty() : def && !script_value_equal(value, *def);
    if (field_reset(rowId, offered)) {
      Editor_RecordUndo(state, "Reset " + row.name);
      ScriptValue reset = def && !nodeRow ? *def : value;
      if (nodeRow) reset.valString.clear();
      set_value(state, instance, row.name, reset);
    }
  }
}

}  // namespace

// Lists the project's .lua files under "scripts" once per frame, for both the attach and the
// change pickers.
void inspector_script(EditorState* state, Node* node) {
  if (!UI_SectionHeader("Script", true)) return;
  const std::vector<std::string_view> scripts = Editor_ListProjectFiles(state, "scripts", {".lua"});
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  if (!instance) {
    ImGui::SetNextItemWidth(-1);
    const Picked picked = asset_picker("insp.script-attach", "", scripts, false);
    if (picked.changed && !picked.path.empty()) {
      Editor_RecordUndo(state, "Attach script");
      // The node gets the game context before attaching when a game exists.
      if (state->game) node->gameContext = &state->game->gameContext;
      if (Script_AttachToNode(node, picked.path, {}, script_manager(state)))
        Editor_Log(state, Editor_LogLevel::Info, "Attached %s to %s", picked.path.c_str(), std::string(node->name).c_str());
      else
        Editor_Log(state, Editor_LogLevel::Error, "Could not attach %s (see errors above)", picked.path.c_str());
    }
    if (UI_Button(std::string(ICON_PLUS) + "  New Script...", "insp.script-new", ImVec2(-1, 0))) {
      NewScriptDialog_Open(state, node);
    }
    UI_DimText("Attach a Lua script to give this node behaviour.");
    if (Component_InstanceOf(node) != nullptr) {
      UI_DimTextWrapped("In a component instance the script is this instance's own: other copies of the component "
                        "(those Scene.instantiate makes too) get it through Apply Changes to Component.");
      Drive_Item("insp.script-instance-note");
    }
    return;
  }
  // The warning and the apply button appear above the table only for a script saved as this
  // component instance's own override.
  if (Inspector_ScriptIsOverride(state, node)) {
    // Saved as an override of this instance: the component file, and so
    // every other copy of it, has no such script until it is applied.
    const Node* root = Component_InstanceOf(node);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
    ImGui::TextWrapped("%s  Only this instance has this script: other copies of %s (those Scene.instantiate makes "
                       "too) have none until you apply it to the component.",
                       ICON_TRIANGLE_WARN, std::string(root->componentPath).c_str());
    ImGui::PopStyleColor();
    Drive_Item("insp.script-override");
    if (UI_Button(std::string(ICON_CUBES) + "  Apply Changes to Component", "insp.script-apply-component",
                  ImVec2(-1, 0))) {
      Editor_ApplyInstanceToComponent(state, node);  // rebuilds the instance: nothing more of it this frame
      return;
    }
    UI_Tooltip("Write this instance into its component file: every copy gets the script");
  }
  if (!UI_BeginProps("##script")) return;
  UI_PropLabel("Module");
  // Leaves 64 px beside the picker for the two 26 px buttons and their 4 px gaps.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 64);
  const std::string shown(asset_rel_editor(state, instance->modulePath));
  const Picked picked = asset_picker("insp.script-change", shown, scripts, false);
  // Picking the module already shown does nothing. A different one re-attaches, then returns after
  // closing the table, without drawing rows from the instance pointer read before the change.
  if (picked.changed && picked.path != shown) {
    Editor_RecordUndo(state, "Change script");
    Script_AttachToNode(node, picked.path, {}, script_manager(state));
    ImGui::EndTable();
    return;
  }
  ImGui::SameLine(0, 4);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  // Both buttons are drawn before either acts, so the three pushed colours are always popped.
  const bool edit = ImGui::Button((std::string(ICON_CODE) + "##insp.script-edit").c_str(), ImVec2(26, 26));
  Drive_Item("insp.script-edit");
  UI_Tooltip("Edit script");
  ImGui::SameLine(0, 4);
  const bool detach = ImGui::Button((std::string(ICON_TRASH) + "##insp.script-detach").c_str(), ImVec2(26, 26));
  Drive_Item("insp.script-detach");
  UI_Tooltip("Detach script");
  ImGui::PopStyleColor(3);
  if (edit) Editor_OpenScript(state, shown);
  // Destroys the instance, clears the node's pointer, closes the table and returns, so no property
  // rows are drawn from the destroyed instance.
  if (detach) {
    Editor_RecordUndo(state, "Detach script");
    ScriptInstance_Destroy(instance, script_manager(state));
    node->scriptInstance = nullptr;
    ImGui::EndTable();
    return;
  }
  property_rows(state, node, instance);
  ImGui::EndTable();
}
