#pragma once
// The check box widget: a box and a label; raises "value_changed".

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UICheckboxNode : UIElement {
  std::string_view label;
  bool checked = false;
  bool defaultChecked = false;  // restored by a right click
  Color accentColor{};  // alpha 0: the theme's primary colour
  float boxSize = 0;
  EventSubject onChanged;  // "value_changed": the new state
  void (*onChangedCallback)(UICheckboxNode* checkbox, bool checked, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UICheckboxNode);

void UICheckboxNode_Update(Node* node, GameContext* ctx, float dt);
void UICheckboxNode_Render(Node* node, GameContext* ctx);
void UICheckboxNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_CHECKBOX_NODE_KIND;
