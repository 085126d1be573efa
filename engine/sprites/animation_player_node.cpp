/*
 * Implements the AnimationPlayerNode kind. It holds a list of frame-list and sprite-sheet
 * animations and a ticker whose callback steps `currentFrame` through the current animation's
 * start..end range. Property tracks are applied on each update, and the current frame is drawn
 * through the animation's own render procedure. An animation's kind is recognised by its
 * renderFrame pointer, which creation sets to FA_RenderFrame or SSA_RenderFrame, and the player's
 * `fps` applies unless the animation has a positive rate of its own. The last part saves and reads
 * the player's scene-file block and registers the kind's hooks, including the factory that wires
 * the ticker, update, render, ready and destroy procedures.
 */
#include "engine/sprites/animation_player_node.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/base/numbers.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/ease.h"
#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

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

namespace {

// A NUL-terminated copy of the text in the given memory (the player's).
std::string_view copy_text_with_nul(std::pmr::memory_resource* memory, std::string_view text) {
  // One extra byte holds a NUL after the text. The returned view leaves it out, so its data can
  // also be read as a C string. An allocation failure comes out of `allocate` as an exception,
  // which FrameAnimation_AddFrame and SpriteSheetAnimation_LoadSheet catch as std::bad_alloc.
  char* copy = static_cast<char*>(memory->allocate(text.size() + 1, 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return std::string_view(copy, text.size());
}

int64_t range_count(const Animation* animation) {
  // end - start + 1 without overflowing on ranges read from files.
  int64_t count = 0;
  // Start 2 and end 5 give 4. An end before the start gives a count below 1, e.g. start 5 and end
  // 3 give -1. If the subtraction or the +1 overflows, as with start INT64_MIN and end 0, the
  // result saturates to the maximum when end >= start and to the minimum otherwise.
  if (__builtin_sub_overflow(animation->endFrame, animation->startFrame, &count) ||
      __builtin_add_overflow(count, 1, &count)) {
    return animation->endFrame >= animation->startFrame ? std::numeric_limits<int64_t>::max()
                                                         : std::numeric_limits<int64_t>::min();
  }
  return count;
}

// The source rectangle's flips, the last draw's rectangles, and the draw.
void draw_frame(Animation* animation, SharedTexture* texture, Rectangle source, Vector2 size, Node* node) {
  // The rectangles are stored even when nothing is drawn below, so they describe the last frame
  // asked for. A flip is stored as a negative source width or height.
  animation->source = source;
  if (animation->flipX) animation->source.width = -animation->source.width;
  if (animation->flipY) animation->source.height = -animation->source.height;
  // The destination is the node's global position, with the frame size scaled by the node's global
  // scale.
  animation->dest = Rectangle{node->globalPosition.x, node->globalPosition.y, node->globalScale.x * size.x,
                              node->globalScale.y * size.y};
  // Drawing is skipped when there is no texture, when its GPU id is 0, or before the window
  // exists.
  if (!texture || texture->gpu.id == 0 || !IsWindowReady()) return;
  // The source rectangle is offset by the texture's source position before drawing, and the pivot
  // is taken as a fraction of the frame size.
  Vector2 corner = SharedTexture_SourcePosition(texture);
  Texture_DrawScaled(texture->gpu, WHITE, Vector2{animation->source.x + corner.x, animation->source.y + corner.y},
                     Vector2{animation->source.width, animation->source.height}, node->globalPosition, size,
                     node->globalScale, Vector2{node->pivot.x * size.x, node->pivot.y * size.y},
                     node->globalRotation);
}

// Appends an animation made by the caller to `owned` and to the list.
bool adopt(AnimationPlayerNode* player, Animation* animation) {
  // The animation enters `owned` first. If the list push then fails, it is popped from `owned` so
  // both stay in step, and the result is false. On success the new animation becomes current by
  // setting the index directly, without changing the rate.
  try {
    player->owned.push_back(animation);
    player->animations.push_back(animation);
  } catch (const std::bad_alloc&) {
    if (!player->owned.empty() && player->owned.back() == animation) player->owned.pop_back();
    return false;
  }
  player->animationIndex = (int64_t)player->animations.size() - 1;
  return true;
}

// The cell of a sheet as drawing cuts it: the sheet less its margins and the
// spacing between cells, divided among the columns and rows.
Vector2 sheet_cell_size(const SpriteSheetAnimation* sheet) {
  // Example: a 256-pixel-wide sheet with margin 8, spacing 4 and 4 columns gives cells (256 - 16 -
  // 12) / 4 = 57 pixels wide. Grid sizes below 1 count as 1.
  Vector2 size = SharedTexture_Size(sheet->sheet);
  int64_t columns = std::max<int64_t>(sheet->grid[0], 1), rows = std::max<int64_t>(sheet->grid[1], 1);
  return Vector2{(size.x - 2 * (float)sheet->margin[0] - (float)(columns - 1) * (float)sheet->spacing[0]) / (float)columns,
                 (size.y - 2 * (float)sheet->margin[1] - (float)(rows - 1) * (float)sheet->spacing[1]) / (float)rows};
}

}  // namespace

void FA_RenderFrame(Animation* animation, int64_t frame, Node* node) {
  auto* a = Animation_AsFrameList(animation);
  // A frame outside the list draws nothing and leaves the stored rectangles as they were. A nil
  // texture still records zero-sized rectangles.
  if (!a || !node || frame < 0 || frame >= (int64_t)a->frames.size()) return;
  SharedTexture* texture = a->frames[(size_t)frame];
  Vector2 size = texture ? SharedTexture_Size(texture) : Vector2{0, 0};
  draw_frame(a, texture, Rectangle{0, 0, size.x, size.y}, size, node);
}

void SSA_RenderFrame(Animation* animation, int64_t frame, Node* node) {
  auto* a = Animation_AsSheet(animation);
  if (!a || !node || !a->sheet) return;
  int64_t cell = frame;
  // With a cell list, the frame is clamped into the list and picks a cell from it. Without one,
  // the frame is the cell number itself.
  if (!a->cells.empty()) {
    cell = a->cells[(size_t)std::clamp<int64_t>(frame, 0, (int64_t)a->cells.size() - 1)];
  }
  int64_t columns = std::max<int64_t>(a->grid[0], 1);
  float marginX = (float)a->margin[0], marginY = (float)a->margin[1];
  float spacingX = (float)a->spacing[0], spacingY = (float)a->spacing[1];
  Vector2 size = sheet_cell_size(a);
  // Cells run row by row. With 4 columns, cell 6 is column 2 of row 1; with 57-pixel cells,
  // spacing 4 and margin 8, its left edge is 2 * (57 + 4) + 8 = 130.
  int64_t column = cell % columns, row = cell / columns;
  Rectangle source{(float)column * (size.x + spacingX) + marginX, (float)row * (size.y + spacingY) + marginY, size.x,
                   size.y};
  draw_frame(a, a->sheet, source, size, node);
}

// Both kinds count the frames of the start..end range, not the frames or cells available;
// Animation_SourceCount gives those.
int64_t FA_FrameCount(Animation* animation) { return animation ? range_count(animation) : 0; }
int64_t SSA_FrameCount(Animation* animation) { return animation ? range_count(animation) : 0; }

// The copy goes into the memory resource the animation's track vector was built with, so it lives
// as long as that memory.
std::string_view Animation_CopyText(Animation* animation, std::string_view text) {
  return copy_text_with_nul(animation->tracks.get_allocator().resource(), text);
}

// The kind is recognised by the render procedure alone; a record with any other renderFrame is
// neither a frame list nor a sheet.
FrameAnimation* Animation_AsFrameList(Animation* animation) {
  return animation && animation->renderFrame == FA_RenderFrame ? static_cast<FrameAnimation*>(animation) : nullptr;
}

SpriteSheetAnimation* Animation_AsSheet(Animation* animation) {
  return animation && animation->renderFrame == SSA_RenderFrame ? static_cast<SpriteSheetAnimation*>(animation)
                                                                 : nullptr;
}

// A frame list gives its number of frames. A sheet gives the length of its cell list, or
// columns*rows when it has none, saturating on overflow. Any other animation gives its range
// length.
int64_t Animation_SourceCount(Animation* animation) {
  if (!animation) return 0;
  if (FrameAnimation* list = Animation_AsFrameList(animation)) return (int64_t)list->frames.size();
  if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    if (!sheet->cells.empty()) return (int64_t)sheet->cells.size();
    int64_t cells = 0;
    if (__builtin_mul_overflow(std::max<int64_t>(sheet->grid[0], 1), std::max<int64_t>(sheet->grid[1], 1), &cells)) {
      return std::numeric_limits<int64_t>::max();
    }
    return cells;
  }
  return range_count(animation);
}

void FrameAnimation_AddFrame(FrameAnimation* animation, ResourceManager* resources, std::string_view path) {
  if (!animation) return;
  int64_t oldCount = (int64_t)animation->frames.size();
  // A frame whose texture cannot be loaded keeps its path and its place.
  SharedTexture* texture = Frame_LoadTexture(resources, path);
  try {
    // The path is stored even when the texture is nil, so saving keeps the frame.
    animation->framePaths.push_back(Animation_CopyText(animation, path));
    animation->frames.push_back(texture);
  } catch (const std::bad_alloc&) {
    // On failure, a path pushed without its frame is taken back and the new reference released,
    // which leaves both lists as they were.
    if (animation->framePaths.size() > animation->frames.size()) animation->framePaths.pop_back();
    if (texture) ResourceManager_ReleaseTexture(resources, texture);
    return;
  }
  // The range grows to the new frame only when it already reached the old last frame. With 3
  // frames and end 2 the end becomes 3; with end 1 it stays. An empty list with a non-negative end
  // gives end 0.
  if (animation->endFrame >= oldCount - 1) animation->endFrame = oldCount;
}

void SpriteSheetAnimation_LoadSheet(SpriteSheetAnimation* animation, ResourceManager* resources, std::string_view path) {
  if (!animation) return;
  try {
    // The path is saved before the texture loads, and an empty path is saved too, while any sheet
    // already shown stays in place.
    animation->sheetPath = Animation_CopyText(animation, path);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The path stays whether or not the texture loads (the resource manager
  // reports a missing file); a sheet already shown stays until one does.
  if (path.empty() || !resources || !resources->loadTexture) return;
  SharedTexture* texture = nullptr;
  if (!resources->loadTexture(resources, path, &texture) || !texture) return;
  if (animation->sheet) ResourceManager_ReleaseTexture(resources, animation->sheet);
  animation->sheet = texture;
}

void AnimationPlayerNode_AddAnimation(AnimationPlayerNode* player, Animation* animation) {
  if (!player || !animation) return;
  // This call cannot list the same record twice. An animation added here is not put in `owned`, so
  // the player never releases its textures. It becomes current without the rate being changed.
  if (std::find(player->animations.begin(), player->animations.end(), animation) != player->animations.end()) {
    Log_Warning("Animation is already in the animations collection for this AnimationPlayerNode");
    return;
  }
  try {
    player->animations.push_back(animation);
  } catch (const std::bad_alloc&) {
    Log_Error("Error appending animation to AnimationPlayerNode: Out_Of_Memory");
    return;
  }
  player->animationIndex = (int64_t)player->animations.size() - 1;
}

FrameAnimation* AnimationPlayerNode_AddFrameAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                      std::string_view name, std::span<const std::string_view> paths,
                                                      bool loop) {
  if (!player) return nullptr;
  if (name.empty()) {
    Log_Error("Cannot create animation without name");
    return nullptr;
  }
  // The record lives in the player's node memory and takes the player's allocator for its vectors.
  void* memory = Node_Alloc(player, sizeof(FrameAnimation), alignof(FrameAnimation));
  if (!memory) return nullptr;
  auto* animation = new (memory) FrameAnimation(&player->allocator);
  animation->name = Node_CopyString(player, name);
  animation->loop = loop;
  // An fps of 0 means the player's rate applies; see effective_rate.
  animation->fps = 0;
  animation->frameCount = FA_FrameCount;
  animation->renderFrame = FA_RenderFrame;
  animation->addFrame = FrameAnimation_AddFrame;
  // Each path becomes a frame even when it does not load, and the range follows the frames as they
  // are added.
  for (std::string_view path : paths) FrameAnimation_AddFrame(animation, resources, path);
  // adopt puts the new animation in `owned` and makes it current; a failed adopt returns nil.
  return adopt(player, animation) ? animation : nullptr;
}

SpriteSheetAnimation* AnimationPlayerNode_AddSheetAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                            std::string_view name, std::string_view sheetPath,
                                                            int64_t columns, int64_t rows, int64_t startFrame,
                                                            int64_t endFrame, bool loop) {
  if (!player) return nullptr;
  if (name.empty()) {
    Log_Error("Cannot create animation without name");
    return nullptr;
  }
  void* memory = Node_Alloc(player, sizeof(SpriteSheetAnimation), alignof(SpriteSheetAnimation));
  if (!memory) return nullptr;
  auto* animation = new (memory) SpriteSheetAnimation(&player->allocator);
  animation->name = Node_CopyString(player, name);
  animation->loop = loop;
  animation->fps = 0;
  // The range is stored as given and is not checked against the sheet here. Columns and rows below
  // 1 become 1.
  animation->startFrame = startFrame;
  animation->endFrame = endFrame;
  animation->grid[0] = std::max<int64_t>(columns, 1);
  animation->grid[1] = std::max<int64_t>(rows, 1);
  animation->frameCount = SSA_FrameCount;
  animation->renderFrame = SSA_RenderFrame;
  animation->loadSheet = SpriteSheetAnimation_LoadSheet;
  // Without a sheet path there is no texture, and SSA_RenderFrame draws nothing.
  if (!sheetPath.empty()) SpriteSheetAnimation_LoadSheet(animation, resources, sheetPath);
  return adopt(player, animation) ? animation : nullptr;
}

Animation* AnimationPlayerNode_GetAnimation(AnimationPlayerNode* player) {
  // The result is nil when the index is outside the list, and a list entry can itself be nil.
  if (!player || player->animationIndex < 0 || player->animationIndex >= (int64_t)player->animations.size()) {
    return nullptr;
  }
  return player->animations[(size_t)player->animationIndex];
}

void AnimationPlayerNode_RefreshRate(AnimationPlayerNode* player) {
  if (!player) return;
  // The player's own rate is kept at 0.1 or above, NaN included, before it is used.
  if (!(player->fps >= 0.1f)) player->fps = 0.1f;  // NaN too
  Animation* current = AnimationPlayerNode_GetAnimation(player);
  // A positive animation rate overrides the player's. The ticker is told only when the rate
  // differs, through its setFPS hook when it has one.
  float rate = current && current->fps > 0 ? current->fps : player->fps;
  if (rate == player->ticker.framesPerSecond) return;
  if (player->ticker.setFPS) player->ticker.setFPS(&player->ticker, rate);
  else Ticker_SetFPS(&player->ticker, rate);
}

Property_Track* Animation_AddTrack(AnimationPlayerNode* player, Animation* animation, std::string_view target,
                                   std::string_view property) {
  if (!player || !animation) return nullptr;
  // An existing track with the same target and property is returned instead of a second one, so
  // keys read or copied for it join that track.
  for (Property_Track& track : animation->tracks) {
    if (track.target == target && track.property == property) return &track;
  }
  try {
    // New tracks use the player's allocator and start as property tracks.
    Property_Track& track = animation->tracks.emplace_back(&player->allocator);
    track.target = Node_CopyString(player, target);
    track.property = Node_CopyString(player, property);
    track.kind = Track_Kind::Property;
    return &track;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// This is the ticker callback; userData is the player that the factory registered.
void AnimationPlayerNode_Tick(Ticker*, int64_t, void* userData) {
  auto* node = static_cast<AnimationPlayerNode*>(userData);
  if (!node || node->animations.empty()) return;
  // The play procedures keep the index inside the list; anything else is
  // left alone.
  if (node->animationIndex < 0 || node->animationIndex >= (int64_t)node->animations.size()) return;
  Animation* animation = node->animations[(size_t)node->animationIndex];
  if (!animation) return;
  // The player's and the animation's reverse flags cancel out, so having both set plays forward.
  bool forward = node->reverse == animation->reverse;
  // Each tick steps one frame toward the far end of the range. At that end, a looping animation
  // wraps to the other end and any other animation holds its last frame.
  if (forward) {
    if (node->currentFrame < animation->endFrame) ++node->currentFrame;
    else if (animation->loop) node->currentFrame = animation->startFrame;
  } else {
    if (node->currentFrame > animation->startFrame) --node->currentFrame;
    else if (animation->loop) node->currentFrame = animation->endFrame;
  }
  if (!animation->tracks.empty()) {
    // Keys fire with the frame counted from the range start. A key's script can free the node, so
    // nothing else touches the node after that.
    AnimationPlayerNode_FireEvents(node, node->currentFrame - animation->startFrame);
    if (!Node_IsAlive(node)) return;
  }
  // A non-looping animation reports finishing once: the ticker is stopped and onFinished gets the
  // name, and finishedNotified stays set until AnimationPlayerNode_Start clears it. With range
  // 2..4 played forward, the tick that reaches frame 4 reports; a one-frame range reports on its
  // first tick.
  bool atEnd = forward ? node->currentFrame >= animation->endFrame : node->currentFrame <= animation->startFrame;
  if (animation->loop || !atEnd || node->finishedNotified) return;
  node->finishedNotified = true;
  if (node->ticker.stop) node->ticker.stop(&node->ticker);
  Notify(&node->onFinished, node, EventValue{animation->name}, node->gameContext);
}

void AnimationPlayerNode_SetAnimationByName(AnimationPlayerNode* player, std::string_view name) {
  if (!player) return;
  // The first animation with the name becomes current through
  // AnimationPlayerNode_SetAnimationIndex, which also applies its rate. An unknown name only logs
  // a warning.
  for (size_t i = 0; i < player->animations.size(); ++i) {
    Animation* animation = player->animations[i];
    if (!animation || animation->name != name) continue;
    AnimationPlayerNode_SetAnimationIndex(player, (int64_t)i);
    return;
  }
  std::string text(name);
  Log_Warning("Animation with name '%s' not found in AnimationPlayerNode", text.c_str());
}

namespace {

// The rate is the animation's positive rate first, then the player's, then 12 frames per second.
float effective_rate(const AnimationPlayerNode* player, const Animation* animation) {
  if (animation && animation->fps > 0) return animation->fps;
  return player->fps > 0 ? player->fps : 12.0f;
}

// The ticker's setFPS hook is preferred, and an unchanged rate makes no call.
void apply_rate(AnimationPlayerNode* player, float rate) {
  if (rate == player->ticker.framesPerSecond) return;
  if (player->ticker.setFPS) player->ticker.setFPS(&player->ticker, rate);
  else Ticker_SetFPS(&player->ticker, rate);
}

// Uses the same cancelling rule as AnimationPlayerNode_Tick.
bool is_forward(const AnimationPlayerNode* player, const Animation* animation) {
  return player->reverse == animation->reverse;
}

}  // namespace

void AnimationPlayerNode_SetAnimationIndex(AnimationPlayerNode* player, int64_t index) {
  if (!player || player->animations.empty()) return;
  // The index is clamped into the list, e.g. 10 with 3 animations selects index 2, and an empty
  // list changes nothing. currentFrame is not touched, so callers place it.
  player->animationIndex = std::clamp<int64_t>(index, 0, (int64_t)player->animations.size() - 1);
  apply_rate(player, effective_rate(player, AnimationPlayerNode_GetAnimation(player)));
}

std::string_view AnimationPlayerNode_GetAnimationName(AnimationPlayerNode* player) {
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  return animation ? animation->name : std::string_view{};
}

void AnimationPlayerNode_Start(AnimationPlayerNode* player) {
  if (!player) return;
  // Clearing finishedNotified lets the next end of a non-looping animation report again.
  player->finishedNotified = false;
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  apply_rate(player, effective_rate(player, animation));
  if (animation) {
    bool forward = is_forward(player, animation);
    // Playing starts at the start frame going forward, or at the end frame in reverse. The first
    // frame's keys fire here because ticks fire keys only after stepping.
    player->currentFrame = forward ? animation->startFrame : animation->endFrame;
    if (!animation->tracks.empty()) {
      AnimationPlayerNode_FireEvents(player, forward ? 0 : animation->endFrame - animation->startFrame);
      if (!Node_IsAlive(player)) return;
    }
  }
  // The ticker starts only after the first keys have fired and the player has survived them,
  // through its start hook when it has one.
  if (player->ticker.start) player->ticker.start(&player->ticker, true);
  else Ticker_Start(&player->ticker, true);
}

void AnimationPlayerNode_Play(AnimationPlayerNode* player, std::string_view name, float blendTime) {
  if (!player) return;
  Animation* before = AnimationPlayerNode_GetAnimation(player);
  // The old offset is taken before the switch, because selecting by name changes the current
  // animation.
  float beforeOffset = before ? (float)(player->currentFrame - before->startFrame) : 0;
  if (!name.empty()) AnimationPlayerNode_SetAnimationByName(player, name);
  player->blendFrom = nullptr;
  Animation* now = AnimationPlayerNode_GetAnimation(player);
  // Blending from the previous animation is set up only for a positive blend time, a different
  // animation and a previous animation with tracks. An unknown name keeps the current animation,
  // which then just restarts without blending.
  if (blendTime > 0 && before && before != now && !before->tracks.empty()) {
    player->blendFrom = before;
    player->blendFromFrame = beforeOffset;
    player->blendTime = blendTime;
    player->blendElapsed = 0;
  }
  AnimationPlayerNode_Start(player);
}

void AnimationPlayerNode_Stop(AnimationPlayerNode* player) {
  // Stop, Pause, Resume and Reset call the Ticker_ functions directly, not the ticker's hooks.
  if (player) Ticker_Stop(&player->ticker);
}

void AnimationPlayerNode_Pause(AnimationPlayerNode* player) {
  if (player) Ticker_Pause(&player->ticker);
}

void AnimationPlayerNode_Resume(AnimationPlayerNode* player) {
  if (player) Ticker_Resume(&player->ticker);
}

void AnimationPlayerNode_Reset(AnimationPlayerNode* player) {
  if (player) Ticker_Reset(&player->ticker);
}

void AnimationPlayerNode_SetFps(AnimationPlayerNode* player, float fps) {
  if (!player) return;
  player->fps = fps;
  // The new rate goes through AnimationPlayerNode_RefreshRate, which keeps the player's rate at
  // 0.1 or above.
  AnimationPlayerNode_RefreshRate(player);
}

std::string_view AnimationPlayerNode_UniqueAnimationName(AnimationPlayerNode* player, std::string_view base,
                                                         std::pmr::memory_resource* memory) {
  // A null player has no names, so the base is returned unchanged.
  auto taken = [&](std::string_view name) {
    if (!player) return false;
    for (Animation* animation : player->animations) {
      if (animation && animation->name == name) return true;
    }
    return false;
  };
  std::string name(base);
  // Suffixes count from 2: if "walk" is taken the result is "walk_2", then "walk_3", and so on
  // while each is taken. The result is copied into the given memory, which has to outlive its use.
  for (int64_t n = 2; taken(name); ++n) name = std::string(base) + "_" + std::to_string(n);
  return copy_text_with_nul(memory, name);
}

void Animation_SetRange(Animation* animation, int64_t start, int64_t end) {
  if (!animation) return;
  // With n source frames the range is clamped to 0..n-1 and the end kept at or after the start.
  // With n = 5, a range of 3..1 becomes 3..3 and -3..9 becomes 0..4. With no frames the range is
  // 0..0.
  int64_t n = Animation_SourceCount(animation);
  if (n <= 0) {
    animation->startFrame = animation->endFrame = 0;
    return;
  }
  animation->startFrame = std::clamp<int64_t>(start, 0, n - 1);
  animation->endFrame = std::clamp<int64_t>(end, animation->startFrame, n - 1);
}

int64_t Animation_Length(Animation* animation) {
  if (!animation) return 1;
  // The length covers the frame count and every track key, and is at least 1: a 4-frame range with
  // a key at frame 9 gives 10.
  int64_t length = animation->frameCount ? animation->frameCount(animation) : 0;
  for (const Property_Track& track : animation->tracks) {
    for (const Track_Key& key : track.keys) {
      length = std::max<int64_t>(length, Float_ToInt64Saturated(key.frame) + 1);
    }
  }
  return std::max<int64_t>(length, 1);
}

void SpriteSheetAnimation_SetCells(SpriteSheetAnimation* animation, std::span<const int64_t> cells) {
  if (!animation) return;
  try {
    // On an allocation failure the function returns before the range changes.
    animation->cells.assign(cells.begin(), cells.end());
  } catch (const std::bad_alloc&) {
    return;
  }
  // A non-empty list makes the range cover all of it. An empty list means the natural grid order
  // and leaves the range alone.
  if (!cells.empty()) {
    animation->startFrame = 0;
    animation->endFrame = (int64_t)cells.size() - 1;
  }
}

void AnimationPlayerNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* player = static_cast<AnimationPlayerNode*>(node);
  // Processing the ticker may step frames through AnimationPlayerNode_Tick and fire keys.
  if (player->ticker.process) player->ticker.process(&player->ticker);
  else Ticker_Process(&player->ticker);
  if (!Node_IsAlive(player)) return;  // a script of a fired key freed it
  if (player->blendFrom) {
    // dt is added on each update, and the blend ends once the elapsed time reaches blendTime.
    player->blendElapsed += dt;
    if (player->blendElapsed >= player->blendTime) player->blendFrom = nullptr;
  }
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  if (animation && !animation->tracks.empty()) {
    // Tracks are applied on every update, at the frame offset from the range start, not only when
    // the frame changes.
    AnimationPlayerNode_ApplyTracks(player, ctx, (float)(player->currentFrame - animation->startFrame));
  }
}

void AnimationPlayerNode_Render(Node* node, GameContext*) {
  auto* player = static_cast<AnimationPlayerNode*>(node);
  Animation* animation = AnimationPlayerNode_GetAnimation(player);
  // Drawing goes through the animation's own render procedure, which receives the player as the
  // node to draw at.
  if (animation && animation->renderFrame) animation->renderFrame(animation, player->currentFrame, player);
}

void AnimationPlayerNode_Ready(Node* node, GameContext*) {
  auto* player = static_cast<AnimationPlayerNode*>(node);
  // Each matching entry is selected in turn, so the last animation with the default name ends up
  // current.
  if (!player->defaultAnimation.empty()) {
    for (size_t i = 0; i < player->animations.size(); ++i) {
      Animation* animation = player->animations[i];
      if (animation && animation->name == player->defaultAnimation) {
        AnimationPlayerNode_SetAnimationIndex(player, (int64_t)i);
      }
    }
  }
  // Once the player is ready, autoplay starts the current animation from its first frame, provided
  // there are any animations.
  if (player->autoplay && !player->animations.empty()) AnimationPlayerNode_Start(player);
}

void AnimationPlayerNode_Destroy(Node* node, GameContext* ctx) {
  auto* player = static_cast<AnimationPlayerNode*>(node);
  DestroySubject(&player->onFinished);
  DestroySubject(&player->onEvent);
  player->blendFrom = nullptr;
  // Resources come from the given context, or from the node's own context when none is given.
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  auto release = [&](SharedTexture*& texture) {
    if (texture && resources) ResourceManager_ReleaseTexture(resources, texture);
    texture = nullptr;
  };
  // Textures are released only for animations the player made; added animations keep theirs. Each
  // pointer is set to nil after its release.
  for (Animation* animation : player->owned) {
    if (FrameAnimation* list = Animation_AsFrameList(animation)) {
      for (SharedTexture*& frame : list->frames) release(frame);
    } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
      release(sheet->sheet);
    }
  }
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_animation_player(Scene* scene, Node*) {
  auto* node = Kind_New<AnimationPlayerNode>(scene, "AnimationPlayer");
  if (!node) return nullptr;
  Ticker_Init(&node->ticker);
  node->ticker.framesPerSecond = 1;
  node->ticker.secondsPerFrame = 1000000000;
  node->fps = 12;
  // setFPS then brings the ticker to 12, matching `fps`, so AnimationPlayerNode_RefreshRate makes
  // no call until a rate differs.
  node->ticker.setFPS(&node->ticker, 12);
  // Ticks arrive in AnimationPlayerNode_Tick with the player as userData.
  node->ticker.setCallback(&node->ticker, AnimationPlayerNode_Tick, node);
  node->update = AnimationPlayerNode_Update;
  node->render = AnimationPlayerNode_Render;
  node->ready = AnimationPlayerNode_Ready;
  node->onDestroy = AnimationPlayerNode_Destroy;
  // These are the subjects for finishing and for key events; AnimationPlayerNode_Destroy tears
  // both down.
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onEvent, node, "animation_event");
  return node;
}

// The current frame of a frame-list animation, or a sheet's cell.
Vector2 player_size(Node* node, GameContext*) {
  auto* player = static_cast<AnimationPlayerNode*>(node);
  Animation* current = AnimationPlayerNode_GetAnimation(player);
  if (FrameAnimation* list = Animation_AsFrameList(current)) {
    if (list->frames.empty()) return Vector2{0, 0};
    // The player's frame is clamped into the list, so a frame past the end is sized by the last
    // one.
    int64_t frame = std::clamp<int64_t>(player->currentFrame, 0, (int64_t)list->frames.size() - 1);
    const SharedTexture* texture = list->frames[(size_t)frame];
    return texture ? SharedTexture_Size(texture) : Vector2{0, 0};
  }
  // A sheet without a texture has no size.
  if (SpriteSheetAnimation* sheet = Animation_AsSheet(current); sheet && sheet->sheet) return sheet_cell_size(sheet);
  return Vector2{0, 0};
}

constexpr std::string_view ANIMATION_PLAYER_KEYWORDS[] = {"animationplayer"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "fps", "animation", "default_animation" and the "animations" with their
// tracks.

namespace {

void write_curve_number(Json_Writer* w, float value) {
  char buffer[32];
  // %.4g keeps four significant digits, e.g. 0.123456 is written as 0.1235.
  std::snprintf(buffer, sizeof buffer, "%.4g", (double)value);
  w->builder.append(buffer);
}

// A key is one array. A property key is [frame, values..., ease, [c0, c1, c2, c3]], and a method
// or audio key is [frame, text, arg]. The reader tells them apart by whether the second item is a
// string.
void write_key(Json_Writer* w, const Property_Track& track, const Track_Key& key) {
  w->builder.push_back('[');
  Json_Float(w, key.frame);
  if (track.kind == Track_Kind::Property) {
    for (float value : key.value) {
      w->builder.append(", ");
      Json_Float(w, value);
    }
    // The ease is written whenever a curve follows, even a linear ease, so the curve always sits
    // at the position where the reader looks for it. An ease outside the name table is written as
    // "linear".
    if (key.ease != Ease::Linear || key.hasCurve) {
      w->builder.append(", ");
      size_t ease = (size_t)key.ease;
      Json_String(w, ease < (size_t)EASE_COUNT ? EASE_NAMES[ease] : "linear");
    }
    if (key.hasCurve) {
      w->builder.append(", [");
      for (int i = 0; i < 4; ++i) {
        if (i > 0) w->builder.append(", ");
        write_curve_number(w, key.curve[i]);
      }
      w->builder.push_back(']');
    }
  } else {
    w->builder.append(", ");
    Json_String(w, key.text);
    // The argument is left out when it is empty.
    if (!key.arg.empty()) {
      w->builder.append(", ");
      Json_String(w, key.arg);
    }
  }
  w->builder.push_back(']');
}

void write_track(Json_Writer* w, const Property_Track& track) {
  w->builder.append("{\"target\": ");
  Json_String(w, track.target);
  sb_inline_key(w, "property");
  Json_String(w, track.property);
  // Property tracks leave out "kind", and the reader treats a missing kind as a property track.
  if (track.kind == Track_Kind::Method || track.kind == Track_Kind::Audio) {
    sb_inline_key(w, "kind");
    Json_String(w, track.kind == Track_Kind::Method ? "method" : "audio");
  }
  sb_inline_key(w, "keys");
  w->builder.push_back('[');
  for (size_t i = 0; i < track.keys.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    write_key(w, track, track.keys[i]);
  }
  w->builder.append("]}");
}

void write_animation(Json_Writer* w, Node* player, Animation* animation) {
  w->builder.append("{\"name\": ");
  Json_String(w, animation->name);
  sb_inline_key(w, "loop");
  sb_write_bool(w, animation->loop);
  sb_inline_key(w, "flip_x");
  sb_write_bool(w, animation->flipX);
  sb_inline_key(w, "flip_y");
  sb_write_bool(w, animation->flipY);
  // reverse and fps are written only when set; the reader defaults them to false and 0.
  if (animation->reverse) {
    sb_inline_key(w, "reverse");
    sb_write_bool(w, true);
  }
  if (animation->fps > 0) {
    sb_inline_key(w, "fps");
    Json_Float(w, animation->fps);
  }
  if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    sb_inline_key(w, "sheet");
    // The sheet path is written relative to the assets through asset_rel, and an empty path stays
    // empty.
    Json_String(w, sheet->sheetPath.empty() ? std::string() : asset_rel(player, sheet->sheetPath));
    sb_inline_key(w, "grid");
    sb_write_int_pair(w, sheet->grid);
    sb_inline_key(w, "start");
    sb_write_int(w, sheet->startFrame);
    sb_inline_key(w, "end");
    sb_write_int(w, sheet->endFrame);
    // Zero margins and zero spacing are left out; the reader defaults both to 0.
    if (sheet->margin[0] != 0 || sheet->margin[1] != 0) {
      sb_inline_key(w, "margin");
      sb_write_int_pair(w, sheet->margin);
    }
    if (sheet->spacing[0] != 0 || sheet->spacing[1] != 0) {
      sb_inline_key(w, "spacing");
      sb_write_int_pair(w, sheet->spacing);
    }
    if (!sheet->cells.empty()) {
      sb_inline_key(w, "cells");
      w->builder.push_back('[');
      for (size_t i = 0; i < sheet->cells.size(); ++i) {
        if (i > 0) w->builder.append(", ");
        sb_write_int(w, sheet->cells[i]);
      }
      w->builder.push_back(']');
    }
  } else if (FrameAnimation* list = Animation_AsFrameList(animation)) {
    int64_t count = (int64_t)list->framePaths.size();
    // The range is written only when it is not the whole list 0..count-1, counting stored paths.
    // Without it, the reader keeps whatever range its frame additions leave.
    if (list->startFrame != 0 || count != list->endFrame + 1) {
      sb_inline_key(w, "start");
      sb_write_int(w, list->startFrame);
      sb_inline_key(w, "end");
      sb_write_int(w, list->endFrame);
    }
    sb_inline_key(w, "frames");
    sb_write_paths(w, player, list->framePaths);
  }
  if (!animation->tracks.empty()) {
    sb_inline_key(w, "tracks");
    w->builder.push_back('[');
    for (size_t i = 0; i < animation->tracks.size(); ++i) {
      if (i > 0) w->builder.append(", ");
      write_track(w, animation->tracks[i]);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back('}');
}

void write_animation_player(Json_Writer* w, Node* base, bool* first) {
  auto* node = static_cast<AnimationPlayerNode*>(base);
  Json_Key(w, "fps", first);
  Json_Float(w, node->fps);
  Json_Key(w, "animation", first);
  // The current name is written empty when there is no current animation.
  Animation* current = node->animations.empty() ? nullptr : AnimationPlayerNode_GetAnimation(node);
  Json_String(w, current ? current->name : std::string_view());
  if (!node->defaultAnimation.empty()) {
    Json_Key(w, "default_animation", first);
    Json_String(w, node->defaultAnimation);
  }
  Json_Key(w, "animations", first);
  w->builder.push_back('[');
  ++w->depth;
  bool any = false;
  // Nil entries are skipped. A comma goes before every animation after the first, and each
  // animation sits on its own line one level deeper.
  for (Animation* animation : node->animations) {
    if (!animation) continue;
    if (any) w->builder.push_back(',');
    any = true;
    Json_NewLine(w);
    write_animation(w, node, animation);
  }
  --w->depth;
  if (any) Json_NewLine(w);
  w->builder.push_back(']');
}

// Reading.

void read_tracks(AnimationPlayerNode* node, Animation* animation, const JsonValue* object) {
  const JsonValue* tracks = sj_arr(object, "tracks");
  if (!tracks) return;
  for (const JsonValue& item : *tracks) {
    if (item.kind != JsonKind::Object) continue;
    // A missing target defaults to "." and a missing property to empty. Tracks with the same
    // target and property merge through Animation_AddTrack.
    Property_Track* track =
        Animation_AddTrack(node, animation, sj_string(&item, "target", "."), sj_string(&item, "property", ""));
    if (!track) continue;
    std::string_view kind = sj_string(&item, "kind", "");
    if (kind == "audio") track->kind = Track_Kind::Audio;
    else if (kind == "method") track->kind = Track_Kind::Method;
    const JsonValue* keys = sj_arr(&item, "keys");
    if (!keys) continue;
    for (const JsonValue& entry : *keys) {
      // A key has to be an array of at least two items. A non-string second item makes a property
      // key: items 1 to 4 are values, followed by an optional ease name and an optional curve of
      // exactly four numbers.
      if (entry.kind != JsonKind::Array || entry.count < 2) continue;
      Track_Key key;
      key.frame = Float_Narrow(sb_number_at(&entry, 0));
      const JsonValue* items = entry.Items();
      if (items[1].kind != JsonKind::String) {
        for (uint32_t i = 0; i < 4; ++i) key.value[i] = Float_Narrow(sb_number_at(&entry, i + 1));
        if (entry.count > 5 && items[5].kind == JsonKind::String) key.ease = Ease_Parse(items[5].String());
        if (entry.count > 6 && items[6].kind == JsonKind::Array && items[6].count == 4) {
          for (uint32_t i = 0; i < 4; ++i) key.curve[i] = Float_Narrow(sb_number_at(&items[6], i));
          key.hasCurve = true;
        }
      } else {
        // Otherwise the second item is the method or audio text, with an optional string argument
        // as the third; both are copied into the player's memory.
        key.text = Node_CopyString(node, items[1].String());
        if (entry.count > 2 && items[2].kind == JsonKind::String) key.arg = Node_CopyString(node, items[2].String());
      }
      try {
        track->keys.push_back(key);
      } catch (const std::bad_alloc&) {
        // An allocation failure ends reading for all remaining tracks of this animation.
        return;
      }
    }
  }
}

Animation* read_sheet_animation(AnimationPlayerNode* node, GameContext* ctx, std::string_view name, bool loop,
                                const JsonValue* object) {
  static const int64_t one[2] = {1, 1};
  static const int64_t zero[2] = {0, 0};
  int64_t grid[2];
  // The grid defaults to 1 by 1 and the range to 0..0, and the sheet loads during creation.
  sb_int_pair(object, "grid", one, grid);
  std::string_view sheetPath = SceneBlock_ResolvePath(ctx, sj_string(object, "sheet", ""));
  int64_t start = sj_int(object, "start", 0), end = sj_int(object, "end", 0);
  SpriteSheetAnimation* sheet = AnimationPlayerNode_AddSheetAnimation(node, SceneBlock_Resources(ctx), name, sheetPath,
                                                                      grid[0], grid[1], start, end, loop);
  if (!sheet) return nullptr;
  sb_int_pair(object, "margin", zero, sheet->margin);
  sb_int_pair(object, "spacing", zero, sheet->spacing);
  // Non-numeric cells are skipped. A non-empty list makes the range cover the whole list,
  // replacing any start and end read above.
  if (const JsonValue* cells = sj_arr(object, "cells")) {
    try {
      sheet->cells.clear();
      for (const JsonValue& cell : *cells) {
        if (cell.IsNumber()) sheet->cells.push_back(sj_int_of(&cell, 0));
      }
    } catch (const std::bad_alloc&) {
    }
    if (!sheet->cells.empty()) {
      sheet->startFrame = 0;
      sheet->endFrame = (int64_t)sheet->cells.size() - 1;
    }
  }
  return sheet;
}

Animation* read_frame_list_animation(AnimationPlayerNode* node, GameContext* ctx, std::string_view name, bool loop,
                                     const JsonValue* object) {
  // The resolved paths are held in temporary memory, and each frame copies its path during
  // creation.
  std::pmr::vector<std::string_view> paths(Temp_Allocator());
  if (const JsonValue* frames = sj_arr(object, "frames")) {
    for (const JsonValue& item : *frames) {
      if (item.kind == JsonKind::String) paths.push_back(SceneBlock_ResolvePath(ctx, item.String()));
    }
  }
  FrameAnimation* list = AnimationPlayerNode_AddFrameAnimation(node, SceneBlock_Resources(ctx), name, paths, loop);
  if (!list) return nullptr;
  // Without start or end, the range stays as the frame additions left it. When either is given,
  // end defaults to the last frame and both are clamped: 5 frames with start 3 alone give 3..4,
  // and no frames give 0..0.
  if (sj_obj_has(object, "start") || sj_obj_has(object, "end")) {
    int64_t n = Animation_SourceCount(list);
    int64_t start = sj_int(object, "start", 0);
    int64_t end = sj_int(object, "end", n - 1);
    if (n < 1) {
      list->startFrame = 0;
      list->endFrame = 0;
    } else {
      list->startFrame = std::clamp<int64_t>(start, 0, n - 1);
      list->endFrame = std::clamp<int64_t>(end, list->startFrame, n - 1);
    }
  }
  return list;
}

void read_animation_player(Node* base, const JsonValue* record, GameContext* ctx) {
  auto* node = static_cast<AnimationPlayerNode*>(base);
  if (const JsonValue* animations = sj_arr(record, "animations")) {
    for (const JsonValue& item : *animations) {
      if (item.kind != JsonKind::Object) continue;
      // Every animation needs a name; an empty one takes the default name.
      std::string_view name = sj_string(&item, "name", "animation");
      if (name.empty()) name = "animation";
      bool loop = sj_bool(&item, "loop", true);
      std::string_view sheetPath = sj_string(&item, "sheet", "");
      // A non-empty sheet path or any grid key makes a sheet animation; anything else becomes a
      // frame list.
      bool isSheet = !sheetPath.empty() || sj_obj_has(&item, "grid");
      Animation* animation = isSheet ? read_sheet_animation(node, ctx, name, loop, &item)
                                     : read_frame_list_animation(node, ctx, name, loop, &item);
      if (!animation) continue;
      // These settings are read after creation because the creation calls take only the name, the
      // loop flag and the sources.
      animation->reverse = sj_bool(&item, "reverse", false);
      animation->fps = sj_float(&item, "fps", 0);
      animation->flipX = sj_bool(&item, "flip_x", false);
      animation->flipY = sj_bool(&item, "flip_y", false);
      read_tracks(node, animation, &item);
    }
  }
  // The player's fps defaults to 12 and is floored by AnimationPlayerNode_RefreshRate.
  node->fps = sj_float(record, "fps", 12);
  AnimationPlayerNode_RefreshRate(node);
  node->defaultAnimation = Node_CopyString(node, sj_string(record, "default_animation", ""));
  // A named default animation wins over the saved current one.
  std::string_view select = !node->defaultAnimation.empty() ? node->defaultAnimation
                                                            : sj_string(record, "animation", "");
  if (!select.empty()) AnimationPlayerNode_SetAnimationByName(node, select);
  // The current animation is placed at its start frame. When no name selects one, the last
  // animation created stays current, since each creation made its animation current.
  if (Animation* current = AnimationPlayerNode_GetAnimation(node)) node->currentFrame = current->startFrame;
}

// Older records without "pivot" drew from the top-left corner.
void player_legacy_pivot(Node* node, const JsonValue*, bool hasPivotKey, GameContext*) {
  if (!hasPivotKey) node->pivot = Vector2{0, 0};
}

// The player's settings as properties (its record does not tag them).
bool player_property(Node* node, std::string_view name, Node_Property* out) {
  AnimationPlayerNode* player = Node_As<AnimationPlayerNode>(node);
  if (!player) return false;
  if (name == "defaultAnimation") {
    out->name = "defaultAnimation";
    out->kind = Property_Kind::String;
    out->ptr = &player->defaultAnimation;
    out->typeInfo = &TypeOf<std::string_view>();
  } else if (name == "fps") {
    out->name = "fps";
    out->kind = Property_Kind::Float;
    out->ptr = &player->fps;
    out->typeInfo = &TypeOf<float>();
    // fps is offered for editing within 1..120.
    out->min = 1;
    out->max = 120;
    out->hasRange = true;
  } else {
    return false;
  }
  out->ownerType = "AnimationPlayerNode";
  return true;
}

}  // namespace

// One registry row ties together the kind's factory, origin size, pivot handling, block writing
// and reading, and property lookup.
constexpr Node_KindHooks ANIMATION_PLAYER_NODE_KIND{
    .factory = factory_animation_player,
    .keywords = ANIMATION_PLAYER_KEYWORDS,
    .originSize = player_size,
    .hasPivot = true,
    .readLegacyPivot = player_legacy_pivot,
    .writeBlock = write_animation_player,
    .readBlock = read_animation_player,
    .scriptTypeName = "AnimationPlayerNode",
    .property = player_property,
};
