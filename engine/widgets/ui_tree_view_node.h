#pragma once
// The tree view widget: indented rows with expanders.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct TreeViewItem {
  int64_t id = 0;
  std::string_view label;
  std::string_view icon;  // drawn before the label when not empty
  int64_t depth = 0;      // 16 pixels of indentation each
  bool hasChildren = false;
  bool isCollapsed = false;
  bool isSelected = false;  // rewritten by the drawing every frame
  bool isLastChild = false;
  void* data = nullptr;
};

struct UITreeViewNode : UIElement {
  std::pmr::vector<TreeViewItem> items{&allocator};
  int64_t selectedId = 0;  // -1 for none
  Vector2 scroll{};
  float itemHeight = 0;
  void (*onSelect)(Node* node, int64_t id) = nullptr;
};
TOVEK_DECLARE_TYPE(UITreeViewNode);

// The rectangle of row i (scroll added) and of its expander box.
Rectangle UITreeViewNode_RowRect(const UITreeViewNode* tree, int64_t i);
Rectangle UITreeViewNode_ExpanderRect(const UITreeViewNode* tree, int64_t i);
void UITreeViewNode_Update(Node* node, GameContext* ctx, float dt);
void UITreeViewNode_Render(Node* node, GameContext* ctx);
void UITreeViewNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TREE_VIEW_NODE_KIND;
