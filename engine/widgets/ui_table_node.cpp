#include "engine/widgets/ui_table_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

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
  EventSubject_Init(&node->onSelectRow, node, "row_selected");
  EventSubject_Init(&node->onSort, node, "sorted");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitable"};

}  // namespace

constexpr Node_KindHooks UI_TABLE_NODE_KIND{
    .factory = factory_table,
    .keywords = KIND_KEYWORDS,
};
