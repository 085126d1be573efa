#pragma once
// The line node: a polyline of points in the node's space.

#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

struct LineNode : Node {
  std::pmr::vector<Vector2> points{&allocator};
  float width = 0;
  Color color{};
  bool closed = false;
  bool rounded = false;
};
TOVEK_DECLARE_TYPE(LineNode);

void LineNode_Render(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks LINE_NODE_KIND;
