#pragma once
// A level's background in an LDtk document: its colour and image, and the
// cached "__bgColor" and "__bgPos" (where the image is drawn, its scale and
// the part shown) that readers of the file use. Writes go to the level's
// project entry and to its external file's object.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Ldtk_Doc;

// The background modes by index.
inline constexpr std::string_view LDTK_BG_POS_NAMES[5] = {"Unscaled", "Contain", "Cover", "CoverDirty", "Repeat"};

// Where a background image of iw x ih pixels (each at least 1) lands in a
// level of w x h pixels: its scale, the part of the image shown (crop origin
// and size) and the level-local position of its top-left corner, whole
// pixels. `mode` indexes LDTK_BG_POS_NAMES; Unscaled and Repeat keep scale 1.
struct Ldtk_BgPlacement {
  double scale[2] = {1, 1};
  double crop[4] = {0, 0, 0, 0};  // x, y, width, height in image pixels
  double topLeft[2] = {0, 0};
};
Ldtk_BgPlacement Ldtk_BgPlace(size_t mode, double pivotX, double pivotY, double iw, double ih, double w, double h);
// The mode index of a "bgPos" text; an unknown text counts as Cover.
size_t Ldtk_BgPosIndex(std::string_view name);

// Sets "bgColor" (null for an empty colour) and "__bgColor", the colour in
// effect (the project's default for an empty one).
void Ldtk_Doc_SetLevelBgColor(Ldtk_Doc* doc, int64_t level, std::string_view color);
// Sets the background image (relative to the project folder; empty: none).
// A level that had no image gets the mode "Cover".
void Ldtk_Doc_SetLevelBg(Ldtk_Doc* doc, int64_t level, std::string_view path);
// Recomputes "__bgPos" from the image size, the mode and the pivot. PNG
// files are measured from their header; other images are decoded.
void ldtk_update_bg_pos(Ldtk_Doc* doc, int64_t level);
