#pragma once
// The toggle switch widget.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIToggleSwitchNode : UIElement {
  std::string_view label;
  bool active = false;
  void* userData = nullptr;  // for the code that sets onChange
  void (*onChange)(UIToggleSwitchNode* toggle, bool active) = nullptr;
};
TOVEK_DECLARE_TYPE(UIToggleSwitchNode);

void UIToggleSwitchNode_Update(Node* node, GameContext* ctx, float dt);
void UIToggleSwitchNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TOGGLE_SWITCH_NODE_KIND;
