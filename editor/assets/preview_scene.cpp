/*
 * Draws the Preview panel's Scene and Script tabs from the editor's state. The Scene tab reads the
 * active scene for one row of metrics and a clipped table of its nodes, where clicking a row
 * changes the editor selection. The Script tab settles on a script path, then shows the project's
 * input actions as drag sources, the module's exported properties (loaded under a project-relative
 * name), a table of where the script is used and a listing of its source. References to a script
 * come from live nodes and from the scene and component files. Each file's references are kept in
 * refCache, keyed by path and reused while the file's time, size and the searched name all match.
 * sourceCache does the same for the single file being listed.
 */
#include "editor/assets/preview_scene.h"

#include "engine/render/scene_draw.h"
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory_resource>

#include "editor/shell/icons.h"
#include "editor/assets/preview_panel.h"
#include "editor/code/code_item_drag.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/json.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/core/script_node.h"
#include "engine/osx/files.h"
#include "engine/render/camera_node.h"
#include "engine/script/script_manager.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Tables in the narrow Preview panel keep each column as wide as its texts
// and scroll sideways; a table of `rows` rows of `lines` text lines (plus
// its header) is given its whole height and room for the scrollbar.
ImVec2 sideways_table(int rows, int lines = 1) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // A row is `lines` text lines plus the top and bottom cell padding. For example, with a 17-pixel
  // line and 2-pixel padding, one-line rows are 21 pixels, so 4 rows give 84 pixels plus the
  // scrollbar and 4 pixels of slack. Callers count the header as one more row.
  const float row = float(lines) * ImGui::GetTextLineHeightWithSpacing() + 2 * style.CellPadding.y;
  return ImVec2(0, row * float(rows) + style.ScrollbarSize + 4);
}
// Fixed-fit sizing keeps each column at its content width, and ScrollX lets the table scroll
// sideways instead of squeezing those columns.
constexpr ImGuiTableFlags SIDEWAYS = ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;

const ImVec4 SCRIPT_YELLOW(0.95f, 0.77f, 0.15f, 1);
const ImVec4 TEAL(0, 0.85f, 0.75f, 1);

// A file's references to one script name, kept while the file's time and
// size stay the same.
struct Ref_Cache_Entry {
  // -1 marks an entry that has not been filled from a file yet.
  int64_t modTime = -1;
  uintmax_t size = 0;
  std::string scriptName;
  std::vector<Script_Ref> refs;
};
// Keyed by the file's full path; an entry whose file has gone is reset to empty rather than
// erased.
std::map<std::string, Ref_Cache_Entry> refCache;
// Counts only real disk reads, that is, cache misses; read back through Preview_RefFileReads.
int64_t refFileReads = 0;

// The source listing, kept while the file's time and size stay the same.
struct Source_Cache {
  std::string path;
  int64_t modTime = -1;
  uintmax_t size = 0;
  bool readable = false;
  std::vector<std::string> lines;
};
// Holds one file at a time: asking for another path refills it.
Source_Cache sourceCache;

// Only '/' separates; "a/b/c.lua" gives "c.lua" and a path without a slash comes back whole.
std::string scene_file_part(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Bare names in directory order, subfolders included; callers filter by suffix. A missing folder
// or a failing step ends the list with what was gathered so far.
std::vector<std::string> scene_list_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

// The fallback is used both when the key is absent and when its value is not a string.
std::string member_text(const JsonValue* object, const char* key, const char* fallback) {
  const JsonValue* v = Json_Get(object, key);
  return v && v->kind == JsonKind::String ? std::string(v->String()) : std::string(fallback);
}

// Walks depth-first, so a parent's reference comes before its children's. Nodes without a "name"
// or "type" string are listed as "Node".
void refs_in_node(const JsonValue* node, const std::string& container, std::string_view scriptName,
                  std::vector<Script_Ref>* refs) {
  const std::string name = member_text(node, "name", "Node");
  const std::string type = member_text(node, "type", "Node");
  // A node counts only with an object "script" whose "path" string contains the name, so a search
  // for "ship.lua" also matches "player_ship.lua".
  if (const JsonValue* script = Json_Get(node, "script"); script && script->kind == JsonKind::Object)
    if (const JsonValue* path = Json_Get(script, "path");
        path && path->kind == JsonKind::String && path->String().find(scriptName) != std::string_view::npos)
      refs->push_back({"Scene File", container, name, type, false, nullptr});
  if (const JsonValue* children = Json_Get(node, "children"); children && children->kind == JsonKind::Array)
    for (const JsonValue& child : *children)
      if (child.kind == JsonKind::Object) refs_in_node(&child, container, scriptName, refs);
}

// The cached references of one file; `component` files count once.
const std::vector<Script_Ref>& file_refs(const std::string& path, const std::string& entry,
                                         std::string_view scriptName, bool component) {
  // operator[] makes an empty entry the first time a path is seen.
  Ref_Cache_Entry& cached = refCache[path];
  int64_t modTime = 0;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  // A missing or non-regular file, or one whose size cannot be read, resets the entry to empty.
  // modTime goes back to -1, so the file is read again once it reappears.
  if (!File_IsRegular(path, &modTime) || ec) {
    cached = {};
    return cached.refs;
  }
  // A hit needs all three values to match; searching for another script name re-reads even an
  // unchanged file.
  if (cached.modTime == modTime && cached.size == size && cached.scriptName == scriptName) return cached.refs;
  // The entry is stamped before the read, so an unreadable file or one that never mentions the
  // name caches an empty list until its time or size changes.
  cached = {modTime, size, std::string(scriptName), {}};
  std::string text;
  ++refFileReads;
  // The plain substring test skips parsing for files that never contain the name.
  if (!File_ReadAll(path, &text) || text.find(scriptName) == std::string::npos) return cached.refs;
  if (!component) {
    find_script_refs_in_json_node(text, entry, scriptName, &cached.refs);
    return cached.refs;
  }
  // The arena is freed on return. The reference's strings are copied out by member_text, so
  // nothing points into the parsed tree.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  const bool object = root && root->kind == JsonKind::Object;
  // A component file gives one reference however often it mentions the script. It is named by its
  // top-level "name" and "type", or by its file name and "Component" when the text is not a JSON
  // object.
  cached.refs.push_back({"Component", entry, object ? member_text(root, "name", entry.c_str()) : entry,
                         object ? member_text(root, "type", "Component") : "Component", false, nullptr});
  return cached.refs;
}

// Draws the script's source under a collapsing header, reading the file again only when it
// changes.
void source_listing(const std::string& path) {
  int64_t modTime = 0;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  const bool exists = File_IsRegular(path, &modTime) && !ec;
  // A file that is absent is rebuilt on every call with `readable` false, so nothing is drawn for
  // it.
  if (sourceCache.path != path || sourceCache.modTime != modTime || sourceCache.size != size || !exists) {
    sourceCache = {path, modTime, size, false, {}};
    std::string text;
    if (exists && File_ReadAll(path, &text)) {
      sourceCache.readable = true;
      size_t at = 0;
      // Every '\n' ends a line and a trailing '\r' is dropped. "a\r\nb\n" gives "a", "b" and a
      // final empty line; an empty file gives one empty line.
      while (true) {
        const size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        sourceCache.lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
    }
  }
  if (!sourceCache.readable) return;
  // The text after "###" is the ImGui ID, so the header keeps its open state while the line count
  // in its label changes.
  const std::string header = "Lua Source Code (" + std::to_string(sourceCache.lines.size()) + " lines)###ScriptSourceHeader";
  if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.80f, 0.85f, 0.92f, 1));
  // The box is at most 220 pixels tall, or the space left if that is less.
  ImGui::BeginChild("##ScriptSourceCodeChild", ImVec2(-1, std::min(ImGui::GetContentRegionAvail().y, 220.0f)),
                    ImGuiChildFlags_Borders);
  ImGuiListClipper clipper;
  // The clipper submits only the visible lines, so long files cost only what is on screen.
  clipper.Begin(int(sourceCache.lines.size()));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string& line = sourceCache.lines[size_t(i)];
      ImGui::TextDisabled("%3d |  ", i + 1);
      ImGui::SameLine();
      const size_t a = line.find_first_not_of(" \t");
      // A line is tinted as a comment only when its first non-blank characters are "--"; code
      // followed by a trailing comment stays plain.
      const bool comment = a != std::string::npos && line.compare(a, 2, "--") == 0 &&
                           line.find_last_not_of(" \t") - a + 1 >= 2;
      if (comment) ImGui::TextColored(ImVec4(0.45f, 0.55f, 0.65f, 1), "%s", line.c_str());
      else ImGui::TextUnformatted(line.c_str());
    }
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

const char* type_name(ScriptPropertyType type) {
  // Indexed by the enum's value, so these names must stay in ScriptPropertyType's order.
  static const char* names[] = {"Float", "Int", "String", "Boolean", "Color", "Vector2"};
  return names[int(type)];
}

// Floats get two decimals (0.5 shows "0.50"), vectors one ("[1.0, 2.0]"), strings are quoted, and
// colours show only "-".
std::string default_text(const ScriptProperty& p) {
  char text[128];
  const ScriptValue& v = p.defaultVal;
  switch (p.type) {
    case ScriptPropertyType::Float: std::snprintf(text, sizeof text, "%.2f", double(v.valFloat)); break;
    case ScriptPropertyType::Int: std::snprintf(text, sizeof text, "%lld", (long long)v.valInt); break;
    case ScriptPropertyType::String: return "\"" + v.valString + "\"";
    case ScriptPropertyType::Boolean: return v.valBool ? "true" : "false";
    case ScriptPropertyType::Vector2:
      std::snprintf(text, sizeof text, "[%.1f, %.1f]", double(v.valVec2[0]), double(v.valVec2[1]));
      break;
    case ScriptPropertyType::Color: return "-";
  }
  return text;
}

void properties(EditorState* state, const std::string& path) {
  // Draws nothing without a running game, a script state or the file itself.
  if (!state->game || !state->game->scriptManager.L || !File_IsRegular(path)) return;
  // The project's script is named as the scenes name it, relative to the
  // project folder: under its full path it would be a second module of the
  // same file, reloaded (and counted) again on every save.
  std::string name = path;
  const std::string& dir = state->projectDir;
  // The project folder is stripped only when it is followed by '/'. With dir "/p/proj",
  // "/p/proj/scripts/a.lua" becomes "scripts/a.lua", while "/p/proj2/x.lua" keeps its full path.
  if (!dir.empty() && name.size() > dir.size() + 1 && name.compare(0, dir.size(), dir) == 0 && name[dir.size()] == '/')
    name.erase(0, dir.size() + 1);
  ScriptModule* module = ScriptManager_LoadModule(name, &state->game->scriptManager);
  // A module that fails to load, or that exports nothing, draws nothing.
  if (!module || !module->isLoaded || module->properties.empty()) return;
  ImGui::TextColored(TEAL, "Exported Script Properties (%d):", int(module->properties.size()));
  if (!ImGui::BeginTable("##ScriptPropsTable", 5,
                         ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | SIDEWAYS,
                         sideways_table(int(module->properties.size()) + 1)))
    return;
  ImGui::TableSetupColumn("Property");
  ImGui::TableSetupColumn("Type");
  ImGui::TableSetupColumn("Default Value");
  ImGui::TableSetupColumn("Range [Min .. Max]");
  ImGui::TableSetupColumn("Inspector Label");
  ImGui::TableHeadersRow();
  for (const ScriptProperty& p : module->properties) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(p.name.c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(type_name(p.type));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(default_text(p).c_str());
    ImGui::TableNextColumn();
    // A min and max of both zero means the property has no range.
    if (p.min != 0 || p.max != 0) ImGui::Text("[%.1f .. %.1f]", double(p.min), double(p.max));
    else ImGui::TextDisabled("Unlimited");
    ImGui::TableNextColumn();
    // With no label, the inspector shows the property name.
    ImGui::TextUnformatted((p.label.empty() ? p.name : p.label).c_str());
  }
  ImGui::EndTable();
}

// One button per project action; each button is a drag source for an action item in the script
// editor.
void input_actions(EditorState* state) {
  const auto& actions = state->project.actions;
  if (actions.empty()) return;
  ImGui::TextColored(UI_TEXT_DIM, "%s  Input actions - drag into the script:", "\uF11B");
  // The right edge is in screen space, matching GetItemRectMax, so the two can be compared
  // directly.
  const float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
  for (size_t i = 0; i < actions.size(); ++i) {
    const std::string& name = actions[i].name;
    const float width = ImGui::CalcTextSize(name.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    if (i > 0) {
      const float previous = ImGui::GetItemRectMax().x;
      // A button joins the previous one's line only if it fits before the right edge with a
      // 4-pixel gap; otherwise it wraps to a new line.
      if (previous + 4 + width < right) ImGui::SameLine(0, 4);
    }
    ImGui::Button((name + "##preview.action:" + name).c_str());
    Drive_Item("preview.action:" + name);
    code_item_drag(CODE_ITEM_ACTION, name, nullptr);
  }
  ImGui::Separator();
}

}  // namespace

// Appends to `refs` without clearing it. Only the object under the top-level "root" key is
// searched; text that is not a JSON object adds nothing.
void find_script_refs_in_json_node(std::string_view sceneText, const std::string& container,
                                   std::string_view scriptName, std::vector<Script_Ref>* refs) {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(sceneText, &memory);
  if (!root || root->kind != JsonKind::Object) return;
  if (const JsonValue* node = Json_Get(root, "root"); node && node->kind == JsonKind::Object)
    refs_in_node(node, container, scriptName, refs);
}

int64_t Preview_RefFileReads() { return refFileReads; }

// Results come in a fixed order: live nodes first, then scene files, then component files, each in
// directory order. Live nodes are checked again on every call, while file results come from
// refCache.
std::vector<Script_Ref> Preview_ScriptRefs(EditorState* state, std::string_view scriptName) {
  std::vector<Script_Ref> refs;
  if (Scene* scene = state->scene; scene && scene->manager) {
    const std::string sceneName(scene->name);
    for (Node* node : scene->manager->nodes) {
      if (!node) continue;
      std::string path;
      // A node's running script instance takes precedence; the path a ScriptNode stores is used
      // only when no instance exists.
      if (node->scriptInstance) path = static_cast<const ScriptInstance*>(node->scriptInstance)->modulePath;
      else if (const ScriptNode* sn = Node_As<ScriptNode>(node)) path = std::string(sn->scriptPath);
      if (path.empty() || path.find(scriptName) == std::string::npos) continue;
      refs.push_back({"Active Scene", sceneName, std::string(node->name), Node_TypeName(node), true, node});
    }
  }
  // Without a project folder, only live nodes are reported.
  if (state->projectDir.empty()) return refs;
  const std::string scenes = Path_Join(state->projectDir, "scenes");
  for (const std::string& name : scene_list_names(scenes))
    if (name.ends_with(".scene.json")) {
      const auto& found = file_refs(Path_Join(scenes, name), name, scriptName, false);
      refs.insert(refs.end(), found.begin(), found.end());
    }
  const std::string components = Path_Join(state->projectDir, "components");
  for (const std::string& name : scene_list_names(components))
    if (name.ends_with(".component.json")) {
      const auto& found = file_refs(Path_Join(components, name), name, scriptName, true);
      refs.insert(refs.end(), found.begin(), found.end());
    }
  return refs;
}

// Without a camera, the focus shows [640, 360] and the zoom 1.00x; without a game, gravity shows
// zero.
void PreviewScene_Render(EditorState* state) {
  Scene* scene = state->scene;
  if (!scene) {
    ImGui::TextDisabled("No active scene in editor.");
    return;
  }
  ImGui::TextColored(TEAL, "%s  %s", ICON_CLAPPERBOARD, std::string(scene->name).c_str());
  ImGui::SameLine();
  ImGui::TextColored(ImVec4(0.46f, 0.85f, 0.45f, 1), "[ACTIVE VIEWPORT SCENE]");
  ImGui::Separator();
  const int count = scene->manager ? int(scene->manager->nodes.size()) : 0;
  const Vector2 focus = scene->camera ? scene->camera->currentPosition : Vector2{640, 360};
  const float zoom = scene->camera ? scene->camera->currentZoom : 1.0f;
  const Vector2 gravity = state->game ? state->game->physicsWorld.gravity : Vector2{};
  // One row of two-line cells, each with a label above its value, hence sideways_table(1, 2).
  if (ImGui::BeginTable("##SceneMetricsTable", 4,
                        ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV |
                            SIDEWAYS,
                        sideways_table(1, 2))) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextDisabled("Total Nodes:");
    ImGui::Text("%d", count);
    ImGui::TableNextColumn();
    ImGui::TextDisabled("Camera Focus:");
    ImGui::Text("[%.0f, %.0f]", double(focus.x), double(focus.y));
    ImGui::TableNextColumn();
    ImGui::TextDisabled("Camera Zoom:");
    ImGui::Text("%.2fx", double(zoom));
    ImGui::TableNextColumn();
    ImGui::TextDisabled("World Gravity:");
    ImGui::Text("[%.1f, %.1f]", double(gravity.x), double(gravity.y));
    ImGui::EndTable();
  }
  ImGui::Spacing();
  ImGui::TextColored(ImVec4(0.85f, 0.90f, 0.95f, 1), "Scene Node Breakdown:");
  // With no node manager, the breakdown heading is shown with no table under it.
  if (!scene->manager) return;
  // Null slots are dropped first, so the clipper's indices cover only real nodes.
  std::vector<Node*> nodes;
  for (Node* node : scene->manager->nodes)
    if (node) nodes.push_back(node);
  if (!ImGui::BeginTable("##SceneNodeTable", 6,
                         ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_RowBg |
                             ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | SIDEWAYS))
    return;
  ImGui::TableSetupColumn("Node Name");
  ImGui::TableSetupColumn("Type");
  ImGui::TableSetupColumn("Layer");
  ImGui::TableSetupColumn("Position");
  ImGui::TableSetupColumn("Scale");
  ImGui::TableSetupColumn("Script Attached");
  ImGui::TableHeadersRow();
  ImGuiListClipper clipper;
  clipper.Begin(int(nodes.size()));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      Node* node = nodes[size_t(i)];
      ImGui::TableNextRow();
      const bool selected = node == state->selected;
      if (selected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(0, 168, 150, 60));
      ImGui::TableNextColumn();
      // IDs come from the row index, so nodes with the same name do not clash.
      ImGui::PushID(i);
      const std::string label = std::string(ICON_FILE) + "  " + std::string(node->name);
      if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_SpanAllColumns)) state->selected = node;
      ImGui::PopID();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(Node_TypeName(node));
      ImGui::TableNextColumn();
      // Layers are shown 1-based: layer 0 reads "Layer1".
      ImGui::Text("Layer%d", int(node->layer) + 1);
      ImGui::TableNextColumn();
      ImGui::Text("[%.1f, %.1f]", double(node->position.x), double(node->position.y));
      ImGui::TableNextColumn();
      ImGui::Text("[%.2f, %.2f]", double(node->scale.x), double(node->scale.y));
      ImGui::TableNextColumn();
      if (node->scriptInstance)
        ImGui::TextColored(SCRIPT_YELLOW, "%s %s", ICON_CODE,
                           static_cast<const ScriptInstance*>(node->scriptInstance)->modulePath.c_str());
      else
        ImGui::TextDisabled("None");
    }
  ImGui::EndTable();
}

void PreviewScript_Render(EditorState* state) {
  std::string& path = previewMedia.scriptPath;
  // With no script chosen, a fixed path under the project's scripts folder is used. It is written
  // back to previewMedia.scriptPath, so it stays the choice.
  if (path.empty()) path = Path_Join(state->projectDir, "scripts/player_ship.lua");
  const std::string shown = scene_file_part(path);
  const std::string folder = Path_Join(state->projectDir, "scripts");
  // The picker is shown only when the project has a scripts folder. It lists ".lua" names, and
  // picking one stores its full path.
  if (!state->projectDir.empty() && fs::is_directory(folder)) {
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##ScriptSelectCombo", (std::string(ICON_CODE) + " " + shown).c_str())) {
      for (const std::string& name : scene_list_names(folder))
        if (name.ends_with(".lua") &&
            ImGui::Selectable((std::string(ICON_CODE) + "  " + name).c_str(), name == shown))
          path = Path_Join(folder, name);
      ImGui::EndCombo();
    }
    Drive_Item("preview.script.pick");
    ImGui::SameLine();
  }
  ImGui::TextColored(SCRIPT_YELLOW, "%s [Lua 5.4 Module]", shown.c_str());
  ImGui::Separator();
  input_actions(state);
  properties(state, path);
  ImGui::Spacing();
  // References are searched by file name alone, so scripts with the same name in different folders
  // are counted together.
  const std::vector<Script_Ref> refs = Preview_ScriptRefs(state, shown);
  ImGui::TextColored(SCRIPT_YELLOW, "%s  Script References & Usage Across Project (%d occurrences):", ICON_MAGNIFIER,
                     int(refs.size()));
  if (refs.empty()) {
    UI_DimTextWrapped("No active nodes or scene references currently use this script.");
  } else if (ImGui::BeginTable("##ScriptRefsTable", 5,
                               ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | SIDEWAYS,
                               sideways_table(int(refs.size()) + 1, 2))) {
    ImGui::TableSetupColumn("Source / Container");
    ImGui::TableSetupColumn("Node Name");
    ImGui::TableSetupColumn("Node Type");
    ImGui::TableSetupColumn("Scope");
    ImGui::TableSetupColumn("Action");
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < refs.size(); ++i) {
      const Script_Ref& r = refs[i];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%s  %s", r.source == "Component" ? ICON_CUBES : ICON_CLAPPERBOARD, r.container.c_str());
      ImGui::TableNextColumn();
      ImGui::TextColored(ImVec4(0.90f, 0.95f, 1, 1), "%s", r.nodeName.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(r.nodeType.c_str());
      ImGui::TableNextColumn();
      if (r.live) ImGui::TextColored(ImVec4(0, 0.85f, 0.65f, 1), "Live In Viewport");
      else ImGui::TextDisabled("Serialized File");
      ImGui::TableNextColumn();
      // Only a live reference that has a node can select it; file references show "-".
      if (r.live && r.node) {
        ImGui::PushID(int(i));
        if (ImGui::Button("Select Node")) {
          state->selected = r.node;
          Editor_Log(state, Editor_LogLevel::Info, "Selected script node: %s", r.nodeName.c_str());
        }
        ImGui::PopID();
      } else {
        ImGui::TextDisabled("-");
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  // The source listing comes last, so its box can take the height left below the tables.
  source_listing(path);
}
