#include "engine/widgets/ui_icon_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIIconNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"8" max:"128")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UIIconNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_icon(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIIconNode>(scene, "Icon", WidgetType::Icon, Vector2{28, 28});
  if (!node) return nullptr;
  node->icon = Icon::None;
  node->iconSize = 0;
  node->color = KIND_UI_TEXT;
  node->align = TextAlign::Center;
  node->render = UIIconNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiicon"};

}  // namespace

constexpr Node_KindHooks UI_ICON_NODE_KIND{
    .factory = factory_icon,
    .keywords = KIND_KEYWORDS,
};
