/*
 * Draws the Skeleton inspector for a SkeletonNode: a file picker over Spine and DragonBones
 * exports, then, once data is loaded, rows for animation, skin and a viewport preview, and a Bones
 * section listing the bone tree with a button per bone that adds a bone attachment. Each edit
 * records an undo step before changing the node. A single file-scope preview state holds a node
 * handle and a playing flag, so at most one node counts as previewing. While it plays, preview_row
 * advances the node's time by the frame delta each frame it is drawn.
 */
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_skeleton.h"

#include <algorithm>
#include <filesystem>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/settings/project_files.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/skeleton/skeleton_node.h"

namespace {

// The node the viewport previews (a handle: the node may be deleted) and
// whether it plays.
struct Skeleton_Preview {
  NodeRef node;
  bool playing = false;
};
// Shared by every skeleton inspector; starting a preview on another node replaces it.
Skeleton_Preview skelPreview;

bool skel_previewing(Node* node) { return NodeRef_Resolve(&skelPreview.node) == node && skelPreview.playing; }

// The empty name selects the setup pose and returns with animIndex -1 and time untouched; an
// unknown name also leaves -1, but time still resets to 0.
void set_animation(EditorState* state, SkeletonNode* skel, const Skeleton_Data* data, std::string_view name) {
  Editor_RecordUndo(state, "Skeleton animation");
  skel->animation = Node_CopyString(skel, name);
  skel->animIndex = -1;
  if (name.empty()) return;
  for (size_t i = 0; i < data->animations.size(); ++i) {
    if (data->animations[i].name == name) {
      skel->animIndex = int64_t(i);
      break;
    }
  }
  skel->time = 0;
}

void animation_row(EditorState* state, SkeletonNode* skel, const Skeleton_Data* data) {
  UI_PropLabel("Animation");
  ImGui::SetNextItemWidth(field_width());
  // An empty animation name shows as "(setup pose)".
  const std::string preview = skel->animation.empty() ? "(setup pose)" : std::string(skel->animation);
  if (ImGui::BeginCombo("##skel_anim", preview.c_str())) {
    if (ImGui::Selectable("(setup pose)", skel->animation.empty())) set_animation(state, skel, data, "");
    for (const Skel_Animation& anim : data->animations) {
      const std::string name(anim.name);
      // The label carries the duration with two decimals, as in "walk  (1.25s)".
      if (ImGui::Selectable(Text_Format("%s  (%.2fs)", name.c_str(), anim.duration).c_str(), anim.name == skel->animation))
        set_animation(state, skel, data, name);
      Drive_Item("pick:" + name);
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.skel.animation");
}

void skin_row(EditorState* state, SkeletonNode* skel, const Skeleton_Data* data) {
  // Hidden with fewer than two skins; with several, an unset skin shows the first skin's name.
  if (data->skins.size() <= 1) return;
  UI_PropLabel("Skin");
  ImGui::SetNextItemWidth(field_width());
  const std::string preview(skel->skin.empty() ? data->skins[0].name : skel->skin);
  if (ImGui::BeginCombo("##skel_skin", preview.c_str())) {
    for (const Skel_Skin& skin : data->skins) {
      const std::string name(skin.name);
      if (ImGui::Selectable(name.c_str(), skin.name == skel->skin)) {
        Editor_RecordUndo(state, "Skeleton skin");
        skel->skin = Node_CopyString(skel, name);
      }
      Drive_Item("pick:" + name);
    }
    ImGui::EndCombo();
  }
  Drive_Item("insp.skel.skin");
}

void preview_row(EditorState* state, SkeletonNode* skel, const Skeleton_Data* data) {
  // Shown only for an animation index inside the data's list and while not simulating.
  if (skel->animIndex < 0 || size_t(skel->animIndex) >= data->animations.size() || state->simulating) return;
  const float duration = data->animations[size_t(skel->animIndex)].duration;
  const bool playing = skel_previewing(skel);
  UI_PropLabel("Preview");
  if (UI_IconButton(playing ? ICON_PAUSE : ICON_PLAY, "insp.skel.preview",
                    playing ? "Pause" : "Play the animation in the viewport", 26, playing))
    skelPreview = {NodeRef_Make(skel), !playing};
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // The upper bound is at least 0.001 so a zero-length animation still gives a valid range.
  ImGui::SliderFloat("##skel_time", &skel->time, 0, std::max(duration, 0.001f), "%.2f s");
  Drive_Item("insp.skel.time");
  // Advanced after the slider, so a drag this frame is the base for the step.
  if (skel_previewing(skel))
    skel->time = Skeleton_PreviewTime(skel->time, skel->speed, ImGui::GetIO().DeltaTime, duration);
}

void attach(EditorState* state, SkeletonNode* skel, std::string_view bone) {
  Editor_RecordUndo(state, "Attach to bone");
  // The new node is named "<bone>_attach" and created under the skeleton.
  BoneAttachmentNode* node = BoneAttachmentNode_Create(state->scene, std::string(bone) + "_attach", skel);
  if (node == nullptr) return;
  node->bone = Node_CopyString(node, bone);
  // The node queues are processed, with the game context when a game exists and null otherwise,
  // before the new node is selected.
  if (state->scene->manager) ProcessNodeQueues(state->scene->manager, state->game ? &state->game->gameContext : nullptr);
  Editor_SelectNode(state, node, false);
  Editor_Log(state, Editor_LogLevel::Info, "Bone Attachment on %s: put a node under it to carry it along",
             std::string(bone).c_str());
}

void bones_section(EditorState* state, SkeletonNode* skel, const Skeleton_Data* data) {
  if (!UI_SectionHeader("Bones", true)) return;
  // Reset each frame the section is open, then set by whichever bone row is hovered.
  skel->selectedBone = -1;
  std::vector<int64_t> parents;
  for (const Skel_Bone& bone : data->bones) parents.push_back(bone.parent);
  const std::vector<int> depths = Skeleton_BoneDepths(parents);
  for (size_t i = 0; i < data->bones.size(); ++i) {
    const std::string name(data->bones[i].name);
    ImGui::PushID(int(i));
    // 12 pixels per depth plus 1, so root bones get 1 pixel; ImGui's Indent(0) would apply the
    // default indent instead.
    const float indent = 12.0f * float(depths[i]) + 1;
    ImGui::Indent(indent);
    ImGui::Selectable((std::string(ICON_BONE) + "  " + name).c_str(), false, 0,
                      ImVec2(ImGui::GetContentRegionAvail().x - 34, 0));
    Drive_Item("insp.skel.bone:" + name);
    if (ImGui::IsItemHovered()) skel->selectedBone = int64_t(i);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string id = "insp.skel.attach:" + name;
    const bool clicked = ImGui::Button((std::string(ICON_LINK) + "##" + id).c_str(), ImVec2(24, 24));
    ImGui::PopStyleColor(3);
    Drive_Item(id);
    UI_Tooltip("Add a Bone Attachment node following this bone");
    ImGui::Unindent(indent);
    ImGui::PopID();
    if (clicked) {
      attach(state, skel, name);
      break;  // the selection moved to the new node
    }
  }
  UI_DimText(Text_Format("%d bones, %d slots, %d animations", int(data->bones.size()), int(data->slots.size()),
                         int(data->animations.size())));
}

}  // namespace

// DragonBones "_ske.json" files are kept outright; any other .json is kept only when a file of the
// same stem with ".atlas" exists under projectDir, so "hero.json" stays when "hero.atlas" is
// beside it. Filesystem errors count as no atlas.
std::vector<std::string> skeleton_files(std::string_view projectDir, const std::vector<std::string_view>& jsonFiles) {
  std::vector<std::string> out;
  for (std::string_view file : jsonFiles) {
    if (file.size() > 8 && file.ends_with("_ske.json")) {
      out.emplace_back(file);
      continue;
    }
    if (!file.ends_with(".json")) continue;
    // Drops the 5 bytes of ".json" before adding ".atlas".
    const std::string atlas = std::string(file.substr(0, file.size() - 5)) + ".atlas";
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(projectDir) / atlas, ec)) out.emplace_back(file);
  }
  return out;
}

// Speed is clamped to at least 0.01 so time always moves forward; past a positive duration it
// wraps to 0 rather than carrying the overshoot: 0.95 + 1 * 0.1 = 1.05 > 1 gives 0.
float Skeleton_PreviewTime(float time, float speed, float dt, float duration) {
  time += std::max(speed, 0.01f) * dt;
  if (duration > 0 && time > duration) time = 0;
  return time;
}

// A bone is one deeper than its parent only when the parent index comes earlier in the list;
// negative or later parents leave depth 0: parents {-1, 0, 1, 0} give {0, 1, 2, 1}.
std::vector<int> Skeleton_BoneDepths(const std::vector<int64_t>& parents) {
  std::vector<int> depths(parents.size(), 0);
  for (size_t i = 0; i < parents.size(); ++i) {
    const int64_t parent = parents[i];
    if (parent >= 0 && size_t(parent) < i) depths[i] = depths[size_t(parent)] + 1;
  }
  return depths;
}

void Inspector_Skeleton(EditorState* state, Node* node) {
  auto* skel = Node_As<SkeletonNode>(node);
  // Nothing is drawn for a non-skeleton node, a collapsed header or a props table that did not
  // begin.
  if (!skel || !UI_SectionHeader("Skeleton", true) || !UI_BeginProps("##skel")) return;
  UI_PropLabel("File");
  ImGui::SetNextItemWidth(field_width());
  const std::vector<std::string> files = skeleton_files(state->projectDir, Editor_ListProjectFiles(state, "", {".json"}));
  const std::vector<std::string_view> candidates(files.begin(), files.end());
  const Picked picked = asset_picker("insp.skel.file", skel->file, candidates, true);
  UI_Tooltip("A Spine .json export (its .atlas next to it) or a DragonBones _ske.json (its _tex.json next to it)");
  if (picked.changed) {
    Editor_RecordUndo(state, "Skeleton file");
    skel->file = Node_CopyString(skel, picked.path);
  }
  if (!skel->file.empty()) skel_ensure(skel);
  // Data is used only while a file is set, even if the node still holds data from before.
  const Skeleton_Data* data = skel->file.empty() ? nullptr : skel->data;
  if (data == nullptr) {
    // The table is ended before the message so the message draws below it.
    ImGui::EndTable();
    UI_DimText(skel->file.empty() ? "Pick a Spine or DragonBones export."
                                  : "Could not load the skeleton (see the console).");
    return;
  }
  animation_row(state, skel, data);
  skin_row(state, skel, data);
  preview_row(state, skel, data);
  ImGui::EndTable();
  // The Bones section draws after EndTable, outside the property table.
  bones_section(state, skel, data);
}
