#pragma once
// What of a layer lies in the canvas view: the view's world rectangle (also
// through a layer's parallax), the range of cells it covers, and the tiles of
// a layer's tile lists whose squares meet it. The tiles are found through a
// per-list index of chunks, kept between frames: after an edit that logged
// where it changed the list (cell edits, rule runs) only the chunks it
// touched are made again, after any other the list is checked and indexed
// again, so a frame walks the tiles in view and not the level.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ldtk_doc/ldtk_tile_pages.h"

struct Ldtk_Doc;

// A rectangle in world (or layer) pixels: x0 <= x < x1, y0 <= y < y1.
struct Level_ViewRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The world rectangle the canvas shows at its camera and zoom.
Level_ViewRect level_view_rect();
// `view` as seen by layer `layer` of level `level` through its parallax (the
// world points that the layer draws into `view`).
Level_ViewRect level_view_through_parallax(int64_t level, int64_t layer, Level_ViewRect view);

// The cells [x0, x1) x [y0, y1) of a cWid x cHei grid of `cell`-pixel cells
// at `origin` that meet `view`, clamped to the grid (empty when none).
struct Level_CellRange {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Level_CellRange level_cells_in_view(Level_ViewRect view, std::array<float, 2> origin, float cell, int64_t cWid,
                                    int64_t cHei);

// Which tile list of a layer an index is kept for.
enum class Level_TileList : uint8_t { Grid = 0, Auto = 1 };
// Writes to `out` the indices into `tiles` (layer `layer` of level `level`
// of `doc`, list `list`; the layer `extent` pixels wide and high) of the
// tiles whose `size`-pixel square at origin + px meets `view`, in an order
// that draws as the list's does: list order within a cell's stack, and for
// tiles that may overlap another cell's (off their grid) list order
// throughout.
void level_tiles_in_view(const Ldtk_Doc* doc, int64_t level, int64_t layer, Level_TileList list,
                         Ldtk_TilesView tiles, float size, std::array<int64_t, 2> extent,
                         std::array<float, 2> origin, Level_ViewRect view, std::vector<uint32_t>* out);
// The kept index of a list brought up to date (as level_tiles_in_view
// does), as the indices of its tiles by chunk, row by row.
std::vector<std::vector<uint32_t>> level_cull_chunks(const Ldtk_Doc* doc, int64_t level, int64_t layer,
                                                     Level_TileList list, Ldtk_TilesView tiles, float size,
                                                     std::array<int64_t, 2> extent);
// How often lists were indexed whole, and chunks made again after a logged
// edit, since the last reset.
struct Level_CullStats {
  int64_t fullBuilds = 0;
  int64_t chunkBuilds = 0;
};
Level_CullStats level_cull_stats();
// Drops every kept index (a closed document, the end of a benchmark).
void level_cull_reset();
