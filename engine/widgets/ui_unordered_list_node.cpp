/*
 * A bulleted list widget built on the shared list frame: Update, Render and Destroy hand the node
 * to UIList_Update, UIList_Render and UIList_Destroy. Only the bullet drawing is supplied here, as
 * a lambda passed to UIList_Render, together with the factory's defaults.
 */
#include "engine/widgets/ui_unordered_list_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_list_frame.h"

TOVEK_RECORD(UIUnorderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(defaultBullet, R"(gui:"true")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

void UIUnorderedListNode_Update(Node* node, GameContext* ctx, float) {
  UIList_Update(static_cast<UIUnorderedListNode*>(node), ctx);
}

void UIUnorderedListNode_Render(Node* node, GameContext* ctx) {
  auto* list = static_cast<UIUnorderedListNode*>(node);
  // The lambda receives the item, whether to draw, the left x, the bullet's centre y c and a
  // colour. It returns 0 when draw is false and otherwise x0 + 16.
  UIList_Render(list, ctx, [list](const ListItem& item, bool draw, float x0, float c, Color color) {
    if (!draw) return 0.0f;
    // Disc on an item stands for the list's defaultBullet, so with a default of Dash those items
    // draw a dash, and a disc appears only when the default is Disc.
    const BulletStyle style = item.bullet == BulletStyle::Disc ? list->defaultBullet : item.bullet;
    switch (style) {
      case BulletStyle::Disc:
        // Each bullet fits roughly within x0 to x0 + 8 and is centred vertically on c.
        DrawCircle((int)(x0 + 4), (int)c, 3, color);
        break;
      case BulletStyle::Circle:
        DrawCircleLines((int)(x0 + 4), (int)c, 3.5f, color);
        break;
      case BulletStyle::Square:
        DrawRectangleRec(Rectangle{x0 + 1, c - 3, 6, 6}, color);
        break;
      case BulletStyle::Dash:
        DrawLineEx(Vector2{x0 + 1, c}, Vector2{x0 + 8, c}, 1.5f, color);
        break;
      case BulletStyle::Arrow:
        DrawLineEx(Vector2{x0 + 2, c - 4}, Vector2{x0 + 6, c}, 1.5f, color);
        DrawLineEx(Vector2{x0 + 6, c}, Vector2{x0 + 2, c + 4}, 1.5f, color);
        break;
    }
    return x0 + 16;
  });
}

void UIUnorderedListNode_Destroy(Node* node, GameContext*) { UIList_Destroy(static_cast<UIUnorderedListNode*>(node)); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_unorderedlist(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIUnorderedListNode>(scene, "UnorderedList", WidgetType::UnorderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->itemHeight = 24;
  // Defaults: 24-pixel rows, the first row selected and disc bullets.
  node->selectedIndex = 0;
  node->defaultBullet = BulletStyle::Disc;
  node->update = UIUnorderedListNode_Update;
  node->render = UIUnorderedListNode_Render;
  node->onDestroy = UIUnorderedListNode_Destroy;
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_UNORDERED_LIST_KEYWORDS[] = {"uiunorderedlist"};

}  // namespace

constexpr Node_KindHooks UI_UNORDERED_LIST_NODE_KIND{
    .factory = factory_unorderedlist,
    .keywords = UI_UNORDERED_LIST_KEYWORDS,
};
