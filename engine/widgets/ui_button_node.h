#pragma once
// The button widget: a caption and an optional icon; raises "clicked".

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIButtonNode : UIElement {
  std::string_view text;  // may hold line feeds
  float fontSize = 0;
  Icon icon = Icon::None;
  float iconSize = 0;  // 0: automatic
  Color normalColor{};
  Color hoverColor{};
  Color pressedColor{};
  Color borderColor{};
  Color textColor{};
  TextAlign align = TextAlign::Left;
  bool isPressed = false;  // a press began on the button and is held
  bool wasClicked = false;  // true only in the frame of a click
  EventSubject onClick;  // "clicked"
  void (*onClickCallback)(UIButtonNode* button, GameContext* ctx) = nullptr;
};
TOVEK_DECLARE_TYPE(UIButtonNode);

// A click: a press on the button released over it, or Enter or Space while
// focused. Raises "clicked", then calls onClickCallback.
void UIButtonNode_Update(Node* node, GameContext* ctx, float dt);
// The icon's size: iconSize, or automatic from the button's height (14 .. 22).
float UIButtonNode_IconSize(const UIButtonNode* button);
void UIButtonNode_Render(Node* node, GameContext* ctx);
void UIButtonNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_BUTTON_NODE_KIND;
