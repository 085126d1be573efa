#pragma once
// The skeleton node: a Spine or DragonBones skeleton posed by its animations.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"

struct Skeleton_Data;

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
  // The pose arrays arrive with the skeletal animation subsystem.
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
};
TOVEK_DECLARE_TYPE(SkeletonNode);

// Loads (or takes from the cache) the node's skeleton data; whether it is there.
bool skel_ensure(SkeletonNode* node);
// Frees the pose and gives back the node's share of the cached data.
void skel_unload(SkeletonNode* node);
// Starts an animation (mix time below 0: the node's mixTime).
void SkeletonNode_Play(SkeletonNode* node, std::string_view name, bool loop, float mixTime);

void SkeletonNode_Update(Node* node, GameContext* ctx, float dt);
void SkeletonNode_Render(Node* node, GameContext* ctx);
// Loads the data, then plays `animation` at once when autoplay is set.
void SkeletonNode_Ready(Node* node, GameContext* ctx);
// Unloads the skeleton, frees the overrides and empties the node's events.
void SkeletonNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks SKELETON_NODE_KIND;
