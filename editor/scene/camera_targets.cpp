/*
 * Draws the advanced camera's node-path fields. adv_pick shows a combo whose preview resolves the
 * stored path, lists the scene tree through adv_walk, and accepts nodes dropped from the Scene
 * panel. A combo choice and a drop both end in adv_set, which records an undo step and then stores
 * the path relative to the camera.
 */
#include "editor/scene/camera_targets.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"

void adv_walk(EditorState* state, Node* camera, Node* current, Node* node, int depth, const AdvPick_Choose& choose) {
  if (node == nullptr) return;
  for (Node* child : node->children) {
    if (child == nullptr || child->transient) continue;
    if (child != camera) {
      // %*s pads depth*2 blanks; the hidden ##advpick_<pointer> suffix gives each entry its own
      // ImGui ID even when names repeat.
      const std::string label = Text_Format("%*s%s  %s##advpick_%p", depth * 2, "",
                                            std::string(Editor_NodeIcon(child)).c_str(),
                                            std::string(child->name).c_str(), static_cast<void*>(child));
      if (ImGui::Selectable(label.c_str(), child == current)) choose(state, camera, child);
      Drive_Item("pick:" + std::string(child->name));
    }
    adv_walk(state, camera, current, child, depth + 1, choose);
  }
}

void adv_set(EditorState* state, Node* camera, std::string_view* field, Node* node) {
  // Undo is recorded before the field changes, so the step holds the old path.
  Editor_RecordUndo(state, "Camera target");
  *field = node ? Node_CopyString(camera, Node_RelativePath(camera, node, Temp_Allocator())) : std::string_view();
}

void adv_pick(EditorState* state, Node* camera, std::string_view label, std::string_view id, std::string_view* field,
              std::string_view kind) {
  UI_PropLabel(label);
  NodeManager* manager = state->scene ? state->scene->manager : nullptr;
  // A set path that no longer resolves gives the "missing:" preview, so a broken reference doesn't
  // read as None.
  Node* resolved = field->empty() ? nullptr : Node_ResolvePath(manager, camera, *field);
  const std::string preview = resolved       ? std::string(resolved->name)
                              : field->empty() ? std::string("None")
                                               : "missing: " + std::string(*field);
  const std::string idText(id);
  // Leaves 24 pixels at the end of the row, but the combo is never narrower than 40.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  if (ImGui::BeginCombo(("##" + idText).c_str(), preview.c_str())) {
    if (ImGui::Selectable("None", resolved == nullptr)) adv_set(state, camera, field, nullptr);
    Drive_Item("pick:None");
    adv_walk(state, camera, resolved, state->scene ? state->scene->rootNode : nullptr, 0,
             [&](EditorState* s, Node* cam, Node* chosen) {
               // A choice of the wrong kind is refused with a warning, and the field keeps its old
               // value.
               if (!kind.empty() && Node_KindName(chosen) != kind) {
                 Editor_Log(s, Editor_LogLevel::Warn, "%s is not a %s", std::string(chosen->name).c_str(),
                            std::string(kind).c_str());
                 return;
               }
               adv_set(s, cam, field, chosen);
             });
    ImGui::EndCombo();
  }
  Drive_Item(idText);
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_NODE")) {
      // The payload carries a Node pointer, and Node_IsAlive checks it before use; a dropped
      // camera or a node of the wrong kind is ignored without a log.
      Node* dropped = *static_cast<Node* const*>(payload->Data);
      if (Node_IsAlive(dropped) && dropped != camera && (kind.empty() || Node_KindName(dropped) == kind))
        adv_set(state, camera, field, dropped);
    }
    ImGui::EndDragDropTarget();
  }
  UI_Tooltip("Pick a node, or drop one from the Scene panel here");
}
