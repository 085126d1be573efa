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

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_PROGRESS_BAR_NODE_KIND;
