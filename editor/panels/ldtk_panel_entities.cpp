// The LDtk tab's Entities page: the project's entity definitions with their
// placed instances and spawn mappings, and the component and script written
// for an entity. Entity and field identifiers come from the .ldtk file: only
// a plain identifier names files, texts go into JSON escaped, and a field
// that is no Lua name only appears in a comment of the script.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/ldtk_panel_internal.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/json_writer.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/project/asset_manager.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_text.h"
#include "lib/text/paths.h"

namespace {

// Draws the Entities page and writes the files behind an entity's component. page_entities keeps
// the shared selection lp.selectedEntity valid, then draws definition_list on the left and, for
// the selected definition, mapping_rows, fields_table and instances_table on the right. Creating a
// component writes a Lua script from the entity's fields, then a component JSON that names that
// script, then loads the script module and maps the entity to the component with an undo step and
// a rebuild. Ldtk_EntityScriptProperties reads that component back to list the script's loaded
// properties, and the fields table matches field identifiers against them.
bool delimiter(char c) { return c == '-' || c == '_' || std::isspace((unsigned char)c); }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

// Text for a script comment: control bytes become "?" so that nothing can
// end the comment's line.
std::string comment_text(std::string_view text) {
  std::string out;
  // Bytes below 0x20 and 0x7f are replaced, so "a\nb" becomes "a?b"; bytes from 0x80 up pass
  // through unchanged.
  for (char c : text) out += (unsigned char)c < 0x20 || c == 0x7f ? '?' : c;
  return out;
}

// The inside of a double-quoted Lua string (in a comment line).
std::string quoted_inside(std::string_view text) {
  std::string out;
  // Runs comment_text first, then escapes backslash and double quote: an identifier a"b is written
  // as a\"b.
  for (char c : comment_text(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Returns the script property type and, through fallback, the Lua source text of its default; each
// branch assigns with the comma operator and returns the type. Any other type name becomes a
// string with an empty string as its default.
const char* property_type(std::string_view typeName, const char** fallback) {
  if (typeName == "Int") return *fallback = "0", "int";
  if (typeName == "Float") return *fallback = "0.0", "float";
  if (typeName == "Bool") return *fallback = "false", "bool";
  if (typeName == "Color") return *fallback = "{ 1, 1, 1, 1 }", "color";
  if (typeName == "Point") return *fallback = "{ 0, 0 }", "vector2";
  *fallback = "\"\"";
  return "string";
}

std::string component_path_of(std::string_view identifier) {
  return "components/" + std::string(identifier) + ".component.json";
}

// "components/Door.component.json" → "Door".
std::string component_stem(std::string_view path) {
  std::string name(Path_Base(path));
  // Two passes remove the last two extensions, so "Door.component.json" loses ".json" and then
  // ".component". A dot at index 0 is never cut.
  for (int i = 0; i < 2; ++i) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

// Writes a generated file (folder made first); the file list and the
// thumbnails are refreshed.
bool write_generated(EditorState* state, const std::string& rel, std::string_view text) {
  std::string error;
  // An empty projectDir counts as a failure and nothing is written. The file list and the
  // thumbnails are marked stale whether or not the write succeeded.
  const bool ok = !state->projectDir.empty() && write_project_file(Path_Join(state->projectDir, rel), text, &error);
  Editor_InvalidateProjectFiles();
  assetThumbsStale = true;
  if (!ok) Editor_Log(state, Editor_LogLevel::Error, "Could not write %s", rel.c_str());
  return ok;
}

void map_to_component(EditorState* state, LdtkLevelNode* node, std::string_view identifier, const std::string& path) {
  // The undo step is recorded before the mapping changes, so undoing restores the earlier spawn
  // mode and component.
  Editor_RecordUndo(state, "LDtk entity component");
  LdtkLevelNode_SetEntityMapping(node, LdtkEntityMapping{identifier, LdtkSpawnMode::Component, path});
  ldtk_rebuild(state, node);
}

}  // namespace

bool Ldtk_SafeIdentifier(std::string_view identifier) {
  // Accepts only ASCII letters, digits and underscore, with no digit first, because the identifier
  // becomes file names. "Door_2" passes; "2Door", "my door" and an empty string do not.
  if (identifier.empty() || !(lower(identifier[0]) || upper(identifier[0]) || identifier[0] == '_')) return false;
  for (char c : identifier) {
    if (!(lower(c) || upper(c) || c == '_' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Each run of -, _ or whitespace gives one underscore. An uppercase letter gets an underscore
// before it when it follows a lowercase letter, or when it ends an uppercase run and a lowercase
// letter follows it: "PlayerStart" gives player_start, "HTTPServer" gives http_server and "Big
// door" gives big_door.
std::string Ldtk_SnakeName(std::string_view identifier) {
  const std::string_view text = Text_Trim(identifier);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char prev = i > 0 ? text[i - 1] : 0, next = i + 1 < text.size() ? text[i + 1] : 0;
    if (delimiter(c)) {
      if (!(i > 0 && delimiter(prev))) out += '_';
    } else if (upper(c)) {
      if (lower(prev) || (upper(prev) && lower(next))) out += '_';
      out += char(c - 'A' + 'a');
    } else {
      out += upper(c) ? char(c - 'A' + 'a') : c;
    }
  }
  return out;
}

// Delimiters are dropped. The first letter and each letter after a delimiter are uppercased, a
// letter after a lowercase letter is kept, and any other letter is lowercased: "player_start" and
// "PlayerStart" give PlayerStart, and "HTTPServer" gives Httpserver.
std::string Ldtk_ClassName(std::string_view identifier) {
  const std::string_view text = Text_Trim(identifier);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (delimiter(c)) continue;
    if (i == 0 || delimiter(text[i - 1])) out += char(std::toupper((unsigned char)c));
    else if (lower(text[i - 1])) out += c;
    else out += char(std::tolower((unsigned char)c));
  }
  return out;
}

// EntityRef fields are held back and become ldtk_ref hints in ready(). Array fields and
// identifiers that are not Lua names appear only as comment lines. Every other field becomes a
// property typed by property_type. Field identifiers reach code lines only after Script_IsLuaName
// accepts them.
std::string Ldtk_EntityScriptText(const LdtkEntityDef& def) {
  const std::string e = comment_text(def.identifier);
  const std::string s = Ldtk_SnakeName(def.identifier), c = Ldtk_ClassName(def.identifier);
  std::string out = "-- " + s + ": spawned for each LDtk " + e + " entity.\n";
  out += "-- LDtk fields with the same name as a property below are copied onto\n"
         "-- it when the level is built; self.node:ldtk_entity() has all of them.\n";
  out += "---@class " + c + " : ScriptInstanceBase\nlocal " + c + " = {}\n\n";
  out += c + ".properties = {\n";
  std::vector<std::string_view> refs;
  for (const LdtkFieldDef& field : def.fields) {
    // Any type name containing EntityRef counts as a link, array or not; fields_table uses the
    // same test.
    if (field.typeName.find("EntityRef") != std::string_view::npos) {
      refs.push_back(field.identifier);
      continue;
    }
    if (field.isArray || !Script_IsLuaName(field.identifier)) {
      out += "    -- " + comment_text(field.identifier) + " (" + comment_text(field.typeName) +
             "): self.node:ldtk_field(\"" + quoted_inside(field.identifier) + "\")\n";
      continue;
    }
    const char* fallback = nullptr;
    const char* type = property_type(field.typeName, &fallback);
    // For example, an Int field hp gives: hp = { type = "int", default = 0 },
    out += "    " + std::string(field.identifier) + " = { type = \"" + type + "\", default = " + fallback + " },";
    if (!field.enumName.empty()) out += " -- enum " + comment_text(field.enumName);
    out += "\n";
  }
  out += "}\n\n";
  out += "function " + c + ":ready()\n";
  for (std::string_view ref : refs)
    out += "    -- local target = self.node:ldtk_ref(\"" + quoted_inside(ref) + "\")  -- linked entity's node\n";
  out += "end\n\n---@param dt number\n";
  out += "function " + c + ":update(dt)\nend\n\nreturn " + c + "\n";
  return out;
}

// Json_String quotes both values. Door with scripts/door.lua gives a name of "Door", component
// true, type "Node" and a script path of "scripts/door.lua".
std::string Ldtk_EntityComponentText(std::string_view identifier, std::string_view scriptPath) {
  std::string out = "{\n  \"name\": ";
  Json_String(&out, identifier);
  out += ",\n  \"component\": true,\n  \"type\": \"Node\",\n  \"script\": {\"path\": ";
  Json_String(&out, scriptPath);
  out += "}\n}\n";
  return out;
}

// The identifier check comes first because the identifier becomes both file names. An existing
// component is mapped without writing anything. Otherwise the script is written only when it is
// absent, so an edited script is kept, and then the component is written. A failed write returns
// before the mapping changes.
void Ldtk_CreateEntityComponent(EditorState* state, LdtkLevelNode* node, const LdtkEntityDef& def) {
  const std::string_view e = def.identifier;
  if (!Ldtk_SafeIdentifier(e)) {
    std::string shown;
    // The rejected identifier is logged as a JSON string, so its quotes and control bytes appear
    // escaped.
    Json_String(&shown, e);
    Editor_Log(state, Editor_LogLevel::Error,
               "Cannot create a component for the entity %s: its identifier must be letters, digits and _ only",
               shown.c_str());
    return;
  }
  const std::string component = component_path_of(e);
  if (!state->projectDir.empty() && Path_Exists(Path_Join(state->projectDir, component))) {
    Editor_Log(state, Editor_LogLevel::Info, "%s already exists: using it", component.c_str());
    map_to_component(state, node, e, component);
    return;
  }
  const std::string script = "scripts/" + Ldtk_SnakeName(e) + ".lua";
  if (state->projectDir.empty() || !Path_Exists(Path_Join(state->projectDir, script))) {
    if (!write_generated(state, script, Ldtk_EntityScriptText(def))) return;
    Editor_Log(state, Editor_LogLevel::Info, "Created %s", script.c_str());
  }
  if (!write_generated(state, component, Ldtk_EntityComponentText(e, script))) return;
  // Ldtk_EntityScriptProperties reads only loaded modules, so loading here lets it list the new
  // script's properties. This is skipped when there is no game.
  if (state->game) ScriptManager_LoadModule(script, &state->game->scriptManager);
  Editor_Log(state, Editor_LogLevel::Info, "Created %s (spawned for LDtk %s entities)", component.c_str(),
             std::string(e).c_str());
  map_to_component(state, node, e, component);
}

// Returns nothing when there is no component, the file can't be read, no script path is found,
// there is no game or the module isn't loaded. The asset manager is tried first, then the disk,
// where a leading / means an absolute path.
std::vector<std::string> Ldtk_EntityScriptProperties(EditorState* state, LdtkLevelNode* node,
                                                     std::string_view identifier) {
  std::vector<std::string> names;
  const std::string component(LdtkLevelNode_EntityComponent(node, identifier, ldtk_context(state)));
  if (component.empty()) return names;
  std::string text;
  const bool read = (state->game && AssetManager_ReadFileBytes(&state->game->assetManager, component, &text)) ||
                    File_ReadAll(state->projectDir.empty() || component.starts_with('/')
                                     ? component
                                     : Path_Join(state->projectDir, component),
                                 &text);
  if (!read) return names;
  // This is a text scan, not a JSON parse: it finds the "script" key, then the next "path" key,
  // then the quoted value. The offsets 8 and 6 are the lengths of those quoted keys, so each
  // search starts past the key just found.
  size_t at = text.find("\"script\"");
  if (at == std::string::npos) return names;
  at = text.find("\"path\"", at + 8);
  if (at == std::string::npos) return names;
  const size_t open = text.find('"', at + 6);
  if (open == std::string::npos) return names;
  const size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return names;
  // The value is trimmed and a leading ./ is dropped, so ./scripts/door.lua is looked up as
  // scripts/door.lua.
  std::string_view path = Text_Trim(std::string_view(text).substr(open + 1, close - open - 1));
  if (path.starts_with("./")) path.remove_prefix(2);
  if (!state->game) return names;
  const auto& modules = state->game->scriptManager.modules;
  auto found = modules.find(Script_NormalizePath(path));
  if (found == modules.end() || !found->second || !found->second->isLoaded) return names;
  for (const ScriptProperty& property : found->second->properties) names.push_back(property.name);
  return names;
}

namespace {

// Counts matching instances over every non-null active level and layer; each comparison adds 1
// when true and 0 otherwise.
int64_t instance_count(LdtkLevelNode* node, std::string_view identifier) {
  int64_t n = 0;
  for (LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    for (const LdtkLayerInstance& layer : level->layers) {
      for (const LdtkEntityInstance& e : layer.entities) n += e.identifier == identifier;
    }
  }
  return n;
}

// Auto mode shows the stem of the component the node resolves for the identifier, or Node when
// there is none.
std::string spawn_summary(EditorState* state, LdtkLevelNode* node, std::string_view identifier) {
  const LdtkEntityMapping m = LdtkLevelNode_EntityMapping(node, identifier);
  switch (m.mode) {
    case LdtkSpawnMode::Auto: {
      const std::string_view c = LdtkLevelNode_EntityComponent(node, identifier, ldtk_context(state));
      return c.empty() ? std::string("Node") : component_stem(c);
    }
    case LdtkSpawnMode::Component: return m.component.empty() ? std::string("(no component)") : component_stem(m.component);
    case LdtkSpawnMode::Node: return "Node";
    case LdtkSpawnMode::None: return "not spawned";
  }
  return "";
}

// A fixed-width list, 220 wide, of every definition. Each row is a selectable with an empty label
// and AllowOverlap. The cursor is moved back onto that row to draw the icon, the name, and "count
// · spawn" over it.
void definition_list(EditorState* state, LdtkLevelNode* node, float height) {
  if (ImGui::BeginChild("##ldtk_entdefs", ImVec2(220, height), ImGuiChildFlags_Borders)) {
    for (const LdtkEntityDef& def : node->project->entityDefs) {
      const std::string name(def.identifier);
      ImGui::PushID(name.c_str());
      const int64_t count = instance_count(node, def.identifier);
      if (ImGui::Selectable("##def", lp.selectedEntity == name, ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 24)))
        lp.selectedEntity = name;
      Drive_Item("ldtk.entity:" + name);
      const ImVec2 min = ImGui::GetItemRectMin();
      ImGui::SetCursorScreenPos(ImVec2(min.x + 4, min.y + 5));
      // Falls back to a swatch of the definition colour when the tile's tileset has no texture.
      if (!ldtk_tile_image(node->project, def.tile, 14)) swatch("def", color_of(def.color), 14);
      ImGui::SameLine(0, 6);
      ImGui::TextUnformatted(name.c_str());
      ImGui::SameLine(0, 6);
      UI_DimText(std::to_string(count) + " \u00B7 " + spawn_summary(state, node, def.identifier));
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
}

void mapping_rows(EditorState* state, LdtkLevelNode* node, const LdtkEntityDef& def) {
  if (!UI_BeginProps("##ent_map")) return;
  LdtkEntityMapping m = LdtkLevelNode_EntityMapping(node, def.identifier);
  UI_PropLabel("Spawn as");
  static const std::vector<std::string> MODES = {"Auto (component by name)", "Component", "Plain Node",
                                                 "Don't spawn"};
  bool changed = false;
  // The combo index is cast straight to LdtkSpawnMode, so MODES must list the modes in that enum's
  // order.
  const int chosen = UI_Combo("ldtk.spawn-mode", int(m.mode), MODES, false, &changed);
  if (changed) {
    Editor_RecordUndo(state, "LDtk entity mapping");
    m.mode = LdtkSpawnMode(chosen);
    LdtkLevelNode_SetEntityMapping(node, m);
    ldtk_rebuild(state, node);
  }
  if (m.mode == LdtkSpawnMode::Component) {
    UI_PropLabel("Component");
    const Picked picked =
        asset_picker("ldtk.component", m.component, Editor_ListProjectFiles(state, "components", {".component.json"}), true);
    if (picked.changed) {
      Editor_RecordUndo(state, "LDtk entity component");
      m.component = picked.path;
      LdtkLevelNode_SetEntityMapping(node, m);
      ldtk_rebuild(state, node);
    }
  }
  // Shows which file Auto resolves to, or the expected path and that a plain Node spawns instead.
  if (m.mode == LdtkSpawnMode::Auto) {
    UI_PropLabel("");
    const std::string_view c = LdtkLevelNode_EntityComponent(node, def.identifier, ldtk_context(state));
    UI_DimText(c.empty() ? component_path_of(def.identifier) + " not found: a plain Node" : std::string(c));
  }
  UI_PropLabel("");
  if (UI_Button(std::string(LDTK_ICON_ENTITIES) + "  Create Component...", "ldtk.create-component"))
    Ldtk_CreateEntityComponent(state, node, def);
  UI_Tooltip("Creates components/<Entity>.component.json with a script whose properties match the entity's fields");
  // Closes the table that UI_BeginProps opened; the early return above skips this when the table
  // wasn't opened.
  ImGui::EndTable();
}

void fields_table(EditorState* state, LdtkLevelNode* node, const LdtkEntityDef& def) {
  if (def.fields.empty()) return;
  const std::vector<std::string> properties = Ldtk_EntityScriptProperties(state, node, def.identifier);
  if (!ImGui::BeginTable("##ent_fields", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) return;
  ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthStretch, 0.35f);
  ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, 0.35f);
  ImGui::TableSetupColumn("Script property", ImGuiTableColumnFlags_WidthStretch, 0.3f);
  ImGui::TableHeadersRow();
  for (const LdtkFieldDef& field : def.fields) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(field.identifier.data(), field.identifier.data() + field.identifier.size());
    ImGui::TableSetColumnIndex(1);
    UI_DimText(field.typeName);
    ImGui::TableSetColumnIndex(2);
    // An EntityRef field is shown as a link. A non-array field whose identifier is a script
    // property shows a check. Anything else is reached through node:ldtk_field().
    if (field.typeName.find("EntityRef") != std::string_view::npos) {
      UI_DimText("link (see Links)");
    } else if (!field.isArray &&
               std::find(properties.begin(), properties.end(), field.identifier) != properties.end()) {
      ImGui::PushStyleColor(ImGuiCol_Text, UI_SUCCESS);
      ImGui::Text("%s  %s", LDTK_ICON_CHECK, std::string(field.identifier).c_str());
      ImGui::PopStyleColor();
    } else {
      UI_DimText("node:ldtk_field()");
    }
  }
  ImGui::EndTable();
}

// Clicking a row frames that instance through Ldtk_FocusEntity; the row stays selected while
// lp.focusIid matches its iid.
void instances_table(EditorState* state, LdtkLevelNode* node, const LdtkEntityDef& def) {
  ImGui::Dummy(ImVec2(0, 4));
  UI_DimText(std::string("Placed in ") + (node->worldMode ? "this world" : "this level") + " (click to frame)");
  if (!ImGui::BeginTable("##ent_inst", 4,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp))
    return;
  ImGui::TableSetupColumn("Instance", ImGuiTableColumnFlags_WidthStretch, 0.22f);
  ImGui::TableSetupColumn("Level", ImGuiTableColumnFlags_WidthStretch, 0.18f);
  ImGui::TableSetupColumn("Position", ImGuiTableColumnFlags_WidthStretch, 0.18f);
  ImGui::TableSetupColumn("Fields", ImGuiTableColumnFlags_WidthStretch, 0.42f);
  ImGui::TableHeadersRow();
  for (LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    for (const LdtkLayerInstance& layer : level->layers) {
      for (const LdtkEntityInstance& e : layer.entities) {
        if (e.identifier != def.identifier) continue;
        const std::string iid(e.iid);
        ImGui::PushID(iid.c_str());
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // The label shows only the first 8 characters of the iid. The PushID on the full iid keeps
        // rows apart when those prefixes match, and the tooltip shows the whole iid.
        const std::string label = iid.substr(0, 8) + "##inst";
        if (ImGui::Selectable(label.c_str(), iid == lp.focusIid,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap))
          Ldtk_FocusEntity(state, node, level, &e);
        Drive_Item("ldtk.instance:" + iid);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", iid.c_str());
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(level->identifier.data(), level->identifier.data() + level->identifier.size());
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d, %d", int(e.px.x), int(e.px.y));
        ImGui::TableSetColumnIndex(3);
        bool first = true;
        for (const LdtkFieldInstance& field : e.fields) {
          if (!first) ImGui::SameLine(0, 10);
          first = false;
          UI_DimText(std::string(field.identifier) + ":");
          ImGui::SameLine(0, 4);
          field_value_cell(node->project, &field);
        }
        ImGui::PopID();
      }
    }
  }
  ImGui::EndTable();
}

}  // namespace

// lp persists across frames. A selection that is empty or no longer names a definition falls back
// to the first definition.
void page_entities(EditorState* state, LdtkLevelNode* node) {
  const auto& entityDefs = node->project->entityDefs;
  if (entityDefs.empty()) {
    UI_DimText("This project has no entity definitions.");
    return;
  }
  const auto named = [&](std::string_view id) {
    return std::find_if(entityDefs.begin(), entityDefs.end(), [&](const LdtkEntityDef& d) { return d.identifier == id; });
  };
  if (lp.selectedEntity.empty() || named(lp.selectedEntity) == entityDefs.end())
    lp.selectedEntity = std::string(entityDefs.front().identifier);
  const float height = ImGui::GetContentRegionAvail().y;
  definition_list(state, node, height);
  ImGui::SameLine(0, 8);
  if (ImGui::BeginChild("##ldtk_entdetail", ImVec2(0, height))) {
    const auto found = named(lp.selectedEntity);
    if (found != entityDefs.end()) {
      const LdtkEntityDef& def = *found;
      semibold_text(def.identifier);
      if (!def.tags.empty()) {
        std::string tags;
        for (std::string_view tag : def.tags) tags += (tags.empty() ? "" : ", ") + std::string(tag);
        ImGui::SameLine(0, 8);
        UI_DimText(tags);
      }
      mapping_rows(state, node, def);
      fields_table(state, node, def);
      instances_table(state, node, def);
    }
  }
  ImGui::EndChild();
}
