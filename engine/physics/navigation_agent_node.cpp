#include "engine/physics/navigation_agent_node.h"

#include "engine/core/node_manager.h"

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
