#pragma once
// Painting the cells of the active IntGrid or Tiles layer with the Brush,
// Rect, Erase, Fill and Pick tools: strokes drawn as gap-free lines, one
// undo step per stroke, rectangle or fill, stamps of picked tiles and random
// tiles, and the cell under the mouse.

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct Ldtk_DocLayer;
struct Ldtk_LayerDefCache;
struct Ldtk_TilesetCache;

struct Stamp_Tile {
  int32_t tile = 0;
  int64_t dx = 0, dy = 0;
};

struct Level_Cell {
  int64_t x = 0, y = 0;
  bool inside = false;
};

// The active layer's cell under the mouse.
Level_Cell mouse_cell();
// One frame of painting input (the clicks are this frame's, over the canvas).
void cells_input(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, bool leftClicked, bool rightClicked);
// The picked tiles laid out as a stamp; gives its height, the width in `width`.
int64_t level_stamp(const Ldtk_TilesetCache* tileset, std::vector<Stamp_Tile>* tiles, int64_t* width);
// Replaces the picked tiles and stores the stamp's size.
void level_set_tile_sel(std::span<const int32_t> ids);
// The connected area of equal cells around a seed (4-connected), as a mask
// over the layer (1 = in the area) with its bounding box; `value` gives a
// cell's value. Scanline spans: memory grows with the area's rows, not its
// cells. False when the seed lies outside.
struct Level_FillArea {
  std::vector<uint8_t> mask;
  int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
template <typename Value>
bool level_flood_area(int64_t width, int64_t height, int64_t seedX, int64_t seedY, Value value, Level_FillArea* out);

// --- Implementation of the template ------------------------------------------

template <typename Value>
bool level_flood_area(int64_t width, int64_t height, int64_t seedX, int64_t seedY, Value value, Level_FillArea* out) {
  out->mask.assign(size_t(width * height), 0);
  out->x0 = out->x1 = seedX;
  out->y0 = out->y1 = seedY;
  if (seedX < 0 || seedY < 0 || seedX >= width || seedY >= height) {
    out->x1 = out->x0 - 1;
    return false;
  }
  const auto target = value(seedX, seedY);
  auto fits = [&](int64_t x, int64_t y) { return !out->mask[size_t(y * width + x)] && value(x, y) == target; };
  // Each entry is a cell from which one span of its row is taken.
  std::vector<std::pair<int64_t, int64_t>> stack{{seedX, seedY}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (!fits(x, y)) continue;
    int64_t left = x, right = x;
    while (left > 0 && fits(left - 1, y)) --left;
    while (right + 1 < width && fits(right + 1, y)) ++right;
    for (int64_t i = left; i <= right; ++i) out->mask[size_t(y * width + i)] = 1;
    out->x0 = std::min(out->x0, left);
    out->x1 = std::max(out->x1, right);
    out->y0 = std::min(out->y0, y);
    out->y1 = std::max(out->y1, y);
    // One seed per run of fitting cells in the rows above and below.
    for (int64_t ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= height) continue;
      bool inRun = false;
      for (int64_t i = left; i <= right; ++i) {
        const bool ok = fits(i, ny);
        if (ok && !inRun) stack.emplace_back(i, ny);
        inRun = ok;
      }
    }
  }
  return true;
}
