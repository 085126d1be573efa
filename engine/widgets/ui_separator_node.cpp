/*
 * Separator that only draws: a 1-pixel horizontal line through the middle of the element's box, in
 * lineColor. When a label is set, it is drawn first at size 13 and the line starts after it.
 */
#include "engine/widgets/ui_separator_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"

TOVEK_RECORD(UISeparatorNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(lineColor, R"(gui:"true")"));

void UISeparatorNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* separator = static_cast<UISeparatorNode*>(node);
  const Rectangle r = UI_ElementRect(separator);
  const float m = r.y + r.height / 2;
  float start = r.x;
  // The line begins 10 pixels past the label's measured width, so label and line never overlap.
  if (!separator->label.empty()) {
    const char* label = UI_TempCString(separator->label);
    ui::DrawText(label, r.x + 2, r.y + (r.height - 13) / 2, 13, Color{110, 168, 254, 255});
    start = r.x + ui::MeasureText(label, 13).x + 10;
  }
  // The line always runs to the element's right edge at its vertical middle.
  DrawLineEx(Vector2{start, m}, Vector2{r.x + r.width, m}, 1, separator->lineColor);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_separator(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UISeparatorNode>(scene, "Separator", WidgetType::Separator, Vector2{360, 10});
  if (!node) return nullptr;
  // With an empty label, the line spans the whole width.
  node->label = {};
  node->lineColor = Color{62, 68, 82, 255};
  node->render = UISeparatorNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_SEPARATOR_KEYWORDS[] = {"uiseparator"};

}  // namespace

constexpr Node_KindHooks UI_SEPARATOR_NODE_KIND{
    .factory = factory_separator,
    .keywords = UI_SEPARATOR_KEYWORDS,
};
