#pragma once
// The table widget: titled columns and rows of cells, sortable.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct TableColumn {
  std::string_view title;
  float width = 0;  // above 1 pixels, else a share of the remaining width
  Alignment align = Alignment::Start;
  bool sortable = false;
};

struct TableCell {
  std::string_view text;
  Color color{};  // alpha 0: the default
  std::string_view badge;  // shown instead of the text when not empty
  Color badgeColor{};
  Color badgeBg{};
};

struct TableRow {
  std::span<TableCell> cells;  // one per column, owned by whoever filled them
  int64_t id = 0;
  bool isSelected = false;
};

struct UITableNode : UIElement {
  std::pmr::vector<TableColumn> columns{&allocator};
  std::pmr::vector<TableRow> rows{&allocator};
  int64_t selectedRow = 0;
  int64_t sortColumn = 0;
  bool sortAscending = false;
  float headerHeight = 0;
  float rowHeight = 0;
  Vector2 scroll{};
  void* userData = nullptr;
  EventSubject onSelectRow;  // "row_selected"
  void (*onSelectRowCallback)(Node* node, int64_t row, GameContext* ctx) = nullptr;
  EventSubject onSort;  // "sorted"
  void (*onSortCallback)(Node* node, int64_t column, bool ascending, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UITableNode);

// The widths of the laid-out columns (the first 32 at most) into `widths`;
// returns how many were laid out.
size_t UITableNode_ColumnWidths(const UITableNode* table, float* widths);
void UITableNode_Update(Node* node, GameContext* ctx, float dt);
void UITableNode_Render(Node* node, GameContext* ctx);
void UITableNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TABLE_NODE_KIND;
