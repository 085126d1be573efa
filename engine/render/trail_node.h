#pragma once
// The trail node: a ribbon left behind by the moving node, fading with age.

#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

struct Trail_Point {
  Vector2 pos{};  // world position
  float age = 0;  // seconds
};

struct TrailNode : Node {
  float lifetime = 0;
  float width = 0;
  Color color{};
  Color endColor{};
  float minDistance = 0;
  bool emitting = false;
  std::pmr::vector<Trail_Point> trail{&allocator};
};
TOVEK_DECLARE_TYPE(TrailNode);

// The most points a trail keeps; the oldest go first.
inline constexpr size_t TRAIL_MAX_POINTS = 512;

// Ages the points, drops those past `lifetime` and, while emitting, adds the
// node's position once it is `minDistance` from the newest point.
void TrailNode_Update(Node* node, GameContext* ctx, float dt);
void TrailNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TRAIL_NODE_KIND;
