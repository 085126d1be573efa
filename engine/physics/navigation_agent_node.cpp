#include "engine/physics/navigation_agent_node.h"

#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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

// Planning and steering come with the navigation subsystem.
void NavigationAgentNode_Update(Node*, GameContext*, float) {}

void NavigationAgentNode_Destroy(Node* node, GameContext*) {
  auto* agent = static_cast<NavigationAgentNode*>(node);
  std::pmr::vector<Vector2> empty(agent->path.get_allocator());
  agent->path.swap(empty);
  agent->pathIndex = 0;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_nav_agent(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationAgentNode>(scene, "NavigationAgent");
  if (!node) return nullptr;
  node->speed = 120;
  node->radius = 10;
  node->arriveDistance = 6;
  node->repathInterval = 0.5f;
  node->moveParent = true;
  node->avoidance = true;
  node->update = NavigationAgentNode_Update;
  node->onDestroy = NavigationAgentNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "navigation_finished");
  EventSubject_Init(&node->onUnreachable, node, "target_unreachable");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"nav agent", "agent", "pathfinding agent"};

}  // namespace

constexpr Node_KindHooks NAVIGATION_AGENT_NODE_KIND{
    .factory = factory_nav_agent,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "NavigationAgentNode",
};
