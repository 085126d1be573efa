#pragma once
// The numbered list widget.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_unordered_list_node.h"

struct UIOrderedListNode : UIElement {
  std::pmr::vector<ListItem> items{&allocator};
  int64_t selectedIndex = 0;
  NumberingStyle numbering = NumberingStyle::Decimal;
  int64_t startNumber = 0;  // number of the first entry
  float itemHeight = 0;
  Vector2 scroll{};
  void* userData = nullptr;
  EventSubject onSelect;  // "selected"
  void (*onSelectCallback)(Node* node, int64_t index, GameContext* ctx) = nullptr;
  void (*onSelectItem)(Node* node, int64_t index) = nullptr;
};
TOVEK_DECLARE_TYPE(UIOrderedListNode);

// The marker of an entry numbered `number` (below 1 counts as 1): "3.", "c.",
// "C.", "iii." or "III.".
std::string UIOrderedListNode_Marker(NumberingStyle numbering, int64_t number);
// The number an entry shows: its own when 1 or more, else the running
// number, which every entry but a header advances.
int64_t UIOrderedListNode_EntryNumber(const ListItem& item, int64_t* running);
void UIOrderedListNode_Update(Node* node, GameContext* ctx, float dt);
void UIOrderedListNode_Render(Node* node, GameContext* ctx);
void UIOrderedListNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_ORDERED_LIST_NODE_KIND;
