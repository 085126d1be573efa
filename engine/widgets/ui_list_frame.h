/*
 * Templates that give list kinds their shared behaviour. UIList_Update steps the selection with
 * the arrow keys and picks the clicked row, reporting each change through UIList_Report.
 * UIList_Render draws the rows inside a scroll panel and can also change selectedIndex, on a click
 * or through immediateNav, without reporting it. List must supply items, selectedIndex, scroll,
 * itemHeight, enabled, hovered, focused, justFocused, allocator, onSelect and the two select
 * callbacks.
 */
#pragma once
// The update and the drawing frame the bulleted and the numbered list share
// (their records differ only in the numbering fields); each kind passes the
// marker it draws before an entry.

#include <algorithm>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_rows.h"
#include "engine/widgets/ui_unordered_list_node.h"
#include "ui/font.h"
#include "ui/kit.h"

// Stores the index before notifying, so every handler reads the new selection; the order is the
// event, then onSelectCallback, then onSelectItem.
template <typename List>
void UIList_Report(List* list, int64_t index, GameContext* ctx) {
  list->selectedIndex = index;
  if (list->onSelect.notify) list->onSelect.notify(&list->onSelect, list, EventValue{index}, ctx);
  if (list->onSelectCallback) list->onSelectCallback(list, index, ctx);
  if (list->onSelectItem) list->onSelectItem(list, index);
}

template <typename List>
void UIList_Update(List* list, GameContext* ctx) {
  if (!list->enabled) return;
  ctx = UI_Context(list, ctx);
  const Rectangle r = UI_ElementRect(list);
  const Vector2 p = UI_MousePosition(ctx);
  const int64_t n = (int64_t)list->items.size();
  // A point covered by an open list does not count as hovering this one.
  list->hovered = UI_PointInRect(p, r) && !UI_BlockedByOpenList(ctx, list, p);
  // Keys are ignored on the frame focus arrives. From selectedIndex -1 with 3 items, Down gives
  // min(0, 2) = 0 and Up gives max(-2, 0) = 0; both are reported as changes.
  if (list->focused && !list->justFocused && n > 0) {
    int64_t next = list->selectedIndex;
    if (UI_IsKeyPressedUp(ctx)) next = std::max<int64_t>(list->selectedIndex - 1, 0);
    else if (UI_IsKeyPressedDown(ctx)) next = std::min(list->selectedIndex + 1, n - 1);
    if (next != list->selectedIndex) UIList_Report(list, next, ctx);
  }
  if (!list->hovered || n == 0 || !UI_IsMousePressed(ctx)) return;
  const float h = list->itemHeight;
  for (int64_t i = 0; i < n; ++i) {
    // Rows start 6 below the rect top and 4 in from each side, shifted by scroll.y. With h 24, row
    // 2's top is r.y + scroll.y + 54.
    const Rectangle row{r.x + 4, r.y + list->scroll.y + 6 + (float)i * h, r.width - 8, h};
    if (!UI_PointInRect(p, row)) continue;
    // A click on the selected row reports nothing; the first row hit ends the search either way.
    if (i != list->selectedIndex) UIList_Report(list, i, ctx);
    return;
  }
}

// `marker(item, draw, x0, c, color)` is called for every entry in order, drawn
// or scrolled away (draw false); when drawing it draws the entry's marker with
// its origin x0 on the centre line c and returns where the entry's text starts.
template <typename List, typename Marker>
void UIList_Render(List* list, GameContext* ctx, Marker marker) {
  const int64_t n = (int64_t)list->items.size();
  if (!IsWindowReady() || n == 0) return;
  ctx = UI_Context(list, ctx);
  const Rectangle r = UI_ElementRect(list);
  const float h = list->itemHeight;
  const Vector2 m = UI_MousePosition(ctx);
  Rectangle V{};
  // The content height adds 12 for 6 of padding above and below the rows. The panel updates scroll
  // and writes the visible rect into V.
  ui::GuiScrollPanel(r, Rectangle{r.x, r.y, r.width, (float)n * h + 12}, &list->scroll, &V);
  BeginScissorMode((int)V.x, (int)V.y, (int)V.width, (int)V.height);
  const bool inView = UI_PointInRect(m, V);
  // Once this list has been clicked in Render, keys move its selection here as well, without a
  // report.
  if (immediateNav == list) {
    if (UIRows_KeyUp(ctx)) list->selectedIndex = std::max<int64_t>(list->selectedIndex - 1, 0);
    else if (UIRows_KeyDown(ctx)) list->selectedIndex = std::min(list->selectedIndex + 1, n - 1);
  }
  const Color selectedFill{45, 90, 180, 200};
  for (int64_t i = 0; i < n; ++i) {
    const ListItem& item = list->items[i];
    const Rectangle row{V.x + 4, V.y + list->scroll.y + 6 + (float)i * h, V.width - 8, h};
    // Rows wholly outside V are not drawn, but the marker still sees them with draw false, so it
    // is called once per entry in order.
    if (V.y > row.y + h || row.y > V.y + V.height) {
      marker(item, false, 0.0f, 0.0f, Color{});
      continue;
    }
    const int64_t s = list->selectedIndex;
    if (inView && UI_PointInRect(m, row)) {
      if (UI_IsMousePressed(ctx)) {
        // The click marks this list for immediate key navigation and selects the row without
        // reporting it.
        immediateNav = list;
        if (i != s) list->selectedIndex = i;
      }
      DrawRectangleRec(row, i == s ? selectedFill : Color{32, 38, 52, 255});
    } else if (i == s) {
      DrawRectangleRec(row, selectedFill);
    }
    const bool selected = i == s;
    const float c = row.y + h / 2;
    // Entries indent 20 per depth level plus 12; depth 2 puts the marker origin at row.x + 52.
    const float x0 = row.x + (float)item.depth * 20 + 12;
    const float textX =
        marker(item, true, x0, c, selected ? Color{96, 165, 250, 255} : Color{160, 175, 205, 255});
    const Color textColor = selected        ? Color{255, 255, 255, 255}
                            : item.isHeader ? Color{235, 240, 250, 255}
                                            : Color{205, 212, 228, 255};
    ui::DrawTextStr(item.text, textX, c - 7, item.isHeader ? 16.0f : 15.0f, textColor);
    if (!item.badge.empty()) {
      const float bw = UIRows_BadgeWidth(item.badge);
      // The badge is right-aligned, with its right edge 8 in from the row's right edge.
      UIRows_DrawBadge(item.badge, row.x + row.width - bw - 8, c - 8, item.badgeColor, item.badgeBg,
                       Color{35, 45, 65, 255});
    }
  }
  ui::EndClipRect();
}

// Frees the entries and the event's listeners.
template <typename List>
void UIList_Destroy(List* list) {
  // Swapping with an empty vector on the same allocator releases the entries' storage.
  std::pmr::vector<ListItem>(&list->allocator).swap(list->items);
  DestroySubject(&list->onSelect);
}
