#pragma once
// The slider widget: a value dragged along a track, with fine mode, typed
// entry and a reset button.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UISliderNode : UIElement {
  std::string_view label;
  float value = 0;
  float minValue = 0;
  float maxValue = 0;
  float defaultValue = 0;  // restored by reset
  float fineScale = 0;  // drag factor in fine mode
  bool isInteger = false;
  bool showResetButton = false;
  float labelWidth = 0;
  bool isDragging = false;
  bool isEditingText = false;
  bool fineModeActive = false;
  float dragLastMouseX = 0;
  char editBuffer[64] = {};  // typed characters
  int64_t editLen = 0;
  EventSubject onChanged;  // "value_changed"
  void (*onChangedCallback)(Node* node, GameContext* ctx, float value) = nullptr;
};
TOVEK_DECLARE_TYPE(UISliderNode);

// The slider's parts: the track, the value box right of it and the reset button.
struct UISliderNode_Layout {
  Rectangle track{};
  Rectangle valueBox{};
  Rectangle resetButton{};
};
UISliderNode_Layout UISliderNode_GetLayout(const UISliderNode* slider);
// Clamps into the range (NaN gives the minimum), rounds for integer sliders;
// a change above 0.0001 is stored, raises "value_changed" and calls back.
void UISliderNode_SetValue(UISliderNode* slider, float value, GameContext* ctx);
// The value box becomes a text field holding the current value.
void UISliderNode_BeginTextEdit(UISliderNode* slider);
// Ends the edit; a buffer that reads as a number is applied as by SetValue.
void UISliderNode_CommitTextEdit(UISliderNode* slider, GameContext* ctx);
void UISliderNode_Update(Node* node, GameContext* ctx, float dt);
void UISliderNode_Render(Node* node, GameContext* ctx);
void UISliderNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_SLIDER_NODE_KIND;
