#pragma once
// The frame animation node: a list of textures shown one after another at the
// rate of its ticker.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"
#include "engine/base/ticker.h"

struct ResourceManager;

struct FrameAnimationNode : Node {
  Ticker ticker;
  int32_t start = 0;
  int32_t end = 0;
  int32_t currentFrame = 0;
  bool reverse = false;
  bool loop = false;
  std::pmr::vector<SharedTexture*> frames{&allocator};  // shared textures, one reference each; nil when not loaded
  // The project path of every frame, loaded or not, beside `frames`; scene
  // files write these, so a frame that could not be loaded is not lost.
  std::pmr::vector<std::string_view> framePaths{&allocator};
  EventSubject onFinished;  // "animation_finished", no value
  bool finishedNotified = false;
};
TOVEK_DECLARE_TYPE(FrameAnimationNode);

// Appends a frame: its path always, and its texture when the resource
// manager can load it (nil otherwise, and without a resource manager);
// `end` moves to the new last frame.
void FrameAnimationNode_AddFrame(FrameAnimationNode* node, ResourceManager* resources, std::string_view path);
// A frame's texture with one reference taken; nil without a resource manager,
// and nil with "Error adding frame. Texture file loading error: <path>" logged
// when it cannot be loaded.
SharedTexture* Frame_LoadTexture(ResourceManager* resources, std::string_view path);

// The ticker's callback (user data: the node): one frame forward or back;
// a non-looping animation reports its end once.
void FrameAnimationNode_Tick(Ticker* ticker, int64_t currentTick, void* userData);

void FrameAnimationNode_Update(Node* node, GameContext* ctx, float dt);
void FrameAnimationNode_Render(Node* node, GameContext* ctx);
// Gives every frame texture back to the game's resource manager when there
// is one, and forgets them in every case.
void FrameAnimationNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks FRAME_ANIMATION_NODE_KIND;
