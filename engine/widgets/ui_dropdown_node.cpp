/*
 * The drop-down node: while focused, Enter or Space toggles the open state and Escape closes it,
 * and a click on the box toggles it too. The open drop-down is recorded in the game's
 * activeDropdown, which is cleared on close and on destroy. When justOpenedFrame is set, it blocks
 * both toggles for one update and is cleared at that update's end. Render draws the label, the
 * box, the selected item's text and an arrow showing the open state; the item list itself is not
 * drawn here.
 */
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "engine/core/game.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>

// Reflection row; selectedIndex and defaultIndex are edited in the range 0 to 32.
TOVEK_RECORD(UIDropdownNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isOpen, R"(gui:"true")"),
             TOVEK_FIELD(hoveredItemIndex, ""),
             TOVEK_FIELD(justOpenedFrame, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

namespace {

// Opening points activeDropdown at this node; closing sets it to null.
void toggle(UIDropdownNode* dropdown, GameContext* ctx) {
  dropdown->isOpen = !dropdown->isOpen;
  if (Game* game = GameContext_Game(ctx)) game->activeDropdown = dropdown->isOpen ? dropdown : nullptr;
}

}  // namespace

void UIDropdownNode_Update(Node* node, GameContext* ctx, float) {
  auto* dropdown = static_cast<UIDropdownNode*>(node);
  if (!dropdown->enabled) return;
  Game* game = GameContext_Game(ctx);
  // justFocused keeps the key press that moved focus here from also toggling the list.
  if (dropdown->focused && !dropdown->justFocused) {
    if (UI_IsKeyPressedEnter(ctx) || UI_IsKeyPressedSpace(ctx)) {
      // Enter or Space toggles unless justOpenedFrame is set; Escape acts only on an open list.
      if (!dropdown->justOpenedFrame) toggle(dropdown, ctx);
    } else if (dropdown->isOpen && UI_IsKeyPressedEscape(ctx)) {
      dropdown->isOpen = false;
      if (game) game->activeDropdown = nullptr;
    }
  }
  const Vector2 p = UI_MousePosition(ctx);
  // This early return also skips the reset of justOpenedFrame at the end, so a set flag survives
  // to the next update.
  if (UI_BlockedByOpenList(ctx, dropdown, p)) {
    dropdown->hovered = false;
    return;
  }
  // Hover is tested against the box rect only, so the label area does not count.
  dropdown->hovered = UI_PointerInView(ctx) && UI_PointInRect(p, UI_DropdownBoxRect(dropdown));
  if (dropdown->hovered) {
    UI_ConsumeMouse(ctx);
    if (UI_IsMousePressed(ctx) && !dropdown->justOpenedFrame) toggle(dropdown, ctx);
  }
  dropdown->justOpenedFrame = false;
}

void UIDropdownNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* dropdown = static_cast<UIDropdownNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle r = UI_ElementRect(dropdown);
  if (!dropdown->label.empty()) {
    // The label is drawn in a fixed colour, not a theme colour; UI_TempCString turns the view into
    // a C string for drawing.
    ui::DrawText(UI_TempCString(dropdown->label), r.x + 2, r.y + (r.height - 18) / 2, 18, Color{215, 220, 230, 255});
  }
  const Rectangle d = UI_DropdownBoxRect(dropdown);
  // The box is lit while hovered or open, and the outline takes the focus colour in those cases or
  // when focused.
  const bool lit = dropdown->hovered || dropdown->isOpen;
  ui::DrawThemeRect(lit ? theme.trackHoverColor : theme.trackColor,
                    lit || dropdown->focused ? theme.focusColor : theme.outlineColor, d, theme.smallRadius, -1);
  if (dropdown->focused) ui::DrawFocusRing(d);
  const float ty = d.y + (d.height - 18) / 2;
  // A selectedIndex that is negative or past the end, including any index into an empty list,
  // draws no item text.
  const int64_t i = dropdown->selectedIndex;
  if (i >= 0 && i < static_cast<int64_t>(dropdown->items.size())) {
    ui::DrawText(UI_TempCString(dropdown->items[static_cast<size_t>(i)]), d.x + 8, ty, 18, Color{235, 238, 245, 255});
  }
  // The arrow glyph sits 18 px in from the box's right edge and reads "^" while open.
  ui::DrawText(dropdown->isOpen ? "^" : "v", d.x + d.width - 18, ty, 18, Color{150, 160, 180, 255});
}

void UIDropdownNode_Destroy(Node* node, GameContext* ctx) {
  auto* dropdown = static_cast<UIDropdownNode*>(node);
  // The context falls back to the node's own, since destroy may be called without one.
  Game* game = GameContext_Game(UI_Context(dropdown, ctx));
  if (game && game->activeDropdown == dropdown) game->activeDropdown = nullptr;
  // Swapping with an empty vector on the same allocator moves the old buffer into `empty`, which
  // releases it at scope end.
  std::pmr::vector<std::string_view> empty(dropdown->items.get_allocator());
  dropdown->items.swap(empty);
  DestroySubject(&dropdown->onChanged);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dropdown(Scene* scene, Node* parent) {
  // Default size is 360 by 28, with a 130 px label column and three placeholder options.
  auto* node = UIElement_New<UIDropdownNode>(scene, "Dropdown", WidgetType::Dropdown, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Select");
  Kind_PushTexts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->labelWidth = 130;
  node->isOpen = false;
  // -1 means no list row is highlighted.
  node->hoveredItemIndex = -1;
  node->update = UIDropdownNode_Update;
  node->render = UIDropdownNode_Render;
  node->onDestroy = UIDropdownNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_DROPDOWN_KEYWORDS[] = {"uidropdown"};

}  // namespace

constexpr Node_KindHooks UI_DROPDOWN_NODE_KIND{
    .factory = factory_dropdown,
    .keywords = UI_DROPDOWN_KEYWORDS,
};
