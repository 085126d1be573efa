#pragma once
// The radio group widget: one choice among options in a column or a row.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIRadioGroupNode : UIElement {
  std::string_view label;
  float labelWidth = 0;
  std::pmr::vector<std::string_view> options{&allocator};
  int64_t selectedIndex = 0;
  int64_t defaultIndex = 0;  // stored only
  int64_t hoveredOption = 0;  // -1 for none
  bool horizontal = false;
  EventSubject onChanged;  // "value_changed": the index
  void (*onChangedCallback)(UIRadioGroupNode* group, int64_t index, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UIRadioGroupNode);

// Chooses option `index`: nothing for an index outside the options or the one
// already chosen; otherwise stores it, raises "value_changed" with it and
// calls onChangedCallback.
void UIRadioGroupNode_Select(UIRadioGroupNode* group, int64_t index, GameContext* ctx);
// The box of option i: a column of 22-pixel rows, or equal cells of a row.
Rectangle UIRadioGroupNode_OptionRect(const UIRadioGroupNode* group, int64_t i);
void UIRadioGroupNode_Update(Node* node, GameContext* ctx, float dt);
void UIRadioGroupNode_Render(Node* node, GameContext* ctx);
void UIRadioGroupNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_RADIO_GROUP_NODE_KIND;
