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
