/*
 * Registers the frame animation node's fields with the reflection system and advances its frame on
 * each ticker callback. When a non-looping animation reaches its last frame, the ticker is stopped
 * and `onFinished` is raised. Update, render and destroy are empty.
 */
#include "engine/frame_animation_node.h"

TOVEK_RECORD(FrameAnimationNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(ticker, ""),
             TOVEK_FIELD(start, ""),
             TOVEK_FIELD(end, ""),
             TOVEK_FIELD(currentFrame, ""),
             TOVEK_FIELD(reverse, ""),
             TOVEK_FIELD(loop, ""),
             TOVEK_FIELD(frames, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(finishedNotified, ""));

// Example: start 0, end 3, forward, no loop. Ticks move the frame 0→1→2→3. The tick that reaches 3
// sets atEnd, stops the ticker and notifies once. With loop set, a tick at 3 jumps back to 0 and
// nothing is ever reported. Frames are not checked against the size of `frames`.
void FrameAnimationNode_Tick(Ticker*, int64_t, void* userData) {
  auto* node = static_cast<FrameAnimationNode*>(userData);
  if (!node || node->frames.empty()) return;
  bool atEnd;
  if (!node->reverse) {
    if (node->currentFrame < node->end) ++node->currentFrame;
    else if (node->loop) node->currentFrame = node->start;
    atEnd = node->currentFrame >= node->end;
  } else {
    if (node->currentFrame > node->start) --node->currentFrame;
    else if (node->loop) node->currentFrame = node->end;
    atEnd = node->currentFrame <= node->start;
  }
  // `finishedNotified` stays set after the report, so later ticks at the end stay silent until
  // something clears it.
  if (node->loop || !atEnd || node->finishedNotified) return;
  node->finishedNotified = true;
  if (node->ticker.stop) node->ticker.stop(&node->ticker);
  Notify(&node->onFinished, node, EventValue{}, node->gameContext);
}

// Polling the ticker comes with the sprite animation subsystem.
void FrameAnimationNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the sprite renderer.
void FrameAnimationNode_Render(Node*, GameContext*) {}

// Releasing the frame textures comes with the resource manager.
void FrameAnimationNode_Destroy(Node*, GameContext*) {}
