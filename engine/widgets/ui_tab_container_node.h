#pragma once
// The tab container: a container with a bar of named tabs.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_element.h"

struct UITabContainerNode : UIContainerNode {
  TabDirection tabDirection = TabDirection::Horizontal;
  std::pmr::vector<std::string_view> tabNames{&allocator};
  int64_t activeTab = 0;
  float tabSize = 0;  // thickness of the tab bar
  Rectangle contentRect{};  // the area beside the tab bar
};
TOVEK_DECLARE_TYPE(UITabContainerNode);

// Tab i's part of the bar, where a press selects it: the bar divided evenly.
Rectangle UITabContainerNode_TabRect(const UITabContainerNode* tabs, int64_t i);
void UITabContainerNode_Update(Node* node, GameContext* ctx, float dt);
void UITabContainerNode_Render(Node* node, GameContext* ctx);
void UITabContainerNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TAB_CONTAINER_NODE_KIND;
