#pragma once
// The toolbar widget: a row of buttons, toggles, separators and spacers.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

enum class ToolbarItemType : int64_t { Button, Toggle, Separator, Spacer };
TOVEK_DECLARE_TYPE(ToolbarItemType);

struct ToolbarItem {
  int64_t id = 0;
  Icon icon = Icon::None;
  std::string_view label;
  std::string_view tooltip;
  ToolbarItemType itemType = ToolbarItemType::Button;
  bool isSelected = false;  // a toggle's state
  bool disabled = false;
};

struct UIToolbarNode : UIElement {
  std::pmr::vector<ToolbarItem> items{&allocator};
  int64_t activeToggleId = 0;  // -1 for none
  Vector2 buttonSize{};
  float spacing = 0;
  int64_t hoveredItemId = 0;  // -1 for none
  EventSubject onItemClick;  // "item_clicked": the item id
  void (*onItemClickCallback)(Node* node, int64_t id, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UIToolbarNode);

// Top edge of the buttons: centred in the bar, to a whole pixel.
float UIToolbarNode_ButtonTop(const UIToolbarNode* bar);
// The rectangle of item `index` from the layout; separators and spacers are
// 0 wide.
Rectangle UIToolbarNode_ItemRect(const UIToolbarNode* bar, int64_t index);
// Where a tooltip of text size `size` goes for the pointer and the bottom of
// its button: under the button, kept 8 pixels inside the screen.
Rectangle UIToolbarNode_TooltipRect(Vector2 size, Vector2 pointer, float buttonBottom, Vector2 screen);
void UIToolbarNode_Update(Node* node, GameContext* ctx, float dt);
void UIToolbarNode_Render(Node* node, GameContext* ctx);
void UIToolbarNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TOOLBAR_NODE_KIND;
