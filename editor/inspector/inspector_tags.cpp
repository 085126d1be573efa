/*
 * Shows the primary node's tags as clickable chips that remove them, with a text input and a pick
 * list of the scene's tags to add them. Adds and removals go to every node in the multi-selection.
 * Chip clicks and picks are only gathered into local strings while drawing and applied afterwards,
 * so node->tags is not changed while its chips are being iterated. The input buffer is file-scope,
 * so typed text persists across frames and is shared by whichever node the section shows.
 */
#include "editor/inspector/inspector_tags.h"

#include <algorithm>
#include <set>
#include <string_view>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_multi.h"
#include "editor/scene/scene_history.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/tags.h"

namespace {

// 64 bytes, so at most 63 characters can be typed.
char tagInput[64] = {};

std::vector<Node*> tag_targets(EditorState* state, Node* primary) {
  std::vector<Node*> targets = multi_selection(state);
  // With nothing selected, the edit goes to the primary node alone.
  if (targets.empty()) targets.push_back(primary);
  return targets;
}

}  // namespace

std::vector<std::string> scene_tags(const Scene* scene) {
  // std::set removes duplicates across nodes and sorts them.
  std::set<std::string> tags;
  if (scene && scene->manager) {
    for (Node* node : scene->manager->nodes) {
      if (node == nullptr) continue;
      for (std::string_view tag : node->tags) tags.emplace(tag);
    }
  }
  return {tags.begin(), tags.end()};
}

void Inspector_AddTag(EditorState* state, Node* primary, std::string_view tag) {
  tag = Text_Trim(tag);
  // Empty or whitespace-only input is ignored without recording an undo step.
  if (tag.empty()) return;
  Editor_RecordUndo(state, "Add tag");
  for (Node* target : tag_targets(state, primary)) Node_AddTag(target, tag);
  // Adding or removing any tag marks the project's script types dirty.
  Lua_MarkProjectTypesDirty();
}

void Inspector_RemoveTag(EditorState* state, Node* primary, std::string_view tag) {
  Editor_RecordUndo(state, "Remove tag");
  const std::string text(tag);  // the chip's text lives in the primary's list
  for (Node* target : tag_targets(state, primary)) Node_RemoveTag(target, text);
  Lua_MarkProjectTypesDirty();
}

void Inspector_Tags(EditorState* state, Node* node) {
  if (!UI_SectionHeader("Tags", true)) return;
  std::string removing;
  for (size_t i = 0; i < node->tags.size(); ++i) {
    const std::string tag(node->tags[i]);
    const std::string label = "#" + tag + "  " + ICON_XMARK + "##tag" + std::to_string(i);
    // Each chip's width is measured so the chip can wrap to a new line.
    const float width = ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
    if (i > 0) {
      ImGui::SameLine(0, 4);
      // A chip moves to a new line when the space left is less than its width, with a 60 px floor.
      if (ImGui::GetContentRegionAvail().x < std::max(60.0f, width)) ImGui::NewLine();
    }
    ImGui::PushStyleColor(ImGuiCol_Button, UI_ACCENT_SOFT);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_ACCENT);
    // The "##tag<i>" suffix keeps each chip's ImGui ID distinct.
    if (ImGui::SmallButton(label.c_str())) removing = tag;
    ImGui::PopStyleColor(2);
    UI_Tooltip("Remove the tag");
    Drive_Item("insp.tag:" + tag);
  }
  // Removal runs after the loop, once node->tags is no longer being walked.
  if (!removing.empty()) Inspector_RemoveTag(state, node, removing);

  std::string adding;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 34);
  if (ImGui::InputTextWithHint("##taginput", "Add a tag (Enter)", tagInput, sizeof tagInput,
                               ImGuiInputTextFlags_EnterReturnsTrue)) {
    // Enter commits the trimmed text, and the buffer is cleared for the next entry.
    adding = std::string(Text_Trim(tagInput));
    tagInput[0] = 0;
  }
  Drive_Item("insp.tag.input");

  ImGui::SameLine(0, 4);
  if (ImGui::BeginCombo("##tagpick", "", ImGuiComboFlags_NoPreview | ImGuiComboFlags_PopupAlignLeft)) {
    const std::vector<std::string> tags = scene_tags(state->scene);
    if (tags.empty()) UI_DimText("No tags in this scene yet");
    for (const std::string& tag : tags) {
      // "has" only marks the entry; picking a tag the node already has still goes through
      // Inspector_AddTag.
      const bool has = std::find(node->tags.begin(), node->tags.end(), tag) != node->tags.end();
      if (ImGui::Selectable(("#" + tag).c_str(), has)) adding = tag;
      Drive_Item("pick:#" + tag);
    }
    ImGui::EndCombo();
  }
  UI_Tooltip("Tags used in this scene");
  Drive_Item("insp.tag.pick");

  if (!adding.empty()) Inspector_AddTag(state, node, adding);
}
