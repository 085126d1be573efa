#pragma once
// The list view widget: rows of text with one selected.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIListViewNode : UIElement {
  // The rows, on the caller's general allocator; the destroy procedure frees the list.
  std::pmr::vector<std::string_view> items{std::pmr::get_default_resource()};
  int64_t selectedIndex = 0;  // -1 for none
  Vector2 scroll{};
  float itemHeight = 0;
  void* userData = nullptr;
  void (*onSelect)(Node* node, int64_t index) = nullptr;
};
TOVEK_DECLARE_TYPE(UIListViewNode);

// The row under game y (scroll applied), truncated toward zero; may lie
// outside the items. -1 without a row height.
int64_t UIListViewNode_RowAt(const UIListViewNode* list, float y);
void UIListViewNode_Update(Node* node, GameContext* ctx, float dt);
void UIListViewNode_Render(Node* node, GameContext* ctx);
void UIListViewNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_LIST_VIEW_NODE_KIND;
