#include "engine/widgets/ui_list_view_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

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

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_listview(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIListViewNode>(scene, "ListView", WidgetType::ListView, Vector2{200, 160});
  if (!node) return nullptr;
  Kind_PushTexts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 24;
  node->update = UIListViewNode_Update;
  node->render = UIListViewNode_Render;
  node->onDestroy = UIListViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uilistview"};

}  // namespace

constexpr Node_KindHooks UI_LIST_VIEW_NODE_KIND{
    .factory = factory_listview,
    .keywords = KIND_KEYWORDS,
};
