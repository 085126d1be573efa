#pragma once
// The bulleted list widget.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct ListItem {
  std::string_view text;
  int64_t depth = 0;  // 20 pixels of indentation each
  BulletStyle bullet = BulletStyle::Disc;  // Disc stands for the list's default
  int64_t number = 0;  // explicit number when 1 or more
  bool isHeader = false;
  std::string_view badge;
  Color badgeColor{};  // alpha 0: the default
  Color badgeBg{};
};

struct UIUnorderedListNode : UIElement {
  std::pmr::vector<ListItem> items{&allocator};
  int64_t selectedIndex = 0;
  BulletStyle defaultBullet = BulletStyle::Disc;
  float itemHeight = 0;
  Vector2 scroll{};
  void* userData = nullptr;
  EventSubject onSelect;  // "selected"
  void (*onSelectCallback)(Node* node, int64_t index, GameContext* ctx) = nullptr;
  void (*onSelectItem)(Node* node, int64_t index) = nullptr;
};
TOVEK_DECLARE_TYPE(UIUnorderedListNode);

void UIUnorderedListNode_Update(Node* node, GameContext* ctx, float dt);
void UIUnorderedListNode_Render(Node* node, GameContext* ctx);
void UIUnorderedListNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_UNORDERED_LIST_NODE_KIND;
