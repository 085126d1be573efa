#include "engine/widgets/ui_list_view_node.h"

TOVEK_RECORD(UIListViewNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"-1" max:"100")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""));

// Input handling comes with the game UI subsystem.
void UIListViewNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIListViewNode_Render(Node*, GameContext*) {}

void UIListViewNode_Destroy(Node* node, GameContext*) {
  // The rows' list lives on the general allocator; its texts belong to the
  // node's memory or to whoever filled it.
  auto* list = static_cast<UIListViewNode*>(node);
  std::pmr::vector<std::string_view> empty(list->items.get_allocator());
  list->items.swap(empty);
}
