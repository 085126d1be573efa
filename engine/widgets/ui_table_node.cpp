/*
 * Draws a table of titled columns and rows of cells, and handles row selection and sorting by
 * header press. ColumnWidths turns each column's width setting into pixels, and Render uses those
 * widths for both the header and the cells. Update moves the selection with the arrow keys and
 * raises "row_selected". Render handles header and row presses, draws the rows that are visible in
 * a scroll panel, and calls the callbacks when the selection or sort state changed during that
 * render. Sorting the rows themselves is left to onSortCallback.
 */
#include "engine/widgets/ui_table_node.h"

#include <algorithm>
#include <cmath>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_rows.h"
#include "ui/font.h"
#include "ui/kit.h"

TOVEK_RECORD(UITableNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(columns, ""),
             TOVEK_FIELD(rows, ""),
             TOVEK_FIELD(selectedRow, R"(gui:"true")"),
             TOVEK_FIELD(sortColumn, R"(gui:"true")"),
             TOVEK_FIELD(sortAscending, R"(gui:"true")"),
             TOVEK_FIELD(headerHeight, R"(gui:"true" min:"20" max:"60")"),
             TOVEK_FIELD(rowHeight, R"(gui:"true" min:"18" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelectRow, ""),
             TOVEK_FIELD(onSelectRowCallback, ""),
             TOVEK_FIELD(onSort, ""),
             TOVEK_FIELD(onSortCallback, ""));

namespace {

// The cap on laid-out columns; Render's widths array is sized by it.
constexpr size_t MAX_COLUMNS = 32;

// The left x for text of width tw in a cell at x of width w. Start insets 8, Center centres, and
// any other alignment right-aligns with endMargin, which is 12 in the header and 10 in the cells.
float aligned(Alignment align, float x, float w, float tw, float endMargin) {
  switch (align) {
    case Alignment::Start:
      return x + 8;
    case Alignment::Center:
      return x + (w - tw) / 2;
    default:
      return x + w - tw - endMargin;
  }
}

}  // namespace

// Widths above 1 are fixed pixels; the others are shares, with a floor of 0.05. The shares split
// what is left after the fixed widths and a 14-pixel reserve, which is never less than 40. For a
// 540-wide table with widths 100, 0.5 and 0.5, room is 540 - 100 - 14 = 426, so each shared column
// gets 213. A width of 0 counts as a 0.05 share.
size_t UITableNode_ColumnWidths(const UITableNode* table, float* widths) {
  const size_t count = std::min(table->columns.size(), MAX_COLUMNS);
  float fixed = 0, shares = 0;
  for (size_t j = 0; j < count; ++j) {
    const float w = table->columns[j].width;
    if (w > 1) fixed += w;
    else shares += std::max(w, 0.05f);
  }
  const float room = std::max(table->size.x - fixed - 14, 40.0f);
  for (size_t j = 0; j < count; ++j) {
    const float w = table->columns[j].width;
    widths[j] = w > 1 ? w : std::round(std::max(w, 0.05f) / std::max(shares, 0.001f) * room);
  }
  return count;
}

void UITableNode_Update(Node* node, GameContext* ctx, float) {
  ctx = UI_Context(node, ctx);
  auto* table = static_cast<UITableNode*>(node);
  if (!table->enabled) return;
  const Vector2 p = UI_MousePosition(ctx);
  const int64_t n = (int64_t)table->rows.size();
  table->hovered = UI_PointInRect(p, UI_ElementRect(table)) && !UI_BlockedByOpenList(ctx, table, p);
  // Key navigation needs focus and at least one row, and is skipped while justFocused is set.
  if (!table->focused || table->justFocused || n == 0) return;
  int64_t next = table->selectedRow;
  // The selection is clamped to 0..n-1 with no wrap.
  if (UI_IsKeyPressedUp(ctx)) next = std::max<int64_t>(table->selectedRow - 1, 0);
  else if (UI_IsKeyPressedDown(ctx)) next = std::min(table->selectedRow + 1, n - 1);
  // An unchanged selection raises nothing, so holding Up on row 0 stays silent.
  if (next == table->selectedRow) return;
  table->selectedRow = next;
  if (table->onSelectRow.notify) table->onSelectRow.notify(&table->onSelectRow, table, EventValue{next}, ctx);
  if (table->onSelectRowCallback) table->onSelectRowCallback(table, table->selectedRow, ctx);
}

void UITableNode_Render(Node* node, GameContext* ctx) {
  ctx = UI_Context(node, ctx);
  auto* table = static_cast<UITableNode*>(node);
  // A table with no columns draws nothing at all, including the rows and the scroll panel.
  if (!IsWindowReady() || table->columns.empty()) return;
  const Rectangle r = UI_ElementRect(table);
  const float H = table->headerHeight, R = table->rowHeight;
  const int64_t n = (int64_t)table->rows.size();
  // These snapshots are what the callbacks at the end compare against, so only changes made during
  // this render trigger them.
  const int64_t oldRow = table->selectedRow, oldSort = table->sortColumn;
  const bool oldAscending = table->sortAscending;
  bool rowPressed = false, headerPressed = false;
  float widths[MAX_COLUMNS];
  const size_t count = UITableNode_ColumnWidths(table, widths);
  const Vector2 m = UI_MousePosition(ctx);
  const bool press = UI_IsMousePressed(ctx);

  DrawRectangleRec(Rectangle{r.x, r.y, r.width, H}, Color{28, 33, 44, 255});
  DrawLineEx(Vector2{r.x, r.y + H}, Vector2{r.x + r.width, r.y + H}, 1, Color{55, 65, 88, 255});
  float x = r.x;
  for (size_t j = 0; j < count; ++j) {
    const TableColumn& column = table->columns[j];
    const float w = widths[j];
    const Rectangle cell{x, r.y, w, H};
    if (column.sortable && UI_PointInRect(m, cell)) {
      DrawRectangleRec(cell, Color{38, 46, 62, 255});
      if (press) {
        // Pressing the current sort column flips its direction; pressing another sortable column
        // selects it, ascending.
        if ((int64_t)j == table->sortColumn) {
          table->sortAscending = !table->sortAscending;
        } else {
          table->sortColumn = (int64_t)j;
          table->sortAscending = true;
        }
        headerPressed = true;
      }
    }
    if (j > 0) DrawLineEx(Vector2{x, r.y + 4}, Vector2{x, r.y + H - 4}, 1, Color{48, 56, 75, 255});
    const float tw = ui::MeasureTextStr(column.title, 14).x;
    ui::DrawTextStr(column.title, aligned(column.align, x, w, tw, 12), r.y + (H - 14) / 2, 14,
                    Color{230, 235, 248, 255});
    if ((int64_t)j == table->sortColumn) {
      ui::DrawText(table->sortAscending ? "^" : "v", x + w - 14, r.y + (H - 11) / 2, 11, Color{59, 130, 246, 255});
    }
    x += w;
  }

  Rectangle V{};
  // The content height is rows times rowHeight; the view is given at least 10 pixels below the
  // header.
  ui::GuiScrollPanel(Rectangle{r.x, r.y + H, r.width, std::max(r.height - H, 10.0f)},
                     Rectangle{r.x, r.y + H, r.width, (float)n * R}, &table->scroll, &V);
  BeginScissorMode((int)V.x, (int)V.y, (int)V.width, (int)V.height);
  const bool inView = UI_PointInRect(m, V);
  // Arrow keys here act only while immediateNav is this table, which a row press sets below.
  if (immediateNav == table && n > 0) {
    if (UIRows_KeyUp(ctx)) table->selectedRow = std::max<int64_t>(table->selectedRow - 1, 0);
    else if (UIRows_KeyDown(ctx)) table->selectedRow = std::min(table->selectedRow + 1, n - 1);
  }
  const Color selectedFill{45, 90, 180, 200};
  for (int64_t i = 0; i < n; ++i) {
    const float y = V.y + table->scroll.y + (float)i * R;
    // Rows wholly above or below the view are skipped. With R = 28 and scroll.y = -56, row 2
    // starts at the view's top.
    if (V.y > y + R || y > V.y + V.height) continue;
    const Rectangle row{V.x, y, V.width, R};
    // The selection is read before a press can change it, so a newly pressed row shows the hover
    // fill this frame and the selected fill afterwards.
    const int64_t s = table->selectedRow;
    if (inView && UI_PointInRect(m, row)) {
      if (press) {
        immediateNav = table;
        table->selectedRow = i;
        rowPressed = true;
      }
      DrawRectangleRec(row, i == s ? selectedFill : Color{36, 42, 58, 255});
    } else if (i == s) {
      DrawRectangleRec(row, selectedFill);
    } else if (i % 2 == 1) {
      DrawRectangleRec(row, Color{24, 28, 38, 200});
    }
    DrawLineEx(Vector2{V.x, y + R}, Vector2{V.x + V.width, y + R}, 1, Color{38, 44, 60, 180});
    const std::span<TableCell> cells = table->rows[i].cells;
    // A row with fewer cells than columns leaves the rest blank; extra cells beyond the laid-out
    // columns are not drawn.
    const size_t shown = std::min(cells.size(), count);
    float cx = V.x;
    for (size_t j = 0; j < shown; ++j) {
      const TableCell& cell = cells[j];
      const Alignment align = table->columns[j].align;
      const float w = widths[j];
      if (j > 0) DrawLineEx(Vector2{cx, y}, Vector2{cx, y + R}, 1, Color{38, 44, 60, 140});
      // A non-empty badge replaces the text. It uses its own alignment arithmetic with an 8-pixel
      // inset at either end.
      if (!cell.badge.empty()) {
        const float bw = UIRows_BadgeWidth(cell.badge);
        const float bx = align == Alignment::Center ? cx + (w - bw) / 2
                         : align == Alignment::End  ? cx + w - bw - 8
                                                    : cx + 8;
        UIRows_DrawBadge(cell.badge, bx, y + (R - 16) / 2, cell.badgeColor, cell.badgeBg, Color{28, 36, 52, 255});
      } else if (!cell.text.empty()) {
        const float tw = ui::MeasureTextStr(cell.text, 14).x;
        // Selected rows force white text; a cell colour with alpha 0 falls back to the default
        // grey.
        const Color color = i == s ? Color{255, 255, 255, 255}
                            : cell.color.a == 0 ? Color{210, 216, 230, 255}
                                                : cell.color;
        ui::DrawTextStr(cell.text, aligned(align, cx, w, tw, 10), y + (R - 12) / 2 - 1, 14, color);
      }
      cx += w;
    }
  }
  ui::EndClipRect();

  // Only the callback is invoked here; the onSelectRow subject is raised in Update.
  if ((rowPressed || table->selectedRow != oldRow) && table->onSelectRowCallback) {
    table->onSelectRowCallback(table, table->selectedRow, ctx);
  }
  if ((headerPressed || table->sortColumn != oldSort || table->sortAscending != oldAscending) &&
      table->onSortCallback) {
    table->onSortCallback(table, table->sortColumn, table->sortAscending, ctx);
  }
}

void UITableNode_Destroy(Node* node, GameContext*) {
  auto* table = static_cast<UITableNode*>(node);
  // Swapping with an empty vector on the same allocator releases the storage, not just the
  // elements.
  std::pmr::vector<TableColumn>(&table->allocator).swap(table->columns);
  std::pmr::vector<TableRow>(&table->allocator).swap(table->rows);
  DestroySubject(&table->onSelectRow);
  DestroySubject(&table->onSort);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_table(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITableNode>(scene, "Table", WidgetType::Table, Vector2{540, 280});
  if (!node) return nullptr;
  node->headerHeight = 32;
  node->rowHeight = 28;
  node->selectedRow = 0;
  node->sortColumn = 0;
  node->sortAscending = true;
  node->update = UITableNode_Update;
  node->render = UITableNode_Render;
  node->onDestroy = UITableNode_Destroy;
  // The event subjects are initialised after the hooks and before the node is placed.
  EventSubject_Init(&node->onSelectRow, node, "row_selected");
  EventSubject_Init(&node->onSort, node, "sorted");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TABLE_KEYWORDS[] = {"uitable"};

}  // namespace

constexpr Node_KindHooks UI_TABLE_NODE_KIND{
    .factory = factory_table,
    .keywords = UI_TABLE_KEYWORDS,
};
