#pragma once
// The label widget: one text with an optional background.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UILabelNode : UIElement {
  std::string_view text;
  float fontSize = 0;
  Color textColor{};
  TextAlign align = TextAlign::Left;
  bool drawBackground = false;
  Color backgroundColor{};
};
TOVEK_DECLARE_TYPE(UILabelNode);

void UILabelNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_LABEL_NODE_KIND;
