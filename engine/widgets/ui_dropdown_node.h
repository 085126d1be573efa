#pragma once
// The drop-down widget: a box that opens a list of items.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIDropdownNode : UIElement {
  std::string_view label;
  std::pmr::vector<std::string_view> items{&allocator};
  int64_t selectedIndex = 0;
  int64_t defaultIndex = 0;  // stored only
  float labelWidth = 0;
  bool isOpen = false;
  int64_t hoveredItemIndex = 0;  // highlighted list row
  bool justOpenedFrame = false;  // the open list handled a selection this frame
  EventSubject onChanged;  // "value_changed": the index
  void (*onChangedCallback)(UIDropdownNode* dropdown, int64_t index, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UIDropdownNode);

void UIDropdownNode_Update(Node* node, GameContext* ctx, float dt);
void UIDropdownNode_Render(Node* node, GameContext* ctx);
void UIDropdownNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_DROPDOWN_NODE_KIND;
