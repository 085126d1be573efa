#pragma once
// A level's background in an LDtk document: its colour and image, and the
// cached "__bgColor" and "__bgPos" (where the image is drawn, its scale and
// the part shown) that readers of the file use. Writes go to the level's
// project entry and to its external file's object.

#include <cstdint>
#include <string_view>

struct Ldtk_Doc;

// The background modes by index.
inline constexpr std::string_view LDTK_BG_POS_NAMES[5] = {"Unscaled", "Contain", "Cover", "CoverDirty", "Repeat"};

// Sets "bgColor" (null for an empty colour) and "__bgColor", the colour in
// effect (the project's default for an empty one).
void Ldtk_Doc_SetLevelBgColor(Ldtk_Doc* doc, int64_t level, std::string_view color);
// Sets the background image (relative to the project folder; empty: none).
// A level that had no image gets the mode "Cover".
void Ldtk_Doc_SetLevelBg(Ldtk_Doc* doc, int64_t level, std::string_view path);
// Recomputes "__bgPos" from the image size, the mode and the pivot. PNG
// files are measured from their header; other images are decoded.
void ldtk_update_bg_pos(Ldtk_Doc* doc, int64_t level);
