#pragma once
// The progress bar widget.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIProgressBarNode : UIElement {
  std::string_view label;
  float value = 0;
  float minValue = 0;
  float maxValue = 0;
  Color fillColor{};
  ProgressBarDirection direction = ProgressBarDirection::Horizontal;
  bool showText = false;
};
TOVEK_DECLARE_TYPE(UIProgressBarNode);

void UIProgressBarNode_Render(Node* node, GameContext* ctx);
// The filled share of the range, 0 .. 1 (an empty range counts as 0.0001 wide).
float UIProgressBarNode_Fraction(const UIProgressBarNode* bar);
// Where the fill is drawn: from the left edge, or up from the bottom when vertical.
Rectangle UIProgressBarNode_FillRect(const UIProgressBarNode* bar);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_PROGRESS_BAR_NODE_KIND;
