/*
 * A horizontal toolbar of buttons, toggles, separators and spacers. A single layout walk, lay_out,
 * computes each item's x and width, and Update, Render and ItemRect all run it, so hit testing and
 * drawing use the same positions. Update stores the hovered item id and handles clicks. Render
 * reads that id for highlighting and draws at most one tooltip after all items. Destroy releases
 * the item vector and the click subject.
 */
#include "engine/widgets/ui_toolbar_node.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_rows.h"
#include "ui/font.h"
#include "ui/kit.h"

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

namespace {

// Toggles count as buttons: both get a width and can be hovered and clicked.
bool is_button(const ToolbarItem& item) {
  return item.itemType == ToolbarItemType::Button || item.itemType == ToolbarItemType::Toggle;
}

// Walks the layout: `visit(item, x, width)` for every item, the width 0 for
// separators and spacers.
template <typename Bar, typename Visit>
void lay_out(Bar* bar, Visit visit) {
  const Rectangle r = UI_ElementRect(bar);
  // Items start 8 pixels in from the bar's left edge.
  float x = r.x + 8;
  for (auto& item : bar->items) {
    if (is_button(item)) {
      float w = bar->buttonSize.x;
      if (!item.label.empty()) {
        const float i = item.icon != Icon::None ? 24.0f : 0.0f;
        // A labelled button takes the larger of buttonSize.x and its 14-point text plus 16 of
        // padding plus 24 for an icon; a 40-pixel label with an icon gives max(34, 80) = 80.
        w = std::max(w, ui::MeasureTextStr(item.label, 14).x + 16 + i);
      }
      visit(item, x, w);
      x += w + bar->spacing;
    } else {
      visit(item, x, 0.0f);
      // Separators and spacers get no spacing; they only advance x by 8 and 16.
      if (item.itemType == ToolbarItemType::Separator) x += 8;
      else if (item.itemType == ToolbarItemType::Spacer) x += 16;
    }
  }
}

}  // namespace

float UIToolbarNode_ButtonTop(const UIToolbarNode* bar) {
  const Rectangle r = UI_ElementRect(bar);
  // Rounding keeps button tops on whole pixels; a 42-high bar with 32-high buttons gives r.y + 5.
  return std::round(r.y + r.height / 2 - bar->buttonSize.y / 2);
}

Rectangle UIToolbarNode_ItemRect(const UIToolbarNode* bar, int64_t index) {
  Rectangle found{};
  int64_t at = 0;
  const float by = UIToolbarNode_ButtonTop(bar);
  lay_out(bar, [&](const ToolbarItem&, float x, float w) {
    // index counts every item, separators and spacers included. An index past the end leaves the
    // zero rectangle, and zero-width items get height 0.
    if (at++ == index) found = Rectangle{x, by, w, w > 0 ? bar->buttonSize.y : 0.0f};
  });
  return found;
}

void UIToolbarNode_Update(Node* node, GameContext* ctx, float) {
  ctx = UI_Context(node, ctx);
  auto* bar = static_cast<UIToolbarNode*>(node);
  if (!bar->enabled) return;
  const Vector2 p = UI_MousePosition(ctx);
  const bool usable = UI_PointerInView(ctx);
  // Cleared every frame, so Render highlights nothing when the bar is empty, the pointer has left
  // or it is outside the view.
  bar->hoveredItemId = -1;
  if (bar->items.empty()) return;
  const float by = UIToolbarNode_ButtonTop(bar);
  const bool pressed = UI_IsMousePressed(ctx);
  lay_out(bar, [&](ToolbarItem& item, float x, float w) {
    // Only items with width, meaning buttons and toggles, are hit, and only while the pointer is
    // in the view. Disabled items still count as hovered but skip the click below.
    if (w <= 0 || !usable || !UI_PointInRect(p, Rectangle{x, by, w, bar->buttonSize.y})) return;
    bar->hoveredItemId = item.id;
    if (!pressed || item.disabled) return;
    if (item.itemType == ToolbarItemType::Toggle) {
      // Flipping a toggle sets activeToggleId to it, or back to -1; the isSelected of other
      // toggles is left as it is.
      item.isSelected = !item.isSelected;
      bar->activeToggleId = item.isSelected ? item.id : -1;
    }
    // The subject is notified before the plain callback, both with the item id, for buttons and
    // toggles alike.
    if (bar->onItemClick.notify) bar->onItemClick.notify(&bar->onItemClick, bar, EventValue{item.id}, ctx);
    if (bar->onItemClickCallback) bar->onItemClickCallback(bar, item.id, ctx);
  });
}

// The box pads the text by 8 left and right and 5 top and bottom, and is centred on the pointer 18
// pixels below the button. The right clamp runs before the left one, so a tip wider than the
// screen ends up at x = 8. For example, screen 800, width 100 and pointer 780 move x from 730 to
// 692. If the box would pass the bottom, it flips to end 8 pixels above the button's bottom edge.
Rectangle UIToolbarNode_TooltipRect(Vector2 size, Vector2 pointer, float buttonBottom, Vector2 screen) {
  const float w = size.x + 16, h = size.y + 10;
  float x = pointer.x - w / 2;
  float y = buttonBottom + 18;
  if (x + w > screen.x - 8) x = screen.x - w - 8;
  if (x < 8) x = 8;
  if (y + h > screen.y - 8) y = buttonBottom - h - 8;
  return Rectangle{x, y, w, h};
}

void UIToolbarNode_Render(Node* node, GameContext* ctx) {
  ctx = UI_Context(node, ctx);
  if (!IsWindowReady()) return;
  auto* bar = static_cast<UIToolbarNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(bar);
  const Vector2 m = UI_MousePosition(ctx);
  ui::DrawThemeRect(Color{22, 25, 33, 255}, Color{48, 54, 70, 255}, r, theme.cornerRadius, -1);
  ui::DrawThemeRect(theme.focusColor, Color{}, Rectangle{r.x, r.y, r.width, 2}, theme.cornerRadius, -1);
  if (bar->items.empty()) return;
  const float by = UIToolbarNode_ButtonTop(bar);
  const float bh = bar->buttonSize.y;
  std::string_view tooltip;
  float tooltipBottom = 0;
  lay_out(bar, [&](const ToolbarItem& item, float x, float w) {
    if (item.itemType == ToolbarItemType::Separator) {
      const float sx = std::round(x + 3);
      DrawLineEx(Vector2{sx, r.y + 6}, Vector2{sx, r.y + r.height - 6}, 1, Color{55, 62, 80, 255});
      return;
    }
    if (w <= 0) return;
    // A toggle reads as selected from its own flag or from being activeToggleId.
    const bool selected = item.isSelected || item.id == bar->activeToggleId;
    const bool hovered = item.id == bar->hoveredItemId;
    const Rectangle box{x, by, w, bh};
    if (item.disabled) ui::DrawThemeRect(Color{24, 27, 34, 160}, Color{}, box, theme.smallRadius, -1);
    else if (selected) ui::DrawThemeRect(Color{37, 99, 235, 180}, Color{110, 168, 254, 255}, box, theme.smallRadius, -1);
    else if (hovered) ui::DrawThemeRect(Color{45, 52, 70, 255}, Color{90, 102, 130, 255}, box, theme.smallRadius, -1);
    // Selected items also get a 2-pixel underline, inset 2 pixels on each side.
    if (selected) DrawRectangleRec(Rectangle{x + 2, by + bh - 2, w - 4, 2}, Color{96, 165, 250, 255});
    const Color content = item.disabled            ? Color{90, 96, 112, 255}
                          : (selected || hovered) ? Color{255, 255, 255, 255}
                                                  : Color{210, 218, 235, 255};
    const auto glyph = static_cast<ui::Icon>(item.icon);
    if (!item.label.empty()) {
      const float iw = item.icon != Icon::None ? ui::MeasureIcon(glyph, 17).x + 6 : 0.0f;
      const float t = ui::MeasureTextStr(item.label, 14).x;
      // The icon, a 6-pixel gap and the label are centred together in the button.
      const float cx = x + (w - (iw + t)) / 2;
      if (item.icon != Icon::None) ui::DrawIcon(glyph, content, cx, by + (bh - 17) / 2, 17);
      ui::DrawTextStr(item.label, cx + iw, by + (bh - 14) / 2, 14, content);
    } else if (item.icon != Icon::None) {
      ui::DrawIcon(glyph, content, x + (w - ui::MeasureIcon(glyph, 17).x) / 2, by + (bh - 17) / 2, 17);
    }
    // Only the text is recorded here; it is drawn after the walk so it lies over every button.
    if (hovered && !item.tooltip.empty()) {
      tooltip = item.tooltip;
      tooltipBottom = by + bh;
    }
  });
  if (tooltip.empty()) return;
  Vector2 screen{(float)GetScreenWidth(), (float)GetScreenHeight()};
  // A positive virtual size from the game replaces the window size when clamping the tooltip.
  if (ctx && ctx->game && ctx->game->virtualSize.x > 0 && ctx->game->virtualSize.y > 0) screen = ctx->game->virtualSize;
  const Rectangle tip = UIToolbarNode_TooltipRect(ui::MeasureTextStr(tooltip, 14), m, tooltipBottom, screen);
  DrawRectangleRec(Rectangle{tip.x + 2, tip.y + 2, tip.width, tip.height}, Color{0, 0, 0, 140});
  DrawRectangleRec(tip, Color{18, 20, 26, 250});
  DrawRectangleLinesEx(tip, 1, Color{75, 83, 105, 255});
  ui::DrawTextStr(tooltip, tip.x + 8, tip.y + 5, 14, Color{240, 244, 252, 255});
}

void UIToolbarNode_Destroy(Node* node, GameContext*) {
  auto* bar = static_cast<UIToolbarNode*>(node);
  // Swapping with an empty vector on the same allocator frees the storage rather than only
  // clearing it.
  std::pmr::vector<ToolbarItem>(&bar->allocator).swap(bar->items);
  DestroySubject(&bar->onItemClick);
}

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
  // The click subject is set up here and torn down in UIToolbarNode_Destroy, which the factory
  // registers as onDestroy.
  EventSubject_Init(&node->onItemClick, node, "item_clicked");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TOOLBAR_KEYWORDS[] = {"uitoolbar"};

}  // namespace

constexpr Node_KindHooks UI_TOOLBAR_NODE_KIND{
    .factory = factory_toolbar,
    .keywords = UI_TOOLBAR_KEYWORDS,
};
