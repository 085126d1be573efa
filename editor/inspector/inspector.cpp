/*
 * Draws the inspector panel for the selected node: a name header with enable and visibility
 * toggles, banners for a multi-selection and for component instances, then scene settings or the
 * transform, resources, property tables and the remaining sections. Inspector_Window hosts
 * inspector_body in a scrolling child whose scroll goes back to the top whenever the selection
 * changes, with an optional help pane below it. The name field keeps its own buffer across frames
 * and refills it from the node whenever it is not being edited. The component override list is
 * cached between frames and shared by the component banner and Inspector_ScriptIsOverride.
 */
#include "editor/services/plugin_extend.h"
#include "editor/inspector/inspector.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_help.h"
#include "editor/inspector/inspector_material.h"
#include "editor/inspector/inspector_multi.h"
#include "editor/inspector/inspector_resources.h"
#include "editor/inspector/inspector_scene.h"
#include "editor/inspector/inspector_script.h"
#include "editor/inspector/inspector_signals.h"
#include "editor/inspector/inspector_tags.h"
#include "editor/inspector/inspector_transform.h"
#include "editor/inspector/prop_label.h"
#include "editor/panels/bottom_panel.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/joint_node.h"
#include "engine/scene_files/component.h"

namespace {

// The name field's buffer and the node it was filled from.
char nameBuffer[256] = {};
// The node whose name fills nameBuffer; cleared after a successful rename so the next frame
// refills the buffer from the new name.
const Node* inspectorNameNode = nullptr;
bool inspectorNameEditing = false;  // the name field held the keyboard last frame

// The component override list, recomputed at most every 16 frames while
// nothing changes.
struct Override_Cache {
  // The node, frame number and undo-stack size the cached list was computed for; a difference in
  // any of them, or an edit just released, forces a recompute.
  const Node* cachedFor = nullptr;
  int cachedFrame = 0;
  size_t cachedUndo = 0;
  // Whether any GUI item was active on the previous call, so the frame an edit ends can be told
  // apart.
  bool wasEditing = false;
  std::vector<std::string> cached;
};
Override_Cache overrideCache;

void gap(float pixels) { ImGui::Dummy(ImVec2(0, pixels)); }

// A tinted box behind the content `draw` puts in it.
template <typename Draw>
void banner(ImVec4 fill, Draw draw) {
  // Tops the spacing up to 6 pixels above the box: with an item spacing of 4 it adds a 2-pixel
  // dummy, with 8 or more nothing.
  gap(std::max(6 - ImGui::GetStyle().ItemSpacing.y, 0.0f));
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The content goes to channel 1 first and the box to channel 0 afterwards, because the box's
  // height is only known once the content is drawn; merging puts the box behind it.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ImGui::Indent(6);
  ImGui::BeginGroup();
  // Wraps text 6 pixels short of the box's right edge, converted to the window-local position the
  // wrap setting expects.
  ImGui::PushTextWrapPos(right - ImGui::GetWindowPos().x - 6 + ImGui::GetScrollX());
  draw();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::Unindent(6);
  const float top = ImGui::GetItemRectMin().y;
  const float bottom = ImGui::GetItemRectMax().y + 6;
  list->ChannelsSetCurrent(0);
  list->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), ImGui::GetColorU32(fill), 4);
  list->ChannelsMerge();
  gap(6);
}

void nothing_selected(EditorState* state) {
  gap(24);
  UI_DimText("Nothing selected");
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
  ImGui::TextWrapped("Select a node in the viewport or the scene tree to edit it.");
  ImGui::PopStyleColor();
  // Without a scene only the hint shows; with one, its settings follow.
  if (state->scene == nullptr) return;
  gap(8);
  inspector_scene_settings(state->scene, state);
}

// The new value comes from the primary node and is written to every multi-selected node as well,
// so mixed flags all end up equal; the undo point is recorded before any change.
void toggle_flag(EditorState* state, Node* node, bool Node::*flag, const char* undo) {
  Editor_RecordUndo(state, undo);
  const bool value = !(node->*flag);
  for (Node* target : multi_selection(state)) target->*flag = value;
  node->*flag = value;
}

void header(EditorState* state, Node* node) {
  const bool root = node == state->scene->rootNode;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(UI_ACCENT, "%s", std::string(Editor_NodeIcon(node)).c_str());
  ImGui::SameLine(0, 8);
  // Outside an edit the field shows the node's name as it is now, so a
  // rename made elsewhere (F2, the scene tree, undo) is what Enter keeps.
  if (node != inspectorNameNode || !inspectorNameEditing) {
    // Names longer than the buffer are cut to 255 bytes so the terminating zero fits.
    const size_t n = std::min(node->name.size(), sizeof nameBuffer - 1);
    std::memcpy(nameBuffer, node->name.data(), n);
    nameBuffer[n] = 0;
    inspectorNameNode = node;
  }
  // The root gets the full width because it has no toggle buttons; other nodes leave 64 pixels for
  // the two 30-pixel buttons and their two 2-pixel gaps.
  ImGui::SetNextItemWidth(root ? -1 : ImGui::GetContentRegionAvail().x - 64);
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
  const bool enter = ImGui::InputText("##NodeName", nameBuffer, sizeof nameBuffer,
                                      ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
  if (GlobalFonts[GUI_FONT_BOLD]) ImGui::PopFont();
  const bool left = ImGui::IsItemDeactivatedAfterEdit();
  // Read after the field is submitted, so the next frame knows whether the user is mid-edit and
  // must not have the buffer overwritten.
  inspectorNameEditing = ImGui::IsItemActive();
  Drive_Item("insp.name");
  // Enter or leaving the field after an edit commits the name; the root is never renamed, and a
  // failed rename keeps the typed text in the buffer.
  if ((enter || left) && !root && Editor_RenameNode(state, node, nameBuffer)) inspectorNameNode = nullptr;
  if (!root) {
    ImGui::SameLine(0, 2);
    if (UI_IconButton(ICON_POWER_OFF, "insp.enabled", node->enabled ? "Enabled: updates and collides" : "Disabled", 30,
                      node->enabled))
      toggle_flag(state, node, &Node::enabled, "Toggle enabled");
    ImGui::SameLine(0, 2);
    if (UI_IconButton(node->renderable ? ICON_EYE : ICON_EYE_SLASH, "insp.visible",
                      node->renderable ? "Visible" : "Hidden", 30, node->renderable))
      toggle_flag(state, node, &Node::renderable, "Toggle visible");
  }
  if (GlobalFonts[GUI_FONT_SMALL]) ImGui::PushFont(GlobalFonts[GUI_FONT_SMALL]);
  UI_DimText(Node_KindName(node));
  if (GlobalFonts[GUI_FONT_SMALL]) ImGui::PopFont();
}

void multi_banner(EditorState* state, Node* node) {
  const std::vector<Node*> nodes = multi_selection(state);
  // The banner appears only for two or more selected nodes; the kind names the primary node's type
  // when every selected node shares its typeId.
  if (nodes.size() < 2) return;
  const bool same = std::all_of(nodes.begin(), nodes.end(), [&](const Node* n) { return n->typeId == node->typeId; });
  banner(ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.1f), [&] {
    const std::string kind = same ? std::string(Node_KindName(node)) : "mixed types";
    ImGui::TextColored(UI_ACCENT, "%s  %d nodes selected (%s)", ICON_CLONE, int(nodes.size()), kind.c_str());
    Drive_Item("insp.multi");
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    ImGui::TextWrapped("Shared properties edit all of them (\xE2\x80\x94 = values differ). Other sections edit %s.",
                       std::string(node->name).c_str());
    ImGui::PopStyleColor();
  });
}

// The nearest node, starting with the node itself and walking up through its parents, that carries
// a component path; null when none does.
Node* instance_root(Node* node) {
  for (Node* n = node; n; n = n->parent) {
    if (!n->componentPath.empty()) return n;
  }
  return nullptr;
}

void refresh_overrides(EditorState* state, Node* node) {
  const bool editing = ImGui::IsAnyItemActive();
  // True only on the frame after an edit ends, so a finished drag or text edit shows its overrides
  // at once.
  const bool released = overrideCache.wasEditing && !editing;
  overrideCache.wasEditing = editing;
  const size_t undo = Editor_History(state)->undoStack.size();
  // Reuses the list for the same node up to 15 frames: cached at frame 100, it is kept through
  // frame 115 and recomputed at 116, sooner if an edit ends or the undo stack's size changes.
  if (overrideCache.cachedFor == node && ImGui::GetFrameCount() - overrideCache.cachedFrame <= 15 && !released &&
      overrideCache.cachedUndo == undo)
    return;
  overrideCache.cached = Node_ComponentOverrides(state->scene->manager, node);
  overrideCache.cachedFor = node;
  overrideCache.cachedFrame = ImGui::GetFrameCount();
  overrideCache.cachedUndo = undo;
}

// False when a button changed the selection or rebuilt the node: nothing
// more is drawn for it this frame.
bool component_banner(EditorState* state, Node* node) {
  Node* root = instance_root(node);
  if (!root) return true;
  const bool isRoot = root == node;
  bool keep = true;
  banner(ImVec4(0.70f, 0.52f, 1.0f, 0.1f), [&] {
    ImGui::TextColored(ImVec4(0.75f, 0.62f, 1.0f, 1.0f), "%s  %s", ICON_CUBES, std::string(root->componentPath).c_str());
    UI_DimText(isRoot ? "Linked component instance. Contents come from the file; changes are saved as overrides."
                      : "Part of a component instance. Changes are saved as overrides on this instance.");
    // Opening the component or reverting changes what is shown, so the lambda returns at once and
    // keep tells inspector_body to draw nothing more this frame.
    if (UI_Button(std::string(ICON_CUBES) + "  Edit Component", "insp.edit-component")) {
      Editor_OpenComponent(state, std::string(root->componentPath));
      keep = false;
      return;
    }
    refresh_overrides(state, node);
    if (!overrideCache.cached.empty()) {
      ImGui::SameLine();
      if (UI_Button(std::string(ICON_ROTATE_LEFT) + "  Revert", "insp.revert-overrides")) {
        Editor_RevertComponent(state, node);
        // Clearing the cached node forces the next refresh to recompute instead of showing the
        // overrides just dropped.
        overrideCache.cachedFor = nullptr;
        keep = false;
        return;
      }
      UI_Tooltip("Drop this node's overrides (all of the instance's, on its root)");
    }
    if (isRoot) {
      ImGui::SameLine();
      if (UI_Button("Unlink", "insp.unlink-component")) Editor_UnlinkComponent(state, node);
      UI_Tooltip("Turn this instance into ordinary nodes (saved in full in this scene)");
    }
    if (!overrideCache.cached.empty() && overrideCache.cachedFor) {
      std::string list;
      // Joins the override names with ", ", e.g. "script, position".
      for (const std::string& o : overrideCache.cached) list += (list.empty() ? "" : ", ") + o;
      ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
      ImGui::TextWrapped("Overrides: %s", list.c_str());
      ImGui::PopStyleColor();
      Drive_Item("insp.overrides");
    }
  });
  return keep;
}

}  // namespace

bool Inspector_ScriptIsOverride(EditorState* state, Node* node) {
  // Not part of a component instance, no node or no scene: there are no overrides to consult.
  if (node == nullptr || state->scene == nullptr || instance_root(node) == nullptr) return false;
  refresh_overrides(state, node);
  return std::find(overrideCache.cached.begin(), overrideCache.cached.end(), "script") != overrideCache.cached.end();
}

namespace {

void properties_sections(EditorState* state, Node* node) {
  // Plain nodes and nodes with no type have no property sections.
  if (node->typeId == nullptr || node->typeId == TypeId_Of<Node>()) return;
  const Node_PropertyList props = Node_CollectProperties(node, Temp_Allocator());
  // Properties marked noSave are runtime state; the rest count as saved and fill the Properties
  // table.
  const size_t saved = size_t(std::count_if(props.begin(), props.end(), [](const Node_Property& p) { return !p.noSave; }));
  const size_t others = multi_selection(state).size();
  const bool multi = state->selection.size() >= 2;
  if (saved > 0 && UI_SectionHeader("Properties", true) && UI_BeginProps("##props")) {
    for (const Node_Property& prop : props) {
      if (prop.noSave || !prop_relevant(node, prop.name)) continue;
      std::vector<Multi_Target> targets = multi_others(state, node, prop);
      // With two or more selected, a property shows only when multi_others found exactly one
      // target fewer than multi_selection holds: with 3 nodes it must return 2.
      if (multi && targets.size() + 1 != others) continue;
      // Physics-shape properties are passed an empty name to prop_label, unlike every other
      // property.
      const bool scriptable = prop.ownerType != "PhysicsShape";
      prop_label(pretty_name(prop.name), node, scriptable ? prop.name : std::string_view(),
                 [&] { return prop_lua_value(prop); });
      property_widget(state, node, prop, false, std::move(targets));
    }
    const auto* mover = Node_As<CharacterMoverNode>(node);
    // In script mode the speed properties are hidden by prop_relevant, so a note row takes their
    // place.
    if (mover && mover->controlMode == CharacterMoverMode::Script) {
      UI_PropLabel("");
      UI_DimText("Script mode: the script moves it (character_move_and_slide).");
    }
    ImGui::EndTable();
  }
  // The Runtime State section opens only when at least one property is noSave.
  if (saved == props.size()) return;
  if (UI_SectionHeader("Runtime State", false) && UI_BeginProps("##runtime")) {
    for (const Node_Property& prop : props) {
      if (!prop.noSave) continue;
      UI_PropLabel(pretty_name(prop.name));
      property_widget(state, node, prop, true);
    }
    ImGui::EndTable();
  }
}

void component_section(EditorState* state, Node* node) {
  if (!UI_SectionHeader("Component", false)) return;
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
  ImGui::TextWrapped("Save this node and its children as a reusable component in components/.");
  ImGui::PopStyleColor();
  if (UI_Button(std::string(ICON_CUBES) + "  Save as Component", "insp.save-component", ImVec2(-1, 0)))
    Editor_SaveComponent(state, node, "");
}

}  // namespace

bool prop_relevant(const Node* node, std::string_view name) {
  const std::string_view kind = Node_KindName(node);
  // For joints every non-joint property and joint.type stay; the others show only under the prefix
  // of the current type, e.g. type 6 keeps "joint.weld.*", and a type past the table's end hides
  // them all.
  if (const auto* joint = Node_As<JointNode>(const_cast<Node*>(node))) {
    if (!name.starts_with("joint.") || name == "joint.type") return true;
    static constexpr const char* types[] = {"distance", "filter", "motor", "mouse",
                                            "prismatic", "revolute", "weld", "wheel"};
    const size_t t = size_t(joint->joint.type);
    return t < std::size(types) && name.starts_with(std::string("joint.") + types[t] + ".");
  }
  // These kinds hide their font, file and texture path properties from the generic table.
  if (kind == "TextNode" || kind == "DialogueNode") return name != "font";
  if (kind == "AsepriteNode") {
    return name != "file" && name != "animation" && name != "hideLayers" && name != "showLayers" &&
           name != "pivotSlice";
  }
  if (const auto* mover = Node_As<CharacterMoverNode>(const_cast<Node*>(node))) {
    // Only script-controlled movers hide the movement and keyboard properties; other modes show
    // everything.
    if (mover->controlMode != CharacterMoverMode::Script) return true;
    return name != "targetSpeedX" && name != "maxSpeed" && name != "acceleration" && name != "jumpSpeed" &&
           name != "enableKeyboardInput";
  }
  if (kind == "NineSliceNode" || kind == "ParallaxNode") return name != "texturePath";
  return true;
}

// When set and it returns true, the inspector body it drew replaces the local one for this frame.
bool (*inspectorRemoteBody)(EditorState* state) = nullptr;

void inspector_body(EditorState* state) {
  if (inspectorRemoteBody && inspectorRemoteBody(state)) return;
  Node* node = state->selected;
  // A missing, dead or scene-less selection falls back to the placeholder text and scene settings.
  if (node == nullptr || !Node_IsAlive(node) || state->scene == nullptr) {
    nothing_selected(state);
    return;
  }
  const bool root = node == state->scene->rootNode;
  header(state, node);
  multi_banner(state, node);
  // A component button changed the selection or rebuilt the node, so drawing it further this frame
  // is skipped.
  if (!component_banner(state, node)) return;
  gap(4);
  if (root) {
    inspector_scene_settings(state->scene, state);
  } else {
    Inspector_Transform(state, node);
  }
  inspector_resources(state, node);
  const std::string_view kind = Node_KindName(node);
  if (kind == "ParticleEmitterNode") {
    gap(2);
    if (UI_PrimaryButton(std::string(ICON_WAND_SPARKLES) + "  Open Particle Editor", "insp.particle-editor",
                         ImVec2(-1, 0)))
      particleTabRequest = true;
  }
  if (kind == "AnimationPlayerNode") {
    gap(2);
    if (UI_Button(std::string(ICON_FILM) + "  Open Animation Timeline", "insp.animation-editor", ImVec2(-1, 0)))
      GlobalDock.animTabRequest = true;
  }
  properties_sections(state, node);
  // The root ends after its properties: tags, material, script, signals, plugin sections and
  // component saving apply only to other nodes.
  if (root) return;
  Inspector_Tags(state, node);
  Inspector_Material(state, node);
  inspector_script(state, node);
  Inspector_Signals(state, node);
  PluginInspectors_Render(state, node);
  component_section(state, node);
}

void Inspector_Window(EditorState* state) {
  const bool help = state->showInspectorHelp;
  // With help shown, the body's child stops 140 pixels short of the bottom so the help pane fits
  // below the separator.
  const float height = help ? -140.0f : 0.0f;
  // Another node starts at the top of its properties.
  static const Node* scrolledFor = nullptr;
  if (state->selected != scrolledFor) {
    ImGui::SetNextWindowScroll(ImVec2(0, 0));
    scrolledFor = state->selected;
  }
  if (ImGui::BeginChild("##inspbody", ImVec2(0, height))) inspector_body(state);
  ImGui::EndChild();
  if (!help) return;
  ImGui::Separator();
  if (ImGui::BeginChild("##insphelp", ImVec2(0, 0))) Inspector_HelpPane(state);
  ImGui::EndChild();
}
