#pragma once
// The path follower node: moves along its parent path.

#include <cstdint>

#include "engine/core/events.h"
#include "engine/core/node.h"

enum class Path_Loop : uint8_t { Stop, Loop, PingPong };
TOVEK_DECLARE_TYPE(Path_Loop);

struct PathFollowNode : Node {
  float progress = 0;  // distance along the parent path
  float speed = 0;     // pixels per second; negative runs backwards
  Path_Loop loop = Path_Loop::Stop;
  bool rotate = false;     // face along the path
  float sideOffset = 0;    // distance beside the path
  float direction = 0;     // +1 or -1; flipped by PingPong
  bool finished = false;   // a Stop follower reached an end
  EventSubject onFinished;  // "path_finished"
  EventSubject onLooped;    // "path_looped"
};
TOVEK_DECLARE_TYPE(PathFollowNode);

void PathFollowNode_Update(Node* node, GameContext* ctx, float dt);
// Puts the follower where `progress` is on its parent path, facing along it
// when `rotate` is set; nothing when the parent is no path.
void PathFollowNode_Place(PathFollowNode* follower);
// Empties the listener lists of both events.
void PathFollowNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks PATH_FOLLOW_NODE_KIND;
