/*
 * Draws one glyph of the icon font inside the element's rectangle and registers the "uiicon" kind.
 * The glyph is sized from iconSize, or from the rectangle when iconSize is 0, and aligned
 * horizontally by align. It is always centred vertically.
 */
#include "engine/widgets/ui_icon_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/kit.h"

#include <algorithm>

TOVEK_RECORD(UIIconNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"8" max:"128")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"));

void UIIconNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* icon = static_cast<UIIconNode*>(node);
  if (icon->icon == Icon::None) return;
  const Rectangle r = UI_ElementRect(icon);
  // With iconSize 0 the glyph takes 70% of the shorter side: 0.7*28 = 19.6 for the default 28x28
  // icon.
  const float s = icon->iconSize > 0 ? icon->iconSize : 0.7f * std::min(r.width, r.height);
  // The enum's value goes to the font unchanged, as the glyph's code point.
  const auto glyph = static_cast<ui::Icon>(static_cast<uint32_t>(icon->icon));
  const Vector2 measured = ui::MeasureIcon(glyph, s);
  float x = r.x;
  if (icon->align == TextAlign::Center) x = r.x + (r.width - measured.x) / 2;
  else if (icon->align == TextAlign::Right) x = r.x + r.width - measured.x;
  ui::DrawIcon(glyph, icon->color, x, r.y + (r.height - measured.y) / 2, s);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_icon(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIIconNode>(scene, "Icon", WidgetType::Icon, Vector2{28, 28});
  if (!node) return nullptr;
  // A new icon is Icon::None, so nothing draws until a glyph is set.
  node->icon = Icon::None;
  node->iconSize = 0;
  node->color = KIND_UI_TEXT;
  node->align = TextAlign::Center;
  node->render = UIIconNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_ICON_KEYWORDS[] = {"uiicon"};

}  // namespace

constexpr Node_KindHooks UI_ICON_NODE_KIND{
    .factory = factory_icon,
    .keywords = UI_ICON_KEYWORDS,
};
