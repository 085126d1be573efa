#include "engine/widgets/ui_tree_view_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UITreeViewNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedId, R"(gui:"true" min:"-1" max:"1000")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(onSelect, ""));

// Input handling comes with the game UI subsystem.
void UITreeViewNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITreeViewNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITreeViewNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_treeview(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITreeViewNode>(scene, "TreeView", WidgetType::TreeView, Vector2{220, 200});
  if (!node) return nullptr;
  node->selectedId = -1;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 22;
  node->update = UITreeViewNode_Update;
  node->render = UITreeViewNode_Render;
  node->onDestroy = UITreeViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitreeview"};

}  // namespace

constexpr Node_KindHooks UI_TREE_VIEW_NODE_KIND{
    .factory = factory_treeview,
    .keywords = KIND_KEYWORDS,
};
