#include "engine/render/path_follow_node.h"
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

// Moving along the parent path comes with the path subsystem.
void PathFollowNode_Update(Node*, GameContext*, float) {}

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

constexpr std::string_view KIND_KEYWORDS[] = {"path follow", "follower", "moving platform"};

}  // namespace

constexpr Node_KindHooks PATH_FOLLOW_NODE_KIND{
    .factory = factory_path_follow,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "PathFollowNode",
};
