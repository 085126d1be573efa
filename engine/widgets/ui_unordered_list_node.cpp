#include "engine/widgets/ui_unordered_list_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIUnorderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(defaultBullet, R"(gui:"true")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

// Input handling comes with the game UI subsystem.
void UIUnorderedListNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIUnorderedListNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIUnorderedListNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_unorderedlist(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIUnorderedListNode>(scene, "UnorderedList", WidgetType::UnorderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->itemHeight = 24;
  node->selectedIndex = 0;
  node->defaultBullet = BulletStyle::Disc;
  node->update = UIUnorderedListNode_Update;
  node->render = UIUnorderedListNode_Render;
  node->onDestroy = UIUnorderedListNode_Destroy;
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiunorderedlist"};

}  // namespace

constexpr Node_KindHooks UI_UNORDERED_LIST_NODE_KIND{
    .factory = factory_unorderedlist,
    .keywords = KIND_KEYWORDS,
};
