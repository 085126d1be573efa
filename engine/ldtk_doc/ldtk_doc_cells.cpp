/*
 * Edits the IntGrid cells and hand-placed grid tiles held in a layer's cache. Each edit first lets
 * a pending undo stroke keep the rows it is about to change (ldtk_cells_touch_rows,
 * ldtk_cells_touch_tiles), then changes intGrid or gridTiles. It records where the change happened
 * in cellLog or gridLog, and finally marks the layer, level and document changed with
 * Ldtk_Doc_MarkLogged, which leaves tileEpoch alone. gridTiles stays sorted by cell coord, with
 * each cell's stack bottom first, and every lookup relies on that order.
 */
#include "engine/ldtk_doc/ldtk_doc_cells.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

bool cells_inside(const Ldtk_DocLayer* layer, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < layer->cWid && y < layer->cHei;
}

// The cell's run [first, end) in gridTiles.
std::pair<size_t, size_t> cells_run(const Ldtk_DocLayer* layer, int32_t coord) {
  // The binary search needs gridTiles sorted by coord; the tiles of one cell are then contiguous.
  const auto& tiles = layer->gridTiles;
  auto first = std::lower_bound(tiles.begin(), tiles.end(), coord,
                                [](const Ldtk_DocTile& t, int32_t c) { return t.coord < c; });
  auto end = first;
  while (end != tiles.end() && end->coord == coord) ++end;
  return {(size_t)(first - tiles.begin()), (size_t)(end - tiles.begin())};
}

// After a cell edit, which has logged any change of the layer's tiles.
void cells_mark(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer) {
  layer->gridDirty = true;
  level->dirty = true;
  Ldtk_Doc_MarkLogged(doc);
}

// Logs a change of the cells of a box.
void cells_log_box(Ldtk_DocLayer* layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Ldtk_CellLog& log = layer->cellLog;
  // Each box moves the version by one; only the newest LDTK_CELL_LOG_EDITS boxes stay.
  ++log.version;
  log.boxes.push_back({(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1});
  while (log.boxes.size() > LDTK_CELL_LOG_EDITS) log.boxes.pop_front();
}

// Logs the removal of gridTiles [first, end) (their px still in place) and
// the insertion of `added` tiles at `at` (positions after the edit).
void cells_log(Ldtk_DocLayer* layer, size_t first, size_t end, const Ldtk_DocTile* added, size_t at) {
  // This must run before the tiles are erased, since the box reads their px. The box covers both
  // the removed tiles and the added one.
  Ldtk_TileEdit edit;
  for (size_t i = first; i < end; ++i) Ldtk_TileEdit_Add(&edit, layer->gridTiles[i]);
  if (end > first) edit.removed.push_back({uint32_t(first), uint32_t(end - first)});
  if (added) {
    Ldtk_TileEdit_Add(&edit, *added);
    edit.inserted.push_back({uint32_t(at), 1});
  }
  Ldtk_TileLog_Push(&layer->gridLog, std::move(edit));
}

// Stores v in [first, end): blocks of a fixed size, which the compiler turns
// into wide stores, then the rest one by one.
void cells_fill(int32_t* first, int32_t* end, int32_t v) {
  constexpr ptrdiff_t BLOCK = 16;
  for (; end - first >= BLOCK; first += BLOCK)
    for (ptrdiff_t k = 0; k < BLOCK; ++k) first[k] = v;
  for (; first != end; ++first) *first = v;
}

struct KeptTile {
  int32_t t;
  uint8_t f;
};

// Replaces a cell's stack by the given tiles, bottom first.
void cells_restack(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, const std::vector<KeptTile>& tiles) {
  // Clearing first and placing the first tile unstacked leaves exactly `tiles` in the cell; an
  // empty list leaves the cell empty. Each call is touched and logged as its own edit.
  Ldtk_Doc_SetTile(doc, level, layer, x, y, -1, 0, false);
  for (size_t i = 0; i < tiles.size(); ++i) Ldtk_Doc_SetTile(doc, level, layer, x, y, tiles[i].t, tiles[i].f, i > 0);
}

}  // namespace

void Ldtk_TileLog_Push(Ldtk_TileLog* log, Ldtk_TileEdit&& edit) {
  // Edits that changed nothing are dropped, so `version` counts only real changes.
  if (!edit.whole && edit.removed.empty() && edit.inserted.empty()) return;
  ++log->version;
  log->edits.push_back(std::move(edit));
  while (log->edits.size() > LDTK_TILE_LOG_EDITS) log->edits.pop_front();
}

// Example: tileGridSize 16, spacing 1, padding 2, cWid 10, id 23 gives step 17 and src {2 + 3*17,
// 2 + 2*17} = {53, 36}. Without a tileset, or with no columns, src is {-1, -1} and no division
// happens.
void ldtk_tile_src(const Ldtk_TilesetCache* tileset, int64_t id, int32_t src[2]) {
  if (!tileset || tileset->cWid <= 0) {
    src[0] = src[1] = -1;
    return;
  }
  const int64_t step = tileset->tileGridSize + tileset->spacing;
  src[0] = (int32_t)(tileset->padding + (id % tileset->cWid) * step);
  src[1] = (int32_t)(tileset->padding + (id / tileset->cWid) * step);
}

// Ids outside the table, or no tileset at all, count as not opaque.
bool ldtk_tile_opaque(const Ldtk_TilesetCache* tileset, int64_t id) {
  return tileset && id >= 0 && (size_t)id < tileset->opaque.size() && tileset->opaque[(size_t)id];
}

const Ldtk_TilesetCache* Ldtk_Doc_LayerTileset(const Ldtk_Doc* doc, const Ldtk_DocLayer* layer) {
  // A numeric override of 0 or more wins over the definition's tileset. Any other override falls
  // back to the definition's tilesetDefUid, where a negative uid means no tileset.
  const LdtkJson* override = LdtkJson_Get(layer->instance, "overrideTilesetUid");
  if (override && override->kind == LdtkJson_Kind::Number && override->number >= 0) {
    return Ldtk_Doc_Tileset(doc, (int64_t)override->number);
  }
  if (layer->defIndex < 0 || (size_t)layer->defIndex >= doc->layerDefs.size()) return nullptr;
  const int64_t uid = doc->layerDefs[(size_t)layer->defIndex].tilesetDefUid;
  return uid >= 0 ? Ldtk_Doc_Tileset(doc, uid) : nullptr;
}

int64_t Ldtk_Doc_GetIntGrid(const Ldtk_DocLayer* layer, int64_t x, int64_t y) {
  // Cells outside the layer, or a layer without cells, read as 0 (empty).
  if (!cells_inside(layer, x, y) || layer->intGrid.empty()) return 0;
  return layer->intGrid[(size_t)(x + layer->cWid * y)];
}

bool Ldtk_Doc_SetIntGrid(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t value) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* ly = &lv->layers[(size_t)layer];
  if (!cells_inside(ly, x, y) || ly->intGrid.empty()) return false;
  int32_t& cell = ly->intGrid[(size_t)(x + ly->cWid * y)];
  if ((int64_t)cell == value) return false;
  // The touch comes before the write, so a pending stroke copies the row as it was.
  ldtk_cells_touch_rows(doc, level, layer, y, y);
  cell = (int32_t)value;
  cells_log_box(ly, x, y, x, y);
  cells_mark(doc, lv, ly);
  return true;
}

bool Ldtk_Doc_SetIntGridArea(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x0, int64_t y0, int64_t x1,
                             int64_t y1, int64_t value, const uint8_t* mask) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* ly = &lv->layers[(size_t)layer];
  // The edit runs only when the grid holds all cWid x cHei cells. The box is then clamped to the
  // layer.
  if (ly->intGrid.size() != (size_t)(ly->cWid * ly->cHei)) return false;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, ly->cWid - 1);
  y1 = std::min<int64_t>(y1, ly->cHei - 1);
  if (x0 > x1) return false;
  const int32_t v = (int32_t)value;
  bool changed = false;
  // A pending stroke keeps the rows first, all at once.
  ldtk_cells_touch_rows(doc, level, layer, y0, y1);
  for (int64_t y = y0; y <= y1; ++y) {
    int32_t* first = ly->intGrid.data() + y * ly->cWid + x0;
    int32_t* end = first + (x1 - x0 + 1);
    if (mask) {
      // The mask has one byte per layer cell with stride cWid; only cells whose byte is nonzero
      // are written.
      const uint8_t* keep = mask + y * ly->cWid + x0;
      for (int32_t* cell = first; cell != end; ++cell, ++keep) {
        if (!*keep) continue;
        changed |= *cell != v;
        *cell = v;
      }
      continue;
    }
    // A whole row: find whether it changes (usually at its first cell), then
    // store it in one sweep.
    if (!changed && std::find_if(first, end, [v](int32_t cell) { return cell != v; }) == end) continue;
    changed = true;
    cells_fill(first, end, v);
  }
  if (changed) {
    // The logged box is the whole clamped box, even where only some of its cells changed.
    cells_log_box(ly, x0, y0, x1, y1);
    cells_mark(doc, lv, ly);
  }
  return changed;
}

std::span<const Ldtk_DocTile> Ldtk_Doc_TilesAt(const Ldtk_DocLayer* layer, int64_t x, int64_t y) {
  // The span points into gridTiles and lasts only until the next edit of the list.
  if (!cells_inside(layer, x, y)) return {};
  const auto [first, end] = cells_run(layer, (int32_t)(x + layer->cWid * y));
  return {layer->gridTiles.data() + first, end - first};
}

bool Ldtk_Doc_SetTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t id, uint8_t flip,
                      bool stack) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* ly = &lv->layers[(size_t)layer];
  // A layer definition is needed for its gridSize, which places the tile's px.
  if (!cells_inside(ly, x, y) || ly->defIndex < 0 || (size_t)ly->defIndex >= doc->layerDefs.size()) return false;
  const int32_t coord = (int32_t)(x + ly->cWid * y);
  auto [first, end] = cells_run(ly, coord);
  auto& tiles = ly->gridTiles;
  // A negative id clears the cell's whole stack; an empty cell is left as it is and reports no
  // change.
  if (id < 0) {
    if (first == end) return false;
    ldtk_cells_touch_tiles(doc, level, layer, y);
    cells_log(ly, first, end, nullptr, 0);
    tiles.erase(tiles.begin() + (ptrdiff_t)first, tiles.begin() + (ptrdiff_t)end);
    cells_mark(doc, lv, ly);
    return true;
  }
  const int32_t tileId = (int32_t)id;
  // When stacking, placing the tile already on top changes nothing. When replacing, a cell whose
  // only tile is this one changes nothing.
  if (stack) {
    if (first != end && tiles[end - 1].t == tileId && tiles[end - 1].f == flip) return false;
  } else if (end - first == 1 && tiles[first].t == tileId && tiles[first].f == flip) {
    return false;
  }
  // Stacking inserts after the run and removes nothing (at == end). Replacing swaps the whole run
  // for one tile: a cell with 3 tiles logs {first, 3} removed and {first, 1} inserted.
  const size_t at = stack ? end : first;
  const int64_t gridSize = doc->layerDefs[(size_t)ly->defIndex].gridSize;
  Ldtk_DocTile tile;
  tile.px[0] = (int32_t)(x * gridSize);
  tile.px[1] = (int32_t)(y * gridSize);
  ldtk_tile_src(Ldtk_Doc_LayerTileset(doc, ly), id, tile.src);
  tile.t = tileId;
  tile.coord = coord;
  tile.rule = -1;
  tile.f = flip;
  tile.a = 1.0;
  ldtk_cells_touch_tiles(doc, level, layer, y);
  cells_log(ly, at, end, &tile, at);
  // Only when exactly one tile is replaced can the new one be assigned in place without shifting
  // the list.
  if (end - at == 1) {
    tiles[at] = tile;  // one tile for another: nothing moves
  } else {
    tiles.erase(tiles.begin() + (ptrdiff_t)at, tiles.begin() + (ptrdiff_t)end);
    tiles.insert(tiles.begin() + (ptrdiff_t)at, tile);
  }
  cells_mark(doc, lv, ly);
  return true;
}

bool Ldtk_Doc_ClearTiles(Ldtk_Doc* doc, int64_t level, int64_t layer, std::span<const std::array<int64_t, 2>> cells,
                         std::vector<std::array<int64_t, 2>>* cleared) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* ly = &lv->layers[(size_t)layer];
  if (cleared) cleared->clear();
  // Without a layer definition nothing is cleared, and `cleared` stays empty.
  if (ly->defIndex < 0 || (size_t)ly->defIndex >= doc->layerDefs.size()) return false;
  // The runs of the cells that have tiles, by position in the list.
  std::vector<std::array<uint32_t, 2>> runs;
  for (const auto& cell : cells) {
    if (!cells_inside(ly, cell[0], cell[1])) continue;
    const auto [first, end] = cells_run(ly, (int32_t)(cell[0] + ly->cWid * cell[1]));
    if (first == end) continue;
    runs.push_back({(uint32_t)first, (uint32_t)(end - first)});
    if (cleared) cleared->push_back(cell);
  }
  if (runs.empty()) return false;
  // After sorting, a cell given twice yields two equal runs side by side; only the first is kept.
  std::sort(runs.begin(), runs.end());
  size_t kept = 0;
  for (const auto& run : runs) {
    if (kept > 0 && runs[kept - 1][0] == run[0]) continue;  // a cell given twice
    runs[kept++] = run;
  }
  runs.resize(kept);
  if (cleared) {
    // A cell given twice had its tiles once.
    std::vector<std::array<int64_t, 2>> once;
    for (const auto& cell : *cleared)
      if (std::find(once.begin(), once.end(), cell) == once.end()) once.push_back(cell);
    *cleared = std::move(once);
  }
  auto& tiles = ly->gridTiles;
  Ldtk_TileEdit edit;
  for (const auto& run : runs) {
    // The row is coord / cWid; the max keeps a zero width from dividing.
    ldtk_cells_touch_tiles(doc, level, layer, tiles[run[0]].coord / std::max<int64_t>(ly->cWid, 1));
    for (uint32_t i = run[0]; i < run[0] + run[1]; ++i) Ldtk_TileEdit_Add(&edit, tiles[i]);
    // Runs that meet end to end merge into one removed entry. Positions are those before the edit,
    // as the log needs.
    if (!edit.removed.empty() && edit.removed.back()[0] + edit.removed.back()[1] == run[0])
      edit.removed.back()[1] += run[1];
    else
      edit.removed.push_back(run);
  }
  Ldtk_TileLog_Push(&ly->gridLog, std::move(edit));
  // One pass: the kept tiles close up over the runs.
  size_t to = runs[0][0];
  for (size_t r = 0; r < runs.size(); ++r) {
    const size_t from = runs[r][0] + runs[r][1];
    const size_t until = r + 1 < runs.size() ? runs[r + 1][0] : tiles.size();
    std::memmove(tiles.data() + to, tiles.data() + from, (until - from) * sizeof(Ldtk_DocTile));
    to += until - from;
  }
  tiles.resize(to);
  cells_mark(doc, lv, ly);
  return true;
}

bool Ldtk_Doc_AddGridTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t id, uint8_t flip,
                          bool stack) {
  const Ldtk_DocLayer* ly = &doc->levels[(size_t)level].layers[(size_t)layer];
  // Unstacked placement, or an opaque tile, replaces the whole stack.
  if (!stack || ldtk_tile_opaque(Ldtk_Doc_LayerTileset(doc, ly), id)) {
    return Ldtk_Doc_SetTile(doc, level, layer, x, y, id, flip, false);
  }
  const std::span<const Ldtk_DocTile> cell = Ldtk_Doc_TilesAt(ly, x, y);
  auto same = [&](const Ldtk_DocTile& t) { return t.t == (int32_t)id && t.f == flip; };
  if (!cell.empty() && same(cell.back())) return false;
  // Any copy of the new tile is taken out of the stack, so the tile ends up on top exactly once.
  // With nothing kept, the last call replaces instead of stacking.
  std::vector<KeptTile> kept;
  for (const Ldtk_DocTile& t : cell) {
    if (!same(t)) kept.push_back({t.t, t.f});
  }
  if (kept.size() < cell.size()) cells_restack(doc, level, layer, x, y, kept);
  return Ldtk_Doc_SetTile(doc, level, layer, x, y, id, flip, !kept.empty());
}

bool Ldtk_Doc_RemoveTopTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y) {
  const std::span<const Ldtk_DocTile> cell = Ldtk_Doc_TilesAt(&doc->levels[(size_t)level].layers[(size_t)layer], x, y);
  if (cell.empty()) return false;
  std::vector<KeptTile> kept;
  // All tiles but the top one are copied before restacking, since restacking rewrites gridTiles
  // under the span.
  for (size_t i = 0; i + 1 < cell.size(); ++i) kept.push_back({cell[i].t, cell[i].f});
  cells_restack(doc, level, layer, x, y, kept);
  return true;
}
