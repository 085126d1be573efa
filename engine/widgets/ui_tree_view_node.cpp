/*
 * A scrollable tree drawn as flat rows. items holds every row in display order, each with its own
 * depth, and row i lies i * itemHeight below the top plus the scroll offset. RowRect and
 * ExpanderRect supply that geometry to Update's mouse hit tests, and Render draws at the same
 * positions. The selection is kept as selectedId, changed through select_id so onSelect fires, and
 * copied into each item's isSelected while drawing.
 */
#include "engine/widgets/ui_tree_view_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>
#include <string>

TOVEK_RECORD(UITreeViewNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedId, R"(gui:"true" min:"-1" max:"1000")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(onSelect, ""));

Rectangle UITreeViewNode_RowRect(const UITreeViewNode* tree, int64_t i) {
  const Rectangle r = UI_ElementRect(tree);
  // Example: itemHeight 22, scroll.y -10 and i 3 give a row top of r.y + 56.
  return Rectangle{r.x, r.y + tree->scroll.y + static_cast<float>(i) * tree->itemHeight, r.width, tree->itemHeight};
}

Rectangle UITreeViewNode_ExpanderRect(const UITreeViewNode* tree, int64_t i) {
  const Rectangle row = UITreeViewNode_RowRect(tree, i);
  // i must be a valid index into items; it is not checked.
  const auto depth = static_cast<float>(tree->items[static_cast<size_t>(i)].depth);
  // This matches the box Render draws at x + 2 of the indented row: 14 pixels square and centred
  // in the row.
  return Rectangle{row.x + depth * 16 + 2, row.y + (tree->itemHeight - 14) / 2, 14, 14};
}

namespace {

void select_id(UITreeViewNode* tree, int64_t id) {
  tree->selectedId = id;
  if (tree->onSelect) tree->onSelect(tree, id);
}

void handle_keys(UITreeViewNode* tree, GameContext* ctx) {
  const auto n = static_cast<int64_t>(tree->items.size());
  // i stays -1 when selectedId matches no item. Up then selects index max(-2, 0) = 0 and Down
  // selects min(0, n - 1) = 0, so either key picks the first row, while the other keys do nothing.
  int64_t i = -1;
  for (int64_t j = 0; j < n; ++j) {
    if (tree->items[static_cast<size_t>(j)].id == tree->selectedId) {
      i = j;
      break;
    }
  }
  if (UI_IsKeyPressedUp(ctx)) {
    select_id(tree, tree->items[static_cast<size_t>(std::max<int64_t>(i - 1, 0))].id);
  } else if (UI_IsKeyPressedDown(ctx)) {
    select_id(tree, tree->items[static_cast<size_t>(std::min(i + 1, n - 1))].id);
  } else if (i >= 0) {
    TreeViewItem& item = tree->items[static_cast<size_t>(i)];
    if (UI_IsKeyPressedLeft(ctx)) {
      // Left and Right set isCollapsed even on items without children; only Enter and Space check
      // hasChildren.
      item.isCollapsed = true;
    } else if (UI_IsKeyPressedRight(ctx)) {
      item.isCollapsed = false;
    } else if (UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx)) {
      if (item.hasChildren) item.isCollapsed = !item.isCollapsed;
      // onSelect fires again with the unchanged id, so listeners hear Enter and Space even though
      // the selection stays the same.
      if (tree->onSelect) tree->onSelect(tree, tree->selectedId);
    }
  }
}

}  // namespace

void UITreeViewNode_Update(Node* node, GameContext* ctx, float) {
  auto* tree = static_cast<UITreeViewNode*>(node);
  if (!tree->enabled) return;
  const auto n = static_cast<int64_t>(tree->items.size());
  // Keys need focus and at least one item; handle_keys relies on n > 0 for its index math.
  if (tree->focused && n > 0) handle_keys(tree, ctx);
  const Vector2 p = UI_MousePosition(ctx);
  tree->hovered = UI_PointInRect(p, UI_ElementRect(tree));
  // Only a press inside the widget is handled, and only by the first row under the pointer.
  if (!tree->hovered || !UI_IsMousePressed(ctx) || n == 0) return;
  for (int64_t i = 0; i < n; ++i) {
    if (!UI_PointInRect(p, UITreeViewNode_RowRect(tree, i))) continue;
    TreeViewItem& item = tree->items[static_cast<size_t>(i)];
    // A click on the expander toggles collapse without changing the selection. A click elsewhere
    // on the row selects it, and clicking the already selected row fires nothing.
    if (item.hasChildren && UI_PointInRect(p, UITreeViewNode_ExpanderRect(tree, i))) {
      item.isCollapsed = !item.isCollapsed;
    } else if (item.id != tree->selectedId) {
      select_id(tree, item.id);
    }
    return;
  }
}

void UITreeViewNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* tree = static_cast<UITreeViewNode*>(node);
  const Rectangle r = UI_ElementRect(tree);
  // Clipping to the widget keeps scrolled rows from drawing outside it.
  BeginScissorMode(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
  const Color highlight{110, 168, 254, 255};
  DrawRectangleRec(r, Color{24, 26, 32, 240});
  DrawRectangleLinesEx(r, 1, tree->focused ? highlight : Color{55, 60, 75, 255});
  const float h = tree->itemHeight;
  const Color line{75, 80, 92, 255};
  // Every entry of items gets a row; isCollapsed changes only the expander glyph drawn here.
  for (size_t i = 0; i < tree->items.size(); ++i) {
    TreeViewItem& item = tree->items[i];
    item.isSelected = item.id == tree->selectedId;
    const float y = r.y + tree->scroll.y + static_cast<float>(i) * h;
    const float indent = static_cast<float>(item.depth) * 16;
    const float x = r.x + indent;
    // Deep rows keep at least 40 pixels of highlight width.
    const float w = std::max(r.width - indent, 40.0f);
    if (item.depth > 0) {
      // Connector lines sit 10 pixels left of the indented row. A last child's vertical line stops
      // at the row's middle instead of reaching into the next row.
      const float lx = x - 10;
      DrawLineEx(Vector2{lx, y - 4}, Vector2{lx, item.isLastChild ? y + h / 2 : y + h + 4}, 1, line);
      DrawLineEx(Vector2{lx, y + h / 2}, Vector2{x - 2, y + h / 2}, 1, line);
    }
    if (item.isSelected) DrawRectangleRec(Rectangle{x, y, w, h}, Color{45, 80, 160, 255});
    if (item.isSelected && tree->focused) ui::DrawFocusRing(Rectangle{x, y, w, h}, 1);
    float tx = x + 4;
    if (item.hasChildren) {
      const Rectangle box{x + 2, y + (h - 14) / 2, 14, 14};
      DrawRectangleRec(box, Color{30, 34, 44, 255});
      DrawRectangleLinesEx(box, 1, Color{75, 82, 98, 255});
      ui::DrawText(item.isCollapsed ? "+" : "-", box.x + 3, box.y + 1, 11, Color{200, 210, 230, 255});
      tx += 18;
    }
    // The icon and label are joined with a space into a temporary C string for drawing.
    const char* text = item.icon.empty()
                           ? UI_TempCString(item.label)
                           : UI_TempCString(std::string(item.icon) + " " + std::string(item.label));
    ui::DrawText(text, tx, y + (h - 13) / 2, 15, item.isSelected ? Color{255, 255, 255, 255} : Color{215, 220, 232, 255});
  }
  ui::EndClipRect();
}

void UITreeViewNode_Destroy(Node* node, GameContext*) {
  auto* tree = static_cast<UITreeViewNode*>(node);
  // Swapping with an empty vector on the same allocator frees the storage.
  std::pmr::vector<TreeViewItem> empty(tree->items.get_allocator());
  tree->items.swap(empty);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_treeview(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITreeViewNode>(scene, "TreeView", WidgetType::TreeView, Vector2{220, 200});
  if (!node) return nullptr;
  node->selectedId = -1;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 22;
  node->update = UITreeViewNode_Update;
  node->render = UITreeViewNode_Render;
  node->onDestroy = UITreeViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_TREE_VIEW_KEYWORDS[] = {"uitreeview"};

}  // namespace

constexpr Node_KindHooks UI_TREE_VIEW_NODE_KIND{
    .factory = factory_treeview,
    .keywords = UI_TREE_VIEW_KEYWORDS,
};
