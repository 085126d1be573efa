#pragma once
// The icon widget: one glyph of the icon font.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIIconNode : UIElement {
  Icon icon = Icon::None;
  float iconSize = 0;  // 0: automatic
  Color color{};
  TextAlign align = TextAlign::Left;
};
TOVEK_DECLARE_TYPE(UIIconNode);

void UIIconNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_ICON_NODE_KIND;
