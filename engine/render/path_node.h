#pragma once
// The path node: a curve of control points with bezier handles, baked into a
// polyline on demand.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

// One control point in the path's local space; the handles are relative to `pos`.
struct Path_Point {
  Vector2 pos{};
  Vector2 in_{};
  Vector2 out{};
};
TOVEK_DECLARE_TYPE(Path_Point);

struct PathNode : Node {
  std::pmr::vector<Path_Point> points{&allocator};
  bool closed = false;
  float bakeInterval = 0;  // wanted spacing of baked points
  float lineWidth = 0;     // 0 draws nothing
  Color color{};
  // The baked polyline lives in `bakeAlloc`, the caller's general allocator
  // at creation, and is freed by the destroy procedure.
  std::pmr::vector<Vector2> baked{std::pmr::get_default_resource()};
  std::pmr::vector<float> bakedLen{std::pmr::get_default_resource()};  // cumulative length per baked point
  int64_t bakedHash = 0;
  std::pmr::memory_resource* bakeAlloc = nullptr;
};
TOVEK_DECLARE_TYPE(PathNode);

// Brings the baked polyline up to date with the points, the interval and
// `closed`; cheap when nothing changed.
void PathNode_Bake(PathNode* path);
// The local position at a distance along the path (held to the path) and the
// unit direction there.
void PathNode_SampleLocal(PathNode* path, float offset, Vector2* position, Vector2* tangent);
// The distance along the path of its point closest to a world point.
float PathNode_ClosestOffset(PathNode* path, Vector2 worldPoint);
// The total baked length; 0 for an empty path.
float PathNode_Length(PathNode* path);
void PathNode_Render(Node* node, GameContext* ctx);
// Frees the baked polyline.
void PathNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks PATH_NODE_KIND;
