#pragma once
// The knob widget: a value turned by dragging.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIKnobNode : UIElement {
  std::string_view label;
  float value = 0;
  float minValue = 0;
  float maxValue = 0;
  float defaultValue = 0;
  std::string_view format;  // printf-style format of the value
  bool isDragging = false;
  Vector2 dragStartMouse{};
  float dragStartVal = 0;
  void* userData = nullptr;
  EventSubject onChanged;  // "value_changed"
  void (*onChangedCallback)(Node* node, GameContext* ctx, float value) = nullptr;
  void (*onChange)(Node* node) = nullptr;
};
TOVEK_DECLARE_TYPE(UIKnobNode);

// Where the knob is drawn: the value's share of the range, the centre and the
// ring's outer, inner and body radii.
struct UIKnobNode_Geometry {
  float ratio = 0;
  Vector2 centre{};
  float radius = 0;
  float innerRadius = 0;
  float bodyRadius = 0;
};
UIKnobNode_Geometry UIKnobNode_GetGeometry(const UIKnobNode* knob);
// The value text: `format` when it prints exactly one floating-point value,
// else "%.1f".
void UIKnobNode_FormatValue(const UIKnobNode* knob, char* out, size_t size);
void UIKnobNode_Update(Node* node, GameContext* ctx, float dt);
void UIKnobNode_Render(Node* node, GameContext* ctx);
void UIKnobNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_KNOB_NODE_KIND;
