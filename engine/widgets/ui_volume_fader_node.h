#pragma once
// The volume fader widget: a level in decibels on a vertical travel.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIVolumeFaderNode : UIElement {
  std::string_view label;
  float valueDb = 0;
  float minDb = 0;
  float maxDb = 0;
  float defaultDb = 0;  // restored by reset
  bool isDragging = false;
  bool fineMode = false;
  float dragStartMouseY = 0;
  float dragStartValDb = 0;
  void* userData = nullptr;
  EventSubject onChanged;  // "value_changed"
  void (*onChangedCallback)(Node* node, GameContext* ctx, float value) = nullptr;
  void (*onChange)(Node* node, float value) = nullptr;
};
TOVEK_DECLARE_TYPE(UIVolumeFaderNode);

// The fader's scale: 0 at the bottom of the travel, 0.75 at 0 dB, 1 at the top.
float UIVolumeFaderNode_LevelToPosition(const UIVolumeFaderNode* fader, float level);
float UIVolumeFaderNode_PositionToLevel(const UIVolumeFaderNode* fader, float position);
// Clamps (NaN is minDb) and stores the level; a change is reported on
// onChanged, then to the two callbacks.
void UIVolumeFaderNode_SetValue(UIVolumeFaderNode* fader, float level, GameContext* ctx);
void UIVolumeFaderNode_Update(Node* node, GameContext* ctx, float dt);
void UIVolumeFaderNode_Render(Node* node, GameContext* ctx);
void UIVolumeFaderNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_VOLUME_FADER_NODE_KIND;
