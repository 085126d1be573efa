#pragma once
// The frame animation node: a list of textures shown one after another at the
// rate of its ticker.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/events.h"
#include "engine/node.h"
#include "engine/shared_texture.h"
#include "engine/ticker.h"

struct FrameAnimationNode : Node {
  Ticker ticker;
  int32_t start = 0;
  int32_t end = 0;
  int32_t currentFrame = 0;
  bool reverse = false;
  bool loop = false;
  std::pmr::vector<SharedTexture*> frames{&allocator};  // shared textures, one reference each
  EventSubject onFinished;  // "animation_finished", no value
  bool finishedNotified = false;
};
TOVEK_DECLARE_TYPE(FrameAnimationNode);

// The ticker's callback (user data: the node): one frame forward or back;
// a non-looping animation reports its end once.
void FrameAnimationNode_Tick(Ticker* ticker, int64_t currentTick, void* userData);

void FrameAnimationNode_Update(Node* node, GameContext* ctx, float dt);
void FrameAnimationNode_Render(Node* node, GameContext* ctx);
void FrameAnimationNode_Destroy(Node* node, GameContext* ctx);
