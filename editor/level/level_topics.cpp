/*
 * Holds the reference-topic state lref and the Level tab's tooltip helpers. level_tip records the
 * hovered item's topic on every frame it is hovered, while the tooltip text appears only after the
 * stationary delay. LevelRef_ShiftTopics moves this frame's topics into the last-frame slots, so a
 * topic recorded in one frame is read from those slots in the next.
 */
#include "editor/level/level_topics.h"

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"

Level_Ref_State lref;

std::string level_tip_text(std::string_view text, std::string_view topic) {
  if (text.empty()) return {};
  std::string shown(text);
  // The suffix appears only when there is a topic for F1 to open.
  if (!topic.empty()) shown += "\n\nF1: more";
  return shown;
}

void level_tip(std::string_view text, std::string_view topic) {
  // Recorded without the hover delay and also for disabled items, so F1 works on greyed-out
  // widgets.
  if (!topic.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) lref.hoverTopic = topic;
  // The text is only put together for the item whose tooltip shows.
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_Stationary | ImGuiHoveredFlags_DelayNormal)) return;
  const std::string shown = level_tip_text(text, topic);
  if (!shown.empty()) UI_Tooltip(shown);
}

void LevelRef_ShiftTopics() {
  lref.lastHoverTopic = lref.hoverTopic;
  lref.lastAreaTopic = lref.areaTopic;
  lref.hoverTopic = {};
  lref.areaTopic = {};
}

bool ctx_item(std::string_view icon, std::string_view label, std::string_view tooltip, bool enabled,
              std::string_view shortcut, std::string_view topic) {
  const std::string text = std::string(icon) + "  " + std::string(label);
  const std::string keys(shortcut);
  // A nullptr shortcut leaves out the shortcut column instead of showing an empty one.
  const bool chosen = ImGui::MenuItem(text.c_str(), keys.empty() ? nullptr : keys.c_str(), false, enabled);
  Drive_Item("ctx:" + std::string(label));
  // Without a topic the tooltip shows at once with no delay and no F1 suffix.
  if (!topic.empty()) level_tip(tooltip, topic);
  else if (!tooltip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
  return chosen;
}
