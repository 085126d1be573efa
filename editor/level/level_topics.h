#pragma once
// Reference topics of the Level tab: the topic of the hovered widget and of
// the hovered place, for this frame and the last one (F1 reads the last
// frame's), and the tooltip procedure that records them.

#include <string>
#include <string_view>

struct Level_Ref_State {
  bool open = false;  // the reference window shows
  // Constant topic names of the program; nothing is copied.
  std::string_view hoverTopic, areaTopic;
  std::string_view lastHoverTopic, lastAreaTopic;
};

extern Level_Ref_State lref;

// The tooltip of the last widget: with a topic, hovering it (also while
// disabled) makes the topic the hovered one and the text gains
// "\n\nF1: more"; an empty text shows no tooltip.
void level_tip(std::string_view text, std::string_view topic);
// The text level_tip shows for `text` and `topic` (empty: none).
std::string level_tip_text(std::string_view text, std::string_view topic);
// Once per frame after the Level tab's keys: this frame's topics become the
// last frame's and the current ones are emptied.
void LevelRef_ShiftTopics();

// A context-menu entry "<icon>  <label>" with an optional shortcut text,
// greyed out when not enabled, registered as "ctx:<label>"; its tooltip
// shows while hovered (also when greyed out), through level_tip when a
// reference topic is given. True when chosen.
bool ctx_item(std::string_view icon, std::string_view label, std::string_view tooltip, bool enabled,
              std::string_view shortcut = {}, std::string_view topic = {});
