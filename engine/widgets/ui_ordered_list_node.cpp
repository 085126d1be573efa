/*
 * Numbered list widget that reuses the shared list routines for input, drawing and teardown, and
 * adds only the marker column in front of each entry. Render keeps a running counter that starts
 * at startNumber. For each item it passes the counter to UIOrderedListNode_EntryNumber to get the
 * shown number, and UIOrderedListNode_Marker turns that number into text in the chosen style. The
 * factory at the end fills in defaults and wires the update, render and destroy hooks plus the
 * "selected" event.
 */
#include "engine/widgets/ui_ordered_list_node.h"

#include <cstdio>
#include <string>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_list_frame.h"

// Lists the fields after the UIElement base, each with a tag string; startNumber and itemHeight
// carry min and max bounds in theirs.
TOVEK_RECORD(UIOrderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(numbering, R"(gui:"true")"),
             TOVEK_FIELD(startNumber, R"(gui:"true" min:"1" max:"100")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

std::string UIOrderedListNode_Marker(NumberingStyle numbering, int64_t number) {
  // Numbers below 1 are raised to 1 so (k - 1) % 26 is never negative; 0 or -4 both give "a." in
  // the letter styles.
  const int64_t k = std::max<int64_t>(number, 1);
  char text[32];
  switch (numbering) {
    case NumberingStyle::AlphaLower:
      // Letters wrap every 26 entries: 27 gives "a." again and 28 gives "b.".
      std::snprintf(text, sizeof text, "%c.", (char)('a' + (k - 1) % 26));
      return text;
    case NumberingStyle::AlphaUpper:
      std::snprintf(text, sizeof text, "%c.", (char)('A' + (k - 1) % 26));
      return text;
    case NumberingStyle::RomanLower:
      return ui::FormatRomanNumeral(k, false);
    case NumberingStyle::RomanUpper:
      return ui::FormatRomanNumeral(k, true);
    default:
      // Decimal and any style not listed above end here: 3 gives "3.".
      std::snprintf(text, sizeof text, "%lld.", (long long)k);
      return text;
  }
}

int64_t UIOrderedListNode_EntryNumber(const ListItem& item, int64_t* running) {
  // An explicit number of 1 or more wins, but the counter still moves on. With running 5 and
  // item.number 10, the entry shows 10 and running becomes 6. A header shows the running number
  // without using it up, so the next entry shows the same number.
  const int64_t number = item.number >= 1 ? item.number : *running;
  if (!item.isHeader) ++*running;
  return number;
}

void UIOrderedListNode_Update(Node* node, GameContext* ctx, float) {
  UIList_Update(static_cast<UIOrderedListNode*>(node), ctx);
}

void UIOrderedListNode_Render(Node* node, GameContext* ctx) {
  auto* list = static_cast<UIOrderedListNode*>(node);
  // The counter is local to each render pass, so numbering is rebuilt from startNumber every
  // frame.
  int64_t running = list->startNumber;
  UIList_Render(list, ctx, [&](const ListItem& item, bool draw, float x0, float c, Color color) {
    // The number is taken before the draw check so entries that are not drawn still advance the
    // counter, and later entries keep their numbers.
    const int64_t number = UIOrderedListNode_EntryNumber(item, &running);
    if (!draw) return 0.0f;
    const std::string marker = UIOrderedListNode_Marker(list->numbering, number);
    // Draws the 14-pixel text 7 pixels above c, which centres it on c.
    ui::DrawTextStr(marker, x0, c - 7, 14, color);
    // Returns the x just past the marker plus an 8-pixel gap; the non-drawn path above returns 0.
    return x0 + ui::MeasureTextStr(marker, 14).x + 8;
  });
}

void UIOrderedListNode_Destroy(Node* node, GameContext*) { UIList_Destroy(static_cast<UIOrderedListNode*>(node)); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_orderedlist(Scene* scene, Node* parent) {
  // Creates a 320 x 220 element; the null return from a failed creation is passed straight on.
  auto* node = UIElement_New<UIOrderedListNode>(scene, "OrderedList", WidgetType::OrderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->startNumber = 1;
  node->itemHeight = 24;
  node->selectedIndex = 0;
  node->numbering = NumberingStyle::Decimal;
  node->update = UIOrderedListNode_Update;
  node->render = UIOrderedListNode_Render;
  node->onDestroy = UIOrderedListNode_Destroy;
  // The select event reports under the name "selected".
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_ORDERED_LIST_KEYWORDS[] = {"uiorderedlist"};

}  // namespace

constexpr Node_KindHooks UI_ORDERED_LIST_NODE_KIND{
    .factory = factory_orderedlist,
    .keywords = UI_ORDERED_LIST_KEYWORDS,
};
