#pragma once
// The notched slider widget: a value on a track with notch marks.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UINotchedSliderNode : UIElement {
  std::string_view label;
  float value = 0;
  float minValue = 0;
  float maxValue = 0;
  int64_t numNotches = 0;
  std::pmr::vector<std::string_view> notchLabels{&allocator};
  bool snapToNotches = false;
  SliderOrientation orientation = SliderOrientation::Horizontal;
  bool isDragging = false;
  bool fineMode = false;
  Vector2 dragStartMouse{};
  float dragStartVal = 0;
  void* userData = nullptr;
  EventSubject onChanged;  // "value_changed"
  void (*onChangedCallback)(Node* node, int64_t notch, GameContext* ctx, float value) = nullptr;
  void (*onChange)(Node* node, int64_t notch, float value) = nullptr;
};
TOVEK_DECLARE_TYPE(UINotchedSliderNode);

// Segments between the notch marks: numNotches - 1, but at least 1.
int64_t UINotchedSliderNode_Segments(const UINotchedSliderNode* slider);
// The notch a value sits nearest to, 0 .. segments.
int64_t UINotchedSliderNode_NotchOf(const UINotchedSliderNode* slider, float value);
// Clamps (NaN is the minimum) and stores the value; a change is reported on
// onChanged, then to the two callbacks.
void UINotchedSliderNode_SetValue(UINotchedSliderNode* slider, float value, GameContext* ctx);
void UINotchedSliderNode_Update(Node* node, GameContext* ctx, float dt);
void UINotchedSliderNode_Render(Node* node, GameContext* ctx);
void UINotchedSliderNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_NOTCHED_SLIDER_NODE_KIND;
