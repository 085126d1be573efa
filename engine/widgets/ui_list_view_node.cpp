/*
 * Implements the list view: keyboard and mouse selection, drawing of the visible rows, release of
 * the row list, and a factory that starts with three sample rows. Every selection change goes
 * through select_row, which stores the index and then calls onSelect. Enter or Space calls
 * onSelect again for the current row without changing it. Clicks are mapped to rows by
 * UIListViewNode_RowAt, whose result the caller range-checks.
 */
#include "engine/widgets/ui_list_view_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "engine/base/numbers.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

// The tags bound selectedIndex to -1..100 and itemHeight to 16..48.
TOVEK_RECORD(UIListViewNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"-1" max:"100")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""));

namespace {

void select_row(UIListViewNode* list, int64_t row) {
  // Set before the callback so the handler sees the new row.
  list->selectedIndex = row;
  if (list->onSelect) list->onSelect(list, row);
}

}  // namespace

void UIListViewNode_Update(Node* node, GameContext* ctx, float) {
  auto* list = static_cast<UIListViewNode*>(node);
  if (!list->enabled) return;
  const auto n = static_cast<int64_t>(list->items.size());
  if (list->focused && !list->justFocused && n > 0) {
    const bool up = UI_IsKeyPressedUp(ctx);
    // Up wins when both keys are pressed. From -1, Up gives max(-2, 0) = 0, which counts as a
    // change.
    const bool down = !up && UI_IsKeyPressedDown(ctx);
    if (up || down) {
      const int64_t next = up ? std::max<int64_t>(list->selectedIndex - 1, 0) : std::min(list->selectedIndex + 1, n - 1);
      if (next != list->selectedIndex) select_row(list, next);
    } else if ((UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx)) && list->selectedIndex >= 0) {
      // Confirms the current row: onSelect fires even though the index stays the same, and only
      // when some row is selected.
      if (list->onSelect) list->onSelect(list, list->selectedIndex);
    }
  }
  // Rows are hit in game coordinates, un-scaled for this node.
  const Vector2 p = UI_MousePosition(ctx);
  const Rectangle r = UI_ElementRect(list);
  list->hovered = UI_PointInRect(p, r);
  if (list->hovered && UI_IsMousePressed(ctx)) {
    // RowAt can return -1 or an index past the end; both are rejected here, as is the row already
    // selected.
    const int64_t row = UIListViewNode_RowAt(list, p.y);
    if (row >= 0 && row < n && row != list->selectedIndex) select_row(list, row);
  }
}

int64_t UIListViewNode_RowAt(const UIListViewNode* list, float y) {
  if (!(list->itemHeight > 0)) return -1;
  // Example: rect y 100, scroll.y 0, itemHeight 24, y 150 gives 50 / 24 = 2.08, so row 2. The
  // saturated conversion keeps huge quotients from overflowing.
  return Float_ToInt64Saturated((y - UI_ElementRect(list).y + list->scroll.y) / list->itemHeight);
}

void UIListViewNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* list = static_cast<UIListViewNode*>(node);
  const Rectangle r = UI_ElementRect(list);
  DrawRectangleRec(r, Color{24, 26, 32, 240});
  DrawRectangleLinesEx(r, 1, list->focused ? Color{110, 168, 254, 255} : Color{55, 60, 75, 255});
  if (list->focused) ui::DrawFocusRing(r);
  const float h = list->itemHeight;
  for (size_t i = 0; i < list->items.size(); ++i) {
    // Rows move up as scroll.y grows, the same offset RowAt adds back for clicks.
    const float y = r.y + static_cast<float>(i) * h - list->scroll.y;
    // Skips rows wholly above or below the rect.
    if (y + h < r.y || y > r.y + r.height) continue;
    const bool selected = static_cast<int64_t>(i) == list->selectedIndex;
    if (selected) DrawRectangleRec(Rectangle{r.x + 1, y, r.width - 2, h}, Color{45, 90, 180, 255});
    // Text of size 15 is centred vertically in the row and inset 9 from the left edge.
    ui::DrawText(UI_TempCString(list->items[i]), r.x + 9, y + (h - 15) / 2, 15,
                 selected ? Color{255, 255, 255, 255} : Color{215, 220, 230, 255});
  }
}

void UIListViewNode_Destroy(Node* node, GameContext*) {
  // The rows' list lives on the general allocator; its texts belong to the
  // node's memory or to whoever filled it.
  auto* list = static_cast<UIListViewNode*>(node);
  // An empty vector on the same allocator takes the rows' storage; the strings the views point to
  // are not freed here.
  std::pmr::vector<std::string_view> empty(list->items.get_allocator());
  list->items.swap(empty);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_listview(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIListViewNode>(scene, "ListView", WidgetType::ListView, Vector2{200, 160});
  if (!node) return nullptr;
  // Three sample rows, with the first one selected below.
  Kind_PushTexts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 24;
  node->update = UIListViewNode_Update;
  node->render = UIListViewNode_Render;
  node->onDestroy = UIListViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_LIST_VIEW_KEYWORDS[] = {"uilistview"};

}  // namespace

constexpr Node_KindHooks UI_LIST_VIEW_NODE_KIND{
    .factory = factory_listview,
    .keywords = UI_LIST_VIEW_KEYWORDS,
};
