#pragma once
// The separator widget: a line with an optional label.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UISeparatorNode : UIElement {
  std::string_view label;
  Color lineColor{};
};
TOVEK_DECLARE_TYPE(UISeparatorNode);

void UISeparatorNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_SEPARATOR_NODE_KIND;
