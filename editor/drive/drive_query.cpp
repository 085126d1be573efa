/*
 * Answers the test driver's text queries about the editor, the scene, panels and the running game.
 * Drive_Query tries three tables in order. EARLY_FAMILIES match by prefix and get the whole query;
 * NAMES match exactly and get the global editor state; LATE_FAMILIES match by prefix and get
 * either the whole query or only the text after the prefix. A query that matches nothing returns
 * the default Drive_Answer, which marks it as unknown. Small helpers keep numbers, vectors,
 * booleans and lists in one consistent text form, and most handlers read module-level state such
 * as GlobalEditor, GlobalSettings and GlobalDrive. Because the first match wins, the order of
 * tables and entries decides which handler takes a query whose prefixes overlap.
 */
#include "editor/drive/drive_query.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <lua.hpp>
#include <raylib.h>

#include "editor/assets/aseprite_editor.h"
#include "editor/level/level_editor.h"
#include "editor/assets/asset_browser.h"
#include "editor/assets/asset_import.h"
#include "editor/dialogs/script_reference.h"
#include "editor/assets/asset_move.h"
#include "editor/assets/sprite_slicer.h"
#include "editor/code/code_runtime.h"
#include "editor/code/code_window.h"
#include "editor/code/code_debug.h"
#include "editor/panels/animation_panel.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/mixer_panel.h"
#include "editor/panels/search_panel.h"
#include "editor/playtest/game_window.h"
#include "editor/playtest/playtest.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/plugin_panels.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/dock_layout.h"
#include "editor/services/crash_prompt.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/status_bar.h"
#include "editor/services/native_dialog.h"
#include "editor/services/node_catalog.h"
#include "editor/inspector/inspector_help.h"
#include "editor/inspector/prop_label.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/scene/clipboard.h"
#include "editor/scene/node_refs.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/scene/shape_editor.h"
#include "editor/scene/viewport.h"
#include "editor/scene/viewport_tools.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/actions.h"
#include "editor/shell/palette.h"
#include "editor/shell/settings.h"
#include "editor/shell/theme.h"
#include "editor/shell/ui_style.h"
#include "editor/scene/undo_store.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/osx/files.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"
#include "engine/render/tile_cache.h"
#include "engine/render/tile_map_node.h"
#include "engine/scene_files/component.h"
#include "engine/scene_files/node_property.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/state_machine_node.h"

// --- Answer forms -------------------------------------------------------------

std::string Drive_FloatText(float value) {
  // With a format but no precision, to_chars writes the shortest text that reads back as the same
  // float, for example 0.5f gives "0.5" and 100.0f gives "100".
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr;
  return std::string(text, (size_t)(end - text));
}

std::string Drive_FixedText(float value, int decimals) {
  // Fixed notation with a set precision, for example 3.14159f with 2 decimals gives "3.14".
  char text[128];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, (size_t)(end - text));
}

namespace {

// "x,y" with the same number of decimals for both.
std::string pair_text(Vector2 v, int decimals) {
  // For example, {1.5, -2} with 1 decimal gives "1.5,-2.0".
  return Drive_FixedText(v.x, decimals) + "," + Drive_FixedText(v.y, decimals);
}

}  // namespace

// Positions and other vectors use one decimal throughout the answers.
std::string fmt_vec(Vector2 v) { return pair_text(v, 1); }

namespace {

// answer() marks the text as a known answer; unknown() leaves the default answer, which
// Drive_Query also returns for an unmatched query.
Drive_Answer answer(std::string text) { return Drive_Answer{std::move(text), true}; }
Drive_Answer unknown() { return Drive_Answer{}; }
Drive_Answer boolean(bool value) { return answer(value ? "true" : "false"); }
Drive_Answer integer(int64_t value) { return answer(std::to_string(value)); }

// A list's text from each element's text, joined by ",".
template <typename List, typename Text>
std::string join(const List& list, Text text) {
  // Joins items with "," and no trailing separator; an empty list gives "".
  std::string out;
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += ',';
    first = false;
    out += text(item);
  }
  return out;
}

}  // namespace

// --- Properties -----------------------------------------------------------------

std::string property_text(const Node_Property& property) {
  // A property without a value pointer or type information reads as empty text.
  if (!property.ptr || !property.typeInfo) return "";
  switch (property.kind) {
    case Property_Kind::Float: {
      const size_t size = property.typeInfo->size;
      // A value is read only when the reflected type is a 4- or 8-byte float; any other type
      // prints "0".
      const bool isFloat = property.typeInfo->kind == TypeKind::Float && (size == 4 || size == 8);
      return Drive_FloatText(isFloat ? Property_GetFloat(property) : 0.0f);
    }
    case Property_Kind::Int: return std::to_string(Property_GetInt(property));
    case Property_Kind::Bool: return *static_cast<const bool*>(property.ptr) ? "true" : "false";
    case Property_Kind::Vec2: return fmt_vec(*static_cast<const Vector2*>(property.ptr));
    case Property_Kind::Color: return Color_ToHex(*static_cast<const Color*>(property.ptr));
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(property);
      const int64_t index = Property_GetEnumIndex(property);
      // An enum index outside the member list gives empty text instead of reading past it.
      return index >= 0 && index < (int64_t)members.size() ? members[(size_t)index].name : "";
    }
    // A bit set is printed unsigned, so a set top bit does not show as a negative number.
    case Property_Kind::BitSet: return std::to_string((uint64_t)Property_GetInt(property));
    // String properties are stored as a string_view, which is copied into the answer.
    case Property_Kind::String: return std::string(*static_cast<const std::string_view*>(property.ptr));
  }
  return "";
}

namespace {

std::string script_value_text(const ScriptValue& value) {
  switch (value.type) {
    case ScriptPropertyType::Float: return Drive_FloatText(value.valFloat);
    case ScriptPropertyType::Int: return std::to_string(value.valInt);
    case ScriptPropertyType::String: return value.valString;
    case ScriptPropertyType::Boolean: return value.valBool ? "true" : "false";
    case ScriptPropertyType::Color: {
      std::string out = "[";
      // A colour prints as its four floats in brackets, for example "[1, 0.5, 0, 1]".
      for (int i = 0; i < 4; ++i) {
        if (i > 0) out += ", ";
        out += Drive_FloatText(value.valColor[i]);
      }
      return out + "]";
    }
    case ScriptPropertyType::Vector2: return fmt_vec(Vector2{value.valVec2[0], value.valVec2[1]});
  }
  return "";
}

}  // namespace

// --- Nodes ------------------------------------------------------------------------

Node* drive_find_node(std::string_view path) { return drive_find_node(&GlobalEditor, path); }

// Needs a scene with a manager. A bare name without "/" is looked up by name in the scene, while a
// path is resolved from the root with a "/" prepended, so "Player/Sprite" becomes
// "/Player/Sprite".
Node* drive_find_node(EditorState* state, std::string_view path) {
  Scene* scene = state->scene;
  if (scene == nullptr || scene->manager == nullptr) return nullptr;
  if (path.find('/') == std::string_view::npos) return Scene_FindNodeByName(scene, path);
  if (scene->rootNode == nullptr) return nullptr;
  return GetNodeByPath(scene->rootNode, "/" + std::string(path));
}

namespace {

// Node queries answered from a property of the Node record itself (its
// tagged fields), read through reflection; floats and vectors get `decimals`
// places. A kind's own field of the same name is never the one read.
struct Base_Property_Query {
  // The query word the driver sends.
  std::string_view query;
  // The Node field it reads, which can differ from the query word (see "visible").
  std::string_view property;
  // Decimal places for float and vector values; booleans ignore it.
  int decimals;
};

// "visible" reads the field named "renderable"; scale gets two decimals so small factors stay
// readable.
constexpr Base_Property_Query BASE_PROPERTY_QUERIES[] = {
    {"position", "position", 1},
    {"rotation", "rotation", 1},
    {"scale", "scale", 2},
    {"visible", "renderable", 0},
    {"enabled", "enabled", 0},
};

// A property as text with a fixed number of decimals for its floats.
std::string fixed_property_text(const Node_Property& property, int decimals) {
  switch (property.kind) {
    case Property_Kind::Float: return Drive_FixedText(Property_GetFloat(property), decimals);
    case Property_Kind::Vec2: return pair_text(*static_cast<const Vector2*>(property.ptr), decimals);
    default: return property_text(property);
  }
}

// "exists" is answered before the null test so it also works for a missing node; every other
// property of a missing node answers "<no node>".
Drive_Answer node_property(Node* node, std::string_view property) {
  if (property == "exists") return boolean(node != nullptr);
  if (node == nullptr) return answer("<no node>");
  // These entries are checked first, so their names never reach the later branches or the "prop."
  // lookup.
  for (const Base_Property_Query& base : BASE_PROPERTY_QUERIES) {
    if (property != base.query) continue;
    const Node_Property* field = Type_FindProperty(TypeId_Of<Node>(), base.property);
    if (field == nullptr) return answer("<no property>");
    return answer(fixed_property_text(Property_At(*field, node), base.decimals));
  }
  if (property == "type") return answer(std::string(Node_KindName(node)));
  if (property == "parent") return answer(node->parent ? std::string(node->parent->name) : "");
  if (property == "global") return answer(fmt_vec(node->globalPosition));
  // The fields below are not properties: the pivot is one of the drawable
  // kinds only ("origin"), the others are the editor's and the tree's own.
  if (property == "origin") return answer(pair_text(node->pivot, 2));
  if (property == "locked") return boolean(node->editorLocked);
  if (property == "editor-hidden") return boolean(node->editorHidden);
  if (property == "tags") return answer(join(node->tags, [](std::string_view tag) { return tag; }));
  if (property == "material") {
    const Node_Material* material = Node_GetMaterial(node);
    if (material == nullptr) return answer("");
    return answer(std::string(material->shader) + " " + std::string(Material_BlendName(material->blend)));
  }
  if (property == "particles") {
    auto* emitter = Node_As<ParticleEmitterNode>(node);
    if (emitter == nullptr) return integer(-1);
    int64_t alive = 0;
    // Counts only particles marked alive; a node that is not an emitter answers -1.
    for (const Particle& particle : emitter->emitter.particles) alive += particle.alive ? 1 : 0;
    return integer(alive);
  }
  if (property == "state") {
    auto* machine = Node_As<StateMachineNode>(node);
    if (machine == nullptr) return answer("<not a state machine>");
    const int64_t count = (int64_t)machine->states.size();
    std::string name;
    // A current index outside the state list leaves the name empty, for example "/3" for three
    // states.
    if (machine->current >= 0 && machine->current < count) name = machine->states[(size_t)machine->current].name;
    return answer(name + "/" + std::to_string(count));
  }
  // "children" counts every child, including transient ones, which "child-names" leaves out.
  if (property == "children") return integer(node->children.len);
  if (property == "child-names") {
    std::string names;
    bool first = true;
    for (Node* child : node->children) {
      if (child->transient) continue;
      if (!first) names += ',';
      first = false;
      names += child->name;
    }
    return answer(names);
  }
  if (property == "path-points") {
    auto* path = Node_As<PathNode>(node);
    return path ? integer((int64_t)path->points.size()) : answer("<not a path>");
  }
  if (property == "tiles") {
    auto* map = Node_As<TileMapNode>(node);
    if (map == nullptr) return answer("<not a tile map>");
    int64_t filled = 0;
    // Cells below zero are empty, so only non-negative cells count as filled.
    for (int32_t cell : map->tiles) filled += cell >= 0 ? 1 : 0;
    return integer(filled);
  }
  if (property == "connections") {
    std::string out;
    bool first = true;
    for (const Signal_Connection& c : node->signalConnections) {
      // Each connection reads "signal->target:method", and connections are separated by ";".
      if (!first) out += ';';
      first = false;
      out.append(c.signal).append("->").append(c.target).append(":").append(c.method);
    }
    return answer(out);
  }
  if (property == "overrides") {
    Scene* scene = GlobalEditor.scene;
    // Without a scene or manager there are no overrides to list.
    if (scene == nullptr || scene->manager == nullptr) return answer("");
    return answer(join(Node_ComponentOverrides(scene->manager, node), [](const std::string& s) { return s; }));
  }
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  if (property == "script") return answer(instance ? instance->modulePath : "");
  if (property.starts_with("prop.")) {
    Node_Property found;
    // The text after the 5-character "prop." prefix names the property.
    if (!Node_FindProperty(node, property.substr(5), &found)) return answer("<no property>");
    return answer(property_text(found));
  }
  if (property.starts_with("script.")) {
    if (instance == nullptr) return answer("<no script>");
    // The text after the 7-character "script." prefix names the script property.
    auto it = instance->properties.find(std::string(property.substr(7)));
    if (it == instance->properties.end()) return answer("<no script property>");
    return answer(script_value_text(it->second));
  }
  return unknown();
}

// "node:" and a node path, optionally "." and a property ("exists" without).
Drive_Answer node_query(std::string_view argument) {
  // Splits at the first dot, so "Player.position" asks for position and a bare "Player" asks
  // whether the node exists; a path containing a dot cannot be named this way.
  const size_t dot = argument.find('.');
  const std::string_view path = argument.substr(0, dot);
  const std::string_view property = dot == std::string_view::npos ? "exists" : argument.substr(dot + 1);
  return node_property(drive_find_node(path), property);
}

// "node-delta:" and two node paths: B's global position minus A's.
Drive_Answer node_delta(std::string_view argument) {
  const size_t comma = argument.find(',');
  // Needs exactly one comma; none, or more than one, answers "<need A,B>".
  if (comma == std::string_view::npos || argument.find(',', comma + 1) != std::string_view::npos) {
    return answer("<need A,B>");
  }
  Node* a = drive_find_node(argument.substr(0, comma));
  Node* b = drive_find_node(argument.substr(comma + 1));
  if (a == nullptr || b == nullptr) return answer("<no node>");
  return answer(fmt_vec(Vector2{b->globalPosition.x - a->globalPosition.x, b->globalPosition.y - a->globalPosition.y}));
}

Drive_Answer file_text(const std::string& path) {
  std::string text;
  // An unreadable file answers empty text, which still counts as a known answer.
  if (!File_ReadAll(path, &text)) text.clear();
  return answer(std::move(text));
}

// --- Families whose panels or services are not in the editor yet ------------
// Each stands where its owner's query procedure is called; until it exists the
// family knows no query. A family that matches by prefix answers alone.

// Code_DriveQuery: the code editor's "code." queries.
Drive_Answer code_family(std::string_view query) {
  std::string text;
  return Code_DriveQuery(query, &text) ? answer(std::move(text)) : unknown();
}
// Plugins_DriveQuery: "plugin:count", "plugin:<id>.state|error|log".
Drive_Answer plugin_family(std::string_view query) {
  std::string text;
  return Plugins_DriveQuery(query, &text) ? answer(std::move(text)) : unknown();
}
// PluginPanels_IsOpen: "panel-open:<panel id>".
Drive_Answer plugin_panel_family(std::string_view query) {
  // The plugin panel id is what follows "panel-open:".
  query.remove_prefix(std::string_view("panel-open:").size());
  return answer(PluginPanels_IsOpen(query) ? "true" : "false");
}
// The aseprite bridge's last opened file: "aseprite-open".
Drive_Answer aseprite_family(std::string_view query) {
  // Only the exact name "aseprite-open" is known within the "aseprite-" prefix.
  return query == "aseprite-open" ? answer(lastAsepriteOpen) : unknown();
}
// The import report's "import." queries.
Drive_Answer import_family(std::string_view query) {
  std::string text;
  return AssetImport_DriveQuery(query, &text) ? answer(std::move(text)) : unknown();
}
// LdtkPanel_DriveQuery: "ldtk." queries.
Drive_Answer ldtk_family(std::string_view query) {
  std::string text;
  return LdtkPanel_DriveQuery(&GlobalEditor, query, &text) ? answer(std::move(text)) : unknown();
}
// LevelEditor_DriveQuery: "level." queries.
Drive_Answer level_family(std::string_view query) {
  std::string text;
  return LevelEditor_DriveQuery(query, &text) ? answer(std::move(text)) : unknown();
}
// "shape.edit" and "shape:<node>:<index>:<field>".
Drive_Answer shape_family(std::string_view query) {
  std::string text;
  return ShapeEdit_DriveQuery(&GlobalEditor, query, &text) ? answer(std::move(text)) : unknown();
}
// Code_SearchQuery: "search-total", "search-files".
Drive_Answer search_family(std::string_view query) {
  std::string text;
  return Code_SearchQuery(query, &text) ? answer(std::move(text)) : unknown();
}
// StateGraph_Query: the "smg-" names.
Drive_Answer state_graph_family(std::string_view query) {
  std::string text;
  return StateGraph_Query(query, &text) ? answer(std::move(text)) : unknown();
}
// MixerPanel_Query: "mixer-buses", "mixer-voices".
Drive_Answer mixer_family(std::string_view query) {
  std::string text;
  return MixerPanel_Query(query, &text) ? answer(std::move(text)) : unknown();
}
// RemoteGame_Query: the live game's "remote-" names and "remote-prop:".
Drive_Answer remote_family(std::string_view query) {
  std::string text;
  return RemoteGame_Query(query, &text) ? answer(std::move(text)) : unknown();
}
// Debug_Query: the script debugger's "debug-" queries.
Drive_Answer debug_family(std::string_view query) {
  std::string text;
  return Debug_Query(query, &text) ? answer(std::move(text)) : unknown();
}
// The Assets panel's remembered open folders: "folder-open:<folder>".
Drive_Answer folder_family(std::string_view query) {
  // The folder is what follows "folder-open:".
  return answer(AssetBrowser_FolderOpen(query.substr(std::string_view("folder-open:").size())) ? "true" : "false");
}

// The crash prompt's state: "crash-pending" (pending reports) and
// "crash-url" (the last new-issue page it built).
Drive_Answer crash_family(std::string_view query) {
  // The number of crash reports waiting in the prompt.
  if (query == "crash-pending") return integer(int64_t(crashUI.reports.size()));
  if (query == "crash-url") return answer(crashUI.lastIssuePage);
  return unknown();
}

// --- Editor state --------------------------------------------------------------

using Drive_Handler = Drive_Answer (*)(EditorState* state, std::string_view query);

// The Find Usages list's file count while it is shown, else -1.
Drive_Answer usages_count(EditorState*, std::string_view) { return integer(usages.open ? (int64_t)usages.entries.size() : -1); }

// nativeDialogLastStart, the text the native dialog was last started with.
Drive_Answer dialog_start(EditorState*, std::string_view) { return answer(nativeDialogLastStart); }

// The inspector's help entry ("<title>: <doc>", ": " before any), its path,
// and the property flashing now.
Drive_Answer q_insp_help(EditorState*, std::string_view) {
  // The title and doc are joined even when empty, so an absent entry reads ": ".
  return answer(inspectorHelp.title + ": " + inspectorHelp.doc);
}
Drive_Answer q_insp_help_path(EditorState*, std::string_view) { return answer(inspectorHelp.path); }
// What the help pane shows now: its title and text.
Drive_Answer q_insp_help_pane(EditorState* state, std::string_view) {
  const Inspector_Help entry = Inspector_HelpEntry(state);
  return answer(entry.title + ": " + entry.doc);
}
Drive_Answer q_runtime_diags(EditorState*, std::string_view) { return integer(CodeRuntime_Count()); }

Drive_Answer q_insp_flash(EditorState*, std::string_view) { return answer(std::string(Inspector_FlashName())); }

// The living selected nodes in selection order.
std::vector<Node*> selected_nodes(const EditorState* state) {
  // Selected nodes that are no longer alive are skipped, so a deleted node never shows up.
  std::vector<Node*> nodes;
  for (Node* node : state->selection) {
    if (Node_IsAlive(node)) nodes.push_back(node);
  }
  return nodes;
}

Node* primary_selected(const EditorState* state) {
  // A primary selection that has died counts as no selection.
  return Node_IsAlive(state->selected) ? state->selected : nullptr;
}

Drive_Answer q_selection(EditorState* state, std::string_view) {
  return answer(join(selected_nodes(state), [](const Node* node) { return node->name; }));
}

Drive_Answer q_selection_count(EditorState* state, std::string_view) {
  return integer((int64_t)selected_nodes(state).size());
}

Drive_Answer q_selected(EditorState* state, std::string_view) {
  const Node* node = primary_selected(state);
  return answer(node ? std::string(node->name) : "");
}

// The primary node's bounds box, "minx,miny,maxx,maxy" truncated toward zero.
Drive_Answer q_selected_bounds(EditorState* state, std::string_view) {
  Node* node = primary_selected(state);
  if (!node) return answer("");
  const Rectangle box = Bounds_Box(Node_Bounds(state, node));
  // int() truncates toward zero, so a box from -0.5 to 10.7 reads "0,...,10,...".
  return answer(Text_Format("%d,%d,%d,%d", int(box.x), int(box.y), int(box.x + box.width), int(box.y + box.height)));
}

Drive_Answer q_clipboard_nodes(EditorState*, std::string_view) { return boolean(Editor_NodeClipboardFull()); }
Drive_Answer q_refs_pending(EditorState*, std::string_view) { return integer((int64_t)refs.edits.size()); }

Drive_Answer q_quit_prompt(EditorState* state, std::string_view) { return boolean(state->quitPromptOpen); }
Drive_Answer q_simulating(EditorState* state, std::string_view) { return boolean(state->simulating); }
Drive_Answer q_palette_open(EditorState*, std::string_view) { return boolean(pal.open); }
Drive_Answer q_shortcuts_open(EditorState*, std::string_view) { return boolean(showShortcutsWindow); }
Drive_Answer q_ref_section(EditorState*, std::string_view) { return answer(ScriptReference_Selected()); }
Drive_Answer q_ref_api(EditorState*, std::string_view) { return answer(ScriptReference_Api()); }
Drive_Answer q_add_node_open(EditorState* state, std::string_view) { return boolean(state->showAddNodeDialog); }

Drive_Answer q_hidden_tab_bars(EditorState*, std::string_view) {
  return integer(Dock_HiddenTabBars(GlobalDock.space, GlobalDock.editorDockspaceID));
}

// The primary selection as an animation player and its current animation.
// Gives the answer that stands for a missing one ("" when the selection is no
// player, "none" without a current animation), or nil when both are there.
const char* anim_absent(EditorState* state, AnimationPlayerNode** player, Animation** animation) {
  *player = Node_As<AnimationPlayerNode>(primary_selected(state));
  // Returns "" when the selection is not a player, and "none" when it has no current animation.
  // nullptr means both were found, so the caller can go on and dereference them.
  if (*player == nullptr) return "";
  *animation = AnimationPlayerNode_GetAnimation(*player);
  return *animation == nullptr ? "none" : nullptr;
}

Drive_Answer q_anim_names(EditorState* state, std::string_view) {
  auto* player = Node_As<AnimationPlayerNode>(primary_selected(state));
  if (player == nullptr) return answer("");
  std::string names;
  for (size_t i = 0; i < player->animations.size(); ++i) {
    const std::string name(player->animations[i]->name);
    if (i > 0) names += ',';
    // The current animation is shown in brackets, for example "idle,[run],jump".
    names += (int64_t)i == player->animationIndex ? "[" + name + "]" : name;
  }
  return answer(names);
}

Drive_Answer q_anim(EditorState* state, std::string_view) {
  AnimationPlayerNode* player = nullptr;
  Animation* animation = nullptr;
  if (const char* absent = anim_absent(state, &player, &animation)) return answer(absent);
  // The frame is counted from 1 within the animation. For example, startFrame 4 and currentFrame 6
  // give "run:3/<length>:<tracks>".
  return answer(std::string(animation->name) + ":" + std::to_string(player->currentFrame - animation->startFrame + 1) +
                "/" + std::to_string(Animation_Length(animation)) + ":" + std::to_string(animation->tracks.size()));
}

Drive_Answer q_anim_info(EditorState* state, std::string_view) {
  AnimationPlayerNode* player = nullptr;
  Animation* animation = nullptr;
  if (const char* absent = anim_absent(state, &player, &animation)) return answer(absent);
  // The range is shown 1-based, so a stored 0..7 reads "range=1-8".
  return answer("frames=" + std::to_string(Animation_SourceCount(animation)) +
                " range=" + std::to_string(animation->startFrame + 1) + "-" + std::to_string(animation->endFrame + 1) +
                " reverse=" + (animation->reverse ? "true" : "false") + " fps=" + Drive_FloatText(animation->fps) +
                " default=" + std::string(player->defaultAnimation));
}

Drive_Answer q_anim_preview(EditorState*, std::string_view) { return answer(AnimationPanel_PreviewState()); }

Drive_Answer q_workspace(EditorState*, std::string_view) { return answer(GlobalDock.currentWorkspace); }
Drive_Answer q_theme_panel(EditorState*, std::string_view) { return answer(theme_color_text(UI_BG_PANEL)); }
Drive_Answer q_theme(EditorState*, std::string_view) { return answer(GlobalSettings.theme.name); }
Drive_Answer q_settings_open(EditorState* state, std::string_view) { return boolean(state->settingsRequested); }
Drive_Answer q_last_import(EditorState*, std::string_view) { return answer(GlobalSettings.import_dir); }
Drive_Answer q_last_export(EditorState*, std::string_view) { return answer(GlobalSettings.export_dir); }
Drive_Answer q_last_projects(EditorState*, std::string_view) { return answer(GlobalSettings.projects_dir); }

Drive_Answer q_guides(EditorState* state, std::string_view) {
  const Scene* scene = state->scene;
  if (scene == nullptr) return answer("");
  std::string out;
  // The guide count is clamped to SCENE_MAX_GUIDES, so a larger stored count never reads past the
  // guide array.
  const int64_t count = std::min<int64_t>(scene->guideCount, SCENE_MAX_GUIDES);
  for (int64_t i = 0; i < count; ++i) {
    // Vertical guides read "x=<pos>" and horizontal ones "y=<pos>", joined by ",".
    const Scene_Guide& guide = scene->guides[i];
    if (i > 0) out += ',';
    out += std::string(guide.vertical ? "x=" : "y=") + Drive_FloatText(guide.pos);
  }
  return answer(out);
}

Drive_Answer q_bottom_tab(EditorState* state, std::string_view) {
  static constexpr const char* NAMES[] = {"Console",   "Output", "Profiler", "Animation",  "Game",
                                          "Particles", "Ldtk",   "Search",   "StateGraph", "Mixer"};
  const auto index = (uint64_t)state->bottomTab;
  // A tab value outside the name table answers empty text.
  return answer(index < std::size(NAMES) ? NAMES[index] : "");
}

// The viewport's particle preview switch (the Particles tab's button).
Drive_Answer q_particle_preview(EditorState*, std::string_view) { return boolean(particlePreview); }

// The edited scene's file (empty while none is open, or for a new unsaved one).
Drive_Answer q_scene(EditorState* state, std::string_view) { return answer(state->scenePath); }

Drive_Answer q_scene_tabs(EditorState*, std::string_view) { return integer((int64_t)sceneTabs.open.size()); }

Drive_Answer q_tool(EditorState* state, std::string_view) {
  static constexpr const char* NAMES[] = {"select", "translate", "rotate", "scale", "pan"};
  const auto index = (uint64_t)state->toolMode;
  // A tool mode outside the name table answers empty text.
  return answer(index < std::size(NAMES) ? NAMES[index] : "");
}

Drive_Answer q_zoom(EditorState* state, std::string_view) { return answer(Drive_FixedText(state->viewZoom, 2)); }
Drive_Answer q_undo_bytes(EditorState*, std::string_view) { return integer(Undo_StoreBytes()); }
Drive_Answer q_tile_chunks(EditorState*, std::string_view) { return integer((int64_t)TileCache_Count()); }
Drive_Answer q_camera(EditorState* state, std::string_view) { return answer(fmt_vec(state->viewTarget)); }

Drive_Answer q_nodes(EditorState* state, std::string_view) {
  const Scene* scene = state->scene;
  int64_t count = 0;
  if (scene != nullptr && scene->manager != nullptr) {
    // Empty slots in the manager's node list are not counted.
    for (const Node* node : scene->manager->nodes) count += node != nullptr ? 1 : 0;
  }
  return integer(count);
}

Drive_Answer q_modified(EditorState* state, std::string_view) {
  return boolean(Editor_SceneIsModified(state, state->scene));
}

Drive_Answer q_modified_count(EditorState* state, std::string_view) {
  return integer(Editor_UnsavedSceneCount(state));
}

// Whether this frame began by waiting for the window's events (nothing had
// moved for a while, and no script held the frames at its rate).
Drive_Answer q_frame_idle(EditorState*, std::string_view) { return boolean(frameTiming.idle); }
Drive_Answer q_undo(EditorState* state, std::string_view) { return integer((int64_t)state->history.undoStack.size()); }
Drive_Answer q_redo(EditorState* state, std::string_view) { return integer((int64_t)state->history.redoStack.size()); }
Drive_Answer q_game(EditorState* state, std::string_view) { return answer(state->gameRunning ? "running" : "stopped"); }
// The status bar's activity text (a build, the game running or paused, ...).
Drive_Answer q_status_activity(EditorState* state, std::string_view) {
  // Only the activity text of the status bar reading is used, so the position and width passed in
  // here do not affect it.
  return answer(StatusBar_Read(state, ImVec2(0, 0), 0).activity);
}
Drive_Answer q_build(EditorState* state, std::string_view) { return answer(state->building ? "running" : "idle"); }
// Where a Play now would open the game's window: "x,y,w,h" on the desktop.
Drive_Answer q_game_window(EditorState* state, std::string_view) {
  const Playtest_Rect r = Playtest_GameWindowNow(state);
  return answer(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h));
}
// "game-front": the window the editor last brought to the front while a game
// plays ("editor" or "game"; empty without a game).
Drive_Answer q_game_front(EditorState*, std::string_view) { return answer(GameWindow_Front()); }
Drive_Answer q_game_pid(EditorState* state, std::string_view) {
  // Answers 0 while no game process is running.
  return integer(state->gameProcess.running() ? int64_t(state->gameProcess.pid()) : 0);
}
// Distinct icon glyphs among the catalogue's rows, then the row count.
Drive_Answer q_node_icons(EditorState*, std::string_view) {
  std::set<std::string_view> icons;
  // The set drops repeated glyphs, so the first number counts distinct icons and the second counts
  // all rows.
  for (const Node_Catalog_Entry& row : NODE_CATALOG) icons.insert(row.icon);
  return answer(std::to_string(icons.size()) + "/" + std::to_string(NODE_CATALOG_COUNT));
}

Drive_Answer q_last_played(EditorState* state, std::string_view) {
  // "project" means no single scene was played last.
  return answer(state->lastPlayedScene.empty() ? "project" : state->lastPlayedScene);
}

Drive_Answer q_log(EditorState* state, std::string_view) {
  std::string out;
  // Every log line ends with a line feed, including the last one.
  for (const LogEntry& entry : state->log) out.append(Editor_LogText(entry)).append("\n");
  return answer(out);
}

Drive_Answer q_last_log(EditorState* state, std::string_view) {
  return answer(state->log.empty() ? "" : Editor_LogText(state->log.back()));
}



// These entries route exact names to their family, which receives the whole query.
Drive_Answer q_search(EditorState*, std::string_view query) { return search_family(query); }
Drive_Answer q_slicer_selection(EditorState*, std::string_view) { return answer(Slicer_Selection()); }
Drive_Answer q_slicer_zoom(EditorState*, std::string_view) { return answer(Slicer_Zoom()); }
Drive_Answer q_state_graph(EditorState*, std::string_view query) { return state_graph_family(query); }
Drive_Answer q_mixer(EditorState*, std::string_view query) { return mixer_family(query); }
Drive_Answer q_remote(EditorState*, std::string_view query) { return remote_family(query); }

// One exact query name and the handler that answers it with the editor state.
struct Drive_Name {
  std::string_view name;
  Drive_Handler handler;
};

// The exact names, in their documented order (crash-pending, crash-url and
// aseprite-open are answered by their prefixes, earlier).
constexpr Drive_Name NAMES[] = {
    {"palette.open", q_palette_open},
    {"selection", q_selection},
    {"selection-count", q_selection_count},
    {"quit-prompt", q_quit_prompt},
    {"simulating", q_simulating},
    {"clipboard-nodes", q_clipboard_nodes},
    {"anim-preview", q_anim_preview},
    {"slicer-selection", q_slicer_selection},
    {"slicer-zoom", q_slicer_zoom},
    {"hidden-tab-bars", q_hidden_tab_bars},
    {"anim-names", q_anim_names},
    {"anim-info", q_anim_info},
    {"anim", q_anim},
    {"shortcuts-open", q_shortcuts_open},
    {"usages", usages_count},
    {"workspace", q_workspace},
    {"dialog-start", dialog_start},
    {"last-dir:import", q_last_import},
    {"last-dir:export", q_last_export},
    {"last-dir:projects", q_last_projects},
    {"theme", q_theme},
    {"theme-panel", q_theme_panel},
    {"node-icons", q_node_icons},
    {"guides", q_guides},
    {"insp-help", q_insp_help},
    {"insp-help-path", q_insp_help_path},
    {"insp-help-pane", q_insp_help_pane},
    {"insp-flash", q_insp_flash},
    {"selected-bounds", q_selected_bounds},
    {"bottom-tab", q_bottom_tab},
    {"selected", q_selected},
    {"scene", q_scene},
    {"scene-tabs", q_scene_tabs},
    {"tool", q_tool},
    {"zoom", q_zoom},
    {"undo-bytes", q_undo_bytes},
    {"tile-chunks", q_tile_chunks},
    {"camera", q_camera},
    {"nodes", q_nodes},
    {"modified", q_modified},
    {"modified-count", q_modified_count},
    {"undo", q_undo},
    {"redo", q_redo},
    {"frame-idle", q_frame_idle},
    {"game", q_game},
    {"status-activity", q_status_activity},
    {"build", q_build},
    {"particle-preview", q_particle_preview},
    {"refs-pending", q_refs_pending},
    {"ref-section", q_ref_section},
    {"ref-api", q_ref_api},
    {"runtime-diags", q_runtime_diags},
    {"game-pid", q_game_pid},
    {"game-window", q_game_window},
    {"game-front", q_game_front},
    {"last-played", q_last_played},
    {"log", q_log},
    {"last-log", q_last_log},
    {"add-node-open", q_add_node_open},
    {"project-settings-open", q_settings_open},
    {"search-total", q_search},
    {"search-files", q_search},
    {"smg-selected", q_state_graph},
    {"smg-zoom", q_state_graph},
    {"smg-pan", q_state_graph},
    {"smg-ways", q_state_graph},
    {"mixer-buses", q_mixer},
    {"mixer-voices", q_mixer},
    {"remote-connected", q_remote},
    {"remote-paused", q_remote},
    {"remote-frame", q_remote},
    {"remote-steps", q_remote},
    {"remote-reloads", q_remote},
    {"remote-nodes", q_remote},
    {"remote-names", q_remote},
    {"remote-view", q_remote},
    {"remote-selected", q_remote},
    {"remote-debug-draw", q_remote},
};

using Drive_Family = Drive_Answer (*)(std::string_view query);

// A query prefix and the family that receives the whole query.
struct Drive_Prefix {
  std::string_view prefix;
  Drive_Family family;
};

// Families matched by prefix before the exact names; each gets the whole query.
constexpr Drive_Prefix EARLY_FAMILIES[] = {
    {"code.", code_family},           {"plugin:", plugin_family}, {"crash-", crash_family},
    {"aseprite-", aseprite_family},   {"panel-open:", plugin_panel_family},
    {"import.", import_family},       {"ldtk.", ldtk_family},     {"level.", level_family},
    {"shape", shape_family},
};

// "file:" paths are relative to the project folder; "abs-file:" paths are used as given.
Drive_Answer project_file(std::string_view path) { return file_text(Path_Join(GlobalEditor.projectDir, path)); }
Drive_Answer absolute_file(std::string_view path) { return file_text(std::string(path)); }

// "lua-global:<name>": the Lua type of the hosted game's global ("nil" when
// unset or without a Lua state).
Drive_Answer lua_global(std::string_view name) {
  // Without a hosted game or a Lua state, every global reads as "nil".
  lua_State* L = GlobalEditor.game ? GlobalEditor.game->scriptManager.L : nullptr;
  if (L == nullptr) return answer("nil");
  // The global is pushed, its type name copied, and it is popped again, so the Lua stack ends as
  // it began.
  lua_getglobal(L, std::string(name).c_str());
  std::string type = luaL_typename(L, -1);
  lua_pop(L, 1);
  return answer(std::move(type));
}
Drive_Answer remote_prop(std::string_view query) { return remote_family(query); }

// "log-count:<text>": how many console lines hold the text.
Drive_Answer log_count(std::string_view needle) {
  int64_t count = 0;
  // Counts the log entries whose message contains the text anywhere, each entry at most once.
  for (const LogEntry& entry : GlobalEditor.log) count += entry.message.find(needle) != std::string::npos ? 1 : 0;
  return answer(std::to_string(count));
}

// "item:<id>": whether the last finished frame drew a target under that id.
Drive_Answer item_drawn(std::string_view id) { return answer(Drive_Find(id) ? "visible" : "missing"); }

// "window-h:<id>": the height of the window that holds that target.
Drive_Answer window_height(std::string_view id) {
  const Drive_Rect* rect = Drive_Find(id);
  if (rect == nullptr || !rect->has_clip) return answer("<none>");
  return answer(Drive_FixedText(rect->clip_max.y - rect->clip_min.y, 0));
}

// The part of the editor window that lies on its screen, in the window's
// coordinates (the whole plane when the screen is not known).
void on_screen(ImVec2* min, ImVec2* max) {
  *min = ImVec2(-1e9f, -1e9f);
  *max = ImVec2(1e9f, 1e9f);
  // Until the window is ready, or when the monitor size is unknown, the bounds stay at ±1e9.
  if (!IsWindowReady()) return;
  const int monitor = GetCurrentMonitor();
  const int w = GetMonitorWidth(monitor), h = GetMonitorHeight(monitor);
  if (w <= 0 || h <= 0) return;
  // The monitor's corner minus the window's corner gives the screen in window coordinates, for
  // example a monitor at (0,0) and a window at (100,50) give a minimum of (-100,-50).
  const Vector2 screen = GetMonitorPosition(monitor), window = GetWindowPosition();
  *min = ImVec2(screen.x - window.x, screen.y - window.y);
  *max = ImVec2(min->x + float(w), min->y + float(h));
}

// "rows-shown:<panel>:<prefix>": how many targets whose id begins with the
// prefix the panel (the one registered as "window:<panel>") drew in view in
// the last frame: the rows it shows, not those scrolled or cut off, by the
// panel or by the edge of the screen (a row may lose the few pixels of
// spacing a selectable row spreads over).
Drive_Answer rows_shown(std::string_view query) {
  // The text before the first ":" names the panel and the rest is the id prefix; without a colon
  // there is nothing to match.
  const size_t colon = query.find(':');
  if (colon == std::string_view::npos) return answer("<none>");
  const Drive_Rect* panel = Drive_Find("window:" + std::string(query.substr(0, colon)));
  if (panel == nullptr || panel->root == 0) return answer("<none>");
  const std::string_view prefix = query.substr(colon + 1);
  ImVec2 screenMin, screenMax;
  on_screen(&screenMin, &screenMax);
  int64_t count = 0;
  for (const auto& [id, r] : GlobalDrive.previous) {
    // Only targets drawn under the panel's root, with a clip rectangle, and whose id starts with
    // the prefix are counted.
    if (!id.starts_with(prefix) || r.root != panel->root || !r.has_clip) continue;
    constexpr float SLACK = 4;
    // The visible area is the target's clip rectangle cut down to the screen.
    const ImVec2 lo(std::max(r.clip_min.x, screenMin.x), std::max(r.clip_min.y, screenMin.y));
    const ImVec2 hi(std::min(r.clip_max.x, screenMax.x), std::min(r.clip_max.y, screenMax.y));
    // A row must fit vertically within 4 pixels of slack, overlap horizontally at all, and be
    // taller than the slack. For example, with a clip of y 100..300, a row at 296..318 ends past
    // 304 and is not counted.
    const bool whole = r.min.y >= lo.y - SLACK && r.max.y <= hi.y + SLACK && r.min.x <= hi.x && r.max.x >= lo.x &&
                       r.max.y - r.min.y > SLACK;
    count += whole ? 1 : 0;
  }
  return answer(std::to_string(count));
}

// "editor-size": the editor window's size, "<width>x<height>".
Drive_Answer editor_size(std::string_view) {
  // The size comes from the platform window's current screen width and height.
  return answer(std::to_string(GetScreenWidth()) + "x" + std::to_string(GetScreenHeight()));
}

// "editor-pos": the corner of the editor window's content on the desktop,
// "<x>,<y>".
Drive_Answer editor_pos(std::string_view) {
  const Vector2 at = GetWindowPosition();
  // The window position is truncated to whole pixels.
  return answer(std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
}

// A late family's prefix, its handler, and whether it receives the whole query.
struct Drive_Argument {
  std::string_view prefix;
  Drive_Family family;
  // For example, "debug-" keeps its prefix because Debug_Query matches on full names.
  bool wholeQuery;  // the family reads the whole query, not only the text after the prefix
};

// Prefixed queries after the exact names, in order.
constexpr Drive_Argument LATE_FAMILIES[] = {
    {"node-delta:", node_delta, false},  {"remote-prop:", remote_prop, true}, {"debug-", debug_family, true},
    {"window-h:", window_height, false}, {"folder-open:", folder_family, true}, {"item:", item_drawn, false},
    {"file:", project_file, false},      {"abs-file:", absolute_file, false}, {"node:", node_query, false},
    {"lua-global:", lua_global, false},  {"log-count:", log_count, false}, {"rows-shown:", rows_shown, false},
    {"editor-size", editor_size, true},
    {"editor-pos", editor_pos, true},
};

}  // namespace

Drive_Answer Drive_Query(std::string_view query) {
  for (const Drive_Prefix& family : EARLY_FAMILIES) {
    // Early prefixes win over the exact names, so any query beginning with "shape", "crash-" or
    // "aseprite-" never reaches NAMES.
    if (query.starts_with(family.prefix)) return family.family(query);
  }
  for (const Drive_Name& name : NAMES) {
    if (query == name.name) return name.handler(&GlobalEditor, query);
  }
  for (const Drive_Argument& family : LATE_FAMILIES) {
    if (!query.starts_with(family.prefix)) continue;
    // Late families are tried in table order and the first matching prefix answers, even when its
    // family then reports the query as unknown.
    return family.family(family.wholeQuery ? query : query.substr(family.prefix.size()));
  }
  return unknown();
}
