#pragma once
// The animation player node: named animations cut from sprite sheets or made
// of texture lists, each with keyed property, method and audio tracks, played
// frame by frame by a ticker.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/sprites/ease.h"
#include "engine/core/events.h"
#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"
#include "engine/base/ticker.h"

enum class Track_Kind : uint8_t { Property, Method, Audio };
TOVEK_DECLARE_TYPE(Track_Kind);

struct Track_Key {
  float frame = 0;       // offset from the animation's startFrame; may be fractional
  float value[4] = {};   // a number in [0], a 2-vector in [0..1], a colour in all four
  Ease ease = Ease::Linear;
  float curve[4] = {};   // bezier control points of the segment starting here
  bool hasCurve = false;
  std::string_view text;  // method name or sound path
  std::string_view arg;   // argument text of a method key
};
TOVEK_DECLARE_TYPE(Track_Key);

struct Property_Track {
  explicit Property_Track(std::pmr::memory_resource* memory) : keys(memory) {}
  std::string_view target;    // node path relative to the player; "" or "." is the player
  std::string_view property;  // property name
  Track_Kind kind = Track_Kind::Property;
  std::pmr::vector<Track_Key> keys;  // ascending frame order
  // The node the target path led to from `targetFrom` (nil when it led
  // nowhere), trusted while the node paths are at `targetVersion` (0: never
  // resolved) and the handle still holds a living node.
  const Node* targetFrom = nullptr;
  NodeRef targetNode;
  uint64_t targetVersion = 0;
  // The property last written, kept while the target is the same node of
  // the same kind (its field is then at the same address).
  Node* resolvedNode = nullptr;
  TypeId resolvedType = nullptr;
  Node_Property resolved;
  uint32_t sampleHint = 0;  // the key that ended the segment sampled last (Track_SampleNear)
};
TOVEK_DECLARE_TYPE(Property_Track);

struct Animation {
  explicit Animation(std::pmr::memory_resource* memory) : tracks(memory) {}
  std::string_view name;  // unique within its player, never empty
  int64_t startFrame = 0;
  int64_t endFrame = 0;
  bool loop = false;
  bool reverse = false;  // combined with the player's own reverse
  float fps = 0;         // 0 or less: the player's rate
  bool flipX = false;
  bool flipY = false;
  Rectangle source{};  // source rectangle of the last draw
  Rectangle dest{};    // destination of the last draw
  int64_t (*frameCount)(Animation* animation) = nullptr;
  std::pmr::vector<Property_Track> tracks;
  void (*renderFrame)(Animation* animation, int64_t frame, Node* node) = nullptr;
};
TOVEK_DECLARE_TYPE(Animation);

struct ResourceManager;

// An animation whose frames are separate textures.
struct FrameAnimation : Animation {
  explicit FrameAnimation(std::pmr::memory_resource* memory)
      : Animation(memory), frames(memory), framePaths(memory) {}
  std::pmr::vector<SharedTexture*> frames;  // one reference each; nil for a frame not loaded
  // The path of every frame, loaded or not, beside `frames`: what scene files
  // write, so that a frame whose texture is missing keeps its place.
  std::pmr::vector<std::string_view> framePaths;
  void (*addFrame)(FrameAnimation* animation, ResourceManager* resources, std::string_view path) = nullptr;
};

// An animation cut from the cells of one sheet texture.
struct SpriteSheetAnimation : Animation {
  explicit SpriteSheetAnimation(std::pmr::memory_resource* memory) : Animation(memory), cells(memory) {}
  SharedTexture* sheet = nullptr;
  std::string_view sheetPath;  // the sheet's project path, kept whether or not it loaded
  void (*loadSheet)(SpriteSheetAnimation* animation, ResourceManager* resources, std::string_view path) = nullptr;
  int64_t grid[2] = {1, 1};  // columns and rows
  int64_t margin[2] = {};
  int64_t spacing[2] = {};
  std::pmr::vector<int64_t> cells;  // when not empty, frame i shows cell cells[i]
};

struct AnimationPlayerNode : Node {
  std::pmr::vector<Animation*> animations{&allocator};
  int64_t animationIndex = 0;
  int64_t currentFrame = 0;
  Ticker ticker;
  bool reverse = false;
  bool autoplay = false;
  float fps = 0;  // rate of animations without their own
  std::string_view defaultAnimation;
  EventSubject onFinished;  // "animation_finished": the animation's name
  EventSubject onEvent;     // "animation_event": the method name of a fired key
  bool finishedNotified = false;
  std::pmr::vector<Animation*> owned{&allocator};  // made here; their textures are released here
  Animation* blendFrom = nullptr;
  float blendFromFrame = 0;
  float blendTime = 0;
  float blendElapsed = 0;
};
TOVEK_DECLARE_TYPE(AnimationPlayerNode);

// Drawing of one source frame and the length of the played range of the two
// animation forms; an animation's form is told by its `renderFrame`.
void FA_RenderFrame(Animation* animation, int64_t frame, Node* node);
void SSA_RenderFrame(Animation* animation, int64_t frame, Node* node);
int64_t FA_FrameCount(Animation* animation);
int64_t SSA_FrameCount(Animation* animation);
// A NUL-terminated copy of the text in the animation's memory (its player's).
std::string_view Animation_CopyText(Animation* animation, std::string_view text);
// The animation as a frame list or a sprite sheet, or nil when it is not one.
FrameAnimation* Animation_AsFrameList(Animation* animation);
SpriteSheetAnimation* Animation_AsSheet(Animation* animation);
// The number of source frames: the frame list's frames, the sheet's cells
// (columns x rows without a cell list), else the played range.
int64_t Animation_SourceCount(Animation* animation);

// Appends one frame (its path always, its texture when it loads) and moves
// `endFrame` along when the range ended at the last frame.
void FrameAnimation_AddFrame(FrameAnimation* animation, ResourceManager* resources, std::string_view path);
// Stores the sheet's path and loads its texture when there is a resource
// manager (a loaded sheet replaces the one before).
void SpriteSheetAnimation_LoadSheet(SpriteSheetAnimation* animation, ResourceManager* resources,
                                    std::string_view path);

// Appends an animation to the list and makes it current; the frame rate and
// the ticker are left alone. An animation already in the list is refused with
// a warning and changes nothing.
void AnimationPlayerNode_AddAnimation(AnimationPlayerNode* player, Animation* animation);
// Makes a frame-list animation in the node's memory (name copied, `fps` 0)
// from the frame paths, owned by the player and current. Nil for an empty
// name: every animation has one.
FrameAnimation* AnimationPlayerNode_AddFrameAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                      std::string_view name, std::span<const std::string_view> paths,
                                                      bool loop);
// The same for a sprite sheet of `columns` x `rows` cells (each at least 1)
// playing `startFrame`..`endFrame`.
SpriteSheetAnimation* AnimationPlayerNode_AddSheetAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                            std::string_view name, std::string_view sheetPath,
                                                            int64_t columns, int64_t rows, int64_t startFrame,
                                                            int64_t endFrame, bool loop);
// The current animation, or nil.
Animation* AnimationPlayerNode_GetAnimation(AnimationPlayerNode* player);
// After a change of the player's `fps`: raises it to at least 0.1 and gives
// the ticker the current animation's own rate when it has one above 0, else
// the player's.
void AnimationPlayerNode_RefreshRate(AnimationPlayerNode* player);
// The animation's track of that target and property (exact texts, whatever
// its kind), or a new Property track without keys.
Property_Track* Animation_AddTrack(AnimationPlayerNode* player, Animation* animation, std::string_view target,
                                   std::string_view property);

// The ticker's callback (user data: the node): one frame of the current
// animation forward or back, its track events, and a non-looping animation's
// end reported once with its name.
void AnimationPlayerNode_Tick(Ticker* ticker, int64_t currentTick, void* userData);
// Selects the first animation of that name and sets the ticker's rate to its
// own, else the player's, else 12; an unknown name is logged and changes nothing.
void AnimationPlayerNode_SetAnimationByName(AnimationPlayerNode* player, std::string_view name);
// Fires the method and audio keys of the current animation's tracks whose
// frame (truncated) is `frame`, an offset from its start: a method key sends
// "animation_event" with its name, then calls that method on its track's
// target with the key's argument; an audio key plays its sound on the
// mixer. Keys fire every time their frame is reached.
void AnimationPlayerNode_FireEvents(AnimationPlayerNode* player, int64_t frame);
// Makes the animation at `index` (clamped) current with its frame rate;
// the frame and the ticker's running state stay.
void AnimationPlayerNode_SetAnimationIndex(AnimationPlayerNode* player, int64_t index);
// The current animation's name; empty when there is none.
std::string_view AnimationPlayerNode_GetAnimationName(AnimationPlayerNode* player);
// Restarts the current animation: the finish latch cleared, its rate applied,
// its first frame (last when playing backwards) current with that frame's
// keys fired, and the ticker started afresh (also without animations).
void AnimationPlayerNode_Start(AnimationPlayerNode* player);
// Switches to the animation of that name (empty: the current one) and starts
// it; with a positive blend time the property tracks it shares with the
// animation that was playing fade over from that one's values.
void AnimationPlayerNode_Play(AnimationPlayerNode* player, std::string_view name, float blendTime);
// The script methods' ticker operations: stop, pause, resume and reset
// (elapsed time and tick count cleared) the ticker, and a new default rate
// for the animations without their own.
void AnimationPlayerNode_Stop(AnimationPlayerNode* player);
void AnimationPlayerNode_Pause(AnimationPlayerNode* player);
void AnimationPlayerNode_Resume(AnimationPlayerNode* player);
void AnimationPlayerNode_Reset(AnimationPlayerNode* player);
void AnimationPlayerNode_SetFps(AnimationPlayerNode* player, float fps);
// `base` when no animation of the player has that name, else the first free
// "base_2", "base_3", ...; the text is made in `memory`.
std::string_view AnimationPlayerNode_UniqueAnimationName(AnimationPlayerNode* player, std::string_view base,
                                                         std::pmr::memory_resource* memory);

// Clamps a played range to the source: start to 0..n-1, end to start..n-1;
// 0..0 without source frames.
void Animation_SetRange(Animation* animation, int64_t start, int64_t end);
// The frames the timeline shows: the played range, stretched to reach the
// last key of every track; at least 1.
int64_t Animation_Length(Animation* animation);
// Replaces a sheet's cell order; a non-empty list becomes the played range.
void SpriteSheetAnimation_SetCells(SpriteSheetAnimation* animation, std::span<const int64_t> cells);

void AnimationPlayerNode_Update(Node* node, GameContext* ctx, float dt);
void AnimationPlayerNode_Render(Node* node, GameContext* ctx);
void AnimationPlayerNode_Ready(Node* node, GameContext* ctx);
// Gives the frame and sheet textures of the animations it made back to the
// game's resource manager when there is one, and forgets them in every case.
void AnimationPlayerNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks ANIMATION_PLAYER_NODE_KIND;
