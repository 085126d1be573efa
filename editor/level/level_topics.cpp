#include "editor/level/level_topics.h"

#include <imgui.h>

#include "editor/shell/ui_style.h"

Level_Ref_State lref;

std::string level_tip_text(std::string_view text, std::string_view topic) {
  if (text.empty()) return {};
  std::string shown(text);
  if (!topic.empty()) shown += "\n\nF1: more";
  return shown;
}

void level_tip(std::string_view text, std::string_view topic) {
  if (!topic.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) lref.hoverTopic = topic;
  const std::string shown = level_tip_text(text, topic);
  if (!shown.empty()) UI_Tooltip(shown);
}

void LevelRef_ShiftTopics() {
  lref.lastHoverTopic = lref.hoverTopic;
  lref.lastAreaTopic = lref.areaTopic;
  lref.hoverTopic = {};
  lref.areaTopic = {};
}
