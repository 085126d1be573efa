#include "engine/render/path_follow_node.h"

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
