#pragma once
// Tile animations written in a tile's custom data text: an "anim" line with
// the frames (tile ids separated by "," or " ") and an optional "fps" line,
// each "key=value" or "key: value". Other lines belong to the user.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

struct Ldtk_TileAnim {
  std::span<const int32_t> frames;  // tile ids in play order
  float fps = 8;
};

// Gives true and the animation (frames in `allocator`) when the text holds
// one with at least two frames.
bool Ldtk_ParseTileAnim(std::string_view text, std::pmr::memory_resource* allocator, Ldtk_TileAnim* anim);

// A whole piece as a signed integer: decimal or with a base prefix ("0x"),
// spaces around ignored. False for anything else.
bool Ldtk_ParseInteger(std::string_view piece, int64_t* out);
