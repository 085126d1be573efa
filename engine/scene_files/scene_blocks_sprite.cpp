// Kind blocks of the sprite kinds: "texture" and "origin" of a TextureNode,
// "fps", "loop" and "frames" of a FrameAnimationNode, and the animations of an
// AnimationPlayerNode with their tracks.

#include <algorithm>
#include <cstdio>
#include <memory_resource>
#include <new>
#include <vector>

#include "engine/sprites/animation_player_node.h"
#include "engine/base/arena.h"
#include "engine/sprites/ease.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/texture_node.h"

namespace {

void write_bool(Json_Writer* w, bool value) { w->builder.append(value ? "true" : "false"); }

// ", " then the quoted key and ": ", for the one-line objects.
void inline_key(Json_Writer* w, std::string_view key) {
  w->builder.append(", ");
  Json_String(w, key);
  w->builder.append(": ");
}

// Writes two integers as [a, b], as used for grid, margin and spacing.
void write_int_pair(Json_Writer* w, const int64_t v[2]) {
  w->builder.push_back('[');
  sb_write_int(w, v[0]);
  w->builder.append(", ");
  sb_write_int(w, v[1]);
  w->builder.push_back(']');
}

// Each path is written relative to the node's assets through asset_rel, in the same way as the
// texture path.
void write_paths(Json_Writer* w, Node* node, const std::pmr::vector<std::string_view>& paths) {
  w->builder.push_back('[');
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    Json_String(w, asset_rel(node, paths[i]));
  }
  w->builder.push_back(']');
}

// --- TextureNode ------------------------------------------------------------------

void write_texture(Json_Writer* w, TextureNode* node, bool* first) {
  // The texture key is left out when the node has no file, and the origin when it is (0, 0), so a
  // default node writes neither.
  if (!node->filePath.empty()) {
    Json_Key(w, "texture", first);
    Json_String(w, asset_rel(node, node->filePath));
  }
  if (node->origin.x != 0 || node->origin.y != 0) {
    Json_Key(w, "origin", first);
    Json_Vec2(w, node->origin);
  }
}

void read_texture(TextureNode* node, const JsonValue* record, GameContext* ctx) {
  // Only a non-empty texture path triggers a load; without one the node keeps whatever texture it
  // already had.
  std::string_view path = sj_texture_path(record);
  if (!path.empty()) load_texture_into(node, path, ctx);
}

// --- FrameAnimationNode -----------------------------------------------------------

void write_frame_animation(Json_Writer* w, FrameAnimationNode* node, bool* first) {
  Json_Key(w, "fps", first);
  Json_Float(w, node->ticker.framesPerSecond);
  Json_Key(w, "loop", first);
  write_bool(w, node->loop);
  Json_Key(w, "frames", first);
  write_paths(w, node, node->framePaths);
}

void read_frame_animation(FrameAnimationNode* node, const JsonValue* record, GameContext* ctx) {
  // loop defaults to true and fps to 12 when the record leaves them out.
  node->loop = sj_bool(record, "loop", true);
  float fps = sj_float(record, "fps", 12);
  // The ticker's own setFPS hook is used when it is set; otherwise the plain Ticker_SetFPS is
  // used.
  if (node->ticker.setFPS) node->ticker.setFPS(&node->ticker, fps);
  else Ticker_SetFPS(&node->ticker, fps);
  // Every frame keeps its path; its texture is loaded when the context has
  // a game.
  ResourceManager* resources = SceneBlock_Resources(ctx);
  if (const JsonValue* frames = sj_arr(record, "frames")) {
    for (const JsonValue& item : *frames) {
      // Non-string entries in "frames" are skipped; each remaining path is resolved against the
      // context before its frame is added.
      if (item.kind != JsonKind::String) continue;
      FrameAnimationNode_AddFrame(node, resources, SceneBlock_ResolvePath(ctx, item.String()));
    }
  }
  // The finished flag is cleared before the ticker restarts, so a reloaded animation can report
  // finishing again.
  node->finishedNotified = false;
  if (node->ticker.start) node->ticker.start(&node->ticker, true);
  else Ticker_Start(&node->ticker, true);
}

// --- AnimationPlayerNode: writing -------------------------------------------------

void write_curve_number(Json_Writer* w, float value) {
  char buffer[32];
  // %.4g keeps four significant digits, so a control point of 0.333333 is written as 0.3333 and 1
  // is written as 1.
  std::snprintf(buffer, sizeof buffer, "%.4g", (double)value);
  w->builder.append(buffer);
}

// A property key is written as [frame, values, ease?, curve?] and a method or audio key as [frame,
// text, arg?]; read_tracks tells the two apart by whether the second item is a string.
void write_key(Json_Writer* w, const Property_Track& track, const Track_Key& key) {
  w->builder.push_back('[');
  Json_Float(w, key.frame);
  if (track.kind == Track_Kind::Property) {
    for (float value : key.value) {
      w->builder.append(", ");
      Json_Float(w, value);
    }
    // The ease name is also written when only a curve is set, because read_tracks looks for the
    // curve at position 6 and position 5 must be filled first.
    if (key.ease != Ease::Linear || key.hasCurve) {
      w->builder.append(", ");
      size_t ease = (size_t)key.ease;
      // An ease value outside EASE_NAMES is written as "linear".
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
    // An empty argument is left out, and the reader then leaves arg unset.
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
  inline_key(w, "property");
  Json_String(w, track.property);
  // Property tracks write no "kind"; read_tracks leaves a track with a missing kind as
  // Animation_AddTrack made it.
  if (track.kind == Track_Kind::Method || track.kind == Track_Kind::Audio) {
    inline_key(w, "kind");
    Json_String(w, track.kind == Track_Kind::Method ? "method" : "audio");
  }
  inline_key(w, "keys");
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
  inline_key(w, "loop");
  write_bool(w, animation->loop);
  inline_key(w, "flip_x");
  write_bool(w, animation->flipX);
  inline_key(w, "flip_y");
  write_bool(w, animation->flipY);
  if (animation->reverse) {
    inline_key(w, "reverse");
    write_bool(w, true);
  }
  // fps is written only when positive; read_animation_player defaults it to 0.
  if (animation->fps > 0) {
    inline_key(w, "fps");
    Json_Float(w, animation->fps);
  }
  // A sheet animation writes its sheet, grid and frame range, and writes margin, spacing and cells
  // only when they are set; a frame list writes its paths instead.
  if (SpriteSheetAnimation* sheet = Animation_AsSheet(animation)) {
    inline_key(w, "sheet");
    // An empty sheet path is written as an empty string instead of going through asset_rel.
    Json_String(w, sheet->sheetPath.empty() ? std::string() : asset_rel(player, sheet->sheetPath));
    inline_key(w, "grid");
    write_int_pair(w, sheet->grid);
    inline_key(w, "start");
    sb_write_int(w, sheet->startFrame);
    inline_key(w, "end");
    sb_write_int(w, sheet->endFrame);
    if (sheet->margin[0] != 0 || sheet->margin[1] != 0) {
      inline_key(w, "margin");
      write_int_pair(w, sheet->margin);
    }
    if (sheet->spacing[0] != 0 || sheet->spacing[1] != 0) {
      inline_key(w, "spacing");
      write_int_pair(w, sheet->spacing);
    }
    if (!sheet->cells.empty()) {
      inline_key(w, "cells");
      w->builder.push_back('[');
      for (size_t i = 0; i < sheet->cells.size(); ++i) {
        if (i > 0) w->builder.append(", ");
        sb_write_int(w, sheet->cells[i]);
      }
      w->builder.push_back(']');
    }
  } else if (FrameAnimation* list = Animation_AsFrameList(animation)) {
    int64_t count = (int64_t)list->framePaths.size();
    // start and end are left out when they cover the whole list, for example five paths with start
    // 0 and end 4; the reader then keeps the range that AnimationPlayerNode_AddFrameAnimation set.
    if (list->startFrame != 0 || count != list->endFrame + 1) {
      inline_key(w, "start");
      sb_write_int(w, list->startFrame);
      inline_key(w, "end");
      sb_write_int(w, list->endFrame);
    }
    inline_key(w, "frames");
    write_paths(w, player, list->framePaths);
  }
  if (!animation->tracks.empty()) {
    inline_key(w, "tracks");
    w->builder.push_back('[');
    for (size_t i = 0; i < animation->tracks.size(); ++i) {
      if (i > 0) w->builder.append(", ");
      write_track(w, animation->tracks[i]);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back('}');
}

void write_animation_player(Json_Writer* w, AnimationPlayerNode* node, bool* first) {
  Json_Key(w, "fps", first);
  Json_Float(w, node->fps);
  Json_Key(w, "animation", first);
  // The current animation's name is written, or an empty string when the player has no animations.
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
  // Null entries are skipped. The comma goes before each later entry's newline, and the closing
  // newline is written only when an entry was, so an empty list stays [].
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

// --- AnimationPlayerNode: reading -------------------------------------------------

void read_tracks(AnimationPlayerNode* node, Animation* animation, const JsonValue* object) {
  const JsonValue* tracks = sj_arr(object, "tracks");
  if (!tracks) return;
  for (const JsonValue& item : *tracks) {
    if (item.kind != JsonKind::Object) continue;
    Property_Track* track =
        Animation_AddTrack(node, animation, sj_string(&item, "target", "."), sj_string(&item, "property", ""));
    if (!track) continue;
    std::string_view kind = sj_string(&item, "kind", "");
    // Only "audio" and "method" change the kind; any other text leaves the kind as
    // Animation_AddTrack set it.
    if (kind == "audio") track->kind = Track_Kind::Audio;
    else if (kind == "method") track->kind = Track_Kind::Method;
    const JsonValue* keys = sj_arr(&item, "keys");
    if (!keys) continue;
    for (const JsonValue& entry : *keys) {
      // A key needs at least a frame and one more item; shorter entries are skipped.
      if (entry.kind != JsonKind::Array || entry.count < 2) continue;
      Track_Key key;
      key.frame = Float_Narrow(sb_number_at(&entry, 0));
      const JsonValue* items = entry.Items();
      if (items[1].kind != JsonKind::String) {
        // Positions 1 to 4 become the four values, position 5 an optional ease name, and position
        // 6 an optional curve that counts only when it holds exactly four items.
        for (uint32_t i = 0; i < 4; ++i) key.value[i] = Float_Narrow(sb_number_at(&entry, i + 1));
        if (entry.count > 5 && items[5].kind == JsonKind::String) key.ease = Ease_Parse(items[5].String());
        if (entry.count > 6 && items[6].kind == JsonKind::Array && items[6].count == 4) {
          for (uint32_t i = 0; i < 4; ++i) key.curve[i] = Float_Narrow(sb_number_at(&items[6], i));
          key.hasCurve = true;
        }
      } else {
        key.text = Node_CopyString(node, items[1].String());
        if (entry.count > 2 && items[2].kind == JsonKind::String) key.arg = Node_CopyString(node, items[2].String());
      }
      try {
        track->keys.push_back(key);
      } catch (const std::bad_alloc&) {
        // A failed allocation stops reading every remaining key and track of this animation.
        return;
      }
    }
  }
}

Animation* read_sheet_animation(AnimationPlayerNode* node, GameContext* ctx, std::string_view name, bool loop,
                                const JsonValue* object) {
  // grid defaults to 1 by 1, and margin and spacing to 0 by 0, when the record leaves them out.
  static const int64_t one[2] = {1, 1};
  static const int64_t zero[2] = {0, 0};
  int64_t grid[2];
  sb_int_pair(object, "grid", one, grid);
  std::string_view sheetPath = SceneBlock_ResolvePath(ctx, sj_string(object, "sheet", ""));
  int64_t start = sj_int(object, "start", 0), end = sj_int(object, "end", 0);
  SpriteSheetAnimation* sheet = AnimationPlayerNode_AddSheetAnimation(node, SceneBlock_Resources(ctx), name, sheetPath,
                                                                      grid[0], grid[1], start, end, loop);
  if (!sheet) return nullptr;
  sb_int_pair(object, "margin", zero, sheet->margin);
  sb_int_pair(object, "spacing", zero, sheet->spacing);
  // A "cells" list clears the cell order and refills it from the number entries, skipping the
  // rest; a failed allocation keeps the cells read so far. When cells remain, the range is reset
  // to span them, so three cells give start 0 and end 2.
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
  // Frame paths are gathered in temporary memory and then handed to
  // AnimationPlayerNode_AddFrameAnimation.
  std::pmr::vector<std::string_view> paths(Temp_Allocator());
  if (const JsonValue* frames = sj_arr(object, "frames")) {
    for (const JsonValue& item : *frames) {
      if (item.kind == JsonKind::String) paths.push_back(SceneBlock_ResolvePath(ctx, item.String()));
    }
  }
  FrameAnimation* list = AnimationPlayerNode_AddFrameAnimation(node, SceneBlock_Resources(ctx), name, paths, loop);
  if (!list) return nullptr;
  // The range is changed only when the record names start or end. With n sources, start is clamped
  // to 0..n-1 and end to start..n-1: for n = 5, start 2 and end 1 give 2 and 2. With no sources,
  // both become 0.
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

void read_animation_player(AnimationPlayerNode* node, const JsonValue* record, GameContext* ctx) {
  if (const JsonValue* animations = sj_arr(record, "animations")) {
    for (const JsonValue& item : *animations) {
      if (item.kind != JsonKind::Object) continue;
      // Every animation needs a name; an empty one takes the default name.
      std::string_view name = sj_string(&item, "name", "animation");
      if (name.empty()) name = "animation";
      bool loop = sj_bool(&item, "loop", true);
      std::string_view sheetPath = sj_string(&item, "sheet", "");
      // An animation counts as a sheet when it names a sheet or gives a grid; otherwise it is read
      // as a frame list.
      bool isSheet = !sheetPath.empty() || sj_obj_has(&item, "grid");
      Animation* animation = isSheet ? read_sheet_animation(node, ctx, name, loop, &item)
                                     : read_frame_list_animation(node, ctx, name, loop, &item);
      // An animation the player does not add is skipped along with its flags and tracks.
      if (!animation) continue;
      animation->reverse = sj_bool(&item, "reverse", false);
      animation->fps = sj_float(&item, "fps", 0);
      animation->flipX = sj_bool(&item, "flip_x", false);
      animation->flipY = sj_bool(&item, "flip_y", false);
      read_tracks(node, animation, &item);
    }
  }
  // The player's rate defaults to 12 and is refreshed only after every animation is in place.
  node->fps = sj_float(record, "fps", 12);
  AnimationPlayerNode_RefreshRate(node);
  node->defaultAnimation = Node_CopyString(node, sj_string(record, "default_animation", ""));
  // A non-empty default_animation wins over "animation" when choosing the animation to select.
  std::string_view select = !node->defaultAnimation.empty() ? node->defaultAnimation
                                                            : sj_string(record, "animation", "");
  if (!select.empty()) AnimationPlayerNode_SetAnimationByName(node, select);
  // Playback starts at the first frame of the selected animation's range.
  if (Animation* current = AnimationPlayerNode_GetAnimation(node)) node->currentFrame = current->startFrame;
}

}  // namespace

void SceneBlock_WriteTexture(Json_Writer* w, Node* node, bool* first) {
  write_texture(w, static_cast<TextureNode*>(node), first);
}

void SceneBlock_ReadTexture(Node* node, const JsonValue* record, GameContext* ctx) {
  read_texture(static_cast<TextureNode*>(node), record, ctx);
}

void SceneBlock_WriteFrameAnimation(Json_Writer* w, Node* node, bool* first) {
  write_frame_animation(w, static_cast<FrameAnimationNode*>(node), first);
}

void SceneBlock_ReadFrameAnimation(Node* node, const JsonValue* record, GameContext* ctx) {
  read_frame_animation(static_cast<FrameAnimationNode*>(node), record, ctx);
}

void SceneBlock_WriteAnimationPlayer(Json_Writer* w, Node* node, bool* first) {
  write_animation_player(w, static_cast<AnimationPlayerNode*>(node), first);
}

void SceneBlock_ReadAnimationPlayer(Node* node, const JsonValue* record, GameContext* ctx) {
  read_animation_player(static_cast<AnimationPlayerNode*>(node), record, ctx);
}
