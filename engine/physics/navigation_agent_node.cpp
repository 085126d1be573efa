/*
 * Navigation agent node. Each update it plans a grid path to its target, steers toward the next
 * waypoint and adds a push away from nearby agents. It then writes the velocity to a dynamic body,
 * a character mover or the plain parent. NavAgent_SetTarget clears the path, so the next update
 * plans at once. repathT then replans every repathInterval seconds. The node raises
 * "navigation_finished" past the last waypoint and "target_unreachable" when planning fails, and
 * both events clear hasTarget.
 */
#include "engine/physics/navigation_agent_node.h"

#include <algorithm>
#include <cmath>

#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/script/script_manager.h"

TOVEK_RECORD(NavigationAgentNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(speed, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(radius, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(arriveDistance, R"(gui:"true" min:"1" max:"200")"),
             TOVEK_FIELD(repathInterval, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(navMap, R"(gui:"true")"),
             TOVEK_FIELD(moveParent, R"(gui:"true")"),
             TOVEK_FIELD(avoidance, R"(gui:"true")"),
             TOVEK_FIELD(velocity, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(target, ""),
             TOVEK_FIELD(hasTarget, ""),
             TOVEK_FIELD(path, ""),
             TOVEK_FIELD(pathIndex, ""),
             TOVEK_FIELD(repathT, ""),
             TOVEK_FIELD(finished, ""),
             TOVEK_FIELD(drove, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(onUnreachable, ""));

// The node managers keep these nodes in a list of their own.
static const bool navigation_agent_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<NavigationAgentNode>(), NodeManager_List::NavAgents), true);

namespace {

// A scene counts only if it has a manager, because planning and avoidance walk the manager's
// lists.
Scene* scene_of(GameContext* ctx) {
  Scene* scene = ctx ? Script_SceneOf(ctx) : nullptr;
  return scene && scene->manager ? scene : nullptr;
}

// The grid to plan on: the node at `navMap`, else the first live region
// whose rectangle holds the point.
Nav_Grid* agent_grid(NavigationAgentNode* agent, Scene* scene, Vector2 p) {
  if (!scene) return nullptr;
  // A navMap path that resolves takes precedence even when its node gives no grid. Only an
  // unresolved path falls back to the regions.
  if (!agent->navMap.empty()) {
    if (Node* source = Node_ResolvePath(scene->manager, agent, agent->navMap)) return Nav_GridFor(source, NavOptions{});
  }
  for (Node* node : scene->manager->navRegions) {
    auto* region = static_cast<NavigationRegionNode*>(node);
    if (!region->enabled || region->removing) continue;
    // A baked region is tested at its baked position. The rectangle is half-open, and the first
    // match in list order wins.
    Vector2 at = region->baked ? region->bakedAt : region->globalPosition;
    if (p.x >= at.x && p.y >= at.y && p.x < at.x + region->size.x && p.y < at.y + region->size.y) {
      return Nav_GridFor(region, NavOptions{});
    }
  }
  return nullptr;
}

void repath(NavigationAgentNode* agent, Scene* scene, Vector2 p, GameContext* ctx) {
  // The old path is dropped first, so a failed plan leaves the agent with no path.
  agent->path.clear();
  agent->pathIndex = 0;
  Nav_Grid* grid = agent_grid(agent, scene, p);
  NavOptions options;
  // Only the radius comes from the agent; diagonal moves and smoothing keep their defaults.
  options.radius = agent->radius;
  std::pmr::vector<Vector2> points = Nav_FindPath(grid, options, Temp_Allocator(), p, agent->target);
  // The timer restarts after failure as well as success.
  agent->repathT = agent->repathInterval;
  if (points.empty()) {
    // Clearing hasTarget stops the agent from replanning every frame after a failure.
    agent->hasTarget = false;
    Notify(&agent->onUnreachable, agent, EventValue{}, ctx);
    return;
  }
  // The first point is the agent's own position, so it is not kept as a waypoint.
  agent->path.assign(points.begin() + 1, points.end());
}

// The velocity toward the next waypoint; raises "navigation_finished" past the last.
Vector2 follow(NavigationAgentNode* agent, Vector2 p, float dt, GameContext* ctx) {
  // Loops so that every waypoint already within reach is passed in the same frame.
  while (true) {
    int64_t count = (int64_t)agent->path.size();
    if (agent->pathIndex >= count) {
      agent->finished = true;
      agent->hasTarget = false;
      Notify(&agent->onFinished, agent, EventValue{}, ctx);
      return Vector2{0, 0};
    }
    Vector2 w = agent->path[(size_t)agent->pathIndex];
    // Intermediate waypoints are passed within at least half the radius, so a wide agent need not
    // reach corners exactly. Example: radius 20 with arriveDistance 6 gives 10, while the last
    // waypoint uses 6.
    float r = agent->pathIndex < count - 1 ? std::max(agent->arriveDistance, agent->radius / 2) : agent->arriveDistance;
    Vector2 d{w.x - p.x, w.y - p.y};
    float distance = Nav_Length(d);
    if (distance <= r) {
      ++agent->pathIndex;
      continue;
    }
    // When a full-speed step would overshoot, the velocity lands exactly on the waypoint this
    // frame. Example: distance 1, speed 120 and dt 1/60 give a step of 2 > 1, so the velocity is
    // 60 px/s.
    if (agent->speed * dt > distance && dt > 0) return Vector2{d.x / dt, d.y / dt};
    return Vector2{d.x / distance * agent->speed, d.y / distance * agent->speed};
  }
}

Vector2 avoidance_push(NavigationAgentNode* agent, Scene* scene, Vector2 p, GameContext* ctx) {
  Vector2 push{0, 0};
  for (Node* node : scene->manager->navAgents) {
    auto* other = static_cast<NavigationAgentNode*>(node);
    if (other == agent || !other->enabled || other->removing) continue;
    float reach = agent->radius + other->radius;
    // Pairs whose radii sum to zero never push.
    if (!(reach > 0)) continue;
    Vector2 q = NavAgent_MovedNode(other, ctx)->globalPosition;
    Vector2 d{p.x - q.x, p.y - q.y};
    float distance = Nav_Length(d);
    if (distance >= reach) continue;
    // Coincident agents are split along x by pointer order, so the two get opposite pushes.
    if (distance < 0.01f) {
      d = Vector2{agent < other ? -1.0f : 1.0f, 0};
      distance = 1;
    }
    // d * weight has length 1 - distance / reach. Example: with reach 20 and distance 5, the push
    // has length 0.75, and it falls to 0 at reach.
    float weight = (1 - distance / reach) / distance;
    push.x += d.x * weight;
    push.y += d.y * weight;
  }
  return push;
}

void drive(NavigationAgentNode* agent, Vector2 u, float dt, GameContext* ctx) {
  Node* parent = agent->parent;
  auto* body = Node_As<DynamicBodyNode>(parent);
  auto* mover = Node_As<CharacterMoverNode>(parent);
  // At zero velocity, a body or mover is stopped only if the agent drove it last frame, leaving
  // other controllers alone.
  if (u.x == 0 && u.y == 0) {
    if (agent->drove) {
      if (body) body->linearVelocity = Vector2{0, 0};
      if (mover) mover->velocity = Vector2{0, 0};
    }
    agent->drove = false;
    return;
  }
  agent->drove = true;
  // A dynamic body is preferred over a character mover.
  if (body) {
    body->linearVelocity = u;
  } else if (mover) {
    mover->velocity = u;
    // A script-driven mover moves only when told to; the agent tells it now.
    if (mover->controlMode == CharacterMoverMode::Script) CharacterMoverNode_MoveAndSlide(mover, ctx, dt);
  } else {
    // A plain parent gets the world step u * dt, converted by differencing two points mapped with
    // Node_WorldToParent, and added to its position.
    Vector2 from = parent->globalPosition;
    Vector2 a = Node_WorldToParent(parent, from);
    Vector2 b = Node_WorldToParent(parent, Vector2{from.x + u.x * dt, from.y + u.y * dt});
    parent->position.x += b.x - a.x;
    parent->position.y += b.y - a.y;
  }
}

}  // namespace

Node* NavAgent_MovedNode(NavigationAgentNode* agent, GameContext* ctx) {
  // Without a scene or a parent, the agent moves and is measured as itself.
  return scene_of(ctx) && agent->parent ? agent->parent : agent;
}

void NavigationAgentNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* agent = static_cast<NavigationAgentNode*>(node);
  Scene* scene = scene_of(ctx);
  Vector2 p = NavAgent_MovedNode(agent, ctx)->globalPosition;
  // The velocity is cleared every frame, so an idle agent reports zero.
  agent->velocity = Vector2{0, 0};
  Vector2 u{0, 0};
  if (agent->hasTarget && !agent->finished) {
    agent->repathT -= dt;
    // The plan is made when the path is empty or the timer has run out. An interval of 0 only
    // plans when the path is empty.
    if (agent->path.empty() || (agent->repathInterval > 0 && agent->repathT <= 0)) repath(agent, scene, p, ctx);
    // repath may have cleared hasTarget, so follow runs only with a target still set.
    if (agent->hasTarget) u = follow(agent, p, dt, ctx);
  }
  // Avoidance also runs without a target, so an idle agent still makes way. The push is scaled by
  // speed and the total is clamped to speed.
  if (scene && agent->avoidance) {
    Vector2 push = avoidance_push(agent, scene, p, ctx);
    u.x += push.x * agent->speed;
    u.y += push.y * agent->speed;
    float speed = Nav_Length(u);
    if (speed > agent->speed && speed > 0) {
      u.x *= agent->speed / speed;
      u.y *= agent->speed / speed;
    }
  }
  agent->velocity = u;
  // The agent drives its parent only when moveParent is set.
  if (agent->moveParent && agent->parent) drive(agent, u, dt, ctx);
}

void NavAgent_SetTarget(NavigationAgentNode* agent, Vector2 target) {
  if (!agent) return;
  agent->target = target;
  agent->hasTarget = true;
  agent->finished = false;
  // A zero timer and an empty path make the next update plan at once.
  agent->repathT = 0;
  agent->path.clear();
  agent->pathIndex = 0;
}

void NavAgent_Stop(NavigationAgentNode* agent) {
  if (!agent) return;
  // Stops without raising any event and leaves finished unchanged.
  agent->hasTarget = false;
  agent->velocity = Vector2{0, 0};
  agent->path.clear();
  agent->pathIndex = 0;
}

float NavAgent_DistanceLeft(NavigationAgentNode* agent) {
  if (!agent || agent->pathIndex >= (int64_t)agent->path.size()) return 0;
  // Sums the remaining legs from the current position. Example: at (0, 0) with waypoints (3, 4)
  // and (3, 10), the distance left is 5 + 6 = 11.
  Vector2 at = NavAgent_MovedNode(agent, agent->gameContext)->globalPosition;
  float total = 0;
  for (size_t i = (size_t)agent->pathIndex; i < agent->path.size(); ++i) {
    Vector2 w = agent->path[i];
    total += Nav_Length(Vector2{w.x - at.x, w.y - at.y});
    at = w;
  }
  return total;
}

void NavigationAgentNode_Destroy(Node* node, GameContext*) {
  auto* agent = static_cast<NavigationAgentNode*>(node);
  // Swapping with an empty vector releases the path's storage, which clear alone would keep. The
  // empty vector uses the same allocator.
  std::pmr::vector<Vector2> empty(agent->path.get_allocator());
  agent->path.swap(empty);
  agent->pathIndex = 0;
  DestroySubject(&agent->onFinished);
  DestroySubject(&agent->onUnreachable);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_nav_agent(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationAgentNode>(scene, "NavigationAgent");
  if (!node) return nullptr;
  // Defaults for a new agent, inside the ranges the record declares.
  node->speed = 120;
  node->radius = 10;
  node->arriveDistance = 6;
  node->repathInterval = 0.5f;
  node->moveParent = true;
  node->avoidance = true;
  node->update = NavigationAgentNode_Update;
  node->onDestroy = NavigationAgentNode_Destroy;
  // The two subjects carry the event names scripts see.
  EventSubject_Init(&node->onFinished, node, "navigation_finished");
  EventSubject_Init(&node->onUnreachable, node, "target_unreachable");
  // The node is placed under its parent only after its fields and hooks are set.
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view NAVIGATION_AGENT_KEYWORDS[] = {"nav agent", "agent", "pathfinding agent"};

}  // namespace

// Registry entry: the factory, the search keywords and the type name scripts use.
constexpr Node_KindHooks NAVIGATION_AGENT_NODE_KIND{
    .factory = factory_nav_agent,
    .keywords = NAVIGATION_AGENT_KEYWORDS,
    .scriptTypeName = "NavigationAgentNode",
};
