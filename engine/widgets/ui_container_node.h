#pragma once
// The panel container: lays its children out in a column, a row or a grid,
// with an optional background, border and header.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIContainerNode : UIElement {
  std::string_view title;
  LayoutDirection direction = LayoutDirection::Vertical;
  Alignment alignment = Alignment::Start;  // cross-axis placement
  float spacing = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  float paddingLeft = 0;
  float paddingRight = 0;
  int64_t columns = 0;  // grid columns; 0 counts as 1
  bool autoSizeHeight = false;
  bool drawBackground = false;
  bool drawBorder = false;
  bool showHeader = false;
  float headerHeight = 0;
  Color backgroundColor{};
  Color headerColor{};
  Color borderColor{};
  Color titleColor{};
  float computedContentHeight = 0;  // height of the laid-out content
};
TOVEK_DECLARE_TYPE(UIContainerNode);

// Places the enabled UI children of a node whose record begins with
// UIContainerNode (a panel or a tab container) inside its paddings, header
// and tab bar, in a column, a row or a grid; nested containers follow at once.
void UIContainerNode_LayoutChildren(Node* node, GameContext* ctx);
// Whether an update lays the children out: the node is enabled and the
// context (or the node's own) has a scene with a node manager.
bool UIContainerNode_CanLayout(Node* node, GameContext* ctx);
void UIContainerNode_Update(Node* node, GameContext* ctx, float dt);
void UIContainerNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_CONTAINER_NODE_KIND;
