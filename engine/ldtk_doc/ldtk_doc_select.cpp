/*
 * Maintains per-layer cell selections and entity selections for one level, and moves, deletes,
 * copies and pastes what they hold. Each selected layer has one entry: a rectangle of cells with a
 * mask of 0/1 bytes, shrunk around its cells and recounted by select_tighten, and removed by
 * select_prune once it holds no cells. Cell edits go through SelectCellEdit, which writes IntGrid
 * values at once and gathers tile stacks per cell. Its finish merges those stacks into the
 * coord-sorted gridTiles, marks what changed and re-runs rules over the touched rectangle, so it
 * must follow every edit of an operation. Move, delete and paste call ldtk_cells_settle first, and
 * entity copies get new iids, with EntityRef fields among the copies pointed at the copies. The
 * clipboard stores layer masks by layer definition uid, relative to the selection's pixel bounding
 * box, with their values or tile stacks, and stores entities as JSON text.
 */
#include "engine/ldtk_doc/ldtk_doc_select.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// Division that rounds toward negative infinity, so pixels left of or above the origin map to
// negative cells. For a=-1, b=16, q is 0, the remainder is -1 and the signs differ, so the result
// is -1. For a=17 the result is 1. b must not be 0.
int64_t select_floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A layer's placement: its total pixel offset and its grid (at least 1).
struct SelectGrid {
  int64_t offX = 0, offY = 0, g = 1;
};

// Reads the instance's total pixel offsets, 0 when absent. The definition's grid is clamped to at
// least 1, and a missing definition gives grid 1, so later divisions by g never divide by zero.
SelectGrid select_grid(const Ldtk_DocLayer& layer, const Ldtk_LayerDefCache* def) {
  return {ldtk_int(layer.instance, "__pxTotalOffsetX", 0), ldtk_int(layer.instance, "__pxTotalOffsetY", 0),
          std::max<int64_t>(1, def ? def->gridSize : 1)};
}

// The entity's "px" truncated; false without two numbers.
bool select_px(const LdtkJson* entity, int64_t out[2]) {
  // Returns false with out left unset when there are fewer than two items or either one is not a
  // number.
  const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
  if (px.size() < 2 || px[0]->kind != LdtkJson_Kind::Number || px[1]->kind != LdtkJson_Kind::Number) return false;
  out[0] = (int64_t)px[0]->number;
  out[1] = (int64_t)px[1]->number;
  return true;
}

// Linear scan that matches entities by node pointer, not by iid.
bool select_has_entity(const Ldtk_Selection* selection, const LdtkJson* entity) {
  return std::any_of(selection->entities.begin(), selection->entities.end(),
                     [&](const Ldtk_SelEntity& e) { return e.entity == entity; });
}

bool select_is_intgrid(const Ldtk_LayerDefCache* def) { return def && def->type == LdtkLayerType::IntGrid; }

// The cell edits of one operation on one level, written straight into the
// layers' arrays: IntGrid values at once, tile stacks gathered per cell and
// merged into each layer's sorted tiles in one pass at the end. Every layer
// is looked up once; each touched layer is marked and has its dependent
// rules re-run once, over the rectangle of cells the operation touched.
class SelectCellEdit {
 public:
  // Per-layer state built once by the constructor, indexed the same way as the level's layers.
  struct Layer {
    Ldtk_DocLayer* layer = nullptr;
    const Ldtk_LayerDefCache* def = nullptr;
    SelectGrid grid;
    bool intGrid = false;  // the cell is a value; otherwise a tile stack
    // touched makes finish re-run the layer's rules over rect. changed decides whether the layer,
    // the level and the document are marked.
    bool touched = false, changed = false;
    // Inclusive cell bounds in the order min x, min y, max x, max y; they mean something only once
    // touched is set.
    int64_t rect[4] = {0, 0, 0, 0};
    // Tile edits: per cell index, -2 untouched, -1 emptied, else an index
    // into `ranges`; the touched cells in order of first touch.
    std::vector<int32_t> slots;
    // Sorted only in merge_tiles. A cell is pushed only when its slot leaves -2, so order never
    // holds duplicates.
    std::vector<int32_t> order;
    // Fetched together with the slot array. write uses it to compute each new tile's source
    // rectangle.
    const Ldtk_TilesetCache* tileset = nullptr;
  };

  // Looks up each layer's definition, grid and kind once. level is used unchecked, so it must be a
  // valid index.
  SelectCellEdit(Ldtk_Doc* doc, int64_t level) : doc_(doc), level_(level), lv_(&doc->levels[(size_t)level]) {
    layers_.resize(lv_->layers.size());
    for (size_t i = 0; i < layers_.size(); ++i) {
      Layer& l = layers_[i];
      l.layer = &lv_->layers[i];
      l.def = Ldtk_Doc_RecordDef(doc, *l.layer);
      l.grid = select_grid(*l.layer, l.def);
      l.intGrid = select_is_intgrid(l.def);
    }
  }

  // Returns null for an index outside the level's layers.
  Layer* layer(int64_t u) { return u >= 0 && (size_t)u < layers_.size() ? &layers_[(size_t)u] : nullptr; }

  // Checks bounds against the layer's cell width and height only. Callers check the IntGrid array
  // size separately.
  static bool inside(const Layer& l, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < l.layer->cWid && y < l.layer->cHei;
  }

  // The first call sets the rectangle to that one cell, and later calls widen it. For example,
  // touching (3,5) and then (1,7) gives rect {1,5,3,7}.
  void touch(Layer& l, int64_t x, int64_t y) {
    if (!l.touched) {
      l.touched = true;
      l.rect[0] = l.rect[2] = x;
      l.rect[1] = l.rect[3] = y;
      return;
    }
    l.rect[0] = std::min(l.rect[0], x);
    l.rect[1] = std::min(l.rect[1], y);
    l.rect[2] = std::max(l.rect[2], x);
    l.rect[3] = std::max(l.rect[3], y);
  }

  // An IntGrid cell's value; 0 outside the layer.
  static int32_t value(const Layer& l, int64_t x, int64_t y) {
    if (!inside(l, x, y)) return 0;
    const size_t at = (size_t)(x + l.layer->cWid * y);
    // A cell past the end of a short intGrid array also reads as 0.
    return at < l.layer->intGrid.size() ? l.layer->intGrid[at] : 0;
  }

  // Writes only inside the layer and its array. changed is set only when the value differs, so
  // rewriting equal values leaves the layer unmarked.
  void set_value(Layer& l, int64_t x, int64_t y, int32_t v) {
    if (!inside(l, x, y)) return;
    const size_t at = (size_t)(x + l.layer->cWid * y);
    if (at >= l.layer->intGrid.size()) return;
    int32_t& cell = l.layer->intGrid[at];
    if (cell == v) return;
    cell = v;
    l.changed = true;
  }

  // A row segment of IntGrid values from (x, y), n cells; 0 outside.
  static void read_row(const Layer& l, int64_t x, int64_t y, size_t n, int32_t* out) {
    // Zeroing the whole output first makes cells outside the layer read as 0. The in-range part is
    // copied in at offset k0.
    std::fill(out, out + n, 0);
    int64_t k0 = 0, k1 = 0;
    if (!row_part(l, x, y, n, &k0, &k1)) return;
    const int32_t* from = l.layer->intGrid.data() + (x + k0 + l.layer->cWid * y);
    std::copy(from, from + (k1 - k0), out + k0);
  }

  void fill_row(Layer& l, int64_t x, int64_t y, size_t n, int32_t v) {
    int64_t k0 = 0, k1 = 0;
    if (!row_part(l, x, y, n, &k0, &k1)) return;
    int32_t* to = l.layer->intGrid.data() + (x + k0 + l.layer->cWid * y);
    // Before the first change, the segment is compared so that a fill with the value already there
    // stays a no-op. Once changed is set, the comparison is skipped.
    if (!l.changed && std::find_if(to, to + (k1 - k0), [v](int32_t c) { return c != v; }) == to + (k1 - k0)) return;
    l.changed = true;
    std::fill(to, to + (k1 - k0), v);
  }

  void write_row(Layer& l, int64_t x, int64_t y, size_t n, const int32_t* in) {
    int64_t k0 = 0, k1 = 0;
    if (!row_part(l, x, y, n, &k0, &k1)) return;
    int32_t* to = l.layer->intGrid.data() + (x + k0 + l.layer->cWid * y);
    // in is indexed from the start of the segment, so in[k0..k1) lands at x+k0 onward. Before any
    // change, an equal segment is skipped, as in fill_row.
    if (!l.changed && std::equal(to, to + (k1 - k0), in + k0)) return;
    l.changed = true;
    std::copy(in + k0, in + k1, to);
  }

  // Empties a cell: its value in an IntGrid layer, its tiles in others.
  void empty(Layer& l, int64_t x, int64_t y) {
    // For tile layers the slot becomes -1, which merge_tiles reads as dropping the old tiles and
    // adding none. Cells outside the layer, or in a layer without a definition, get no slot and
    // are left alone.
    if (l.intGrid) {
      set_value(l, x, y, 0);
    } else if (int32_t* slot = tile_slot(l, x, y)) {
      *slot = -1;
    }
  }

  // Writes a cell: the value into an IntGrid layer, the stack (bottom
  // first) into others, replacing what the cell held. A stacked tile equal
  // to the one below it is not repeated; a negative id empties the stack.
  void write(Layer& l, int64_t x, int64_t y, int32_t v, std::span<const Ldtk_DocTile> tiles) {
    if (l.intGrid) {
      set_value(l, x, y, v);
      return;
    }
    int32_t* slot = tile_slot(l, x, y);
    if (!slot) return;
    // New tiles go into the shared stacks_ pool, and this cell's range starts at first.
    const size_t first = stacks_.size();
    const int64_t gridSize = l.def->gridSize;
    for (const Ldtk_DocTile& from : tiles) {
      // A negative id discards the tiles gathered so far for this cell, so a stack ending in one
      // writes an empty stack.
      if (from.t < 0) {
        stacks_.resize(first);
        continue;
      }
      // Consecutive tiles with the same id and flip bits collapse into one. For example, ids 4, 4,
      // 7 are written as 4, 7.
      if (stacks_.size() > first && stacks_.back().t == from.t && stacks_.back().f == from.f) continue;
      Ldtk_DocTile tile;
      // The pixel position is the cell times the grid, without the layer offset. coord is the
      // row-major cell index that gridTiles is sorted by.
      tile.px[0] = (int32_t)(x * gridSize);
      tile.px[1] = (int32_t)(y * gridSize);
      ldtk_tile_src(l.tileset, from.t, tile.src);
      tile.t = from.t;
      tile.coord = (int32_t)(x + l.layer->cWid * y);
      // Every written tile gets rule -1 and alpha 1, whatever the source had. Only the id and the
      // flip bits carry over.
      tile.rule = -1;
      tile.f = from.f;
      tile.a = 1.0;
      stacks_.push_back(tile);
    }
    *slot = (int32_t)ranges_.size();
    // Writing a cell again points its slot at the newer range. The older range stays in stacks_,
    // unused.
    ranges_.push_back({first, stacks_.size() - first});
  }

  // Stores the gathered stacks, marks what changed and re-runs the rules of
  // every touched layer once.
  void finish() {
    // Must run once, after all edits of the operation. For each layer it merges tile stacks, then
    // marks changes, then re-runs rules for every touched layer, even when no value changed.
    for (size_t u = 0; u < layers_.size(); ++u) {
      Layer& l = layers_[u];
      if (!l.order.empty()) merge_tiles(l);
      if (l.changed) {
        l.layer->gridDirty = true;
        lv_->dirty = true;
        Ldtk_Doc_Mark(doc_);
      }
      // The rules receive the inclusive rectangle of touched cells.
      if (l.touched) Ldtk_Doc_ApplyRules(doc_, level_, (int64_t)u, l.rect[0], l.rect[1], l.rect[2], l.rect[3]);
    }
  }

 private:
  // The part [k0, k1) of a row segment that lies inside the layer and its
  // IntGrid array; false when none does.
  static bool row_part(const Layer& l, int64_t x, int64_t y, size_t n, int64_t* k0, int64_t* k1) {
    const Ldtk_DocLayer& ly = *l.layer;
    // Needs y in range and an IntGrid array of exactly cWid*cHei cells; the segment is then
    // clamped to columns [0, cWid). For example, cWid 10, x=-2 and n=5 give k0=2 and k1=5, which
    // covers cells 0 to 2.
    if (y < 0 || y >= ly.cHei || ly.intGrid.size() != (size_t)(ly.cWid * ly.cHei)) return false;
    *k0 = std::clamp<int64_t>(-x, 0, (int64_t)n);
    *k1 = std::clamp<int64_t>(ly.cWid - x, *k0, (int64_t)n);
    return *k0 < *k1;
  }

  int32_t* tile_slot(Layer& l, int64_t x, int64_t y) {
    // There is no slot outside the layer or without a definition, so such writes and empties are
    // ignored.
    if (!inside(l, x, y) || !l.def) return nullptr;
    if (l.slots.empty()) {
      // The slot array is created at the first tile edit of a layer, with every cell set to -2.
      l.slots.assign((size_t)(l.layer->cWid * l.layer->cHei), -2);
      l.tileset = Ldtk_Doc_LayerTileset(doc_, l.layer);
    }
    const size_t at = (size_t)(x + l.layer->cWid * y);
    // A cell enters order only when it is first touched.
    if (l.slots[at] == -2) l.order.push_back((int32_t)at);
    return &l.slots[at];
  }

  // One pass over the layer's tiles: untouched cells keep theirs, touched
  // ones take their new stack (or none).
  void merge_tiles(Layer& l) {
    // Sorting order allows a single forward pass over the coord-sorted gridTiles.
    std::sort(l.order.begin(), l.order.end());
    const auto& old = l.layer->gridTiles;
    // The merged vector takes the old array's allocator, so the replacement lives in the same
    // memory resource.
    std::pmr::vector<Ldtk_DocTile> merged(old.get_allocator());
    merged.reserve(old.size() + stacks_.size());
    size_t i = 0;
    for (const int32_t coord : l.order) {
      while (i < old.size() && old[i].coord < coord) merged.push_back(old[i++]);
      // Every old tile at a touched cell is dropped and counts as a change, even when the new
      // stack is identical.
      while (i < old.size() && old[i].coord == coord) {
        l.changed = true;
        ++i;
      }
      const int32_t slot = l.slots[(size_t)coord];
      // An emptied cell (-1) adds nothing.
      if (slot < 0) continue;
      const auto [first, count] = ranges_[(size_t)slot];
      if (count) l.changed = true;
      merged.insert(merged.end(), stacks_.begin() + (ptrdiff_t)first, stacks_.begin() + (ptrdiff_t)(first + count));
    }
    // Copies the tail of untouched cells after the last touched coord.
    merged.insert(merged.end(), old.begin() + (ptrdiff_t)i, old.end());
    // When nothing changed, gridTiles stays as it was and merged is discarded.
    if (l.changed) l.layer->gridTiles = std::move(merged);
  }

  Ldtk_Doc* doc_;
  int64_t level_;
  Ldtk_DocLevel* lv_;
  std::vector<Layer> layers_;
  // A single pool of written stacks shared by all layers of the edit. Each entry of ranges_ is one
  // write's (first, count) in this pool, and slots index ranges_.
  std::vector<Ldtk_DocTile> stacks_;
  std::vector<std::pair<size_t, size_t>> ranges_;
};


// A layer's selected cells may span at most this many cells of its
// rectangle; a cell that would make it larger is not added.
constexpr int64_t SELECT_MAX_MASK = LDTK_DOC_MAX_CELLS;

// The next run of selected cells in a mask row at or after `from`: [*a, *b).
// Every row of a `full` mask is one run.
bool select_next_run(const uint8_t* row, int64_t w, bool full, int64_t from, int64_t* a, int64_t* b) {
  // A starting point at or past the row's end means no more runs.
  if (from >= w) return false;
  if (full) {
    *a = from;
    *b = w;
    return true;
  }
  // Because every byte is exactly 0 or 1, memchr for 1 finds a run's start and memchr for 0 finds
  // its end. For the row 0,1,1,0,1 starting at 0 the run is [1,3); from 3 the next run is [4,5).
  const void* one = std::memchr(row + from, 1, (size_t)(w - from));
  if (!one) return false;
  *a = (const uint8_t*)one - row;
  const void* zero = std::memchr(row + *a, 0, (size_t)(w - *a));
  *b = zero ? (const uint8_t*)zero - row : w;
  return true;
}

// The selected cells of a w x h mask: whole rows found at once, others
// counted eight bytes at a time (each byte 0 or 1).
size_t select_count(const uint8_t* mask, int64_t w, int64_t h) {
  size_t n = 0;
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* row = mask + r * w;
    // A row with no 0 byte is all ones and counts w.
    if (!std::memchr(row, 0, (size_t)w)) {
      n += (size_t)w;
      continue;
    }
    int64_t k = 0;
    for (; k + 8 <= w; k += 8) {
      uint64_t word;
      std::memcpy(&word, row + k, 8);
      // Multiplying by the byte-repeating constant sums all eight bytes into the top byte. Each
      // byte is at most 1, so the sum is at most 8 and never carries out. For example, the bytes
      // 1,0,1,1,0,0,0,1 give 4.
      n += (size_t)((word * 0x0101010101010101ull) >> 56);
    }
    for (; k < w; ++k) n += row[k];
  }
  return n;
}

// The entry of a layer, made empty in its place when there is none.
Ldtk_SelLayer* select_entry(Ldtk_Selection* selection, int64_t layer) {
  auto& layers = selection->layers;
  // Entries stay sorted by layer, with at most one per layer. lower_bound finds the place and
  // insert keeps the order. A later insert invalidates the returned pointer.
  const auto at = std::lower_bound(layers.begin(), layers.end(), layer,
                                   [](const Ldtk_SelLayer& e, int64_t u) { return e.layer < u; });
  if (at != layers.end() && at->layer == layer) return &*at;
  Ldtk_SelLayer made;
  made.layer = layer;
  return &*layers.insert(at, std::move(made));
}

void select_prune(Ldtk_Selection* selection) {
  // Removes every entry with count 0, including one created by select_entry and never filled.
  std::erase_if(selection->layers, [](const Ldtk_SelLayer& e) { return e.count == 0; });
}

// Replaces the entry's rectangle by [x0, x1) x [y0, y1), keeping the bytes
// both share and clearing the others.
void select_reframe(Ldtk_SelLayer& e, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // When the rectangle is unchanged, the mask is kept as it is.
  if (x0 == e.x && y0 == e.y && x1 - x0 == e.w && y1 - y0 == e.h) return;
  const int64_t w = x1 - x0, h = y1 - y0;
  std::vector<uint8_t> mask((size_t)(w * h), 0);
  // The intersection of the old and new rectangles. When it is empty, no rows are copied.
  const int64_t cx0 = std::max(x0, e.x), cx1 = std::min(x1, e.x + e.w);
  const int64_t cy0 = std::max(y0, e.y), cy1 = std::min(y1, e.y + e.h);
  // A fresh entry has an empty mask and nothing to copy.
  if (!e.mask.empty()) {
    for (int64_t y = cy0; y < cy1 && cx0 < cx1; ++y) {
      const uint8_t* from = e.mask.data() + ((y - e.y) * e.w + (cx0 - e.x));
      std::copy(from, from + (cx1 - cx0), mask.data() + ((y - y0) * w + (cx0 - x0)));
    }
  }
  e.x = x0;
  e.y = y0;
  e.w = w;
  e.h = h;
  e.mask = std::move(mask);
}

// Shrinks the entry's rectangle to the tightest one around its cells and
// counts them.
void select_tighten(Ldtk_SelLayer& e) {
  // The start values are chosen so that any cell found lowers or raises them. y1 stays -1 when no
  // row holds a 1.
  int64_t y0 = e.h, y1 = -1, x0 = e.w, x1 = -1;
  for (int64_t y = 0; y < e.h; ++y) {
    const uint8_t* row = e.mask.data() + y * e.w;
    const void* first = std::memchr(row, 1, (size_t)e.w);
    if (!first) continue;
    y0 = std::min(y0, y);
    y1 = y;
    x0 = std::min<int64_t>(x0, (const uint8_t*)first - row);
    // memrchr finds the last 1 in the row, giving the rightmost selected column.
    x1 = std::max<int64_t>(x1, (const uint8_t*)memrchr(row, 1, (size_t)e.w) - row);
  }
  if (y1 < 0) {
    // With no cells left, the entry is reset to just its layer, with an empty rectangle and count
    // 0, ready for pruning.
    e = Ldtk_SelLayer{e.layer};
    return;
  }
  // For example, a 4x3 mask at (10,20) whose only 1 is at column 2, row 1 becomes a 1x1 rectangle
  // at (12,21) with count 1.
  select_reframe(e, e.x + x0, e.y + y0, e.x + x1 + 1, e.y + y1 + 1);
  e.count = select_count(e.mask.data(), e.w, e.h);
}

// Cuts the entry to [x0, x1) x [y0, y1) and tightens it; nothing to do when
// it lies inside.
void select_cut(Ldtk_SelLayer& e, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (e.x >= x0 && e.y >= y0 && e.x + e.w <= x1 && e.y + e.h <= y1) return;
  x0 = std::max(x0, e.x);
  y0 = std::max(y0, e.y);
  x1 = std::min(x1, e.x + e.w);
  y1 = std::min(y1, e.y + e.h);
  // When the rectangles do not overlap, the entry is emptied.
  if (x0 >= x1 || y0 >= y1) {
    e = Ldtk_SelLayer{e.layer};
    return;
  }
  select_reframe(e, x0, y0, x1, y1);
  select_tighten(e);
}

// Adds the cells whose byte is 1 in a w x h mask of 0 and 1 bytes (rows
// `stride` bytes apart) with its top-left at cell (x, y) of layer `layer`.
void select_or(Ldtk_Selection* selection, int64_t layer, int64_t x, int64_t y, int64_t w, int64_t h,
               const uint8_t* mask, int64_t stride) {
  // Far-off cells (no layer reaches them) are left out, so that the sums
  // below stay small.
  constexpr int64_t far = int64_t{1} << 40;
  // Rejects empty sides, sides over the limit and far-off coordinates. With |x| and |y| at most
  // 2^40 and sides at most SELECT_MAX_MASK, the coordinate sums below cannot overflow.
  if (w <= 0 || h <= 0 || w > SELECT_MAX_MASK || h > SELECT_MAX_MASK || std::abs(x) > far || std::abs(y) > far) return;
  Ldtk_SelLayer* e = select_entry(selection, layer);
  // An entry without cells counts as new: its old rectangle is ignored, and the union is just the
  // added mask.
  const bool fresh = e->count == 0;
  const int64_t x0 = fresh ? x : std::min(e->x, x), y0 = fresh ? y : std::min(e->y, y);
  const int64_t x1 = fresh ? x + w : std::max(e->x + e->w, x + w), y1 = fresh ? y + h : std::max(e->y + e->h, y + h);
  // Tests whether the union area exceeds SELECT_MAX_MASK without forming a product that could
  // overflow. When it does, nothing is added, and an entry that select_entry just created empty is
  // pruned.
  if ((x1 - x0) > SELECT_MAX_MASK / (y1 - y0)) {
    if (fresh) select_prune(selection);
    return;
  }
  // Clears any stale fields before reframing.
  if (fresh) *e = Ldtk_SelLayer{layer};
  select_reframe(*e, x0, y0, x1, y1);
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* from = mask + r * stride;
    // The target row in the entry's mask after it was reframed to the union.
    uint8_t* to = e->mask.data() + ((y + r - e->y) * e->w + (x - e->x));
    if (fresh) {
      // Rows of a fresh entry are copied directly. Otherwise they are OR'd in eight bytes at a
      // time, and then the remaining bytes one by one.
      std::memcpy(to, from, (size_t)w);
      continue;
    }
    int64_t k = 0;
    for (; k + 8 <= w; k += 8) {
      uint64_t a, b;
      std::memcpy(&a, to + k, 8);
      std::memcpy(&b, from + k, 8);
      a |= b;
      std::memcpy(to + k, &a, 8);
    }
    for (; k < w; ++k) to[k] |= from[k];
  }
  // Recounts and shrinks the rectangle, because the added mask may have empty border rows or
  // columns.
  select_tighten(*e);
  // When the added mask held no 1 bytes, a fresh entry is left empty and is removed.
  if (e->count == 0) select_prune(selection);
}

// A walk along one row of a layer's grid tiles, cell by cell from left to
// right: the stack of each cell asked for, bottom first.
class SelectTileRow {
 public:
  // Places the cursor at the first tile at or after cell max(x,0) of the row. A row outside the
  // layer, or a layer without tiles, makes stack return empty.
  SelectTileRow(const Ldtk_DocLayer* layer, int64_t x, int64_t y) : layer_(layer), y_(y) {
    const auto& tiles = layer->gridTiles;
    if (tiles.empty() || y < 0 || y >= layer->cHei) return;
    const int32_t coord = (int32_t)(std::max<int64_t>(x, 0) + layer->cWid * y);
    at_ = (size_t)(std::lower_bound(tiles.begin(), tiles.end(), coord,
                                    [](const Ldtk_DocTile& t, int32_t c) { return t.coord < c; }) -
                   tiles.begin());
  }
  // Calls must come with non-decreasing x along this row. The cursor only moves forward, and each
  // call consumes the stack it returns.
  std::span<const Ldtk_DocTile> stack(int64_t x) {
    const auto& tiles = layer_->gridTiles;
    if (tiles.empty() || x < 0 || x >= layer_->cWid || y_ < 0 || y_ >= layer_->cHei) return {};
    const int32_t coord = (int32_t)(x + layer_->cWid * y_);
    while (at_ < tiles.size() && tiles[at_].coord < coord) ++at_;
    size_t end = at_;
    while (end < tiles.size() && tiles[end].coord == coord) ++end;
    // The span points into gridTiles and is valid only until that array changes.
    const std::span<const Ldtk_DocTile> out{tiles.data() + at_, end - at_};
    at_ = end;
    return out;
  }

 private:
  const Ldtk_DocLayer* layer_;
  int64_t y_;
  size_t at_ = 0;
};

// Copies made together get new iids: their EntityRef values that name one
// of them by its old iid name its copy instead.
void select_follow_refs(Ldtk_Doc* doc, std::span<LdtkJson* const> copies,
                        const absl::flat_hash_map<std::string, std::string>& renamed) {
  // Without renamed iids there is nothing to rewrite.
  if (renamed.empty()) return;
  for (LdtkJson* entity : copies) {
    for (LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
      // Only fields whose definition kind is EntityRef are checked. Each element, or the single
      // value, is looked up as an old iid.
      const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", 0));
      if (!def || Ldtk_FieldKindOf(def) != Ldtk_FieldKind::EntityRef) continue;
      for (int64_t i = 0, n = Ldtk_Doc_FieldArrayLen(doc, field); i < n; ++i) {
        const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, i);
        if (value.null) continue;
        const auto found = renamed.find(std::string(value.text));
        // A matching value is replaced by the copy's new iid. References to entities outside the
        // copied set keep their old iid.
        if (found != renamed.end()) Ldtk_Doc_SetFieldRaw(doc, field, i, found->second, false);
      }
    }
  }
}

}  // namespace

size_t Ldtk_Selection_CellCount(const Ldtk_Selection* selection) {
  size_t n = 0;
  for (const Ldtk_SelLayer& e : selection->layers) n += e.count;
  return n;
}

// Entries are unique per layer, so the first entry with the layer decides.
bool Ldtk_Selection_HasCell(const Ldtk_Selection* selection, Ldtk_SelCell cell) {
  for (const Ldtk_SelLayer& e : selection->layers)
    if (e.layer == cell.layer) return e.Has(cell.x, cell.y);
  return false;
}

// Cells come entry by entry in layer order and row-major within each rectangle, in absolute cell
// coordinates.
std::vector<Ldtk_SelCell> Ldtk_Selection_Cells(const Ldtk_Selection* selection) {
  std::vector<Ldtk_SelCell> cells;
  cells.reserve(Ldtk_Selection_CellCount(selection));
  for (const Ldtk_SelLayer& e : selection->layers)
    for (int64_t y = 0; y < e.h; ++y)
      for (int64_t x = 0; x < e.w; ++x)
        if (e.mask[(size_t)(y * e.w + x)]) cells.push_back({e.layer, e.x + x, e.y + y});
  return cells;
}

void Ldtk_Selection_AddCell(Ldtk_Selection* selection, Ldtk_SelCell cell) {
  const uint8_t one = 1;
  // Adds one cell as a 1x1 mask with stride 1.
  select_or(selection, cell.layer, cell.x, cell.y, 1, 1, &one, 1);
}

void Ldtk_Selection_AddMask(Ldtk_Selection* selection, int64_t layer, int64_t x, int64_t y, int64_t w, int64_t h,
                            const uint8_t* mask) {
  // Rejects empty sides and areas over the limit without computing w*h first. mask must hold w*h
  // bytes.
  if (w <= 0 || h <= 0 || w > SELECT_MAX_MASK / h) return;
  std::vector<uint8_t> bits((size_t)(w * h));
  // Turns every nonzero byte into 1, because the OR, the counting and the run search all depend on
  // bytes of 0 or 1.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(mask[i] != 0);
  select_or(selection, layer, x, y, w, h, bits.data(), w);
}

void Ldtk_Selection_KeepInside(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level) {
  // An invalid level clears every cell entry; entities are kept.
  if (level < 0 || (size_t)level >= doc->levels.size()) {
    selection->layers.clear();
    return;
  }
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  for (Ldtk_SelLayer& e : selection->layers) {
    if (e.layer < 0 || (size_t)e.layer >= lv.layers.size()) {
      // Entries for layers the level lacks get count 0, and the prune below removes them.
      e.count = 0;
      continue;
    }
    const Ldtk_DocLayer& layer = lv.layers[(size_t)e.layer];
    // Cuts the entry to the layer's grid and tightens what remains.
    select_cut(e, 0, 0, layer.cWid, layer.cHei);
  }
  select_prune(selection);
}

void Ldtk_Selection_ToggleCell(Ldtk_Selection* selection, Ldtk_SelCell cell) {
  for (Ldtk_SelLayer& e : selection->layers) {
    if (e.layer != cell.layer || !e.Has(cell.x, cell.y)) continue;
    // Clears that one byte. Tightening then recounts and may leave the entry empty, and pruning
    // removes it.
    e.mask[(size_t)((cell.y - e.y) * e.w + (cell.x - e.x))] = 0;
    select_tighten(e);
    select_prune(selection);
    return;
  }
  // When the cell was not selected, it is added.
  Ldtk_Selection_AddCell(selection, cell);
}

// Matches by pointer. A new entity is appended with the given layer, and a selected one is
// removed.
void Ldtk_Selection_ToggleEntity(Ldtk_Selection* selection, int64_t layer, LdtkJson* entity) {
  auto& entities = selection->entities;
  const auto at =
      std::find_if(entities.begin(), entities.end(), [&](const Ldtk_SelEntity& e) { return e.entity == entity; });
  if (at == entities.end()) {
    entities.push_back({layer, entity});
  } else {
    entities.erase(at);
  }
}

// Assigning empty containers releases their storage, which clear would keep.
void Ldtk_Selection_Destroy(Ldtk_Selection* selection) {
  selection->layers = {};
  selection->entities = {};
}

// x, y, w and h are level pixels, and what is found is added to the existing selection. only >= 0
// limits the search to that layer. With active >= 0, other layers whose definition sets
// canSelectWhenInactive to false are skipped.
void Ldtk_Doc_SelectRect(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t x, int64_t y, int64_t w,
                         int64_t h, int64_t only, int64_t active, bool includeEmpty) {
  if (level < 0 || (size_t)level >= doc->levels.size()) return;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  std::vector<uint8_t> mask;
  for (size_t i = 0; i < lv.layers.size(); ++i) {
    const int64_t u = (int64_t)i;
    const Ldtk_DocLayer& layer = lv.layers[i];
    if (only >= 0 && u != only) continue;
    const LdtkJson* visible = LdtkJson_Get(layer.instance, "visible");
    // Only an explicit false "visible" hides a layer; a missing or non-bool value keeps it.
    if (visible && visible->kind == LdtkJson_Kind::Bool && !visible->boolean) continue;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
    if (!def) continue;
    const LdtkJson* inactive = LdtkJson_Get(def->json, "canSelectWhenInactive");
    if (active >= 0 && u != active && inactive && inactive->kind == LdtkJson_Kind::Bool && !inactive->boolean) continue;
    const SelectGrid grid = select_grid(layer, def);
    // Converts the pixel rectangle into an inclusive cell range after removing the offset. For
    // example, offset 0, grid 16, x=10 and w=30 give x0=0 and x1=floor(39/16)=2.
    const int64_t x0 = select_floor_div(x - grid.offX, grid.g), x1 = select_floor_div(x - grid.offX + w - 1, grid.g);
    const int64_t y0 = select_floor_div(y - grid.offY, grid.g), y1 = select_floor_div(y - grid.offY + h - 1, grid.g);
    if (def->type == LdtkLayerType::Entities) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        int64_t px[2];
        if (entity->kind != LdtkJson_Kind::Object || !select_px(entity, px)) continue;
        // An entity's cell is its px divided by the grid. Entities already selected are not added
        // again.
        const int64_t cx = select_floor_div(px[0], grid.g), cy = select_floor_div(px[1], grid.g);
        if (cx < x0 || cx > x1 || cy < y0 || cy > y1 || select_has_entity(selection, entity)) continue;
        selection->entities.push_back({u, entity});
      }
      continue;
    }
    if (def->type != LdtkLayerType::IntGrid && def->type != LdtkLayerType::Tiles) continue;
    // The rectangle's cells inside the layer, marked when they count.
    const int64_t cx0 = std::max<int64_t>(x0, 0), cx1 = std::min(x1, layer.cWid - 1);
    const int64_t cy0 = std::max<int64_t>(y0, 0), cy1 = std::min(y1, layer.cHei - 1);
    // The rectangle misses the layer.
    if (cx0 > cx1 || cy0 > cy1) continue;
    const int64_t mw = cx1 - cx0 + 1, mh = cy1 - cy0 + 1;
    // The mask buffer is reused across layers. With includeEmpty, every cell in range is selected
    // whatever it holds.
    mask.assign((size_t)(mw * mh), includeEmpty ? 1 : 0);
    if (includeEmpty) {
    } else if (def->type == LdtkLayerType::IntGrid) {
      // IntGrid cells count when their value is nonzero. An array not sized cWid*cHei selects
      // nothing.
      if (layer.intGrid.size() == (size_t)(layer.cWid * layer.cHei)) {
        for (int64_t r = 0; r < mh; ++r) {
          const int32_t* from = layer.intGrid.data() + (cx0 + layer.cWid * (cy0 + r));
          uint8_t* to = mask.data() + r * mw;
          for (int64_t k = 0; k < mw; ++k) to[k] = uint8_t(from[k] != 0);
        }
      }
    } else {
      const auto& tiles = layer.gridTiles;
      // For each row, lower_bound on the coord-sorted tiles finds the first tile in range, and
      // every cell holding at least one tile is marked.
      for (int64_t r = 0; r < mh && !tiles.empty(); ++r) {
        const int64_t rowBase = layer.cWid * (cy0 + r);
        auto at = std::lower_bound(tiles.begin(), tiles.end(), (int32_t)(rowBase + cx0),
                                   [](const Ldtk_DocTile& t, int32_t c) { return t.coord < c; });
        for (; at != tiles.end() && at->coord <= rowBase + cx1; ++at) mask[(size_t)(r * mw + (at->coord - rowBase - cx0))] = 1;
      }
    }
    // Adds the mask with stride mw, its top-left at the clamped cell.
    select_or(selection, u, cx0, cy0, mw, mh, mask.data(), mw);
  }
}

void Ldtk_Doc_SelectAll(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t only, int64_t active) {
  // Starts from an empty selection, entities included.
  selection->layers.clear();
  selection->entities.clear();
  if (level < 0 || (size_t)level >= doc->levels.size()) return;
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  // Uses a rectangle that reaches 100000 pixels beyond the level on every side, so layers offset
  // outside the level are covered too. Empty cells are left out.
  Ldtk_Doc_SelectRect(doc, selection, level, -100000, -100000, size.x + 200000, size.y + 200000, only, active, false);
}

bool Ldtk_Doc_SelectionCanMove(const Ldtk_Doc* doc, const Ldtk_Selection* selection, int64_t level, int64_t dx,
                               int64_t dy) {
  // level must be a valid index.
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  for (const Ldtk_SelLayer& e : selection->layers) {
    if (e.layer < 0 || (size_t)e.layer >= lv.layers.size()) return false;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv.layers[(size_t)e.layer]);
    // Every cell entry's layer needs a definition with a positive grid, and both shifts must be
    // whole cells. Grid 16 allows dx=32 but not dx=8. Selected entities add no condition.
    if (!def || def->gridSize <= 0 || dx % def->gridSize != 0 || dy % def->gridSize != 0) return false;
  }
  return true;
}

void Ldtk_Doc_MoveSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t dx, int64_t dy, bool copy) {
  ldtk_cells_settle(doc);  // it writes cells and tiles of its own
  // With nothing selected, or a zero move that is not a copy, nothing changes.
  if (selection->layers.empty() && selection->entities.empty()) return;
  if (dx == 0 && dy == 0 && !copy) return;
  // After this check, every entry's layer exists and has a definition, so the unchecked
  // dereferences below hold.
  if (!Ldtk_Doc_SelectionCanMove(doc, selection, level, dx, dy)) return;
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  // All cell writes of the move go through one edit, which is finished once below.
  SelectCellEdit edit(doc, level);
  std::vector<int32_t> row;
  std::vector<Ldtk_DocTile> tiles;
  std::vector<uint32_t> stackEnds;
  for (Ldtk_SelLayer& e : selection->layers) {
    SelectCellEdit::Layer& l = *edit.layer(e.layer);
    // The move in cells. The division is exact because SelectionCanMove required multiples of the
    // grid.
    const int64_t sx = dx / l.def->gridSize, sy = dy / l.def->gridSize;
    // A full mask lets select_next_run return whole rows without searching.
    const bool full = e.count == (size_t)(e.w * e.h);
    // Every source cell's old place counts as touched.
    edit.touch(l, e.x, e.y);
    edit.touch(l, e.x + e.w - 1, e.y + e.h - 1);
    // Writes the part of the run [a, b) of source row r that lands inside
    // the layer, through `put` (landing x, landing y, k0, k1).
    auto land = [&](int64_t r, int64_t a, int64_t b, auto&& put) {
      // Clamps a run to the layer's columns where it lands. For example, cWid 10, landing nx=8 and
      // a run of 4 give k0=0 and k1=2, so only two cells land. The landing ends are touched.
      const int64_t nx = e.x + a + sx, ny = e.y + r + sy, n = b - a;
      if (ny < 0 || ny >= l.layer->cHei) return;
      const int64_t k0 = std::clamp<int64_t>(-nx, 0, n), k1 = std::clamp<int64_t>(l.layer->cWid - nx, k0, n);
      if (k0 >= k1) return;
      edit.touch(l, nx + k0, ny);
      edit.touch(l, nx + k1 - 1, ny);
      put(nx, ny, k0, k1);
    };
    if (l.intGrid) {
      // Row by row, each source row read before any cell of it is written:
      // from the far side of the move when it goes down, else from the top.
      row.resize((size_t)e.w);
      for (int64_t i = 0; i < e.h; ++i) {
        // When sy=1 with rows 0 and 1, row 1 goes first: it is read, cleared and written to row 2,
        // and then row 0 goes into row 1. Going top-first would write row 0 over row 1 before row
        // 1 was read. Each row is buffered whole, so sideways moves are unaffected.
        const int64_t r = sy > 0 ? e.h - 1 - i : i;
        const uint8_t* mask = e.mask.data() + r * e.w;
        // The row buffer keeps the source values, so clearing the sources before writing cannot
        // lose them.
        SelectCellEdit::read_row(l, e.x, e.y + r, (size_t)e.w, row.data());
        int64_t a = 0, b = 0;
        // Unless copying, every source run is zeroed before the landings are written.
        for (int64_t from = 0; !copy && select_next_run(mask, e.w, full, from, &a, &b); from = b)
          edit.fill_row(l, e.x + a, e.y + r, (size_t)(b - a), 0);
        for (int64_t from = 0; select_next_run(mask, e.w, full, from, &a, &b); from = b)
          land(r, a, b, [&](int64_t nx, int64_t ny, int64_t k0, int64_t k1) {
            // The buffer is offset by the run start a plus k0, matching the clamped landing part.
            edit.write_row(l, nx + k0, ny, (size_t)(k1 - k0), row.data() + a + k0);
          });
      }
    } else {
      // Tile stacks: all taken first, then the sources emptied, then each
      // written where it lands.
      tiles.clear();
      stackEnds.clear();
      int64_t a = 0, b = 0;
      for (int64_t r = 0; r < e.h; ++r) {
        SelectTileRow walk(l.layer, e.x, e.y + r);
        // Gathers every selected cell's stack in scan order. stackEnds gets one end per selected
        // cell, even for an empty stack.
        for (int64_t from = 0; select_next_run(e.mask.data() + r * e.w, e.w, full, from, &a, &b); from = b) {
          for (int64_t k = a; k < b; ++k) {
            const std::span<const Ldtk_DocTile> stack = walk.stack(e.x + k);
            tiles.insert(tiles.end(), stack.begin(), stack.end());
            stackEnds.push_back((uint32_t)tiles.size());
          }
        }
      }
      // Sources are emptied only after all stacks are read. empty only sets slots, and a later
      // write to the same cell replaces that, so landing on a source cell works.
      for (int64_t r = 0; r < e.h && !copy; ++r)
        for (int64_t from = 0; select_next_run(e.mask.data() + r * e.w, e.w, full, from, &a, &b); from = b)
          for (int64_t k = a; k < b; ++k) edit.empty(l, e.x + k, e.y + r);
      // stack counts selected cells in the same scan order as the gathering, so first + k is the
      // index of cell k of the run.
      size_t stack = 0;
      for (int64_t r = 0; r < e.h; ++r) {
        for (int64_t from = 0; select_next_run(e.mask.data() + r * e.w, e.w, full, from, &a, &b); from = b) {
          const size_t first = stack;
          stack += (size_t)(b - a);
          land(r, a, b, [&](int64_t nx, int64_t ny, int64_t k0, int64_t k1) {
            for (int64_t k = k0; k < k1; ++k) {
              const size_t i = first + (size_t)k;
              // Stack i spans [stackEnds[i-1], stackEnds[i]); the first stack starts at 0.
              const uint32_t begin = i ? stackEnds[i - 1] : 0;
              // write recomputes the pixel position and the source rectangle for the landing cell.
              edit.write(l, nx + k, ny, 0, {tiles.data() + begin, stackEnds[i] - begin});
            }
          });
        }
      }
    }
    // The selection follows; cells moved out of their layer are dropped.
    e.x += sx;
    e.y += sy;
    // Cuts the entry to the layer's grid, so cells moved out of the layer leave the selection.
    select_cut(e, 0, 0, l.layer->cWid, l.layer->cHei);
  }
  // Pruning before finish removes entries that the cut emptied.
  select_prune(selection);
  edit.finish();
  // Maps each copied entity's old iid to its new one, so references among the copies can point at
  // the copies.
  absl::flat_hash_map<std::string, std::string> renamed;
  std::vector<LdtkJson*> twins;
  for (Ldtk_SelEntity& selected : selection->entities) {
    int64_t px[2];
    if (selected.layer < 0 || (size_t)selected.layer >= lv->layers.size() || !select_px(selected.entity, px)) continue;
    if (!copy) {
      // A move keeps the same entity node and shifts its px by the pixel delta.
      Ldtk_Doc_MoveEntity(doc, level, selected.layer, selected.entity, px[0] + dx, px[1] + dy);
      continue;
    }
    LdtkJson* list = LdtkJson_Get(lv->layers[(size_t)selected.layer].instance, "entityInstances");
    if (!list || list->kind != LdtkJson_Kind::Array) continue;
    // The copy is a clone in the document arena. It gets a fresh iid, is appended to the same
    // layer's list and then moved, and the selection switches to it.
    LdtkJson* twin = LdtkJson_Clone(selected.entity, &doc->allocator);
    const std::string_view iid = Ldtk_Doc_Iid(&doc->allocator);
    // try_emplace keeps the first mapping when the same old iid appears twice.
    renamed.try_emplace(std::string(ldtk_text(selected.entity, "iid")), iid);
    LdtkJson_Set(twin, "iid", jstr(iid, &doc->allocator), &doc->allocator);
    list->items.push_back(twin, list->allocator);
    Ldtk_Doc_MoveEntity(doc, level, selected.layer, twin, px[0] + dx, px[1] + dy);
    selected.entity = twin;
    twins.push_back(twin);
  }
  // Runs after every copy exists, so any copy's reference to another copy is redirected.
  select_follow_refs(doc, twins, renamed);
  // The level and document are marked even when only entities moved.
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_DeleteSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level) {
  ldtk_cells_settle(doc);  // it writes cells and tiles of its own
  // level must be a valid index.
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  SelectCellEdit edit(doc, level);
  for (const Ldtk_SelLayer& e : selection->layers) {
    SelectCellEdit::Layer* l = edit.layer(e.layer);
    // Skips entries for missing layers or layers without a definition.
    if (!l || !l->def) continue;
    const bool full = e.count == (size_t)(e.w * e.h);
    int64_t a = 0, b = 0;
    for (int64_t r = 0; r < e.h; ++r) {
      for (int64_t from = 0; select_next_run(e.mask.data() + r * e.w, e.w, full, from, &a, &b); from = b) {
        if (l->intGrid) {
          // IntGrid runs are zeroed in one fill; tile cells are emptied one at a time.
          edit.fill_row(*l, e.x + a, e.y + r, (size_t)(b - a), 0);
        } else {
          for (int64_t k = a; k < b; ++k) edit.empty(*l, e.x + k, e.y + r);
        }
      }
    }
    // Touching the whole rectangle makes finish re-run the rules over it.
    edit.touch(*l, e.x, e.y);
    edit.touch(*l, e.x + e.w - 1, e.y + e.h - 1);
  }
  edit.finish();
  // Entities are removed only after the cell edits are finished.
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (selected.layer >= 0 && (size_t)selected.layer < lv->layers.size()) {
      Ldtk_Doc_RemoveEntity(doc, level, selected.layer, selected.entity);
    }
  }
  // The selection is emptied, because everything it named is gone.
  selection->layers.clear();
  selection->entities.clear();
  Ldtk_Doc_Mark(doc);
}

bool Ldtk_Doc_MoveEntityToLayer(Ldtk_Doc* doc, int64_t level, int64_t from, int64_t to, LdtkJson* entity) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  // Refuses the same layer or any out-of-range index. level must be a valid index.
  if (from == to || from < 0 || to < 0 || (size_t)from >= lv->layers.size() || (size_t)to >= lv->layers.size()) return false;
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv->layers[(size_t)to]);
  // Only an Entities layer can receive the entity.
  if (!def || def->type != LdtkLayerType::Entities) return false;
  LdtkJson* source = LdtkJson_Get(lv->layers[(size_t)from].instance, "entityInstances");
  LdtkJson* target = LdtkJson_Get(lv->layers[(size_t)to].instance, "entityInstances");
  if (!source || !target || source->kind != LdtkJson_Kind::Array || target->kind != LdtkJson_Kind::Array) return false;
  const auto at = std::find(source->items.begin(), source->items.end(), entity);
  // The entity must be a node of the source list; it is found by pointer.
  if (at == source->items.end()) return false;
  source->items.erase(at);
  // Appended at the end of the target list, then passed to Ldtk_Doc_MoveEntity at its own px,
  // under the target layer's index.
  target->items.push_back(entity, target->allocator);
  int64_t px[2];
  if (select_px(entity, px)) Ldtk_Doc_MoveEntity(doc, level, to, entity, px[0], px[1]);
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
  return true;
}

// clear keeps the containers' capacity, which Destroy releases.
void Ldtk_Clipboard_Clear(Ldtk_Clipboard* clipboard) {
  clipboard->layers.clear();
  clipboard->entities.clear();
}

void Ldtk_Clipboard_Destroy(Ldtk_Clipboard* clipboard) {
  clipboard->layers = {};
  clipboard->entities = {};
}

void Ldtk_Doc_CopySelection(const Ldtk_Doc* doc, const Ldtk_Selection* selection, Ldtk_Clipboard* clipboard,
                            int64_t level) {
  // Each copy replaces whatever the clipboard held.
  Ldtk_Clipboard_Clear(clipboard);
  if (selection->layers.empty() && selection->entities.empty()) return;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  // Per layer: its definition and grid. Cells and entities of layers that
  // are gone or have no definition are left out.
  struct Layer {
    const Ldtk_LayerDefCache* def = nullptr;
    SelectGrid grid;
  };
  // One entry per layer of the level, indexed the same way.
  std::vector<Layer> layers(lv.layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    layers[i].def = Ldtk_Doc_RecordDef(doc, lv.layers[i]);
    layers[i].grid = select_grid(lv.layers[i], layers[i].def);
  }
  auto valid = [&](int64_t layer) { return layer >= 0 && (size_t)layer < layers.size() && layers[(size_t)layer].def; };
  // The bounding box in level pixels, with max exclusive.
  int64_t min[2] = {INT64_MAX, INT64_MAX}, max[2] = {INT64_MIN, INT64_MIN};
  auto extend = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    min[0] = std::min(min[0], x);
    min[1] = std::min(min[1], y);
    max[0] = std::max(max[0], x + w);
    max[1] = std::max(max[1], y + h);
  };
  for (const Ldtk_SelLayer& e : selection->layers) {
    if (!valid(e.layer)) continue;
    const SelectGrid& g = layers[(size_t)e.layer].grid;
    // A cell entry's rectangle in pixels is the offset plus cells times the grid.
    extend(g.offX + e.x * g.g, g.offY + e.y * g.g, e.w * g.g, e.h * g.g);
  }
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (!valid(selected.layer)) continue;
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(selected.entity);
    extend(r.x, r.y, r.w, r.h);
  }
  // With no valid layer or entity, min stays at INT64_MAX and the clipboard stays empty.
  if (min[0] > max[0]) return;
  clipboard->origin[0] = min[0];
  clipboard->origin[1] = min[1];
  clipboard->size[0] = max[0] - min[0];
  clipboard->size[1] = max[1] - min[1];
  for (const Ldtk_SelLayer& e : selection->layers) {
    if (!valid(e.layer)) continue;
    const Ldtk_DocLayer& layer = lv.layers[(size_t)e.layer];
    const Layer& l = layers[(size_t)e.layer];
    Ldtk_ClipLayer& copy = clipboard->layers.emplace_back();
    copy.layerDefUid = l.def->uid;
    // The entry's cell offset from the cell that holds the box's top-left. With grid 16, offset 0,
    // min 32 and e.x 5, this is 5 - 2 = 3.
    copy.x = e.x - select_floor_div(min[0] - l.grid.offX, l.grid.g);
    copy.y = e.y - select_floor_div(min[1] - l.grid.offY, l.grid.g);
    copy.w = e.w;
    copy.h = e.h;
    // The whole mask is copied, including unselected cells inside the rectangle.
    copy.mask = e.mask;
    copy.intGrid = select_is_intgrid(l.def);
    if (copy.intGrid) {
      // Every cell's value, 0 outside the layer.
      copy.values.reserve((size_t)(e.w * e.h));
      for (int64_t y = e.y; y < e.y + e.h; ++y) {
        // A row lying fully inside the layer and array is copied with one insert. Other rows go
        // cell by cell, with 0 outside.
        if (y >= 0 && y < layer.cHei && e.x >= 0 && e.x + e.w <= layer.cWid &&
            layer.intGrid.size() == (size_t)(layer.cWid * layer.cHei)) {
          const int32_t* from = layer.intGrid.data() + (e.x + layer.cWid * y);
          copy.values.insert(copy.values.end(), from, from + e.w);
          continue;
        }
        for (int64_t x = e.x; x < e.x + e.w; ++x) {
          const bool inside = x >= 0 && y >= 0 && x < layer.cWid && y < layer.cHei;
          const size_t at = inside ? (size_t)(x + layer.cWid * y) : SIZE_MAX;
          copy.values.push_back(at < layer.intGrid.size() ? layer.intGrid[at] : 0);
        }
      }
      continue;
    }
    // Every selected cell's tile stack.
    copy.stackEnds.reserve((size_t)(e.w * e.h));
    for (int64_t r = 0; r < e.h; ++r) {
      SelectTileRow walk(&layer, e.x, e.y + r);
      const uint8_t* mask = e.mask.data() + r * e.w;
      for (int64_t k = 0; k < e.w; ++k) {
        if (mask[k]) {
          const std::span<const Ldtk_DocTile> stack = walk.stack(e.x + k);
          copy.tiles.insert(copy.tiles.end(), stack.begin(), stack.end());
        }
        // Records one end per rectangle cell, selected or not, so that paste can index cell i as
        // r*w+k. Unselected cells add no tiles.
        copy.stackEnds.push_back((uint32_t)copy.tiles.size());
      }
    }
  }
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (!valid(selected.layer)) continue;
    int64_t px[2] = {0, 0};
    // An entity without px is offset from (0,0).
    if (!select_px(selected.entity, px)) px[0] = px[1] = 0;
    Ldtk_ClipEntity copy;
    copy.layerDefUid = layers[(size_t)selected.layer].def->uid;
    // The entity's px relative to the top-left of the box.
    copy.offset[0] = px[0] - min[0];
    copy.offset[1] = px[1] - min[1];
    // Stored as minified JSON text, so the clipboard holds no document nodes.
    copy.json = LdtkJson_ToString(selected.entity, LdtkJson_Style::Minified);
    clipboard->entities.push_back(std::move(copy));
  }
}

void Ldtk_Doc_Paste(Ldtk_Doc* doc, Ldtk_Selection* selection, const Ldtk_Clipboard* clipboard, int64_t level, int64_t x,
                    int64_t y) {
  ldtk_cells_settle(doc);  // it writes cells and tiles of its own
  // Pasting replaces the selection with what lands.
  selection->layers.clear();
  selection->entities.clear();
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  // Finds the first layer whose definition uid matches. For entities the layer also needs an
  // entityInstances array. Returns -1 when none matches.
  auto find_layer = [&](int64_t defUid, bool needsEntities) -> int64_t {
    for (size_t u = 0; u < lv->layers.size(); ++u) {
      const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv->layers[u]);
      if (!def || def->uid != defUid) continue;
      if (needsEntities) {
        const LdtkJson* list = LdtkJson_Get(lv->layers[u].instance, "entityInstances");
        if (!list || list->kind != LdtkJson_Kind::Array) continue;
      }
      return (int64_t)u;
    }
    return -1;
  };
  SelectCellEdit edit(doc, level);
  std::vector<int32_t> zeros;
  for (const Ldtk_ClipLayer& c : clipboard->layers) {
    const size_t area = (size_t)(c.w * c.h);
    // Skips clip layers with empty sides or a mask of the wrong size.
    if (c.w <= 0 || c.h <= 0 || c.mask.size() != area) continue;
    const int64_t into = find_layer(c.layerDefUid, false);
    if (into < 0) continue;
    SelectCellEdit::Layer& l = *edit.layer(into);
    // Where the clipboard's top-left falls in the layer's cells.
    const int64_t bx = select_floor_div(x - l.grid.offX, l.grid.g) + c.x;
    const int64_t by = select_floor_div(y - l.grid.offY, l.grid.g) + c.y;
    const int64_t cWid = l.layer->cWid, cHei = l.layer->cHei;
    const int32_t* values = c.values.data();
    // An IntGrid clip without a full value array writes zeros into its selected cells.
    if (l.intGrid && c.values.size() != area) {
      zeros.assign((size_t)c.w, 0);
      values = nullptr;
    }
    // Stacks are used only when there is one end per rectangle cell. Otherwise each selected cell
    // gets an empty stack, which empties it.
    const bool stacks = c.stackEnds.size() == area;
    const bool full = select_count(c.mask.data(), c.w, c.h) == area;
    for (int64_t r = 0; r < c.h; ++r) {
      const int64_t ty = by + r;
      // Rows that fall outside the layer are skipped.
      if (ty < 0 || ty >= cHei) continue;
      const uint8_t* mask = c.mask.data() + r * c.w;
      int64_t a = 0, b = 0;
      for (int64_t from = 0; select_next_run(mask, c.w, full, from, &a, &b); from = b) {
        const int64_t tx = bx + a, n = b - a;
        // Clamps the run to the layer's columns; the landing ends are touched.
        const int64_t k0 = std::clamp<int64_t>(-tx, 0, n), k1 = std::clamp<int64_t>(cWid - tx, k0, n);
        if (k0 >= k1) continue;
        edit.touch(l, tx + k0, ty);
        edit.touch(l, tx + k1 - 1, ty);
        if (l.intGrid) {
          // write_row gets the whole run starting at tx and clips it itself, so the values pointer
          // starts at the run's first cell, not at k0.
          edit.write_row(l, tx, ty, (size_t)n, values ? values + (r * c.w + a) : zeros.data());
          continue;
        }
        for (int64_t k = k0; k < k1; ++k) {
          const size_t i = (size_t)(r * c.w + a + k);
          // begin and end are clamped to the tile count, so out-of-range ends cannot read past the
          // tiles.
          const size_t begin = !stacks || i == 0 ? 0 : std::min<size_t>(c.stackEnds[i - 1], c.tiles.size());
          const size_t end = stacks ? std::clamp<size_t>(c.stackEnds[i], begin, c.tiles.size()) : 0;
          edit.write(l, tx + k, ty, 0, {c.tiles.data() + begin, end - begin});
        }
      }
    }
    // What landed inside the layer is selected.
    const int64_t x0 = std::max<int64_t>(bx, 0), x1 = std::min(bx + c.w, cWid);
    const int64_t y0 = std::max<int64_t>(by, 0), y1 = std::min(by + c.h, cHei);
    // Selects the part that landed, with the clipboard mask offset to its first landed cell and
    // stride c.w.
    if (x0 < x1 && y0 < y1)
      select_or(selection, into, x0, y0, x1 - x0, y1 - y0, c.mask.data() + ((y0 - by) * c.w + (x0 - bx)), c.w);
  }
  // Finished once, after every clip layer is written.
  edit.finish();
  absl::flat_hash_map<std::string, std::string> renamed;
  std::vector<LdtkJson*> pasted;
  for (const Ldtk_ClipEntity& copied : clipboard->entities) {
    const int64_t u = find_layer(copied.layerDefUid, true);
    if (u < 0) continue;
    // Parsed into the document arena. Unparsable or non-object text is skipped.
    LdtkJson* entity = LdtkJson_Parse(copied.json, &doc->allocator);
    if (!entity || entity->kind != LdtkJson_Kind::Object) continue;
    const std::string_view iid = Ldtk_Doc_Iid(&doc->allocator);
    renamed.try_emplace(std::string(ldtk_text(entity, "iid")), iid);
    LdtkJson_Set(entity, "iid", jstr(iid, &doc->allocator), &doc->allocator);
    LdtkJson* target = LdtkJson_Get(lv->layers[(size_t)u].instance, "entityInstances");
    target->items.push_back(entity, target->allocator);
    // Placed at its stored offset from the paste point x, y in level pixels.
    Ldtk_Doc_MoveEntity(doc, level, u, entity, copied.offset[0] + x, copied.offset[1] + y);
    selection->entities.push_back({u, entity});
    pasted.push_back(entity);
  }
  // Redirects references among the pasted entities to their new iids.
  select_follow_refs(doc, pasted, renamed);
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
}
