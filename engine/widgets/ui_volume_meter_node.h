#pragma once
// The volume meter widget: two channel levels with held peaks and clip lamps.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

// Peak and clip memory of a meter, written by the meter itself.
struct VolumeMeterState {
  float peakL = 0;  // held peaks, as fractions of the range
  float peakR = 0;
  float peakHoldTimerL = 0;
  float peakHoldTimerR = 0;
  bool clipL = false;
  bool clipR = false;
  float clipHoldTimerL = 0;
  float clipHoldTimerR = 0;
};

struct UIVolumeMeterNode : UIElement {
  std::string_view label;
  float levelL = 0;  // dB
  float levelR = 0;  // dB; below -100 hides the channel
  float minDb = 0;
  float maxDb = 0;
  MeterOrientation orientation = MeterOrientation::Vertical;
  VolumeMeterState state{};  // peak and clip memory
  void* userData = nullptr;
};
TOVEK_DECLARE_TYPE(UIVolumeMeterNode);

// Where a level sits on the meter, 0 .. 1 (NaN counts as 0).
float UIVolumeMeterNode_Fraction(const UIVolumeMeterNode* meter, float level);
// Copies the mixer bus's current channel peaks into levelL and levelR (in dB,
// silence as -100 so both channels stay shown); false for a bus not in use.
// For the code that holds a meter: the meter itself never reads audio.
bool UIVolumeMeterNode_ReadBus(UIVolumeMeterNode* meter, int64_t bus);
void UIVolumeMeterNode_Update(Node* node, GameContext* ctx, float dt);
void UIVolumeMeterNode_Render(Node* node, GameContext* ctx);
void UIVolumeMeterNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_VOLUME_METER_NODE_KIND;
