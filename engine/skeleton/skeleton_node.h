#pragma once
// The skeleton node: a Spine or DragonBones skeleton posed by its animations.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/skeleton/skeleton_data.h"

struct Scene;

// A script rotation of one bone, applied after the animations.
struct Skel_Override {
  int64_t bone = 0;
  float rotation = 0;  // degrees
};

struct SkeletonNode : Node {
  std::string_view file;      // Spine .json or DragonBones _ske.json
  std::string_view atlas;     // empty: next to the file
  std::string_view armature;  // DragonBones: empty = the first
  std::string_view animation;
  std::string_view skin;
  bool loop = false;
  bool autoplay = false;
  float speed = 0;
  float mixTime = 0;  // crossfade seconds
  Color tint{};
  bool showBones = false;
  Skeleton_Data* data = nullptr;  // shared through the skeleton cache
  Skeleton_Pose pose;  // in the node's memory
  std::string_view loadedKey;
  int64_t animIndex = 0;  // -1 for none
  float time = 0;
  bool playing = false;
  int64_t prevAnim = 0;  // the animation fading out, -1 for none
  float prevTime = 0;
  float mixElapsed = 0;
  std::pmr::vector<Skel_Override> overrides{&allocator};
  Rectangle bounds{};
  int64_t selectedBone = 0;  // -1 for none
  EventSubject onFinished;  // "animation_finished"
  EventSubject onEvent;     // "skeleton_event"
  // Reused copies of the names stored by SkeletonNode_Play and
  // SkeletonNode_SetSkin (the node's memory is never freed piecemeal).
  char* animationBuffer = nullptr;
  size_t animationCapacity = 0;
  char* skinBuffer = nullptr;
  size_t skinCapacity = 0;
  char* keyBuffer = nullptr;
  size_t keyCapacity = 0;
};
TOVEK_DECLARE_TYPE(SkeletonNode);

// Makes a skeleton node with its defaults and adds it under `parent`.
SkeletonNode* SkeletonNode_Create(Scene* scene, std::string_view name, Node* parent);

// Loads (or takes from the cache) the node's skeleton data; whether it is there.
bool skel_ensure(SkeletonNode* node);
// Frees the pose and gives back the node's share of the cached data.
void skel_unload(SkeletonNode* node);
// Starts an animation by name (mix below 0: the node's mixTime; above 0: a
// crossfade of mixTime seconds from the current one). False when there is no
// skeleton or no such animation; nothing changes then.
bool SkeletonNode_Play(SkeletonNode* node, std::string_view name, bool loop, float mix);
// Sets the skin by name (stored in a reused copy).
void SkeletonNode_SetSkin(SkeletonNode* node, std::string_view name);
// Computes the pose: setup pose, skin, animations (crossfaded), overrides,
// world transforms, IK, then places the bone attachment children.
void skel_pose(SkeletonNode* node);
// A bone's world position and rotation (degrees) through the node's global
// transform, from the pose as last computed; false with zeros when unknown.
bool SkeletonNode_BoneWorld(SkeletonNode* node, std::string_view bone, Vector2* position, float* rotation);
// Holds a bone's local rotation at `rotation` degrees after the animations;
// nullopt gives the bone back to them. False without a skeleton or bone.
bool SkeletonNode_SetBoneRotation(SkeletonNode* node, std::string_view bone, std::optional<float> rotation);

void SkeletonNode_Update(Node* node, GameContext* ctx, float dt);
void SkeletonNode_Render(Node* node, GameContext* ctx);
// Loads the data, then plays `animation` at once when autoplay is set.
void SkeletonNode_Ready(Node* node, GameContext* ctx);
// Unloads the skeleton, frees the overrides and empties the node's events.
void SkeletonNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks SKELETON_NODE_KIND;
