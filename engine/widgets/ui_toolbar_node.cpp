#include "engine/widgets/ui_toolbar_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_ENUM(ToolbarItemType, TOVEK_MEMBER(ToolbarItemType, Button), TOVEK_MEMBER(ToolbarItemType, Toggle),
           TOVEK_MEMBER(ToolbarItemType, Separator), TOVEK_MEMBER(ToolbarItemType, Spacer))

TOVEK_RECORD(UIToolbarNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(activeToggleId, R"(gui:"true")"),
             TOVEK_FIELD(buttonSize, R"(gui:"true")"),
             TOVEK_FIELD(spacing, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(hoveredItemId, ""),
             TOVEK_FIELD(onItemClick, ""),
             TOVEK_FIELD(onItemClickCallback, ""));

// Input handling comes with the game UI subsystem.
void UIToolbarNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIToolbarNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIToolbarNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_toolbar(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIToolbarNode>(scene, "Toolbar", WidgetType::Toolbar, Vector2{600, 42});
  if (!node) return nullptr;
  node->activeToggleId = -1;
  node->buttonSize = Vector2{34, 32};
  node->spacing = 4;
  node->hoveredItemId = -1;
  node->update = UIToolbarNode_Update;
  node->render = UIToolbarNode_Render;
  node->onDestroy = UIToolbarNode_Destroy;
  EventSubject_Init(&node->onItemClick, node, "item_clicked");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitoolbar"};

}  // namespace

constexpr Node_KindHooks UI_TOOLBAR_NODE_KIND{
    .factory = factory_toolbar,
    .keywords = KIND_KEYWORDS,
};
