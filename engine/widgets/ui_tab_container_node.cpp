/*
 * Draws and drives a container whose edge carries a bar of named tabs, which a mouse press or
 * arrow keys can select. Update picks the active tab from presses and keys, then lays out the
 * children. Render paints the bar, the tabs and their labels, and stores contentRect, the area
 * beside the bar. The tab names live in the node's allocator and are released in Destroy. The
 * registry row at the end builds a two-tab horizontal container.
 */
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

TOVEK_RECORD(UITabContainerNode,
             TOVEK_BASE(UIContainerNode),
             TOVEK_FIELD(tabDirection, R"(gui:"true")"),
             TOVEK_FIELD(tabNames, ""),
             TOVEK_FIELD(activeTab, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(tabSize, R"(gui:"true" min:"20" max:"64")"),
             TOVEK_FIELD(contentRect, ""));

// Tab i's hit area for presses. The count is clamped to 1 so a container with no names does not
// divide by zero. With a width of 440 and two tabs, tab 1 starts at x + 220 and is 220 wide; the
// thickness is tabSize.
Rectangle UITabContainerNode_TabRect(const UITabContainerNode* t, int64_t i) {
  const Rectangle r = UI_ElementRect(t);
  const float n = (float)std::max<size_t>(t->tabNames.size(), 1);
  if (t->tabDirection == TabDirection::Vertical) return Rectangle{r.x, r.y + (float)i * r.height / n, t->tabSize, r.height / n};
  return Rectangle{r.x + (float)i * r.width / n, r.y, r.width / n, t->tabSize};
}

void UITabContainerNode_Update(Node* node, GameContext* ctx, float) {
  auto* t = static_cast<UITabContainerNode*>(node);
  if (!t->enabled) return;
  ctx = UI_Context(node, ctx);
  const int64_t n = (int64_t)t->tabNames.size();
  // A press selects the first tab whose rectangle holds the pointer; a press outside every tab
  // leaves activeTab unchanged.
  if (n > 0 && UI_IsMousePressed(ctx)) {
    const Vector2 p = UI_MousePosition(ctx);
    for (int64_t i = 0; i < n; ++i) {
      if (UI_PointInRect(p, UITabContainerNode_TabRect(t, i))) {
        t->activeTab = i;
        break;
      }
    }
  }
  // Arrow keys only act while focused and not justFocused. Left/Up steps back and Right/Down steps
  // forward, wrapping at both ends.
  if (n > 0 && t->focused && !t->justFocused) {
    const bool vertical = t->tabDirection == TabDirection::Vertical;
    // For example, with n = 3 a stored -1 gives ((-1 % 3) + 3) % 3 = 2, so Left then selects tab
    // 1.
    const int64_t a = ((t->activeTab % n) + n) % n;  // a stored index outside the tabs counts modulo n
    if (vertical ? UI_IsKeyPressedUp(ctx) : UI_IsKeyPressedLeft(ctx)) t->activeTab = (n + a - 1) % n;
    else if (vertical ? UI_IsKeyPressedDown(ctx) : UI_IsKeyPressedRight(ctx)) t->activeTab = (a + 1) % n;
  }
  // Children are laid out after the tab choice, in the same frame.
  if (UIContainerNode_CanLayout(node, ctx)) UIContainerNode_LayoutChildren(node, ctx);
}

namespace {

constexpr Color TAB_BAR{28, 30, 38, 255};
constexpr Color TAB_ACTIVE{42, 48, 64, 255};
constexpr Color TAB_ACCENT{80, 140, 245, 255};
constexpr Color TAB_HOVER{38, 44, 58, 255};
constexpr Color TAB_FOCUS{110, 168, 254, 255};
constexpr Color TAB_TEXT{170, 175, 190, 255};

// The active tab's focus ring: one pixel outside the tab, two thick.
void tab_ring(Rectangle tab) {
  // Roundness is the corner radius plus one, doubled and divided by the ring's shorter side,
  // clamped to 0..1. With a radius of 6 and a 32-pixel-high ring this gives 14 / 32 = 0.4375.
  const Rectangle ring{tab.x - 1, tab.y - 1, tab.width + 2, tab.height + 2};
  const float r = ui::activeTheme.cornerRadius;
  if (r > 0.5f) {
    const float roundness = std::clamp((r + 1) * 2 / std::min(ring.width, ring.height), 0.0f, 1.0f);
    DrawRectangleRoundedLinesEx(ring, roundness, 20, 2, TAB_FOCUS);
  } else {
    DrawRectangleLinesEx(ring, 2, TAB_FOCUS);
  }
}

}  // namespace

void UITabContainerNode_Render(Node* node, GameContext* ctx) {
  if (!IsWindowReady()) return;
  auto* t = static_cast<UITabContainerNode*>(node);
  ui::GetTheme();
  ctx = UI_Context(node, ctx);
  const Rectangle r = UI_ElementRect(t);
  const size_t n = t->tabNames.size();
  const float size = t->tabSize;
  const Vector2 q = UI_MousePosition(ctx);  // hover in game coordinates, through the UI scale
  DrawRectangleRec(r, t->backgroundColor);
  DrawRectangleLinesEx(r, 1, t->focused ? TAB_FOCUS : t->borderColor);
  if (t->focused) ui::DrawFocusRing(r);
  const bool vertical = t->tabDirection == TabDirection::Vertical;
  if (vertical) {
    DrawRectangleRec(Rectangle{r.x, r.y, size, r.height}, TAB_BAR);
    DrawLineEx(Vector2{r.x + size, r.y}, Vector2{r.x + size, r.y + r.height}, 1, t->borderColor);
  } else {
    DrawRectangleRec(Rectangle{r.x, r.y, r.width, size}, TAB_BAR);
    DrawLineEx(Vector2{r.x, r.y + size}, Vector2{r.x + r.width, r.y + size}, 1, t->borderColor);
  }
  const float count = (float)std::max<size_t>(n, 1);
  // Vertical tabs are capped at 44 pixels high: two tabs in a 400-high container are 44 each, not
  // 200. Horizontal tabs share the width evenly.
  const float th = std::min(r.height / count, 44.0f), tw = r.width / count;
  for (size_t i = 0; i < n; ++i) {
    const Rectangle tab = vertical ? Rectangle{r.x, r.y + (float)i * th, size, th}
                                   : Rectangle{r.x + (float)i * tw, r.y, tw, size};
    // activeTab is compared raw here, so an index outside 0..n-1 highlights no tab.
    const bool active = (int64_t)i == t->activeTab;
    if (active) {
      DrawRectangleRec(tab, TAB_ACTIVE);
      DrawRectangleRec(vertical ? Rectangle{tab.x, tab.y, 3, th} : Rectangle{tab.x, tab.y, tw, 3}, TAB_ACCENT);
      if (t->focused) tab_ring(tab);
    } else if (UI_PointInRect(q, tab)) {
      DrawRectangleRec(tab, TAB_HOVER);
    }
    // Every tab after the first gets a divider at its leading edge, inset 4 pixels at each end.
    if (i > 0) {
      if (vertical) DrawLineEx(Vector2{tab.x + 4, tab.y}, Vector2{tab.x + size - 4, tab.y}, 1, t->borderColor);
      else DrawLineEx(Vector2{tab.x, tab.y + 4}, Vector2{tab.x, tab.y + size - 4}, 1, t->borderColor);
    }
    const Color color = active ? Color{255, 255, 255, 255} : TAB_TEXT;
    const std::string_view name = t->tabNames[i];
    if (vertical) {
      ui::DrawTextStr(name, tab.x + 14, tab.y + (th - 15) / 2, 15, color);
    } else {
      const float width = ui::MeasureTextStr(name, 15).x;
      // Horizontal labels are centred in their tab; vertical labels sit 14 pixels in from the
      // left.
      ui::DrawTextStr(name, tab.x + (tw - width) / 2, r.y + (size - 15) / 2, 15, color);
    }
  }
  // Recomputed every render. For the default 440x400 horizontal container with tabSize 30, this is
  // 440x370 starting 30 below the top.
  t->contentRect = vertical ? Rectangle{r.x + size, r.y, r.width - size, r.height}
                            : Rectangle{r.x, r.y + size, r.width, r.height - size};
}

void UITabContainerNode_Destroy(Node* node, GameContext*) {
  auto* t = static_cast<UITabContainerNode*>(node);
  t->tabNames.clear();
  // clear alone keeps the capacity; shrink_to_fit is what gives the storage back.
  t->tabNames.shrink_to_fit();  // gives the storage back to the node's allocator
}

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
  node->borderColor = Color{55, 62, 80, 255};
  // The container starts with two tabs, so the bar is never empty on creation.
  Kind_PushTexts(node, node->tabNames, {"Tab 1", "Tab 2"});
  node->update = UITabContainerNode_Update;
  node->render = UITabContainerNode_Render;
  node->onDestroy = UITabContainerNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TAB_CONTAINER_KEYWORDS[] = {"uitabcontainer"};

}  // namespace

// The registry finds this kind through the keyword "uitabcontainer".
constexpr Node_KindHooks UI_TAB_CONTAINER_NODE_KIND{
    .factory = factory_tabcontainer,
    .keywords = UI_TAB_CONTAINER_KEYWORDS,
};
