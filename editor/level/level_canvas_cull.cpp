#include "editor/level/level_canvas_cull.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "editor/level/level_canvas_layers.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"

namespace {

// Chunks are this many tiles on a side.
constexpr int64_t CULL_CHUNK_TILES = 16;

// The chunks of one tile list: the indices of its tiles by chunk (each
// chunk's in list order), over the box of the tiles' positions.
struct Cull_Index {
  int64_t changes = -1;
  const void* data = nullptr;
  size_t count = 0;
  float size = 0;
  std::array<int64_t, 2> extent{0, 0};
  uint64_t hash = 0;  // of the tiles' positions (cull_positions_hash)
  double chunk = 1;
  int32_t box[4] = {0, 0, 0, 0};  // the tiles' smallest and largest px
  int64_t nx = 0, ny = 0;
  // True when tiles of different chunks can overlap, so that tiles gathered
  // from several chunks must be put back in list order.
  bool overlapping = false;
  std::vector<uint32_t> start;  // nx * ny + 1
  std::vector<uint32_t> items;
};

struct Cull_Cache {
  uint64_t serial = 0;
  std::unordered_map<uint64_t, Cull_Index> lists;
};

Cull_Cache& cull_cache() {
  static Cull_Cache cache;
  return cache;
}

// A hash of the tiles' positions, each mixed with its place in the list, so
// that an edit which leaves a list's storage and length as they were but
// moves tiles is told from one that left the list alone.
uint64_t cull_positions_hash(std::span<const Ldtk_DocTile> tiles) {
  uint64_t hash = 0;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const uint64_t at = (uint64_t(uint32_t(tiles[i].px[0])) << 32) | uint32_t(tiles[i].px[1]);
    hash += (at ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  }
  return hash;
}

uint64_t cull_key(int64_t level, int64_t layer, Level_TileList list) {
  return (uint64_t(level) << 33) ^ (uint64_t(layer) << 1) ^ uint64_t(list);
}

void cull_build(Cull_Index* index, std::span<const Ldtk_DocTile> tiles, float size, std::array<int64_t, 2> extent) {
  index->size = size;
  index->data = tiles.data();
  index->count = tiles.size();
  index->extent = extent;
  index->hash = cull_positions_hash(tiles);
  index->overlapping = false;
  const int64_t step = std::max<int64_t>(int64_t(size), 1);
  index->chunk = double(step * CULL_CHUNK_TILES);
  // The chunks cover the layer; tiles outside it go to its edge chunks, and
  // the box of all the tiles tells when a view meets none.
  index->nx = std::clamp<int64_t>((extent[0] + int64_t(index->chunk) - 1) / int64_t(index->chunk), 1, 1 << 14);
  index->ny = std::clamp<int64_t>((extent[1] + int64_t(index->chunk) - 1) / int64_t(index->chunk), 1, 1 << 14);
  const size_t chunks = size_t(index->nx * index->ny);
  index->start.assign(chunks + 1, 0);
  index->items.resize(tiles.size());
  if (tiles.empty()) return;
  // One pass over the tiles: the box, whether they sit on a grid of their
  // own size, and each one's chunk; then the indices are placed by chunk.
  std::vector<uint32_t> of(tiles.size());
  const float inverse = float(1.0 / index->chunk);
  const int32_t lastX = int32_t(index->nx - 1), lastY = int32_t(index->ny - 1);
  int32_t minX = tiles[0].px[0], minY = tiles[0].px[1], maxX = minX, maxY = minY;
  bool aligned = double(step) == double(size);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int32_t x = tiles[i].px[0], y = tiles[i].px[1];
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    aligned = aligned && x % step == 0 && y % step == 0;
    const int32_t cx = std::clamp(int32_t(float(x) * inverse), 0, lastX);
    const int32_t cy = std::clamp(int32_t(float(y) * inverse), 0, lastY);
    of[i] = uint32_t(cy) * uint32_t(index->nx) + uint32_t(cx);
    ++index->start[of[i] + 1];
  }
  // Tiles on a grid of their own size overlap only when they share a cell,
  // and then they share a chunk too.
  index->overlapping = !aligned;
  index->box[0] = minX;
  index->box[1] = minY;
  index->box[2] = maxX;
  index->box[3] = maxY;
  for (size_t c = 0; c < chunks; ++c) index->start[c + 1] += index->start[c];
  std::vector<uint32_t> next(index->start.begin(), index->start.end() - 1);
  for (size_t i = 0; i < tiles.size(); ++i) index->items[next[of[i]]++] = uint32_t(i);
}

}  // namespace

Level_ViewRect level_view_rect() {
  const Level_State& l = GlobalLevel;
  const float zoom = l.zoom > 0 ? l.zoom : 1;
  const float hw = l.canvasSize[0] / 2 / zoom, hh = l.canvasSize[1] / 2 / zoom;
  return Level_ViewRect{l.camera[0] - hw, l.camera[1] - hh, l.camera[0] + hw, l.camera[1] + hh};
}

Level_ViewRect level_view_through_parallax(int64_t level, int64_t layer, Level_ViewRect view) {
  float offset[2];
  const float scale = layer_parallax(level, layer, offset);
  if (scale == 1 && offset[0] == 0 && offset[1] == 0) return view;
  if (!(scale > 0)) return view;
  // A layer point q is drawn at (q - P) * scale + P + offset.
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(GlobalLevel.doc, level);
  const float px = float(pos.x), py = float(pos.y);
  return Level_ViewRect{(view.x0 - px - offset[0]) / scale + px, (view.y0 - py - offset[1]) / scale + py,
                        (view.x1 - px - offset[0]) / scale + px, (view.y1 - py - offset[1]) / scale + py};
}

Level_CellRange level_cells_in_view(Level_ViewRect view, std::array<float, 2> origin, float cell, int64_t cWid,
                                    int64_t cHei) {
  Level_CellRange range;
  if (!(cell > 0) || cWid <= 0 || cHei <= 0) return range;
  auto clamp_to = [](double v, int64_t hi) { return int64_t(std::clamp(v, 0.0, double(hi))); };
  range.x0 = clamp_to(std::floor((double(view.x0) - origin[0]) / cell), cWid);
  range.x1 = clamp_to(std::ceil((double(view.x1) - origin[0]) / cell), cWid);
  range.y0 = clamp_to(std::floor((double(view.y0) - origin[1]) / cell), cHei);
  range.y1 = clamp_to(std::ceil((double(view.y1) - origin[1]) / cell), cHei);
  if (range.x1 < range.x0) range.x1 = range.x0;
  if (range.y1 < range.y0) range.y1 = range.y0;
  return range;
}

void level_tiles_in_view(const Ldtk_Doc* doc, int64_t level, int64_t layer, Level_TileList list,
                         std::span<const Ldtk_DocTile> tiles, float size, std::array<int64_t, 2> extent,
                         std::array<float, 2> origin, Level_ViewRect view, std::vector<uint32_t>* out) {
  out->clear();
  if (tiles.empty() || !doc) return;
  Cull_Cache& cache = cull_cache();
  if (cache.serial != doc->serial) {
    cache.lists.clear();
    cache.serial = doc->serial;
  }
  Cull_Index& index = cache.lists[cull_key(level, layer, list)];
  // After an edit a list that kept its storage and length is indexed again
  // only when its tiles moved.
  const bool same = index.data == tiles.data() && index.count == tiles.size() && index.size == size &&
                    index.extent == extent;
  if (!same || (index.changes != doc->changes && cull_positions_hash(tiles) != index.hash))
    cull_build(&index, tiles, size, extent);
  index.changes = doc->changes;
  // Layer-local: a tile at px shows when px < x1 and px + size > x0.
  const double lx0 = double(view.x0) - origin[0] - size, lx1 = double(view.x1) - origin[0];
  const double ly0 = double(view.y0) - origin[1] - size, ly1 = double(view.y1) - origin[1];
  if (index.box[2] <= lx0 || index.box[0] >= lx1 || index.box[3] <= ly0 || index.box[1] >= ly1) return;
  auto chunk_of = [&](double v, int64_t last) {
    return int64_t(std::clamp(std::floor(v / index.chunk), 0.0, double(last)));
  };
  const int64_t cx0 = chunk_of(lx0, index.nx - 1), cx1 = chunk_of(lx1, index.nx - 1);
  const int64_t cy0 = chunk_of(ly0, index.ny - 1), cy1 = chunk_of(ly1, index.ny - 1);
  int64_t chunks = 0;
  for (int64_t cy = cy0; cy <= cy1; ++cy)
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
      const size_t c = size_t(cy * index.nx + cx);
      const size_t before = out->size();
      for (uint32_t k = index.start[c]; k < index.start[c + 1]; ++k) {
        const Ldtk_DocTile& tile = tiles[index.items[k]];
        if (tile.px[0] > lx0 && tile.px[0] < lx1 && tile.px[1] > ly0 && tile.px[1] < ly1)
          out->push_back(index.items[k]);
      }
      if (out->size() != before) ++chunks;
    }
  if (index.overlapping && chunks > 1) std::sort(out->begin(), out->end());
}

void level_cull_reset() {
  Cull_Cache& cache = cull_cache();
  cache.lists.clear();
  cache.serial = 0;
}
