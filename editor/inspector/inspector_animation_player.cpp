/*
 * Draws the "Animation Player" section as a table of rows: the current and default animation, the
 * player's frame rate and a preview toggle, followed by a button to the sprite slicer. Each edit
 * records an undo step and then writes to the node. A file-level handle names the previewed
 * player. Inspector_AnimationPlayer ticks that player each time the section is drawn.
 */
#include "editor/inspector/inspector_animation_player.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/scene_files/node_property.h"
#include "engine/sprites/animation_player_node.h"

namespace {

// The player whose animation the viewport previews (a handle: the node may
// be deleted).
NodeRef animPreviewNode;

// Calls the ticker's setter only when the rate differs and a setter is installed.
void set_rate(AnimationPlayerNode* player, float rate) {
  if (player->ticker.framesPerSecond != rate && player->ticker.setFPS) player->ticker.setFPS(&player->ticker, rate);
}

void current_row(EditorState* state, AnimationPlayerNode* player, const std::vector<std::string>& names) {
  UI_PropLabel("Current");
  ImGui::SetNextItemWidth(field_width());
  bool changed = false;
  const int chosen = UI_Combo("insp.anim.current", int(player->animationIndex), names, false, &changed);
  UI_Tooltip("The animation shown now (scripts: animation_play(\"name\"))");
  if (!changed) return;
  Editor_RecordUndo(state, "Set animation");
  if (player->animations.empty()) return;
  // Clamps the combo index into the list, so 5 with three animations becomes 2. It then recomputes
  // the ticker rate for the new animation and restarts at that animation's start frame.
  player->animationIndex = std::clamp<int64_t>(chosen, 0, int64_t(player->animations.size()) - 1);
  const Animation* anim = player->animations[size_t(player->animationIndex)];
  set_rate(player, AnimPlayer_Rate(anim->fps, player->fps));
  player->currentFrame = anim->startFrame;
}

void default_row(EditorState* state, AnimationPlayerNode* player, const std::vector<std::string>& names) {
  Node_Property prop;
  if (!Node_FindProperty(player, "defaultAnimation", &prop)) return;
  prop_row_label(player, "Default", prop);
  std::vector<std::string> items = {"(the saved current one)"};
  items.insert(items.end(), names.begin(), names.end());
  int current = 0;
  // Entries sit one place behind "(the saved current one)". With names {"idle","run"} and default
  // "run", current is 2. No match leaves 0, and with repeated names the last match wins.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == player->defaultAnimation) current = int(i) + 1;
  ImGui::SetNextItemWidth(field_width());
  bool changed = false;
  const int chosen = UI_Combo("insp.anim.default", current, items, false, &changed);
  if (!changed) return;
  Editor_RecordUndo(state, "Default animation");
  // Entry 0 stores an empty default. Any other entry copies its name into storage owned by the
  // node.
  player->defaultAnimation = chosen > 0 ? Node_CopyString(player, items[size_t(chosen)]) : std::string_view();
}

void fps_row(EditorState* state, AnimationPlayerNode* player) {
  Node_Property prop;
  if (!Node_FindProperty(player, "fps", &prop)) return;
  prop_row_label(player, "FPS", prop);
  ImGui::SetNextItemWidth(field_width());
  float fps = player->fps;
  if (ImGui::DragFloat("##apnfps", &fps, 0.2f, 1, 120, "%.0f")) {
    // Keeps the stored rate at 0.1 or above. The ticker follows the current animation's own rate
    // when it is above 0, else this player rate.
    player->fps = std::max(fps, 0.1f);
    const Animation* anim = AnimationPlayerNode_GetAnimation(player);
    set_rate(player, anim && anim->fps > 0 ? anim->fps : player->fps);
  }
  // Recording on activation gives one undo entry per drag instead of one per changed frame.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit FPS");
  Drive_Item("insp.anim.fps");
}

void preview_row(AnimationPlayerNode* player) {
  UI_PropLabel("Preview");
  // Shows Stop only while this player is the previewed node and its ticker runs. Stopping also
  // clears the handle, so nothing is ticked below.
  const bool playing = NodeRef_Resolve(&animPreviewNode) == player && player->ticker.running;
  const std::string label = playing ? std::string(ICON_STOP) + "  Stop" : std::string(ICON_PLAY) + "  Play";
  if (!UI_Button(label, "insp.anim.preview", ImVec2(-1, 0))) return;
  if (playing) {
    if (player->ticker.stop) player->ticker.stop(&player->ticker);
    animPreviewNode = {};
  } else {
    AnimationPlayerNode_Start(player);
    animPreviewNode = NodeRef_Make(player);
  }
}

}  // namespace

// Worked values: (24, 8) gives 24, (0, 8) gives 8, and (0, 0) falls back to 12.
float AnimPlayer_Rate(float animationFps, float playerFps) {
  if (animationFps > 0) return animationFps;
  return playerFps > 0 ? playerFps : 12;
}

void Inspector_AnimationPlayer(EditorState* state, Node* node) {
  auto* player = Node_As<AnimationPlayerNode>(node);
  if (!player || !UI_SectionHeader("Animation Player", true)) return;
  std::vector<std::string> names;
  // A null animation still gets an empty name, so combo indexes stay aligned with
  // player->animations.
  for (const Animation* anim : player->animations) names.emplace_back(anim ? anim->name : std::string_view());
  if (UI_BeginProps("##apn")) {
    current_row(state, player, names);
    default_row(state, player, names);
    fps_row(state, player);
    preview_row(player);
    UI_PropLabel("Animations");
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    ImGui::TextWrapped("%d  \u00B7  edit them in the Animation tab", int(names.size()));
    ImGui::PopStyleColor();
    Drive_Item("insp.anim.count");
    ImGui::EndTable();
  }
  // Advances the preview by one ticker step per drawn frame. The collapsed-header return above
  // skips this, so the preview does not advance while the section is closed.
  if (NodeRef_Resolve(&animPreviewNode) == player && player->ticker.process) player->ticker.process(&player->ticker);
  const bool canSlice = actionSeams.openSpriteSlicer != nullptr;
  // The button stays visible but disabled when no slicer is installed. The hover flag lets its
  // tooltip show even then.
  ImGui::BeginDisabled(!canSlice);
  if (UI_Button(std::string(ICON_TABLE_CELLS) + "  Slice a Sprite Sheet...", "insp.anim.slicer", ImVec2(-1, 0)))
    actionSeams.openSpriteSlicer(state);
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Pick cells of a sheet and make animations of them (added to this player)");
}
