#pragma once
// The navigation agent node: plans a path over a navigation grid to its
// target and drives its parent along it.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"

struct NavigationAgentNode : Node {
  float speed = 0;  // px/s
  float radius = 0;
  float arriveDistance = 0;
  float repathInterval = 0;  // 0: plan only when the path is empty
  std::string_view navMap;   // region, tile map or level; empty: the containing region
  bool moveParent = false;
  bool avoidance = false;
  Vector2 velocity{};  // wanted velocity this frame
  Vector2 target{};
  bool hasTarget = false;
  // Waypoints after the start point, on the process heap (not the node's
  // arena); the destroy procedure frees them.
  std::pmr::vector<Vector2> path{std::pmr::new_delete_resource()};
  int64_t pathIndex = 0;
  float repathT = 0;
  bool finished = false;
  bool drove = false;  // the parent was driven last frame
  EventSubject onFinished;     // "navigation_finished"
  EventSubject onUnreachable;  // "target_unreachable"
};
TOVEK_DECLARE_TYPE(NavigationAgentNode);

// Plans on the interval, follows the path, keeps away from other agents and
// drives the parent (a dynamic body, a character mover or any node).
void NavigationAgentNode_Update(Node* node, GameContext* ctx, float dt);
// Sends the agent to a world point: planned on its next update.
void NavAgent_SetTarget(NavigationAgentNode* agent, Vector2 target);
// Back to idle without an event.
void NavAgent_Stop(NavigationAgentNode* agent);
// The node the agent moves: its parent when it has one in a scene, else itself.
Node* NavAgent_MovedNode(NavigationAgentNode* agent, GameContext* ctx);
// The length from the moved node through the remaining waypoints (px).
float NavAgent_DistanceLeft(NavigationAgentNode* agent);
// Frees the path.
void NavigationAgentNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks NAVIGATION_AGENT_NODE_KIND;
