#pragma once
// The light node: a point or spot light drawn into the scene's light map.

#include <cstdint>

#include <raylib.h>

#include "engine/core/node.h"

enum class Light_Kind : uint8_t { Point, Spot };
TOVEK_DECLARE_TYPE(Light_Kind);

struct LightNode : Node {
  Light_Kind kind = Light_Kind::Point;
  Color color{};     // its alpha is not used
  float energy = 0;  // colour multiplier; 0 or less switches the light off
  float radius = 0;  // reach before the node's scale
  float falloff = 0;  // exponent of the fade towards the rim
  float spread = 0;   // half-angle of a spot light's cone, degrees
  bool shadows = false;
};
TOVEK_DECLARE_TYPE(LightNode);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks LIGHT_NODE_KIND;
