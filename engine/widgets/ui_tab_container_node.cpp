#include "engine/widgets/ui_tab_container_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UITabContainerNode,
             TOVEK_BASE(UIContainerNode),
             TOVEK_FIELD(tabDirection, R"(gui:"true")"),
             TOVEK_FIELD(tabNames, ""),
             TOVEK_FIELD(activeTab, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(tabSize, R"(gui:"true" min:"20" max:"64")"),
             TOVEK_FIELD(contentRect, ""));

// Input handling comes with the game UI subsystem.
void UITabContainerNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITabContainerNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITabContainerNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_tabcontainer(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITabContainerNode>(scene, "TabContainer", WidgetType::TabContainer, Vector2{440, 400});
  if (!node) return nullptr;
  node->position = Vector2{100, 80};
  node->globalPosition = Vector2{100, 80};
  node->title = {};
  node->tabDirection = TabDirection::Horizontal;
  node->tabSize = 30;
  node->activeTab = 0;
  node->direction = LayoutDirection::Vertical;
  node->alignment = Alignment::Stretch;
  node->spacing = 8;
  node->paddingTop = 12;
  node->paddingBottom = 12;
  node->paddingLeft = 14;
  node->paddingRight = 14;
  node->drawBackground = true;
  node->drawBorder = true;
  node->backgroundColor = Color{22, 24, 30, 242};
  node->borderColor = Color{55, 62, 78, 255};
  Kind_PushTexts(node, node->tabNames, {"Tab 1", "Tab 2"});
  node->update = UITabContainerNode_Update;
  node->render = UITabContainerNode_Render;
  node->onDestroy = UITabContainerNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitabcontainer"};

}  // namespace

constexpr Node_KindHooks UI_TAB_CONTAINER_NODE_KIND{
    .factory = factory_tabcontainer,
    .keywords = KIND_KEYWORDS,
};
