/*
 * Edits an AnimationPlayerNode's animation list and the frames of its frame-list and sprite-sheet
 * animations. Frames travel through a Frame_Clip as image paths or sheet cell numbers, so pasting
 * loads fresh texture references instead of sharing the source's. Animations the player made are
 * tracked in `owned`: duplicates join it, and deleting releases their textures only once the
 * record has left the list. After frames are pasted or removed, the start and end frames are
 * shifted and then clamped to the source count, so the played range keeps pointing at the same
 * frames.
 */
#include "engine/sprites/animation_edit.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "engine/resources/resource_manager.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/base/text_case.h"

namespace {

// The distinct non-negative indices, ascending.
std::vector<int64_t> distinct_indices(std::span<const int64_t> indices) {
  // Negative indices are dropped before sorting, and sort plus unique leaves each index once, e.g.
  // {3, -1, 1, 3} gives {1, 3}.
  std::vector<int64_t> out;
  for (int64_t i : indices) {
    if (i >= 0) out.push_back(i);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A texture reference of its own for a path; nil when it does not load.
SharedTexture* load_quietly(ResourceManager* resources, std::string_view path) {
  SharedTexture* texture = nullptr;
  // No manager, no loader hook or an empty path each give nil without calling the loader.
  if (!resources || !resources->loadTexture || path.empty()) return nullptr;
  return resources->loadTexture(resources, path, &texture) ? texture : nullptr;
}

// Precondition: i < frames.size(). The stored path wins; a frame without one falls back to its
// texture's path, and a nil texture gives an empty path.
std::string_view frame_path(const FrameAnimation* list, size_t i) {
  if (i < list->framePaths.size() && !list->framePaths[i].empty()) return list->framePaths[i];
  return list->frames[i] ? std::string_view(list->frames[i]->path) : std::string_view{};
}

// Copies the playback settings and both procedure pointers. Copying renderFrame is what makes the
// copy test as the same kind in Animation_AsFrameList and Animation_AsSheet.
void copy_fields(Animation* to, const Animation* from) {
  to->startFrame = from->startFrame;
  to->endFrame = from->endFrame;
  to->loop = from->loop;
  to->reverse = from->reverse;
  to->fps = from->fps;
  to->flipX = from->flipX;
  to->flipY = from->flipY;
  to->frameCount = from->frameCount;
  to->renderFrame = from->renderFrame;
}

// Each source track is added to the copy through Animation_AddTrack, so a second track with the
// same target and property merges into the first. Each key's text and argument are copied into the
// player's memory so the copy does not point at the source's strings. Returns false on the first
// failed add or allocation, and the tracks added so far remain.
bool copy_tracks(AnimationPlayerNode* player, Animation* to, const Animation* from) {
  for (const Property_Track& source : from->tracks) {
    Property_Track* track = Animation_AddTrack(player, to, source.target, source.property);
    if (!track) return false;
    track->kind = source.kind;
    try {
      for (Track_Key key : source.keys) {
        key.text = Node_CopyString(player, key.text);
        key.arg = Node_CopyString(player, key.arg);
        track->keys.push_back(key);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Leaves all three members empty; a null clip is ignored.
void Frame_ClipClear(Frame_Clip* clip) {
  if (!clip) return;
  clip->paths.clear();
  clip->cells.clear();
  clip->sheetPath.clear();
}

std::pmr::vector<int64_t>& sheet_cells(SpriteSheetAnimation* animation) {
  if (animation->cells.empty()) {
    // A sheet without an explicit list plays cells 0..columns*rows-1, and writing them out lets
    // inserts and erases work on positions. A 3 by 2 grid gives 0..5, and grid sizes below 1 count
    // as 1.
    int64_t count = std::max<int64_t>(animation->grid[0], 1) * std::max<int64_t>(animation->grid[1], 1);
    try {
      for (int64_t i = 0; i < count; ++i) animation->cells.push_back(i);
    } catch (const std::bad_alloc&) {
    }
  }
  return animation->cells;
}

void AnimationPlayerNode_RenameAnimation(AnimationPlayerNode* player, int64_t index, std::string_view name) {
  if (!player || index < 0 || index >= (int64_t)player->animations.size()) return;
  Animation* animation = player->animations[(size_t)index];
  // The name is trimmed before the checks, so "  run " compares as "run". A name already used by
  // any animation, this one included, changes nothing.
  name = Text_Trim(name);
  if (!animation || name.empty() || name == animation->name) return;
  for (Animation* other : player->animations) {
    if (other && other->name == name) return;
  }
  std::string_view copy = Node_CopyString(player, name);
  // The comparison runs before the rename, so a default that named this animation keeps naming it.
  if (player->defaultAnimation == animation->name) player->defaultAnimation = copy;
  animation->name = copy;
}

Animation* AnimationPlayerNode_DuplicateAnimation(AnimationPlayerNode* player, ResourceManager* resources,
                                                  int64_t index) {
  if (!player || index < 0 || index >= (int64_t)player->animations.size()) return nullptr;
  Animation* source = player->animations[(size_t)index];
  Animation* copy = nullptr;
  if (FrameAnimation* list = Animation_AsFrameList(source)) {
    void* memory = Node_Alloc(player, sizeof(FrameAnimation), alignof(FrameAnimation));
    if (!memory) return nullptr;
    // The record is built in the player's node memory with the player's allocator, like the
    // records AnimationPlayerNode_AddFrameAnimation makes.
    auto* frames = new (memory) FrameAnimation(&player->allocator);
    copy_fields(frames, list);
    frames->addFrame = FrameAnimation_AddFrame;
    for (size_t i = 0; i < list->frames.size(); ++i) {
      if (!list->frames[i]) continue;
      std::string_view path = frame_path(list, i);
      // Each kept frame gets its own reference by loading its path again, so deleting either
      // animation releases only that animation's references.
      SharedTexture* texture = load_quietly(resources, path);
      if (!texture) continue;  // left out
      try {
        frames->framePaths.push_back(Node_CopyString(player, path));
        frames->frames.push_back(texture);
      } catch (const std::bad_alloc&) {
        // A path pushed without its frame is popped so paths and frames stay in step, and the new
        // reference is released.
        if (frames->framePaths.size() > frames->frames.size()) frames->framePaths.pop_back();
        ResourceManager_ReleaseTexture(resources, texture);
      }
    }
    copy = frames;
  } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(source)) {
    void* memory = Node_Alloc(player, sizeof(SpriteSheetAnimation), alignof(SpriteSheetAnimation));
    if (!memory) return nullptr;
    auto* cells = new (memory) SpriteSheetAnimation(&player->allocator);
    copy_fields(cells, sheet);
    cells->loadSheet = sheet->loadSheet;
    std::copy(sheet->grid, sheet->grid + 2, cells->grid);
    std::copy(sheet->margin, sheet->margin + 2, cells->margin);
    std::copy(sheet->spacing, sheet->spacing + 2, cells->spacing);
    // SpriteSheetAnimation_SetCells resets the range to the whole list when the list is non-empty,
    // so the source's range is copied back after it.
    SpriteSheetAnimation_SetCells(cells, sheet->cells);
    cells->startFrame = sheet->startFrame;
    cells->endFrame = sheet->endFrame;
    // Loading the sheet path again gives the copy its own texture reference.
    if (!sheet->sheetPath.empty()) SpriteSheetAnimation_LoadSheet(cells, resources, sheet->sheetPath);
    copy = cells;
  } else {
    return nullptr;
  }
  // The unique name is built in scratch memory and then copied into the player's memory, so it
  // outlives `scratch`. A source named "run" gives "run_copy", or "run_copy_2" when that name is
  // taken.
  std::pmr::monotonic_buffer_resource scratch;
  std::string base = std::string(source->name) + "_copy";
  copy->name = Node_CopyString(player, AnimationPlayerNode_UniqueAnimationName(player, base, &scratch));
  copy_tracks(player, copy, source);
  try {
    // `owned` records that the player made the copy, so deleting or destroying it releases its
    // textures. If inserting into the list fails, the copy is taken back out of `owned`.
    player->owned.push_back(copy);
    player->animations.insert(player->animations.begin() + index + 1, copy);
  } catch (const std::bad_alloc&) {
    if (!player->owned.empty() && player->owned.back() == copy) player->owned.pop_back();
    return nullptr;
  }
  // The copy sits at index + 1 and becomes current, playing from its own start frame.
  AnimationPlayerNode_SetAnimationIndex(player, index + 1);
  player->currentFrame = copy->startFrame;
  return copy;
}

void AnimationPlayerNode_DeleteAnimation(AnimationPlayerNode* player, ResourceManager* resources, int64_t index) {
  if (!player || index < 0 || index >= (int64_t)player->animations.size()) return;
  Animation* animation = player->animations[(size_t)index];
  // The entry leaves the list before the checks, so the search below finds only other entries for
  // the same record.
  player->animations.erase(player->animations.begin() + index);
  if (!animation) return;
  if (player->defaultAnimation == animation->name) player->defaultAnimation = {};
  if (player->blendFrom == animation) player->blendFrom = nullptr;
  // The same record may sit in the list twice; it stays alive while it does.
  if (std::find(player->animations.begin(), player->animations.end(), animation) != player->animations.end()) return;
  // Textures are released here only for records the player made. Taking the record out of `owned`
  // keeps AnimationPlayerNode_Destroy from releasing them a second time.
  auto owned = std::find(player->owned.begin(), player->owned.end(), animation);
  if (owned == player->owned.end()) return;
  player->owned.erase(owned);
  // Each reference is released once and its slot set to nil.
  auto release = [&](SharedTexture*& texture) {
    if (texture && resources) ResourceManager_ReleaseTexture(resources, texture);
    texture = nullptr;
  };
  if (FrameAnimation* list = Animation_AsFrameList(animation)) {
    for (SharedTexture*& frame : list->frames) release(frame);
    // The emptied vectors also give up their storage through shrink_to_fit.
    list->frames.clear();
    list->frames.shrink_to_fit();
    list->framePaths.clear();
    list->framePaths.shrink_to_fit();
  } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    release(sheet->sheet);
  }
}

void Animation_CopyFrames(Animation* animation, std::span<const int64_t> indices, Frame_Clip* clip) {
  if (!animation || !clip) return;
  // Each distinct index is copied once and in ascending order, so the clipboard keeps the frames'
  // order.
  for (int64_t i : distinct_indices(indices)) {
    if (FrameAnimation* list = Animation_AsFrameList(animation)) {
      // Indices past the end, or naming a nil frame, are skipped.
      if (i < (int64_t)list->frames.size() && list->frames[(size_t)i]) {
        clip->paths.emplace_back(frame_path(list, (size_t)i));
      }
    } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
      // An index names a position in the cell list, or a cell in the natural grid order when the
      // list is empty. The clipboard receives the cell number: index 1 of the list {5, 2, 7}
      // copies cell 2.
      int64_t cell = i;
      if (!sheet->cells.empty()) {
        if (i >= (int64_t)sheet->cells.size()) continue;
        cell = sheet->cells[(size_t)i];
      } else if (i >= std::max<int64_t>(sheet->grid[0], 1) * std::max<int64_t>(sheet->grid[1], 1)) {
        continue;
      }
      clip->cells.push_back(cell);
      // The first sheet with a texture names the clip's sheet; pasting checks against it.
      if (clip->sheetPath.empty() && sheet->sheet) clip->sheetPath = sheet->sheet->path;
    }
  }
}

int64_t Animation_PasteFrames(Animation* animation, int64_t at, const Frame_Clip* clip, ResourceManager* resources) {
  if (!animation || !clip) return 0;
  // The count before pasting decides whether the range is rebuilt or shifted.
  int64_t before = Animation_SourceCount(animation);
  int64_t inserted = 0;
  if (FrameAnimation* list = Animation_AsFrameList(animation); list && !clip->paths.empty()) {
    // `at` is clamped to 0..frame count, so a paste past the end appends.
    at = std::clamp<int64_t>(at, 0, (int64_t)list->frames.size());
    for (const std::string& path : clip->paths) {
      SharedTexture* texture = load_quietly(resources, path);
      // A path that does not load is skipped, and the next pasted frame takes its place.
      if (!texture) continue;
      size_t place = (size_t)(at + inserted);
      try {
        // The paths are padded to one per frame, so the path inserted at `place` lines up with its
        // texture.
        list->framePaths.resize(list->frames.size());  // one path per frame
        list->framePaths.insert(list->framePaths.begin() + (ptrdiff_t)place, Animation_CopyText(list, path));
        list->frames.insert(list->frames.begin() + (ptrdiff_t)place, texture);
      } catch (const std::bad_alloc&) {
        // On failure the new reference is released and pasting stops; frames already inserted
        // stay.
        ResourceManager_ReleaseTexture(resources, texture);
        break;
      }
      ++inserted;
    }
  } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation); sheet && !clip->cells.empty()) {
    // Cells paste only into the sheet they came from. An unknown clip sheet, or an animation
    // without a texture, counts as the same sheet.
    bool sameSheet = clip->sheetPath.empty() || !sheet->sheet || clip->sheetPath == sheet->sheet->path;
    if (!sameSheet) return 0;
    // The natural order is written out first, so `at` counts positions in an explicit list.
    std::pmr::vector<int64_t>& cells = sheet_cells(sheet);
    at = std::clamp<int64_t>(at, 0, (int64_t)cells.size());
    try {
      for (int64_t cell : clip->cells) {
        cells.insert(cells.begin() + at + inserted, cell);
        ++inserted;
      }
    } catch (const std::bad_alloc&) {
    }
  }
  if (inserted == 0) return 0;
  // An animation that had no frames plays exactly the pasted ones, e.g. 3 pasted frames give the
  // range 0..2.
  if (before <= 0) {
    animation->startFrame = 0;
    animation->endFrame = inserted - 1;
  } else {
    int64_t s = animation->startFrame, e = animation->endFrame;
    // Take s = 2, e = 5 and 3 frames inserted. At = 1 moves the range to 5..8. At = 4, or at = 6
    // just past the end, grows it to 2..8. At = 7 leaves it at 2..5.
    int64_t start = at < s ? s + inserted : s;
    int64_t end = at >= s && at > e + 1 ? e : e + inserted;
    animation->startFrame = start;
    animation->endFrame = end;
  }
  // The range is then clamped to the new source count.
  Animation_SetRange(animation, animation->startFrame, animation->endFrame);
  return inserted;
}

int64_t Animation_RemoveFrames(Animation* animation, std::span<const int64_t> indices, ResourceManager* resources) {
  if (!animation) return 0;
  std::vector<int64_t> order = distinct_indices(indices);
  int64_t s = animation->startFrame, e = animation->endFrame, removed = 0;
  // Frames are removed from the highest index down, so the lower indices still name the same
  // frames.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    int64_t m = *it;
    if (FrameAnimation* list = Animation_AsFrameList(animation)) {
      if (m >= (int64_t)list->frames.size()) continue;
      SharedTexture* texture = list->frames[(size_t)m];
      list->frames.erase(list->frames.begin() + m);
      // A path is erased only when one exists at that place, because the path list can be shorter
      // than the frame list.
      if (m < (int64_t)list->framePaths.size()) list->framePaths.erase(list->framePaths.begin() + m);
      if (texture && resources) ResourceManager_ReleaseTexture(resources, texture);
    } else if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
      // Positions beyond the cell list, or beyond columns*rows when there is no list, are skipped.
      int64_t count = sheet->cells.empty()
                          ? std::max<int64_t>(sheet->grid[0], 1) * std::max<int64_t>(sheet->grid[1], 1)
                          : (int64_t)sheet->cells.size();
      if (m >= count) continue;
      // The natural order is written out first, so erasing one position leaves the other cells
      // where they were.
      std::pmr::vector<int64_t>& cells = sheet_cells(sheet);
      cells.erase(cells.begin() + m);
    } else {
      continue;
    }
    ++removed;
    // Each removal at or before the end pulls the end in, and each one before the start pulls the
    // start in. With s = 2 and e = 5, removing 3 and then 1 gives s = 1, e = 3. Removing the start
    // frame itself leaves s as it is, so s then names the next frame.
    if (e >= m) --e;
    if (m < s) --s;
  }
  int64_t n = Animation_SourceCount(animation);
  if (n <= 0) {
    animation->startFrame = animation->endFrame = 0;
  } else {
    animation->startFrame = std::clamp<int64_t>(s, 0, n - 1);
    // The end is kept at or after the start, and both are clamped to the frames left; with none
    // left the range is 0..0.
    animation->endFrame = std::clamp<int64_t>(std::max(s, e), animation->startFrame, n - 1);
  }
  return removed;
}

void Animation_MoveFrame(Animation* animation, int64_t from, int64_t to) {
  FrameAnimation* list = Animation_AsFrameList(animation);
  if (!list) return;
  // Nothing happens unless both positions are inside the frame list and differ.
  int64_t count = (int64_t)list->frames.size();
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  // A vector is moved only when it has one entry per frame; a path list of any other length is
  // left as it is.
  auto move = [&](auto& items) {
    if ((int64_t)items.size() != count) return;
    auto item = items[(size_t)from];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, item);
  };
  move(list->frames);
  move(list->framePaths);
}
