/*
 * Lays out and draws panel containers. Update checks UIContainerNode_CanLayout and then calls
 * UIContainerNode_LayoutChildren, which collects the enabled UI children and works out the content
 * area from the header, any tab bar and the paddings. It places the children with stack for a
 * column or a row, or with a grid loop, and writes each child's local and global position. It then
 * recurses into child containers, so nested ones lay out from the positions just set. The content
 * height goes into computedContentHeight and, with autoSizeHeight, becomes the container's height.
 * Render draws the background, then the header strip with its accent line and title, and finally
 * the border on top.
 */
#include "engine/widgets/ui_container_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>
#include <cmath>
#include <string>

// Reflection row; the min and max tags give the editable ranges, for example columns 1 to 12 and
// headerHeight 20 to 64.
TOVEK_RECORD(UIContainerNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(title, R"(gui:"true")"),
             TOVEK_FIELD(direction, R"(gui:"true")"),
             TOVEK_FIELD(alignment, R"(gui:"true")"),
             TOVEK_FIELD(spacing, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(paddingTop, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingBottom, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingLeft, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingRight, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(columns, R"(gui:"true" min:"1" max:"12")"),
             TOVEK_FIELD(autoSizeHeight, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(drawBorder, R"(gui:"true")"),
             TOVEK_FIELD(showHeader, R"(gui:"true")"),
             TOVEK_FIELD(headerHeight, R"(gui:"true" min:"20" max:"64")"),
             TOVEK_FIELD(backgroundColor, R"(gui:"true")"),
             TOVEK_FIELD(headerColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(titleColor, R"(gui:"true")"),
             TOVEK_FIELD(computedContentHeight, ""));

// --- Layout -----------------------------------------------------------------------

namespace {

// The container part of a node whose record begins with UIContainerNode.
UIContainerNode* container_of(Node* node) {
  // Non-UI nodes, or nodes whose record does not begin with UIElement, give null here.
  UIElement* e = UI_ElementOf(node);
  if (!e) return nullptr;
  // Both the widget-type gate and the record check must pass: a Label-typed node returns null
  // whatever its record.
  switch (e->widgetType) {
    case WidgetType::Panel:
    case WidgetType::VerticalContainer:
    case WidgetType::HorizontalContainer:
    case WidgetType::GridContainer:
    case WidgetType::TabContainer:
      break;
    default:
      return nullptr;
  }
  if (Node_As<UIContainerNode>(node)) return static_cast<UIContainerNode*>(node);
  // A tab container's record begins with UIContainerNode, which is what makes this cast valid.
  if (Node_As<UITabContainerNode>(node)) return static_cast<UIContainerNode*>(node);
  return nullptr;
}

// Pairs an element with its offset from the container's origin. Offsets are applied only after the
// whole layout is computed.
struct Placed {
  UIElement* item;
  Vector2 offset;
};

// Stacks the items one after another along `along` (x: a row, y: a column)
// from `start`, `gap` apart, and places each across the other axis inside
// [cross, cross + extent] by the alignment (Stretch sets the item's size
// across). Gives where the next item would start and the largest size across.
struct Stacked {
  float end;
  float largest;
};
// The axes are picked by member pointer. For example, with start 14, gap 8 and item heights 20 and
// 30 along y, the offsets are 14 and 42 and end is 80; end includes one trailing gap.
Stacked stack(std::pmr::vector<Placed>& items, Alignment alignment, float Vector2::*along, float start, float cross,
            float extent, float gap) {
  float Vector2::*across = along == &Vector2::x ? &Vector2::y : &Vector2::x;
  float at = start, largest = 0;
  for (Placed& p : items) {
    Vector2& size = p.item->size;
    float c = cross;
    // Stretch overwrites the item's size across the axis; Start leaves c at cross.
    if (alignment == Alignment::Stretch) size.*across = extent;
    else if (alignment == Alignment::Center) c = cross + (extent - size.*across) / 2;
    else if (alignment == Alignment::End) c = cross + extent - size.*across;
    // Only the stored offsets are rounded; `at` keeps its fraction, so rounding does not drift
    // along the row.
    p.offset.*along = std::round(at);
    p.offset.*across = std::round(c);
    at += size.*along + gap;
    // Measured after any stretch, so under Stretch largest equals extent.
    largest = std::max(largest, size.*across);
  }
  return {at, largest};
}

}  // namespace

void UIContainerNode_LayoutChildren(Node* node, GameContext* ctx) {
  UIContainerNode* c = container_of(node);
  if (!c) return;
  // The temp allocator backs a vector that lives only for this call.
  std::pmr::vector<Placed> items(Temp_Allocator());
  for (Node* child : c->children) {
    // Null and disabled children are skipped and keep whatever position they had.
    if (!child || !child->enabled) continue;
    UIElement* e = UI_ElementOf(child);
    // Elements of WidgetType::None are left out of the layout.
    if (e && e->widgetType != WidgetType::None) items.push_back({e, {}});
  }
  // With no items the function returns before computedContentHeight and the autosize step, so both
  // keep their last values.
  if (items.empty()) return;
  const Rectangle rect = UI_ElementRect(c);
  // The origin is taken from UI_ElementRect, which uses globalPosition unless it is (0, 0).
  const Vector2 origin{std::round(rect.x), std::round(rect.y)};
  const auto* tabs = c->widgetType == WidgetType::TabContainer ? Node_As<UITabContainerNode>(c) : nullptr;
  // A horizontal tab bar adds to the header height; a vertical one adds to the left padding
  // instead.
  float hh = c->showHeader ? std::round(c->headerHeight) : 0;
  if (tabs && tabs->tabDirection == TabDirection::Horizontal) hh += tabs->tabSize;
  const float pt = std::round(c->paddingTop), pb = std::round(c->paddingBottom), pr = std::round(c->paddingRight);
  float pl = std::round(c->paddingLeft);
  if (tabs && tabs->tabDirection == TabDirection::Vertical) pl += tabs->tabSize;
  // Spacing is used unrounded, unlike the paddings.
  const float s = c->spacing, W = c->size.x, H = c->size.y;
  float content = 0;
  switch (c->direction) {
    case LayoutDirection::Horizontal: {
      const float top = hh + pt;
      // The row's cross extent is the height left under the header and paddings, at least 20. For
      // example, H = 240, top = 36 + 14 = 50 and pb = 14 give 176.
      const Stacked row = stack(items, c->alignment, &Vector2::x, pl, top, std::max(H - top - pb, 20.0f), s);
      // The row's content height uses its tallest child after alignment.
      content = hh + pt + row.largest + pb;
      break;
    }
    case LayoutDirection::Grid: {
      // A columns value of 0 or 1 gives one column.
      const int64_t k = c->columns > 1 ? c->columns : 1;
      // Column width example: W = 320, pl = pr = 14, k = 3 and s = 8 give (292 - 16) / 3 = 92, so
      // the columns start at x = 14, 114 and 214.
      const float cw = (std::max(W - pl - pr, 20.0f) - (float)(k - 1) * s) / (float)k;
      float y = hh + pt, rh = 0;
      for (size_t j = 0; j < items.size(); ++j) {
        // Each new row starts below the previous row's tallest item plus the spacing.
        if (j > 0 && (int64_t)j % k == 0) {
          y += s + rh;
          rh = 0;
        }
        Vector2& size = items[j].item->size;
        // Grid cells force the width and keep each child's own height.
        size.x = cw;
        items[j].offset = Vector2{std::round((float)((int64_t)j % k) * (cw + s) + pl), std::round(y)};
        rh = std::max(rh, size.y);
      }
      // y already includes the header and top padding, so this is the total height to the bottom
      // padding.
      content = rh + y + pb;
      break;
    }
    default:  // Vertical
      // The column's content height drops the trailing gap from stack's end: with the example
      // above, 80 - 8 + 14 = 86.
      content = stack(items, c->alignment, &Vector2::y, hh + pt, pl, std::max(W - pl - pr, 20.0f), s).end - s + pb;
      break;
  }
  c->computedContentHeight = content;
  for (const Placed& p : items) {
    p.item->position = p.offset;
    p.item->globalPosition = Vector2{origin.x + p.offset.x, origin.y + p.offset.y};
    // Recursion runs after this child's position is set, so a nested container reads its new rect.
    // Its own autosized height changes only after this container has already stacked it, so the
    // new height shows in this layout on the next pass.
    if (container_of(p.item)) UIContainerNode_LayoutChildren(p.item, ctx);
  }
  // A content height of 0 or below never shrinks the container.
  if (c->autoSizeHeight && content > 0) c->size.y = content;
}

bool UIContainerNode_CanLayout(Node* node, GameContext* ctx) {
  ctx = UI_Context(node, ctx);
  return node->enabled && ctx && ctx->scene && ctx->scene->manager;
}

void UIContainerNode_Update(Node* node, GameContext* ctx, float) {
  // dt is ignored; layout runs on every update that passes the check.
  if (UIContainerNode_CanLayout(node, ctx)) UIContainerNode_LayoutChildren(node, UI_Context(node, ctx));
}

// --- Drawing ----------------------------------------------------------------------

void UIContainerNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* c = static_cast<UIContainerNode*>(node);
  ui::GetTheme();
  const Rectangle r = UI_ElementRect(c);
  const float radius = ui::activeTheme.cornerRadius;
  const Color none{0, 0, 0, 0};
  // The border colour is used here only when drawBorder is on; otherwise the outline is
  // transparent.
  if (c->drawBackground) ui::DrawThemeRect(c->backgroundColor, c->drawBorder ? c->borderColor : none, r, radius, -1);
  if (c->showHeader) {
    const float hh = c->headerHeight;
    // The header is painted over the top of the background with no outline.
    ui::DrawThemeRect(c->headerColor, none, Rectangle{r.x, r.y, r.width, hh}, radius, -1);
    DrawLineEx(Vector2{r.x, r.y + hh}, Vector2{r.x + r.width, r.y + hh}, 1, c->borderColor);
    // A 2 px strip in the theme's primary colour runs along the top edge.
    DrawRectangleRec(Rectangle{r.x, r.y, r.width, 2}, ui::activeTheme.primaryColor);
    if (!c->title.empty()) {
      // The title is copied into a std::string to get a null-terminated C string from the view.
      const std::string title(c->title);
      ui::DrawText(title.c_str(), r.x + 14, r.y + (hh - 16) / 2, 16, c->titleColor);
    }
  }
  // The border is drawn last so the header does not cover it.
  if (c->drawBorder) ui::DrawThemeRect(none, c->borderColor, r, radius, -1);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_container(Scene* scene, Node* parent) {
  // Default panel is 320 by 240; a failed allocation returns null.
  auto* node = UIElement_New<UIContainerNode>(scene, "Panel", WidgetType::Panel, Vector2{320, 240});
  if (!node) return nullptr;
  // Both positions start at (0, 0), so UI_ElementRect falls back to position until a layout sets
  // globalPosition.
  node->position = Vector2{0, 0};
  node->globalPosition = Vector2{0, 0};
  node->title = Node_CopyString(node, "Panel");
  node->direction = LayoutDirection::Vertical;
  node->alignment = Alignment::Stretch;
  node->spacing = 8;
  node->paddingTop = node->paddingBottom = node->paddingLeft = node->paddingRight = 14;
  node->drawBackground = true;
  node->drawBorder = true;
  node->showHeader = true;
  node->headerHeight = 36;
  node->backgroundColor = Color{22, 24, 30, 240};
  node->headerColor = Color{28, 32, 42, 255};
  node->borderColor = Color{55, 62, 80, 255};
  node->titleColor = KIND_UI_TEXT;
  node->update = UIContainerNode_Update;
  node->render = UIContainerNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_CONTAINER_KEYWORDS[] = {"uicontainer", "uipanel", "uipanelnode"};

}  // namespace

constexpr Node_KindHooks UI_CONTAINER_NODE_KIND{
    .factory = factory_ui_container,
    .keywords = UI_CONTAINER_KEYWORDS,
};
