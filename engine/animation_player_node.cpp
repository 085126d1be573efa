/*
 * Declares the reflection records of animation keys, tracks, animations and the player node, and
 * steps the player's frame from its ticker. Each tick moves currentFrame one frame in the playing
 * direction, wraps it when the animation loops, and passes the frame relative to the start to the
 * event procedure. When a non-looping animation first reaches its end, the tick stops the ticker
 * and notifies onFinished with the animation's name, once. Choosing an animation by name sets the
 * index and the ticker's rate.
 */
#include "engine/animation_player_node.h"

#include <string>

#include "engine/log.h"

TOVEK_ENUM(Track_Kind, TOVEK_MEMBER(Track_Kind, Property), TOVEK_MEMBER(Track_Kind, Method),
           TOVEK_MEMBER(Track_Kind, Audio))

TOVEK_RECORD(Track_Key,
             TOVEK_FIELD(frame, ""),
             TOVEK_FIELD(value, ""),
             TOVEK_FIELD(ease, ""),
             TOVEK_FIELD(curve, ""),
             TOVEK_FIELD(hasCurve, ""),
             TOVEK_FIELD(text, ""),
             TOVEK_FIELD(arg, ""));

TOVEK_RECORD(Property_Track,
             TOVEK_FIELD(target, ""),
             TOVEK_FIELD(property, ""),
             TOVEK_FIELD(kind, ""),
             TOVEK_FIELD(keys, ""));

TOVEK_RECORD(Animation,
             TOVEK_FIELD(name, ""),
             TOVEK_FIELD(startFrame, ""),
             TOVEK_FIELD(endFrame, ""),
             TOVEK_FIELD(loop, ""),
             TOVEK_FIELD(reverse, ""),
             TOVEK_FIELD(fps, ""),
             TOVEK_FIELD(flipX, ""),
             TOVEK_FIELD(flipY, ""),
             TOVEK_FIELD(source, ""),
             TOVEK_FIELD(dest, ""),
             TOVEK_FIELD(frameCount, ""),
             TOVEK_FIELD(tracks, ""),
             TOVEK_FIELD(renderFrame, ""));

TOVEK_RECORD(AnimationPlayerNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(animations, ""),
             TOVEK_FIELD(animationIndex, ""),
             TOVEK_FIELD(currentFrame, ""),
             TOVEK_FIELD(ticker, ""),
             TOVEK_FIELD(reverse, R"(gui:"true")"),
             TOVEK_FIELD(autoplay, R"(gui:"true")"),
             TOVEK_FIELD(fps, ""),
             TOVEK_FIELD(defaultAnimation, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(onEvent, ""),
             TOVEK_FIELD(finishedNotified, ""),
             TOVEK_FIELD(owned, ""),
             TOVEK_FIELD(blendFrom, ""),
             TOVEK_FIELD(blendFromFrame, ""),
             TOVEK_FIELD(blendTime, ""),
             TOVEK_FIELD(blendElapsed, ""));

// userData carries the node; the ticker and time arguments are not used.
void AnimationPlayerNode_Tick(Ticker*, int64_t, void* userData) {
  auto* node = static_cast<AnimationPlayerNode*>(userData);
  if (!node || node->animations.empty()) return;
  // The play procedures keep the index inside the list; anything else is
  // left alone.
  if (node->animationIndex < 0 || node->animationIndex >= (int64_t)node->animations.size()) return;
  Animation* animation = node->animations[(size_t)node->animationIndex];
  if (!animation) return;
  // The two reverse flags cancel out: both set, or both clear, play forward.
  bool forward = node->reverse == animation->reverse;
  if (forward) {
    // Forward with start 0 and end 3 runs 0, 1, 2, 3 and then 0 again when looping; without
    // looping it stays at 3.
    if (node->currentFrame < animation->endFrame) ++node->currentFrame;
    else if (animation->loop) node->currentFrame = animation->startFrame;
  } else {
    if (node->currentFrame > animation->startFrame) --node->currentFrame;
    else if (animation->loop) node->currentFrame = animation->endFrame;
  }
  // The frame is passed relative to the start, e.g. start 10 and current 12 give 2, after the step
  // has been taken.
  if (!animation->tracks.empty()) AnimationPlayerNode_FireEvents(node, node->currentFrame - animation->startFrame);
  // The comparisons use >= and <=, so a frame already past the range also counts as the end.
  bool atEnd = forward ? node->currentFrame >= animation->endFrame : node->currentFrame <= animation->startFrame;
  // finishedNotified limits the notification to once; this procedure never clears it.
  if (animation->loop || !atEnd || node->finishedNotified) return;
  node->finishedNotified = true;
  // stop is an optional function pointer and is called only when set.
  if (node->ticker.stop) node->ticker.stop(&node->ticker);
  Notify(&node->onFinished, node, EventValue{animation->name}, node->gameContext);
}

void AnimationPlayerNode_SetAnimationByName(AnimationPlayerNode* player, std::string_view name) {
  if (!player) return;
  for (size_t i = 0; i < player->animations.size(); ++i) {
    Animation* animation = player->animations[i];
    if (!animation || animation->name != name) continue;
    player->animationIndex = (int64_t)i;
    // Rate precedence: the animation's fps, then the node's, then 12; e.g. animation 0 and node 24
    // give 24.
    float rate = animation->fps > 0 ? animation->fps : player->fps > 0 ? player->fps : 12.0f;
    // The ticker is changed only when the rate differs and setFPS is set; currentFrame is left as
    // it was.
    if (rate != player->ticker.framesPerSecond && player->ticker.setFPS) player->ticker.setFPS(&player->ticker, rate);
    return;
  }
  // Copied into a std::string because a string_view need not end in a null for "%s".
  std::string text(name);
  Log_Warning("Animation with name '%s' not found in AnimationPlayerNode", text.c_str());
}

// Firing method and audio keys comes with the animation track subsystem.
void AnimationPlayerNode_FireEvents(AnimationPlayerNode*, int64_t) {}

// Polling the ticker and blending track values come with the animation player subsystem.
void AnimationPlayerNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the sprite renderer.
void AnimationPlayerNode_Render(Node*, GameContext*) {}

// Selecting the default animation and autoplay come with the animation player subsystem.
void AnimationPlayerNode_Ready(Node*, GameContext*) {}

// Releasing the owned animations' textures comes with the resource manager.
void AnimationPlayerNode_Destroy(Node*, GameContext*) {}
