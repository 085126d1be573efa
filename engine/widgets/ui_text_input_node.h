#pragma once
// The text field widget: one line of typed text; raises "value_changed"
// and "submitted".

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UITextInputNode : UIElement {
  std::string_view label;
  std::string_view placeholder;  // shown while empty and not focused
  float labelWidth = 0;
  int64_t maxLength = 0;
  char buffer[256] = {};  // the text, not zero-terminated
  int64_t textLen = 0;  // bytes in use
  float blinkTimer = 0;  // drives the caret
  EventSubject onChanged;  // "value_changed": the text
  EventSubject onSubmit;  // "submitted": the text
};
TOVEK_DECLARE_TYPE(UITextInputNode);

// The entry box, right of the label column (at least 60 wide).
Rectangle UITextInputNode_BoxRect(const UITextInputNode* field);
// The current text (a view of the buffer).
std::string_view UITextInputNode_Text(const UITextInputNode* field);
// Removes the last byte and raises "value_changed" with what is left.
void UITextInputNode_Backspace(UITextInputNode* field, GameContext* ctx);
void UITextInputNode_Update(Node* node, GameContext* ctx, float dt);
void UITextInputNode_Render(Node* node, GameContext* ctx);
void UITextInputNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_TEXT_INPUT_NODE_KIND;
