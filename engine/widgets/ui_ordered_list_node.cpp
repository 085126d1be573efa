#include "engine/widgets/ui_ordered_list_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIOrderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(numbering, R"(gui:"true")"),
             TOVEK_FIELD(startNumber, R"(gui:"true" min:"1" max:"100")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

// Input handling comes with the game UI subsystem.
void UIOrderedListNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIOrderedListNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIOrderedListNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_orderedlist(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIOrderedListNode>(scene, "OrderedList", WidgetType::OrderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->startNumber = 1;
  node->itemHeight = 24;
  node->selectedIndex = 0;
  node->numbering = NumberingStyle::Decimal;
  node->update = UIOrderedListNode_Update;
  node->render = UIOrderedListNode_Render;
  node->onDestroy = UIOrderedListNode_Destroy;
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiorderedlist"};

}  // namespace

constexpr Node_KindHooks UI_ORDERED_LIST_NODE_KIND{
    .factory = factory_orderedlist,
    .keywords = KIND_KEYWORDS,
};
