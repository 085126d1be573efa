/*
 * Moves a follower node along its parent path, handling each end by stopping, wrapping or
 * bouncing. Update advances `progress` by speed times direction, settles the end case and fires
 * onFinished or onLooped. It then calls Place, which samples the parent path at that distance and
 * sets position and rotation. The factory wires Update and Destroy and initialises both event
 * subjects, which Destroy empties.
 */
#include "engine/render/path_follow_node.h"

#include <algorithm>
#include <cmath>

#include <raymath.h>

#include "engine/core/scene.h"
#include "engine/render/path_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_ENUM(Path_Loop, TOVEK_MEMBER(Path_Loop, Stop), TOVEK_MEMBER(Path_Loop, Loop), TOVEK_MEMBER(Path_Loop, PingPong))

TOVEK_RECORD(PathFollowNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(progress, R"(gui:"true" min:"0" max:"10000")"),
             TOVEK_FIELD(speed, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(loop, R"(gui:"true")"),
             TOVEK_FIELD(rotate, R"(gui:"true")"),
             TOVEK_FIELD(sideOffset, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(direction, ""),
             TOVEK_FIELD(finished, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(onLooped, ""));

void PathFollowNode_Place(PathFollowNode* f) {
  auto* path = Node_As<PathNode>(f->parent);
  if (!path) return;
  Vector2 p, t;
  PathNode_SampleLocal(path, f->progress, &p, &t);
  // Shifts the point sideways by sideOffset along the tangent's left-hand normal (-t.y, t.x); for
  // tangent (1, 0) and offset 10 the node sits at p + (0, 10).
  f->position = Vector2{p.x - f->sideOffset * t.y, p.y + f->sideOffset * t.x};
  if (f->rotate) {
    // The travel sign is speed times direction, so facing flips when exactly one of them is
    // negative and the node keeps facing the way it moves.
    float s = f->speed < 0 ? -f->direction : f->direction;
    f->rotation = std::atan2(t.y * s, t.x * s) * RAD2DEG;
  }
}

void PathFollowNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* f = static_cast<PathFollowNode*>(node);
  auto* path = Node_As<PathNode>(f->parent);
  if (!ctx || !ctx->scene || !path) return;
  // A zero direction would freeze progress, so it is set to forward.
  if (f->direction == 0) f->direction = 1;
  float total = PathNode_Length(path);
  if (!path->baked.empty() && f->speed != 0 && total > 0 && !f->finished) {
    f->progress += dt * f->speed * f->direction;
    switch (f->loop) {
      case Path_Loop::Stop:
        // A Stop follower reaching either end is clamped there and marked finished, which stops
        // further advancing, so onFinished fires once until finished is cleared.
        if (f->progress >= total || f->progress <= 0) {
          f->progress = std::clamp(f->progress, 0.0f, total);
          f->finished = true;
          Notify(&f->onFinished, f, EventValue{}, ctx);
        }
        break;
      case Path_Loop::Loop:
        if (f->progress >= total || f->progress < 0) {
          // Wraps into 0..total: with total 100, 105 becomes 5, and -3 stays -3 after fmod and
          // then becomes 97.
          f->progress = std::fmod(f->progress, total);
          if (f->progress < 0) f->progress += total;
          Notify(&f->onLooped, f, EventValue{}, ctx);
        }
        break;
      case Path_Loop::PingPong:
        if (f->progress >= total || f->progress <= 0) {
          // Reflects the overshoot back inside and reverses direction: with total 100, 105 becomes
          // 95 and -3 becomes 3.
          f->progress = f->progress >= total ? 2 * total - f->progress : -f->progress;
          f->direction = -f->direction;
          Notify(&f->onLooped, f, EventValue{}, ctx);
        }
        break;
    }
  }
  // Placement runs even when nothing advanced, so edits to progress or sideOffset show at once.
  PathFollowNode_Place(f);
}

void PathFollowNode_Destroy(Node* node, GameContext*) {
  auto* follower = static_cast<PathFollowNode*>(node);
  DestroySubject(&follower->onFinished);
  DestroySubject(&follower->onLooped);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_path_follow(Scene* scene, Node* parent) {
  auto* node = Kind_New<PathFollowNode>(scene, "PathFollow");
  if (!node) return nullptr;
  node->direction = 1;
  node->rotate = true;
  node->update = PathFollowNode_Update;
  node->onDestroy = PathFollowNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "path_finished");
  EventSubject_Init(&node->onLooped, node, "path_looped");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view PATH_FOLLOW_KEYWORDS[] = {"path follow", "follower", "moving platform"};

}  // namespace

constexpr Node_KindHooks PATH_FOLLOW_NODE_KIND{
    .factory = factory_path_follow,
    .keywords = PATH_FOLLOW_KEYWORDS,
    .scriptTypeName = "PathFollowNode",
};
