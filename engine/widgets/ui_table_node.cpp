#include "engine/widgets/ui_table_node.h"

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

// Input handling comes with the game UI subsystem.
void UITableNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITableNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITableNode_Destroy(Node*, GameContext*) {}
