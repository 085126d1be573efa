#include "engine/skeleton/skeleton_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(SkeletonNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(file, R"(gui:"true")"),
             TOVEK_FIELD(atlas, R"(gui:"true")"),
             TOVEK_FIELD(armature, R"(gui:"true")"),
             TOVEK_FIELD(animation, R"(gui:"true")"),
             TOVEK_FIELD(skin, R"(gui:"true")"),
             TOVEK_FIELD(loop, R"(gui:"true")"),
             TOVEK_FIELD(autoplay, R"(gui:"true")"),
             TOVEK_FIELD(speed, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(mixTime, R"(gui:"true" min:"0" max:"2")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(showBones, R"(gui:"true")"),
             TOVEK_FIELD(data, ""),
             TOVEK_FIELD(loadedKey, ""),
             TOVEK_FIELD(animIndex, ""),
             TOVEK_FIELD(time, ""),
             TOVEK_FIELD(playing, ""),
             TOVEK_FIELD(prevAnim, ""),
             TOVEK_FIELD(prevTime, ""),
             TOVEK_FIELD(mixElapsed, ""),
             TOVEK_FIELD(overrides, ""),
             TOVEK_FIELD(bounds, ""),
             TOVEK_FIELD(selectedBone, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(onEvent, ""));

// Loading through the skeleton cache comes with the skeletal animation subsystem.
bool skel_ensure(SkeletonNode*) { return false; }

// The pose and the cache share come with the skeletal animation subsystem.
void skel_unload(SkeletonNode*) {}

// Starting animations comes with the skeletal animation subsystem.
void SkeletonNode_Play(SkeletonNode*, std::string_view, bool, float) {}

// Posing comes with the skeletal animation subsystem.
void SkeletonNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the skeletal animation subsystem.
void SkeletonNode_Render(Node*, GameContext*) {}

void SkeletonNode_Ready(Node* node, GameContext*) {
  auto* skeleton = static_cast<SkeletonNode*>(node);
  skel_ensure(skeleton);
  if (skeleton->autoplay && !skeleton->animation.empty()) {
    SkeletonNode_Play(skeleton, skeleton->animation, skeleton->loop, 0);
  }
}

void SkeletonNode_Destroy(Node* node, GameContext*) {
  auto* skeleton = static_cast<SkeletonNode*>(node);
  skel_unload(skeleton);
  skeleton->overrides = std::pmr::vector<Skel_Override>(&skeleton->allocator);
  DestroySubject(&skeleton->onFinished);
  DestroySubject(&skeleton->onEvent);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_skeleton(Scene* scene, Node* parent) {
  auto* node = Kind_New<SkeletonNode>(scene, "Skeleton");
  if (!node) return nullptr;
  node->loop = true;
  node->autoplay = true;
  node->speed = 1;
  node->mixTime = 0.15f;
  node->animIndex = -1;
  node->prevAnim = -1;
  node->selectedBone = -1;
  node->tint = KIND_WHITE;
  node->update = SkeletonNode_Update;
  node->render = SkeletonNode_Render;
  node->ready = SkeletonNode_Ready;
  node->onDestroy = SkeletonNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onEvent, node, "skeleton_event");
  Kind_Place(scene, node, parent);
  return node;
}

bool skeleton_bounds(Node* node, Rectangle* out) {
  Rectangle b = static_cast<SkeletonNode*>(node)->bounds;
  Vector2 s = node->globalScale;
  Vector2 p = node->globalPosition;
  if (b.width <= 0) {
    *out = Rectangle{p.x - 32, p.y - 32, 64, 64};
    return true;
  }
  float m = std::max(std::fabs(b.width * s.x), std::fabs(b.height * s.y));
  Vector2 c{p.x + (b.x + b.width / 2) * std::fabs(s.x), p.y + (b.y + b.height / 2) * std::fabs(s.y)};
  *out = Rectangle{c.x - m / 2, c.y - m / 2, m, m};
  return true;
}

constexpr std::string_view KIND_KEYWORDS[] = {"skeleton", "spine", "dragonbones", "bones", "rig", "cutout"};

}  // namespace

constexpr Node_KindHooks SKELETON_NODE_KIND{
    .factory = factory_skeleton,
    .keywords = KIND_KEYWORDS,
    .bounds = skeleton_bounds,
    .scriptTypeName = "SkeletonNode",
};
