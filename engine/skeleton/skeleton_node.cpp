/*
 * Runs the skeleton node: it loads shared skeleton data on demand, keyed by file, atlas and
 * armature, advances the current animation each update, sends event and finish notifications, and
 * recomputes the pose. Play, Update, Ready and the bone queries all pass through skel_ensure,
 * which rebuilds the pose whenever the key changes and poses once so that queries work before the
 * first update. skel_pose layers the setup pose, skin, crossfade, script overrides, world
 * transforms and IK, then moves BoneAttachmentNode children onto their bones. The registry row at
 * the end supplies the factory, keywords and bounds.
 */
#include "engine/skeleton/skeleton_node.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/arena.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/skeleton/skeleton_cache.h"
#include "engine/skeleton/skeleton_pose.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

// Fields tagged gui are the editable properties (speed limited to 0…5, mixTime to 0…2); the
// untagged ones hold the loaded data and playback state.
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

namespace {

Game* node_game(SkeletonNode* node) {
  return node->gameContext ? node->gameContext->game : nullptr;
}

// Converts a direction to degrees, since 57.29578 is 180/π. Given a bone's (a, c) column, it
// yields the bone's world rotation.
float degrees_of(float x, float y) { return std::atan2(y, x) * 57.29578f; }

// Places each BoneAttachmentNode child on its bone, in the node's own space.
void place_attachments(SkeletonNode* node) {
  const GameContext* ctx = node->gameContext;
  if (!ctx || !ctx->scene) return;
  for (Node* child : node->children) {
    auto* attachment = Node_As<BoneAttachmentNode>(child);
    if (!attachment) continue;
    // An attachment whose bone name is unknown, or lies outside the pose, keeps its previous
    // placement.
    int64_t bone = Skel_IndexNamed(node->data->bones, attachment->bone);
    if (bone < 0 || static_cast<size_t>(bone) >= node->pose.bones.size()) continue;
    const Skel_BonePose& b = node->pose.bones[bone];
    // wx and wy are in skeleton space, which is this node's local space, so they become the
    // child's position unchanged.
    attachment->position = Vector2{b.wx, b.wy};
    if (attachment->followRotation) attachment->rotation = degrees_of(b.a, b.c);
    // Each scale is the length of one basis column: (a, c) for x and (b, d) for y. For example,
    // a=0 and c=2 give x scale 2 and rotation 90.
    if (attachment->followScale) attachment->scale = Vector2{std::hypot(b.a, b.c), std::hypot(b.b, b.d)};
  }
}

}  // namespace

bool skel_ensure(SkeletonNode* node) {
  // The key joins file, atlas and armature with '|'. A change in any one of the three therefore
  // forces a reload.
  std::pmr::string key(Temp_Allocator());
  key.append(node->file).append("|").append(node->atlas).append("|").append(node->armature);
  if (node->data && key == node->loadedKey) return true;
  // The old pose and the old cache share are released first, even when the new load then fails.
  skel_unload(node);
  Game* game = node_game(node);
  // Without a game or a file, the node stays unloaded with an empty key, so the next call tries
  // again.
  if (!game || node->file.empty()) return false;
  // A failed load keeps its key; the cache answers later calls without
  // reading or reporting until the file appears or changes.
  node->loadedKey = Node_StoreString(node, key, &node->keyBuffer, &node->keyCapacity);
  node->data = Skeleton_LoadFile(game, node->file, node->atlas, node->armature);
  if (!node->data) return false;
  // The pose comes from the node's own allocator. A short allocation leaves a shorter pose, and
  // the pose functions clamp their loops to it.
  Skeleton_PoseInit(&node->pose, node->data, &node->allocator);
  Skeleton_SetupPose(&node->pose, node->data);
  // animIndex becomes -1 when the stored animation name is not in the new data.
  node->animIndex = Skel_IndexNamed(node->data->animations, node->animation);
  node->prevAnim = -1;
  // Bone queries made before the first update or drawing read world values.
  skel_pose(node);
  return true;
}

void skel_unload(SkeletonNode* node) {
  if (node->data) {
    Skeleton_PoseDestroy(&node->pose, &node->allocator);
    Skeleton_Release(node_game(node), node->data);
  }
  node->data = nullptr;
  node->loadedKey = {};
}

bool SkeletonNode_Play(SkeletonNode* node, std::string_view name, bool loop, float mix) {
  if (!skel_ensure(node)) return false;
  int64_t index = Skel_IndexNamed(node->data->animations, name);
  if (index < 0) return false;
  if (mix < 0) mix = node->mixTime;
  // A crossfade starts only when switching away from a different, valid animation with a positive
  // mix. Replaying the same animation, or a mix of 0, cuts straight over. The fade's length is
  // mixTime, as counted in SkeletonNode_Update.
  if (node->animIndex >= 0 && node->animIndex != index && mix > 0) {
    node->prevAnim = node->animIndex;
    node->prevTime = node->time;
    node->mixElapsed = 0;
  } else {
    node->prevAnim = -1;
  }
  node->animIndex = index;
  // Playback always restarts at 0, even when the name is the animation already playing.
  node->time = 0;
  node->loop = loop;
  node->playing = true;
  // The comparison skips rewriting the stored copy when name already views it, as in the call from
  // SkeletonNode_Ready.
  if (node->animation != name) {
    node->animation = Node_StoreString(node, name, &node->animationBuffer, &node->animationCapacity);
  }
  return true;
}

void SkeletonNode_SetSkin(SkeletonNode* node, std::string_view name) {
  if (node->skin != name) node->skin = Node_StoreString(node, name, &node->skinBuffer, &node->skinCapacity);
}

void SkeletonNode_Update(Node* base, GameContext* ctx, float dt) {
  auto* node = static_cast<SkeletonNode*>(base);
  // When there is no data, the node is not playing, or there is no animation, nothing advances and
  // the pose stays as last computed.
  if (!skel_ensure(node) || !node->playing || node->animIndex < 0) return;
  if (static_cast<size_t>(node->animIndex) >= node->data->animations.size()) return;
  const Skel_Animation& animation = node->data->animations[node->animIndex];
  float previous = node->time;
  // Time advances by speed times dt, and the fading animation runs at the same rate, while
  // mixElapsed counts unscaled seconds.
  node->time += node->speed * dt;
  if (node->prevAnim >= 0) {
    node->prevTime += node->speed * dt;
    node->mixElapsed += dt;
    // The old animation is dropped once mixElapsed reaches mixTime; with a mixTime of 0 this
    // happens on the first update.
    if (node->mixElapsed >= node->mixTime) node->prevAnim = -1;
  }
  bool finished = false;
  // Example: with duration 2, time 1.9 and a step of 0.3, time becomes 2.2. Looping wraps it to
  // 0.2; otherwise it clamps to 2 and finished is set. A zero-length animation never wraps, so it
  // finishes on its first update.
  if (node->time >= animation.duration) {
    if (node->loop && animation.duration > 0) {
      node->time = std::fmod(node->time, animation.duration);
    } else {
      node->time = animation.duration;
      finished = true;
    }
  }
  if (!ctx) ctx = node->gameContext;
  // Events are collected over (previous, time]. After a wrap, that range runs past the end and
  // round to the start.
  auto events = Skeleton_EventsBetween(&animation, previous, node->time, Temp_Allocator());
  if (node->time < previous) {
    // Round a loop: the keys before the end come first, then the ones after the start.
    std::stable_partition(events.begin(), events.end(), [&](const Skel_Key& key) { return key.time > previous; });
  }
  for (const Skel_Key& key : events) {
    Notify(&node->onEvent, node, EventValue(key.name), ctx);
  }
  // Event notifications go out before the finish notification, and playing is cleared before it,
  // so a Play called from the handler stays in effect.
  if (finished) {
    node->playing = false;
    Notify(&node->onFinished, node, EventValue(animation.name), ctx);
  }
  skel_pose(node);
}

void skel_pose(SkeletonNode* node) {
  const Skeleton_Data* data = node->data;
  if (!data) return;
  Skeleton_Pose* pose = &node->pose;
  Skeleton_SetupPose(pose, data);
  // An unknown or empty skin name gives -1, which max turns into skin 0.
  pose->skin = std::max<int64_t>(Skel_IndexNamed(data->skins, node->skin), 0);
  // When animIndex is -1, the stored name is looked up again. A name missing from the data gives
  // -1, and Skeleton_Apply then leaves the setup pose.
  int64_t current = node->animIndex >= 0      ? node->animIndex
                    : !node->animation.empty() ? Skel_IndexNamed(data->animations, node->animation)
                                               : -1;
  // For a crossfade, the old animation is applied at full weight, then the new one blends over it
  // with weight mixElapsed/mixTime. For example, 0.05 of 0.15 seconds gives one third new.
  if (node->prevAnim >= 0 && node->mixTime > 0) {
    float prevTime = node->prevTime;
    if (static_cast<size_t>(node->prevAnim) < data->animations.size()) {
      float duration = data->animations[node->prevAnim].duration;
      // The old animation's time wraps even when it was not looping, so it keeps cycling while it
      // fades.
      if (duration > 0) prevTime = std::fmod(prevTime, duration);
    }
    Skeleton_Apply(pose, data, node->prevAnim, prevTime, 1);
    Skeleton_Apply(pose, data, current, node->time, std::clamp(node->mixElapsed / node->mixTime, 0.0f, 1.0f));
  } else {
    Skeleton_Apply(pose, data, current, node->time, 1);
  }
  for (const Skel_Override& o : node->overrides) {
    // Overrides replace the local rotation after every animation has been applied, so they win
    // over any rotate timeline.
    if (o.bone >= 0 && static_cast<size_t>(o.bone) < pose->bones.size()) pose->bones[o.bone].rotation = o.rotation;
  }
  // World transforms are built in skeleton space, at origin (0, 0) with unit scale.
  skel_world(pose, data, Skel_Vec2{0, 0}, Skel_Vec2{1, 1});
  // IK changes local rotations, so the world transforms are rebuilt after solving.
  if (!data->ik.empty()) {
    Skeleton_SolveIK(pose, data);
    skel_world(pose, data, Skel_Vec2{0, 0}, Skel_Vec2{1, 1});
  }
  place_attachments(node);
}

bool SkeletonNode_BoneWorld(SkeletonNode* node, std::string_view bone, Vector2* position, float* rotation) {
  *position = Vector2{0, 0};
  *rotation = 0;
  if (!skel_ensure(node)) return false;
  int64_t index = Skel_IndexNamed(node->data->bones, bone);
  if (index < 0 || static_cast<size_t>(index) >= node->pose.bones.size()) return false;
  const Skel_BonePose& b = node->pose.bones[index];
  // The skeleton-space position is scaled by the node's global scale, rotated by its global
  // rotation, then offset by its global position.
  Vector2 p{b.wx * node->globalScale.x, b.wy * node->globalScale.y};
  float turn = node->globalRotation * (float)(M_PI / 180.0);
  float c = std::cos(turn), s = std::sin(turn);
  *position = Vector2{node->globalPosition.x + p.x * c - p.y * s, node->globalPosition.y + p.x * s + p.y * c};
  *rotation = degrees_of(b.a, b.c) + node->globalRotation;
  return true;
}

bool SkeletonNode_SetBoneRotation(SkeletonNode* node, std::string_view bone, std::optional<float> rotation) {
  if (!skel_ensure(node)) return false;
  int64_t index = Skel_IndexNamed(node->data->bones, bone);
  if (index < 0) return false;
  auto& list = node->overrides;
  // At most one override exists per bone, because a new one is added only after the search finds
  // none.
  auto found = std::find_if(list.begin(), list.end(), [&](const Skel_Override& o) { return o.bone == index; });
  if (found != list.end()) {
    if (rotation) {
      found->rotation = *rotation;
    } else {
      *found = list.back();  // the last one takes its place
      list.pop_back();
    }
  } else if (rotation) {
    // If the allocation fails, false is returned and the list is left unchanged.
    try {
      list.push_back(Skel_Override{index, *rotation});
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Clearing a bone that has no override also returns true.
  return true;
}

void SkeletonNode_Ready(Node* node, GameContext*) {
  auto* skeleton = static_cast<SkeletonNode*>(node);
  // The load result is not checked here, because SkeletonNode_Play already fails without side
  // effects when there is no data.
  skel_ensure(skeleton);
  if (skeleton->autoplay && !skeleton->animation.empty()) {
    // A mix of 0 starts the autoplay animation without a crossfade.
    SkeletonNode_Play(skeleton, skeleton->animation, skeleton->loop, 0);
  }
}

void SkeletonNode_Destroy(Node* node, GameContext*) {
  auto* skeleton = static_cast<SkeletonNode*>(node);
  skel_unload(skeleton);
  // Assigning a fresh vector gives the old storage back to the node's allocator.
  skeleton->overrides = std::pmr::vector<Skel_Override>(&skeleton->allocator);
  DestroySubject(&skeleton->onFinished);
  DestroySubject(&skeleton->onEvent);
}

// --- Registry row -------------------------------------------------------------

SkeletonNode* SkeletonNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* node = Kind_New<SkeletonNode>(scene, name);
  if (!node) return nullptr;
  // Defaults: looping, autoplay, speed 1, a 0.15-second crossfade, a white tint, and no animation
  // or selected bone.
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

namespace {

Node* factory_skeleton(Scene* scene, Node* parent) { return SkeletonNode_Create(scene, "Skeleton", parent); }

// Until bounds has a width, the result is a 64-unit square round the node. After that it is a
// square whose side is the larger scaled side of bounds, centred on bounds' scaled centre, with
// rotation ignored. For example, bounds (-10, -20, 20, 40) at scale 1 give a 40-unit square
// centred on the node.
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

constexpr std::string_view SKELETON_KEYWORDS[] = {"skeleton", "spine", "dragonbones", "bones", "rig", "cutout"};

}  // namespace

constexpr Node_KindHooks SKELETON_NODE_KIND{
    .factory = factory_skeleton,
    .keywords = SKELETON_KEYWORDS,
    .bounds = skeleton_bounds,
    .scriptTypeName = "SkeletonNode",
};
