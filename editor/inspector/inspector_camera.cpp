/*
 * Draws the camera sections: a follow-target picker for plain cameras, and target, group, path and
 * limit pickers for advanced cameras. Targets are chosen from a combo of the scene tree or dropped
 * from the Scene panel. They are stored as paths and resolved against the scene's node manager on
 * every draw. Make Active and Shake are offered only while simulating.
 */
#include "editor/inspector/inspector_camera.h"

#include <algorithm>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/camera_targets.h"
#include "editor/scene/scene_history.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"

namespace {

// Null when no scene is open.
NodeManager* manager_of(const EditorState* state) { return state->scene ? state->scene->manager : nullptr; }

void follow(EditorState* state, CameraNode* camera, Node* target) {
  Editor_RecordUndo(state, "Camera follow target");
  CameraNode_SetFollowTarget(camera, manager_of(state), target);
  Editor_Log(state, Editor_LogLevel::Info, "%s follows %s", std::string(camera->name).c_str(),
             std::string(target->name).c_str());
}

void clear_follow(EditorState* state, CameraNode* camera) {
  Editor_RecordUndo(state, "Camera follow target");
  // Clearing empties the path and marks it resolved so no lookup follows. It drops the resolved
  // target and turns single-target following back to static. Other follow modes are kept.
  camera->followTarget = {};
  camera->followResolved = true;
  camera->target = {};
  if (camera->followMode == CameraFollowMode::SingleTarget) camera->followMode = CameraFollowMode::Static;
}

// The scene tree below `node` as combo entries, the camera left out.
void walk(EditorState* state, CameraNode* camera, Node* current, Node* node, int depth) {
  for (Node* child : node->children) {
    // Null and transient children are skipped with their whole subtrees. The camera itself is left
    // out, but its children are still listed.
    if (child == nullptr || child->transient) continue;
    if (child != camera) {
      // "%*s" pads depth*2 spaces to indent each entry. The pointer after ## keeps IDs unique when
      // names repeat.
      const std::string label = Text_Format("%*s%s  %s##follow_%p", depth * 2, "",
                                            std::string(Editor_NodeIcon(child)).c_str(),
                                            std::string(child->name).c_str(), static_cast<void*>(child));
      if (ImGui::Selectable(label.c_str(), child == current)) follow(state, camera, child);
      Drive_Item("pick:" + std::string(child->name));
    }
    walk(state, camera, current, child, depth + 1);
  }
}

}  // namespace

std::string AdvCam_GroupAppend(std::string_view list, std::string_view path) {
  // Example: "a" and "b/c" give "a, b/c". An empty list gives just the path.
  return list.empty() ? std::string(path) : std::string(list) + ", " + std::string(path);
}

// Adds 0.6 and clamps to [0, 1], so 0.2 becomes 0.8 and 0.7 becomes 1.
float AdvCam_ShakeTrauma(float trauma) { return std::clamp(trauma + 0.6f, 0.0f, 1.0f); }

void Inspector_CameraFollow(EditorState* state, Node* node) {
  auto* camera = Node_As<CameraNode>(node);
  if (!camera || !UI_SectionHeader("Follow", true) || !UI_BeginProps("##camfollow")) return;
  const std::string path(camera->followTarget);
  // An empty path is not resolved. A set path that resolves to nothing shows as "missing: path"
  // and brings up the warning row below.
  Node* resolved = path.empty() ? nullptr : Node_ResolvePath(manager_of(state), camera, path);
  UI_PropLabel("Follow Target");
  const std::string preview = resolved ? std::string(resolved->name) : path.empty() ? "None" : "missing: " + path;
  ImGui::SetNextItemWidth(field_width());
  if (ImGui::BeginCombo("##camfollow", preview.c_str())) {
    if (ImGui::Selectable("None", resolved == nullptr)) clear_follow(state, camera);
    Drive_Item("pick:None");
    if (state->scene && state->scene->rootNode) walk(state, camera, resolved, state->scene->rootNode, 0);
    ImGui::EndCombo();
  }
  Drive_Item("insp.camera.follow");
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("TOVEK_NODE")) {
      // The payload carries a Node pointer. It is used only while the node is alive and is not the
      // camera itself.
      Node* dropped = *static_cast<Node* const*>(payload->Data);
      if (Node_IsAlive(dropped) && dropped != camera) follow(state, camera, dropped);
    }
    ImGui::EndDragDropTarget();
  }
  UI_Tooltip("The camera follows this node (drop a node from the Scene panel here)");
  if (field_reset("insp.camera.follow", !camera->followTarget.empty())) clear_follow(state, camera);
  if (!path.empty()) {
    UI_PropLabel("");
    if (!resolved) {
      ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
      ImGui::TextWrapped("%s  No node at %s (renamed or moved?). The game also looks for it when it spawns.",
                         ICON_TRIANGLE_EXCLAMATION, path.c_str());
      ImGui::PopStyleColor();
    } else {
      UI_DimText(path + " \u00B7 offset, smoothing and limits below");
    }
  }
  ImGui::EndTable();
}

void Inspector_AdvCamTargets(EditorState* state, Node* node) {
  auto* camera = Node_As<AdvancedCameraNode>(node);
  if (!camera || !UI_SectionHeader("Targets", true)) return;
  if (UI_BeginProps("##advcam")) {
    adv_pick(state, camera, "Follow Target", "insp.advcam.follow", &camera->followTarget, "");
    if (camera->followMode == AdvCam_Follow::Group) {
      UI_PropLabel("Add To Group");
      ImGui::SetNextItemWidth(field_width());
      if (ImGui::BeginCombo("##advcam_group", "Add a node...")) {
        adv_walk(state, camera, nullptr, state->scene ? state->scene->rootNode : nullptr, 0,
                 [](EditorState* s, Node* cam, Node* chosen) {
                   auto* adv = static_cast<AdvancedCameraNode*>(cam);
                   Editor_RecordUndo(s, "Camera group target");
                   // Adds the chosen node's path relative to the camera to the group list,
                   // separated by comma and space.
                   const std::string path(Node_RelativePath(cam, chosen, Temp_Allocator()));
                   adv->followTargets = Node_CopyString(cam, AdvCam_GroupAppend(adv->followTargets, path));
                 });
        ImGui::EndCombo();
      }
      Drive_Item("insp.advcam.group");
    }
    if (camera->followMode == AdvCam_Follow::Path)
      adv_pick(state, camera, "Follow Path", "insp.advcam.path", &camera->followPath, "PathNode");
    if (camera->limitMode == AdvCam_Limits::Node)
      adv_pick(state, camera, "Limit Node", "insp.advcam.limit", &camera->limitNode, "");
    ImGui::EndTable();
  }
  // Outside Simulate only a note is shown, and the Make Active and Shake buttons are not drawn.
  if (!state->simulating) {
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    ImGui::TextWrapped(
        "The viewport shows its frame (where it would look now). In Simulate / the game the scene's camera shows the "
        "active one.");
    ImGui::PopStyleColor();
    return;
  }
  if (UI_Button(std::string(ICON_VIDEO) + "  Make Active", "insp.advcam.activate"))
    AdvCam_MakeActive(camera, manager_of(state));
  UI_Tooltip("Raise its priority above the others: the host camera blends to it");
  ImGui::SameLine();
  if (UI_Button(std::string(ICON_BOLT) + "  Shake", "insp.advcam.shake")) camera->trauma = AdvCam_ShakeTrauma(camera->trauma);
  UI_Tooltip("Add 0.6 trauma (try the shake settings)");
}
