#include "engine/widgets/ui_separator_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UISeparatorNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(lineColor, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UISeparatorNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_separator(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UISeparatorNode>(scene, "Separator", WidgetType::Separator, Vector2{360, 10});
  if (!node) return nullptr;
  node->label = {};
  node->lineColor = Color{62, 68, 82, 255};
  node->render = UISeparatorNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiseparator"};

}  // namespace

constexpr Node_KindHooks UI_SEPARATOR_NODE_KIND{
    .factory = factory_separator,
    .keywords = KIND_KEYWORDS,
};
