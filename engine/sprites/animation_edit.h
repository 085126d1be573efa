#pragma once
// Editing the animations of an animation player: renaming and duplicating
// animations, and copying, pasting, deleting and reordering frames through a
// frame clipboard, with names kept unique, texture references balanced and
// the played range kept meaningful.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sprites/animation_player_node.h"

struct ResourceManager;

// The frame clipboard: image paths of frame-list frames, or cells of one sheet.
struct Frame_Clip {
  std::vector<std::string> paths;
  std::vector<int64_t> cells;
  std::string sheetPath;  // the sheet the cells come from; empty when unknown
};

void Frame_ClipClear(Frame_Clip* clip);

// The sheet's cell list, filled with the natural order 0..columns*rows-1
// when it is empty.
std::pmr::vector<int64_t>& sheet_cells(SpriteSheetAnimation* animation);

// Renames animation `index` to the trimmed name; an empty name, the same name
// or one another animation has changes nothing. `defaultAnimation` follows.
void AnimationPlayerNode_RenameAnimation(AnimationPlayerNode* player, int64_t index, std::string_view name);
// A copy of a frame-list or sheet animation named "<name>_copy" (made
// unique), with its own texture references and tracks, inserted after the
// source and made current. Nil for other animations.
Animation* AnimationPlayerNode_DuplicateAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                  int64_t index);
// Removes animation `index` from the list, keeping the others in order.
// `defaultAnimation` naming it and `blendFrom` pointing to it are cleared;
// when the player made it, its frame textures or sheet texture are released.
void AnimationPlayerNode_DeleteAnimation(AnimationPlayerNode* player, ResourceManager* resources, int64_t index);

// Frame indices may come unordered, repeated and negative: each distinct
// non-negative index counts once.
void Animation_CopyFrames(Animation* animation, std::span<const int64_t> indices, Frame_Clip* clip);
// Inserts the clipboard's frames at `at` (0..source count): images into a
// frame list, cells into the same sheet; the range grows to keep covering
// the frames it covered. The number inserted.
int64_t Animation_PasteFrames(Animation* animation, int64_t at, const Frame_Clip* clip, ResourceManager* resources);
// Removes frames (a frame list's textures are released) and shrinks the
// range with them. The number removed.
int64_t Animation_RemoveFrames(Animation* animation, std::span<const int64_t> indices, ResourceManager* resources);
// Moves a frame-list frame from one place to another.
void Animation_MoveFrame(Animation* animation, int64_t from, int64_t to);
