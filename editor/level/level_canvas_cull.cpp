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

// The new index of the tiles from `from` on (indices before an edit) is
// theirs plus `delta`, up to the next step.
struct Cull_Step {
  uint32_t from = 0;
  int64_t delta = 0;
};

// The chunks of one tile list: the indices of its tiles by chunk (each
// chunk's in list order), over the box of the tiles' positions. After a
// logged edit only the chunks its tiles lie in are made again; the others
// keep their indices and take the edit's shift of them when next read.
struct Cull_Index {
  bool built = false;
  int64_t changes = -1;
  int64_t epoch = -1;     // the document's tileEpoch when last checked
  bool logged = false;    // follows the document list's log
  uint64_t version = 0;   // of that log, when last brought up to date
  const void* data = nullptr;
  size_t count = 0;
  float size = 0;
  std::array<int64_t, 2> extent{0, 0};
  uint64_t hash = 0;  // of the tiles' positions (cull_positions_hash) at the last full build
  bool hashValid = false;
  double chunk = 1;
  int32_t box[4] = {0, 0, 0, 0};  // the tiles' smallest and largest px (or a larger box)
  int64_t nx = 0, ny = 0;
  // True when tiles of different chunks can overlap, so that tiles gathered
  // from several chunks must be put back in list order.
  bool overlapping = false;
  std::vector<std::vector<uint32_t>> chunks;  // nx * ny
  // Shifts of edits not yet taken by every chunk: chunk c has taken
  // shifts[0 .. taken[c]).
  std::vector<std::vector<Cull_Step>> shifts;
  std::vector<uint32_t> taken;
};

struct Cull_Cache {
  uint64_t serial = 0;
  std::unordered_map<uint64_t, Cull_Index> lists;
  Level_CullStats stats;
};

Cull_Cache& cull_cache() {
  static Cull_Cache cache;
  return cache;
}

// A hash of the tiles' positions, each mixed with its place in the list, so
// that an edit which leaves a list's storage and length as they were but
// moves tiles is told from one that left the list alone.
uint64_t cull_positions_hash(Ldtk_TilesView tiles) {
  uint64_t hash = 0;
  tiles.each([&hash](size_t i, const Ldtk_DocTile& tile) {
    const uint64_t at = (uint64_t(uint32_t(tile.px[0])) << 32) | uint32_t(tile.px[1]);
    hash += (at ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  });
  return hash;
}

uint64_t cull_key(int64_t level, int64_t layer, Level_TileList list) {
  return (uint64_t(level) << 33) ^ (uint64_t(layer) << 1) ^ uint64_t(list);
}

// The chunk a tile at px lies in (tiles outside the layer go to its edge
// chunks).
size_t cull_chunk_of(const Cull_Index& index, const int32_t px[2]) {
  const float inverse = float(1.0 / index.chunk);
  const int32_t cx = std::clamp(int32_t(float(px[0]) * inverse), 0, int32_t(index.nx - 1));
  const int32_t cy = std::clamp(int32_t(float(px[1]) * inverse), 0, int32_t(index.ny - 1));
  return size_t(cy) * size_t(index.nx) + size_t(cx);
}

bool cull_aligned(const Cull_Index& index, const int32_t px[2]) {
  const int64_t step = std::max<int64_t>(int64_t(index.size), 1);
  return double(step) == double(index.size) && px[0] % step == 0 && px[1] % step == 0;
}

void cull_build(Cull_Index* index, Ldtk_TilesView tiles, float size, std::array<int64_t, 2> extent) {
  ++cull_cache().stats.fullBuilds;
  index->built = true;
  index->size = size;
  index->data = tiles.identity();
  index->count = tiles.size();
  index->extent = extent;
  index->hash = cull_positions_hash(tiles);
  index->hashValid = true;
  index->overlapping = false;
  const int64_t step = std::max<int64_t>(int64_t(size), 1);
  index->chunk = double(step * CULL_CHUNK_TILES);
  // The chunks cover the layer; tiles outside it go to its edge chunks, and
  // the box of all the tiles tells when a view meets none.
  index->nx = std::clamp<int64_t>((extent[0] + int64_t(index->chunk) - 1) / int64_t(index->chunk), 1, 1 << 14);
  index->ny = std::clamp<int64_t>((extent[1] + int64_t(index->chunk) - 1) / int64_t(index->chunk), 1, 1 << 14);
  const size_t chunks = size_t(index->nx * index->ny);
  index->shifts.clear();
  index->taken.assign(chunks, 0);
  index->chunks.resize(chunks);
  for (auto& chunk : index->chunks) chunk.clear();
  if (tiles.empty()) return;
  // One pass over the tiles: the box, whether they sit on a grid of their
  // own size, and each one's chunk; then the indices are placed by chunk.
  std::vector<uint32_t> of(tiles.size());
  std::vector<uint32_t> counts(chunks, 0);
  int32_t minX = tiles[0].px[0], minY = tiles[0].px[1], maxX = minX, maxY = minY;
  bool aligned = true;
  tiles.each([&](size_t i, const Ldtk_DocTile& tile) {
    const int32_t x = tile.px[0], y = tile.px[1];
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    aligned = aligned && cull_aligned(*index, tile.px);
    of[i] = uint32_t(cull_chunk_of(*index, tile.px));
    ++counts[of[i]];
  });
  // Tiles on a grid of their own size overlap only when they share a cell,
  // and then they share a chunk too.
  index->overlapping = !aligned;
  index->box[0] = minX;
  index->box[1] = minY;
  index->box[2] = maxX;
  index->box[3] = maxY;
  for (size_t c = 0; c < chunks; ++c) index->chunks[c].reserve(counts[c]);
  for (size_t i = 0; i < tiles.size(); ++i) index->chunks[of[i]].push_back(uint32_t(i));
}

// Shifts the (ascending) indices by the steps.
void cull_shift(std::vector<uint32_t>* items, const std::vector<Cull_Step>& steps) {
  size_t p = 0;
  for (uint32_t& item : *items) {
    while (p + 1 < steps.size() && steps[p + 1].from <= item) ++p;
    item = uint32_t(int64_t(item) + steps[p].delta);
  }
}

// Brings chunk c up to the latest edit.
void cull_catch_up(Cull_Index* index, size_t c) {
  for (uint32_t& k = index->taken[c]; k < index->shifts.size(); ++k) cull_shift(&index->chunks[c], index->shifts[k]);
}

// The steps of `first` followed by those of `then`, as one list: an index
// goes where `then` takes it after `first` moved it.
std::vector<Cull_Step> cull_compose(const std::vector<Cull_Step>& first, const std::vector<Cull_Step>& then) {
  std::vector<Cull_Step> out;
  out.reserve(first.size() + then.size());
  auto add = [&](int64_t from, int64_t delta) {
    if (!out.empty() && out.back().delta == delta) return;
    out.push_back({uint32_t(from), delta});
  };
  for (size_t p = 0; p < first.size(); ++p) {
    // Indices [from, end) of the piece land on [from + delta, end + delta).
    const int64_t from = first[p].from, delta = first[p].delta;
    const int64_t end = p + 1 < first.size() ? int64_t(first[p + 1].from) : INT64_MAX;
    auto q = std::upper_bound(then.begin(), then.end(), from + delta,
                              [](int64_t at, const Cull_Step& step) { return at < int64_t(step.from); });
    add(from, delta + (q == then.begin() ? 0 : (q - 1)->delta));
    for (; q != then.end() && int64_t(q->from) - delta < end; ++q) add(int64_t(q->from) - delta, delta + q->delta);
  }
  if (out.empty() || out.front().from != 0) out.insert(out.begin(), Cull_Step{0, 0});
  return out;
}

// Brings every chunk up to the latest edit, each in one pass: the shifts a
// chunk has not taken are composed into one list first (those from k on,
// for every k).
void cull_catch_up_all(Cull_Index* index) {
  const size_t n = index->shifts.size();
  if (n == 0) return;
  std::vector<std::vector<Cull_Step>> from(n + 1);
  from[n] = {Cull_Step{0, 0}};
  for (size_t k = n; k-- > 0;) from[k] = cull_compose(index->shifts[k], from[k + 1]);
  for (size_t c = 0; c < index->chunks.size(); ++c) {
    if (index->taken[c] < n) cull_shift(&index->chunks[c], from[index->taken[c]]);
  }
  index->shifts.clear();
  std::fill(index->taken.begin(), index->taken.end(), 0);
}

// The steps that take a list's indices before an edit to those after it:
// the kept tiles close up over the removed runs and open for the inserted.
std::vector<Cull_Step> cull_steps(const Ldtk_TileEdit& edit, size_t before) {
  std::vector<Cull_Step> steps;
  size_t j = 0;
  int64_t removed = 0, inserted = 0, insertedBefore = 0;
  // The k-th kept tile goes after inserted run j when k >= its start less
  // the tiles inserted before it.
  auto threshold = [&](size_t run) { return int64_t(edit.inserted[run][0]) - insertedBefore; };
  auto segment = [&](int64_t from, int64_t to) {  // kept tiles [from, to) of the old list
    const int64_t kFrom = from - removed, kTo = to - removed;
    while (j < edit.inserted.size() && threshold(j) <= kFrom) {
      inserted += edit.inserted[j][1];
      insertedBefore += edit.inserted[j][1];
      ++j;
    }
    steps.push_back({uint32_t(from), inserted - removed});
    while (j < edit.inserted.size() && threshold(j) < kTo) {
      const int64_t at = threshold(j) + removed;
      inserted += edit.inserted[j][1];
      insertedBefore += edit.inserted[j][1];
      ++j;
      steps.push_back({uint32_t(at), inserted - removed});
    }
  };
  int64_t at = 0;
  for (const auto& run : edit.removed) {
    if (at < int64_t(run[0])) segment(at, run[0]);
    removed += run[1];
    at = int64_t(run[0]) + run[1];
  }
  segment(at, int64_t(std::max<size_t>(before, size_t(at))) + 1);
  if (steps.empty() || steps.front().from != 0) steps.insert(steps.begin(), Cull_Step{0, 0});
  return steps;
}

bool cull_removed(const Ldtk_TileEdit& edit, uint32_t item) {
  auto after = std::upper_bound(edit.removed.begin(), edit.removed.end(), item,
                                [](uint32_t i, const std::array<uint32_t, 2>& run) { return i < run[0]; });
  if (after == edit.removed.begin()) return false;
  --after;
  return item < (*after)[0] + (*after)[1];
}

// Drops the removed indices of an edit from an ascending list and shifts
// the rest to their indices after it.
void cull_pass(std::vector<uint32_t>* items, const Ldtk_TileEdit& edit, const std::vector<Cull_Step>& steps) {
  size_t kept = 0;
  for (uint32_t item : *items)
    if (!cull_removed(edit, item)) (*items)[kept++] = item;
  items->resize(kept);
  cull_shift(items, steps);
}

// Takes one logged edit but its inserted tiles: the chunks its tiles lay in
// lose the removed ones and take its shift now, the rest when next read.
// `fresh` (tiles inserted by earlier edits of the same catch-up, ascending)
// follows it too, and gains its inserted tiles. False when the edit says
// nothing of where (the list is indexed again).
bool cull_take(Cull_Index* index, const Ldtk_TileEdit& edit, size_t before, std::vector<uint32_t>* fresh) {
  if (edit.whole) return false;
  if (edit.removed.empty() && edit.inserted.empty()) return true;
  const std::vector<Cull_Step> steps = cull_steps(edit, before);
  const int32_t low[2] = {edit.box[0], edit.box[1]}, high[2] = {edit.box[2], edit.box[3]};
  const size_t first = cull_chunk_of(*index, low), last = cull_chunk_of(*index, high);
  const size_t cx0 = first % size_t(index->nx), cy0 = first / size_t(index->nx);
  const size_t cx1 = last % size_t(index->nx), cy1 = last / size_t(index->nx);
  std::vector<size_t> dirty;
  for (size_t cy = cy0; cy <= cy1; ++cy)
    for (size_t cx = cx0; cx <= cx1; ++cx) {
      const size_t c = cy * size_t(index->nx) + cx;
      cull_catch_up(index, c);
      cull_pass(&index->chunks[c], edit, steps);
      dirty.push_back(c);
    }
  cull_pass(fresh, edit, steps);
  for (const auto& run : edit.inserted)
    for (uint32_t i = run[0]; i < run[0] + run[1]; ++i) fresh->push_back(i);
  std::sort(fresh->begin(), fresh->end());
  index->shifts.push_back(steps);
  for (size_t c : dirty) index->taken[c] = uint32_t(index->shifts.size());
  cull_cache().stats.chunkBuilds += int64_t(dirty.size());
  return true;
}

// Brings the index up to the log's latest edit; false when the log no
// longer holds every edit since, or one of them was not logged by place.
bool cull_follow(Cull_Index* index, const Ldtk_TileLog& log, Ldtk_TilesView tiles) {
  const uint64_t oldest = log.version - log.edits.size();  // the version before the first kept edit
  if (index->version < oldest || index->version > log.version) return false;
  // Every list length along the way: the edits' removed and inserted
  // counts lead back from today's.
  std::vector<size_t> lengths(size_t(log.version - index->version) + 1);
  lengths.back() = tiles.size();
  for (uint64_t v = log.version; v > index->version; --v) {
    const Ldtk_TileEdit& edit = log.edits[size_t(v - oldest - 1)];
    int64_t length = int64_t(lengths[size_t(v - index->version)]);
    for (const auto& run : edit.inserted) length -= run[1];
    for (const auto& run : edit.removed) length += run[1];
    if (length < 0) return false;
    lengths[size_t(v - index->version - 1)] = size_t(length);
  }
  if (lengths.front() != index->count) return false;
  // Inserted tiles are placed once every edit is taken: only then are
  // their indices those of today's list.
  std::vector<uint32_t> fresh;
  for (uint64_t v = index->version + 1; v <= log.version; ++v) {
    if (!cull_take(index, log.edits[size_t(v - oldest - 1)], lengths[size_t(v - index->version - 1)], &fresh))
      return false;
  }
  std::vector<size_t> placed;
  for (uint32_t i : fresh) {
    if (i >= tiles.size()) return false;
    const Ldtk_DocTile& tile = tiles[i];
    const size_t c = cull_chunk_of(*index, tile.px);
    cull_catch_up(index, c);
    index->chunks[c].push_back(i);
    placed.push_back(c);
    if (!cull_aligned(*index, tile.px)) index->overlapping = true;
    index->box[0] = std::min(index->box[0], tile.px[0]);
    index->box[1] = std::min(index->box[1], tile.px[1]);
    index->box[2] = std::max(index->box[2], tile.px[0]);
    index->box[3] = std::max(index->box[3], tile.px[1]);
  }
  std::sort(placed.begin(), placed.end());
  placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
  for (size_t c : placed) std::sort(index->chunks[c].begin(), index->chunks[c].end());
  // A long chain of shifts is taken by every chunk at once.
  if (index->shifts.size() > 64) cull_catch_up_all(index);
  index->data = tiles.identity();
  index->count = tiles.size();
  index->hashValid = false;
  return true;
}

// The document's log of the list when `tiles` is that list, else nil.
const Ldtk_TileLog* cull_log(const Ldtk_Doc* doc, int64_t level, int64_t layer, Level_TileList list,
                             Ldtk_TilesView tiles) {
  if (level < 0 || size_t(level) >= doc->levels.size()) return nullptr;
  const Ldtk_DocLevel& lv = doc->levels[size_t(level)];
  if (layer < 0 || size_t(layer) >= lv.layers.size()) return nullptr;
  const Ldtk_DocLayer& ly = lv.layers[size_t(layer)];
  const Ldtk_TilesView own = list == Level_TileList::Auto ? Ldtk_TilesView(ly.autoTiles) : Ldtk_TilesView(ly.gridTiles);
  if (own.identity() != tiles.identity() || own.size() != tiles.size()) return nullptr;
  return list == Level_TileList::Auto ? &ly.autoLog : &ly.gridLog;
}

// Brings the list's index up to date.
Cull_Index& cull_index(const Ldtk_Doc* doc, int64_t level, int64_t layer, Level_TileList list,
                       Ldtk_TilesView tiles, float size, std::array<int64_t, 2> extent) {
  Cull_Cache& cache = cull_cache();
  if (cache.serial != doc->serial) {
    cache.lists.clear();
    cache.serial = doc->serial;
  }
  Cull_Index& index = cache.lists[cull_key(level, layer, list)];
  const Ldtk_TileLog* log = cull_log(doc, level, layer, list, tiles);
  const bool shape = index.built && index.size == size && index.extent == extent;
  if (log && shape && index.logged && index.epoch == doc->tileEpoch) {
    // Every change since was logged: take the edits.
    if (index.version != log->version && !cull_follow(&index, *log, tiles)) cull_build(&index, tiles, size, extent);
  } else {
    // After an edit a list that kept its storage and length is indexed again
    // only when its tiles moved.
    const bool same = shape && index.data == tiles.identity() && index.count == tiles.size();
    if (!same || (index.changes != doc->changes && (!index.hashValid || cull_positions_hash(tiles) != index.hash)))
      cull_build(&index, tiles, size, extent);
  }
  index.changes = doc->changes;
  index.epoch = doc->tileEpoch;
  index.logged = log != nullptr;
  if (log) index.version = log->version;
  return index;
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
                         Ldtk_TilesView tiles, float size, std::array<int64_t, 2> extent,
                         std::array<float, 2> origin, Level_ViewRect view, std::vector<uint32_t>* out) {
  out->clear();
  if (tiles.empty() || !doc) return;
  Cull_Index& index = cull_index(doc, level, layer, list, tiles, size, extent);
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
      cull_catch_up(&index, c);
      const size_t before = out->size();
      for (uint32_t item : index.chunks[c]) {
        const Ldtk_DocTile& tile = tiles[item];
        if (tile.px[0] > lx0 && tile.px[0] < lx1 && tile.px[1] > ly0 && tile.px[1] < ly1) out->push_back(item);
      }
      if (out->size() != before) ++chunks;
    }
  if (index.overlapping && chunks > 1) std::sort(out->begin(), out->end());
}

std::vector<std::vector<uint32_t>> level_cull_chunks(const Ldtk_Doc* doc, int64_t level, int64_t layer,
                                                     Level_TileList list, Ldtk_TilesView tiles, float size,
                                                     std::array<int64_t, 2> extent) {
  if (!doc) return {};
  Cull_Index& index = cull_index(doc, level, layer, list, tiles, size, extent);
  cull_catch_up_all(&index);
  return index.chunks;
}

Level_CullStats level_cull_stats() { return cull_cache().stats; }

void level_cull_reset() {
  Cull_Cache& cache = cull_cache();
  cache.lists.clear();
  cache.serial = 0;
  cache.stats = Level_CullStats{};
}
