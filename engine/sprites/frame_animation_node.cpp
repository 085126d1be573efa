/*
 * Plays a list of textures one after another. A ticker, set to 12 frames per second by the
 * factory, calls FrameAnimationNode_Tick to step currentFrame between start and end. A looping
 * animation wraps; a non-looping one stops its ticker and fires onFinished once. Frames are
 * appended as a path and a texture together, so framePaths and frames stay the same length and
 * scene files can write back frames that failed to load. Both Update and Render process the ticker
 * before the current frame is drawn at the node's global transform. Destroy gives back each
 * texture reference. The registry row at the end links the factory, the size hook, the legacy
 * pivot reader and the scene-block reader and writer.
 */
#include "engine/sprites/frame_animation_node.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/base/log.h"
#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_RECORD(FrameAnimationNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(ticker, ""),
             TOVEK_FIELD(start, ""),
             TOVEK_FIELD(end, ""),
             TOVEK_FIELD(currentFrame, ""),
             TOVEK_FIELD(reverse, ""),
             TOVEK_FIELD(loop, ""),
             TOVEK_FIELD(frames, ""),
             TOVEK_FIELD(framePaths, ""),
             TOVEK_FIELD(onFinished, ""),
             TOVEK_FIELD(finishedNotified, ""));

SharedTexture* Frame_LoadTexture(ResourceManager* resources, std::string_view path) {
  if (!resources || !resources->loadTexture) return nullptr;
  SharedTexture* texture = nullptr;
  // Success needs both a true answer from the loader and a non-nil texture; a true answer with a
  // nil texture is logged and treated as a failure.
  if (resources->loadTexture(resources, path, &texture) && texture) return texture;
  Log_Error("Error adding frame. Texture file loading error: %.*s", (int)path.size(), path.data());
  return nullptr;
}

void FrameAnimationNode_AddFrame(FrameAnimationNode* node, ResourceManager* resources, std::string_view path) {
  if (!node) return;
  // A frame whose texture cannot be loaded keeps its path (and draws
  // nothing), so that the scene is written back with it.
  SharedTexture* texture = Frame_LoadTexture(resources, path);
  // The path is pushed first. If pushing the texture then fails, the path is popped again so both
  // lists keep the same length, and the reference taken by Frame_LoadTexture is released because
  // no frame holds it.
  try {
    node->framePaths.push_back(Node_CopyString(node, path));
    node->frames.push_back(texture);
  } catch (const std::bad_alloc&) {
    if (node->framePaths.size() > node->frames.size()) node->framePaths.pop_back();
    if (texture) ResourceManager_ReleaseTexture(resources, texture);
    return;
  }
  // The push above succeeded, so the list is not empty and size - 1 cannot wrap. With three
  // frames, end becomes 2.
  node->end = (int32_t)std::min<size_t>(node->frames.size() - 1, INT32_MAX);
}

// atEnd is checked after the step, so a non-looping animation finishes on the tick that reaches
// its last frame. With start 0 and end 2 going forward, the frame goes 1 to 2 and onFinished fires
// on that same tick. A looping one goes 2 to 0 instead.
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
  // Looping animations never notify. finishedNotified blocks repeat notifications until
  // read_frame_animation clears it.
  if (node->loop || !atEnd || node->finishedNotified) return;
  node->finishedNotified = true;
  // The ticker is stopped before listeners run, so a listener that starts it again is not undone
  // afterwards.
  if (node->ticker.stop) node->ticker.stop(&node->ticker);
  Notify(&node->onFinished, node, EventValue{}, node->gameContext);
}

void FrameAnimationNode_Update(Node* node, GameContext*, float) {
  auto* frames = static_cast<FrameAnimationNode*>(node);
  Ticker_Process(&frames->ticker);
}

void FrameAnimationNode_Render(Node* node, GameContext*) {
  auto* frames = static_cast<FrameAnimationNode*>(node);
  // A disabled or empty node does not process its ticker here; only Update advances it then.
  if (frames->frames.empty() || !node->enabled) return;
  Ticker_Process(&frames->ticker);
  // Node_IsAlive is checked before any field is read again, because processing may have run
  // listeners that destroyed the node.
  if (!Node_IsAlive(node) || frames->frames.empty()) return;  // a finish listener may change it
  // The unsigned cast and the modulo keep the index inside the list for any currentFrame. For
  // example, -1 with four frames becomes 4294967295 % 4 = 3.
  SharedTexture* texture = frames->frames[(uint32_t)frames->currentFrame % frames->frames.size()];
  // Unloaded frames (nil), textures without a GPU id, and a missing window draw nothing.
  if (!texture || texture->gpu.id == 0 || !IsWindowReady()) return;
  Vector2 size = SharedTexture_Size(texture);
  // The source and destination sizes are both the texture size. The pivot fraction becomes pixels:
  // pivot 0.5, 0.5 on a 64 by 32 frame gives an origin of 32, 16.
  Texture_DrawScaled(texture->gpu, WHITE, SharedTexture_SourcePosition(texture), size, node->globalPosition, size,
                     node->globalScale, Vector2{node->pivot.x * size.x, node->pivot.y * size.y},
                     node->globalRotation);
}

void FrameAnimationNode_Destroy(Node* node, GameContext* ctx) {
  auto* animation = static_cast<FrameAnimationNode*>(node);
  DestroySubject(&animation->onFinished);
  // Falls back to the node's own context when none is passed.
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  for (SharedTexture*& frame : animation->frames) {
    if (frame && resources) ResourceManager_ReleaseTexture(resources, frame);
    frame = nullptr;
  }
  animation->frames.clear();
  animation->framePaths.clear();
  // Resets end and currentFrame to match the now empty lists.
  animation->end = 0;
  animation->currentFrame = 0;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_frame_animation(Scene* scene, Node*) {
  auto* node = Kind_New<FrameAnimationNode>(scene);
  if (!node) return nullptr;
  Ticker_Init(&node->ticker);
  node->ticker.framesPerSecond = 12;
  node->ticker.secondsPerFrame = 83333333;  // one twelfth of a second
  node->ticker.callback = FrameAnimationNode_Tick;
  // Tick casts this user data back to the node.
  node->ticker.user_data = node;
  node->update = FrameAnimationNode_Update;
  node->render = FrameAnimationNode_Render;
  node->onDestroy = FrameAnimationNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  return node;
}

// The texture of frame `currentFrame` (modulo the frame count).
Vector2 frame_size(Node* node, GameContext*) {
  auto* frames = static_cast<FrameAnimationNode*>(node);
  // Gives 0, 0 for an empty list or an unloaded frame. Both the originSize hook and the legacy
  // pivot reader use this size.
  if (frames->frames.empty()) return Vector2{0, 0};
  const SharedTexture* texture = frames->frames[(uint32_t)frames->currentFrame % frames->frames.size()];
  return texture ? SharedTexture_Size(texture) : Vector2{0, 0};
}

constexpr std::string_view FRAME_ANIMATION_KEYWORDS[] = {"animationnode", "frameanimation", "animation"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "fps", "loop" and "frames".

namespace {

// Writes paths rather than textures, so frames that failed to load are kept in the file.
void write_frame_animation(Json_Writer* w, Node* base, bool* first) {
  auto* node = static_cast<FrameAnimationNode*>(base);
  Json_Key(w, "fps", first);
  Json_Float(w, node->ticker.framesPerSecond);
  Json_Key(w, "loop", first);
  sb_write_bool(w, node->loop);
  Json_Key(w, "frames", first);
  sb_write_paths(w, node, node->framePaths);
}

void read_frame_animation(Node* base, const JsonValue* record, GameContext* ctx) {
  auto* node = static_cast<FrameAnimationNode*>(base);
  // loop defaults to true and fps defaults to 12 when the record lacks them.
  node->loop = sj_bool(record, "loop", true);
  float fps = sj_float(record, "fps", 12);
  // A setFPS hook on the ticker is used when set; otherwise Ticker_SetFPS.
  if (node->ticker.setFPS) node->ticker.setFPS(&node->ticker, fps);
  else Ticker_SetFPS(&node->ticker, fps);
  // Every frame keeps its path; its texture is loaded when the context has
  // a game.
  ResourceManager* resources = SceneBlock_Resources(ctx);
  if (const JsonValue* frames = sj_arr(record, "frames")) {
    for (const JsonValue& item : *frames) {
      // Items in "frames" that are not strings are skipped.
      if (item.kind != JsonKind::String) continue;
      FrameAnimationNode_AddFrame(node, resources, SceneBlock_ResolvePath(ctx, item.String()));
    }
  }
  // Cleared so that a non-looping animation can report its end again after being read.
  node->finishedNotified = false;
  if (node->ticker.start) node->ticker.start(&node->ticker, true);
  else Ticker_Start(&node->ticker, true);
}

// Older records gave the pivot as "origin" in pixels of the first frame.
void frame_legacy_pivot(Node* node, const JsonValue* record, bool hasPivotKey, GameContext* ctx) {
  // The legacy "origin" is used only when the record has no pivot key, and an origin of 0, 0
  // leaves the pivot unchanged.
  if (hasPivotKey) return;
  Vector2 origin = sj_vec2(record, "origin", Vector2{0, 0});
  if (origin.x != 0 || origin.y != 0) sb_origin_pivot(origin, frame_size(node, ctx), &node->pivot);
}

}  // namespace

constexpr Node_KindHooks FRAME_ANIMATION_NODE_KIND{
    .factory = factory_frame_animation,
    .keywords = FRAME_ANIMATION_KEYWORDS,
    .originSize = frame_size,
    .hasPivot = true,
    .readLegacyPivot = frame_legacy_pivot,
    .writeBlock = write_frame_animation,
    .readBlock = read_frame_animation,
};
