/*
 * Builds the Transform section: position, origin (only for kinds with a pivot), rotation, scale,
 * layer, z index, Y sort, and pause settings. Each row looks up the node's base property by name
 * and labels it. It wraps the edit in multi_begin/multi_end, so an edit made on the primary is
 * carried to every other selected node. A mixed flag from multi_begin makes the field show a
 * placeholder instead of the primary's value. Edits to the origin also zero a TextureNode's pixel
 * origin on each target, because the new pivot takes over from it.
 */
#include "editor/inspector/inspector_transform.h"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_multi.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/sprites/texture_node.h"

namespace {

// Format shown in place of a number when the selected nodes' values differ.
const char* DASH = "\xE2\x80\x94";

Node_Property base_property(Node* node, std::string_view name) {
  Node_Property prop;
  Node_BaseProperty(node, name, &prop);
  return prop;
}

// Leaves 24 px at the right for the reset control, with a 40 px floor.
float item_width() { return std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f); }

// After a change of a texture's pivot its pixel origin no longer applies.
void clear_pixel_origin(Node* node) {
  if (auto* texture = Node_As<TextureNode>(node)) texture->origin = Vector2{0, 0};
}

void vec2_row(EditorState* state, Node* node, const char* label, std::string_view name, std::string_view id,
              std::string_view undo, float speed, Vector2 def) {
  const Node_Property prop = base_property(node, name);
  prop_row_label(node, label, prop);
  const Multi_Edit multi = multi_begin(state, node, prop);
  const bool changed =
      vec2_edit(state, id, static_cast<Vector2*>(prop.ptr), undo, speed, def, multi.mixed, multi.mixedY);
  multi_end(multi);
  // Only the origin row clears pixel origins, on the primary and on every other target.
  if (changed && name == "origin") {
    clear_pixel_origin(node);
    for (const Multi_Target& t : multi.targets) clear_pixel_origin(t.node);
  }
}

template <typename Widget>
void scalar_row(EditorState* state, Node* node, const char* label, std::string_view name, Widget widget) {
  const Node_Property prop = base_property(node, name);
  prop_row_label(node, label, prop);
  const Multi_Edit multi = multi_begin(state, node, prop);
  ImGui::SetNextItemWidth(item_width());
  widget(prop, multi.mixed);
  multi_end(multi);
}

void origin_presets(EditorState* state, Node* node) {
  // An empty label row puts the Presets button in the value column.
  prop_row_label(node, "", Node_Property{});
  if (UI_Button(std::string(ICON_CROSSHAIRS) + "  Presets", "insp.origin-presets")) ImGui::OpenPopup("##origin_presets");
  UI_Tooltip("Set the origin to a corner, an edge's middle or the centre");
  if (!ImGui::BeginPopup("##origin_presets")) return;
  static const char* const names[9] = {"Top Left", "Top",         "Top Right", "Left",        "Centre",
                                       "Right",    "Bottom Left", "Bottom",    "Bottom Right"};
  UI_DimText("Origin");
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (c > 0) ImGui::SameLine(0, 4);
      // The grid maps column and row to 0, 0.5 and 1. For example, "Centre" is (0.5, 0.5) and
      // "Bottom Right" is (1, 1).
      const Vector2 pivot{c * 0.5f, r * 0.5f};
      // Exact comparison works for the preset values, but a pivot dragged near them does not count
      // as current.
      const bool current = node->pivot.x == pivot.x && node->pivot.y == pivot.y;
      const char* name = names[r * 3 + c];
      if (UI_IconButton(current ? ICON_CIRCLE : ICON_CIRCLE_DOT, std::string("insp.origin:") + name, name, 28,
                        current)) {
        Editor_RecordUndo(state, "Set origin");
        // Presets write each target directly rather than through multi_end. Selected nodes without
        // a pivot are skipped.
        std::vector<Node*> targets = multi_selection(state);
        if (targets.empty()) targets.push_back(node);
        for (Node* target : targets) {
          if (!Inspector_IsOriginKind(target)) continue;
          target->pivot = pivot;
          clear_pixel_origin(target);
        }
        ImGui::CloseCurrentPopup();
      }
    }
  }
  ImGui::EndPopup();
}

// "Reset <what>" to a fixed value, written to the primary; multi_end carries it.
template <typename T>
void fixed_reset(EditorState* state, std::string_view id, T* value, T def, const char* undo) {
  // The reset control appears only while the value differs from def.
  if (field_reset(id, *value != def)) {
    Editor_RecordUndo(state, undo);
    *value = def;
  }
}

}  // namespace

bool Inspector_IsOriginKind(const Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->hasPivot;
}

void Inspector_Transform(EditorState* state, Node* node) {
  if (!UI_SectionHeader("Transform", true)) return;
  if (!UI_BeginProps("##transform")) return;

  vec2_row(state, node, "Position", "position", "insp.position", "Move", 1.0f, Vector2{0, 0});

  if (Inspector_IsOriginKind(node)) {
    vec2_row(state, node, "Origin", "origin", "insp.origin", "Edit origin", 0.005f, Vector2{0.5f, 0.5f});
    const Vector2 size = Node_OriginSize(node, node->gameContext);
    // Shows the origin in pixels, pivot times size. For example, pivot (0.5, 0.5) on a 64 by 32
    // size gives 32, 16 px.
    UI_Tooltip(Text_Format("%.0f, %.0f px of %.0f \xC3\x97 %.0f", node->pivot.x * size.x, node->pivot.y * size.y,
                           size.x, size.y));
    origin_presets(state, node);
  }

  scalar_row(state, node, "Rotation", "rotation", [&](const Node_Property& prop, bool mixed) {
    // Rotation is in degrees, bounded to plus or minus 36000.
    ImGui::DragFloat("##rot", static_cast<float*>(prop.ptr), 0.5f, -36000, 36000, mixed ? DASH : "%.1f\xC2\xB0");
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Rotate");
    Drive_Item("insp.rotation");
    fixed_reset(state, "insp.rotation", &node->rotation, 0.0f, "Reset rotation");
  });

  vec2_row(state, node, "Scale", "scale", "insp.scale", "Scale", 0.01f, Vector2{1, 1});

  scalar_row(state, node, "Layer", "layer", [&](const Node_Property&, bool mixed) {
    static const std::vector<std::string> layers = {"Layer 1 (back)", "Layer 2", "Layer 3", "Layer 4",
                                                    "Layer 5",        "Layer 6", "Layer 7", "Layer 8 (UI)"};
    bool changed = false;
    const int picked = UI_Combo("insp.layer", int(node->layer), layers, mixed, &changed);
    if (changed) {
      Editor_RecordUndo(state, "Change layer");
      // The combo's index 0 to 7 is cast straight to RenderLayer, so the list order must match the
      // enum.
      node->layer = RenderLayer(picked);
    }
    const Node* def = Editor_DefaultNode(node);
    // Layer resets to the kind's default node's layer, or to Layer1 when there is no default node.
    const RenderLayer defLayer = def ? def->layer : RenderLayer::Layer1;
    fixed_reset(state, "insp.layer", &node->layer, defLayer, "Reset layer");
  });

  scalar_row(state, node, "Z Index", "zIndex", [&](const Node_Property&, bool mixed) {
    ImGui::DragInt("##zindex", &node->zIndex, 0.1f, -4096, 4096, mixed ? DASH : "%d");
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Z index");
    Drive_Item("insp.z-index");
    UI_Tooltip("Draw order within the layer, added to the parent's: higher draws on top");
    fixed_reset(state, "insp.z-index", &node->zIndex, 0, "Reset z index");
  });

  scalar_row(state, node, "Y Sort Children", "ySort", [&](const Node_Property&, bool mixed) {
    ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, mixed);
    ImGui::Checkbox("##ysort", &node->ySort);
    ImGui::PopItemFlag();
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Y sort");
    Drive_Item("insp.y-sort");
    UI_Tooltip("Draw the children by their Y (lower = in front), each with its children: top-down / isometric depth");
  });

  // The Y sort offset is shown only under a parent that Y-sorts its children.
  if (node->parent && node->parent->ySort) {
    scalar_row(state, node, "Y Sort Offset", "ySortOffset", [&](const Node_Property&, bool mixed) {
      ImGui::DragFloat("##ysortoff", &node->ySortOffset, 0.5f, -4096, 4096, mixed ? DASH : "%.1f");
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Y sort offset");
      Drive_Item("insp.y-sort-offset");
      UI_Tooltip("Added to the Y it sorts by: put the line at the feet (the viewport shows it while selected)");
      fixed_reset(state, "insp.y-sort-offset", &node->ySortOffset, 0.0f, "Reset y sort offset");
    });
  }

  scalar_row(state, node, "Pause Mode", "pauseMode", [&](const Node_Property&, bool mixed) {
    static const std::vector<std::string> modes = {"Inherit", "Pausable", "Always"};
    bool changed = false;
    const int picked = UI_Combo("insp.pause-mode", int(node->pauseMode), modes, mixed, &changed);
    if (changed) {
      Editor_RecordUndo(state, "Pause mode");
      // The picked index 0 to 2 becomes Pause_Mode, in the list's order.
      node->pauseMode = Pause_Mode(picked);
    }
    UI_Tooltip("Pausable: stops when its parent or the game pauses (Engine.set_paused). Always: keeps running (pause menus)");
  });

  scalar_row(state, node, "Paused", "paused", [&](const Node_Property&, bool mixed) {
    ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, mixed);
    ImGui::Checkbox("##paused", &node->paused);
    ImGui::PopItemFlag();
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Toggle paused");
    Drive_Item("insp.paused");
    UI_Tooltip("Pauses this node and its children (except Always ones) while the game runs");
  });

  ImGui::EndTable();
}
