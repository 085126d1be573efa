#include "engine/ldtk_doc/ldtk_doc_undo.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// The grid tiles of row y ([first, end) of the list, which is by coord).
std::pair<size_t, size_t> cells_tile_row(const std::pmr::vector<Ldtk_DocTile>& tiles, int64_t w, int64_t y) {
  const int64_t c0 = y * w, c1 = c0 + w;
  auto by_coord = [](const Ldtk_DocTile& t, int64_t c) { return t.coord < c; };
  const auto first = std::lower_bound(tiles.begin(), tiles.end(), c0, by_coord);
  const auto end = std::lower_bound(first, tiles.end(), c1, by_coord);
  return {(size_t)(first - tiles.begin()), (size_t)(end - tiles.begin())};
}

// `tiles` with the rows of `rowY` (ascending) holding the given tiles
// instead (`row_tiles(i)` gives row i's), in one pass.
template <typename RowTiles>
void cells_splice_rows(const std::pmr::vector<Ldtk_DocTile>& tiles, int64_t w, std::span<const int32_t> rowY,
                       RowTiles row_tiles, std::pmr::vector<Ldtk_DocTile>* out) {
  out->clear();
  size_t pos = 0;
  for (size_t i = 0; i < rowY.size(); ++i) {
    const auto [first, end] = cells_tile_row(tiles, w, rowY[i]);
    out->insert(out->end(), tiles.begin() + (std::ptrdiff_t)pos, tiles.begin() + (std::ptrdiff_t)first);
    const std::span<const Ldtk_DocTile> row = row_tiles(i);
    out->insert(out->end(), row.begin(), row.end());
    pos = end;
  }
  out->insert(out->end(), tiles.begin() + (std::ptrdiff_t)pos, tiles.end());
}

void undo_mark_level(Ldtk_DocLevel* level) {
  for (Ldtk_DocLayer& layer : level->layers) layer.gridDirty = layer.autoDirty = true;
  level->dirty = true;
}

bool undo_step(Ldtk_Doc* doc, std::pmr::vector<Ldtk_UndoEntry>* from, std::pmr::vector<Ldtk_UndoEntry>* to,
               std::string* error) {
  if (from->empty()) return false;
  ldtk_cells_settle(doc);
  doc->mergeKey = nullptr;
  // A cell step re-runs the rules, which joins the queued runs; the others
  // snapshot the level or project and rebuild its records, so the queued
  // runs are put in place first.
  if (from->back().kind != Ldtk_UndoKind::Cells) Ldtk_Doc_FinishRules(doc);
  Ldtk_UndoEntry inverse(doc->baseAllocator);
  if (!ldtk_apply_entry(doc, from->back(), &inverse, error)) return false;
  const bool levelStep = from->back().kind == Ldtk_UndoKind::Level;
  ldtk_undo_free(doc, &from->back());
  from->pop_back();
  to->push_back(std::move(inverse));
  // A restored level (moved or resized back) brings back its own neighbours
  // only: every other level's follow, and those that change are written at
  // the next save. Cell steps move no level, and project steps restore all.
  if (levelStep) Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
  return true;
}

// The most runs a step keeps instead of its layer's `cells` values: past
// that they take more room than the values.
size_t undo_runs_limit(size_t cells) { return cells * sizeof(int32_t) / sizeof(Ldtk_CellRun); }

// Appends the earlier values (`before`) of the cells start .. start + n - 1
// that differ from `now` to `runs`, in cell order, a run joining the last
// where it follows on with the same value; false once more than `limit`
// runs would be needed.
bool undo_add_runs(const int32_t* before, const int32_t* now, size_t start, size_t n, size_t limit,
                   std::pmr::vector<Ldtk_CellRun>* runs) {
  for (size_t k = 0; k < n; ++k) {
    if (before[k] == now[k]) continue;
    const size_t i = start + k;
    if (!runs->empty() && size_t(runs->back().start) + size_t(runs->back().count) == i &&
        runs->back().value == before[k]) {
      ++runs->back().count;
      continue;
    }
    if (runs->size() >= limit) return false;
    runs->push_back({(int32_t)i, 1, before[k]});
  }
  return true;
}

// Keeps of a stroke's snapshot the earlier values of the cells that differ
// from the layer, as runs, and its tiles only when they changed. A snapshot
// whose runs would take more room than its cells stays whole.
void undo_compact_cells(Ldtk_UndoEntry* entry, const Ldtk_DocLayer& layer, bool tilesChanged) {
  std::pmr::memory_resource* allocator = entry->intGrid.get_allocator().resource();
  if (!tilesChanged) std::pmr::vector<Ldtk_DocTile>(allocator).swap(entry->gridTiles);
  entry->hasTiles = tilesChanged;
  if (entry->intGrid.size() != layer.intGrid.size()) return;
  std::pmr::vector<Ldtk_CellRun> runs(allocator);
  const size_t n = entry->intGrid.size();
  if (!undo_add_runs(entry->intGrid.data(), layer.intGrid.data(), 0, n, undo_runs_limit(n), &runs)) return;
  entry->cellRuns = std::move(runs);
  std::pmr::vector<int32_t>(allocator).swap(entry->intGrid);
  entry->compact = true;
}

// Puts a compact cell step's values and tiles into the layer, and the values
// and tiles they replace into `inverse`.
void undo_apply_runs(const Ldtk_UndoEntry& entry, Ldtk_DocLayer* layer, Ldtk_UndoEntry* inverse) {
  inverse->compact = true;
  inverse->hasTiles = entry.hasTiles;
  const size_t n = layer->intGrid.size();
  for (const Ldtk_CellRun& run : entry.cellRuns) {
    const size_t end = std::min(n, size_t(run.start) + size_t(run.count));
    for (size_t i = size_t(run.start); i < end; ++i) {
      const int32_t value = layer->intGrid[i];
      std::pmr::vector<Ldtk_CellRun>& runs = inverse->cellRuns;
      if (!runs.empty() && size_t(runs.back().start) + size_t(runs.back().count) == i && runs.back().value == value)
        ++runs.back().count;
      else
        runs.push_back({(int32_t)i, 1, value});
      layer->intGrid[i] = run.value;
    }
  }
  if (entry.hasTiles && entry.tilesByRow) {
    // The kept rows back; the rows they replace go to the inverse. Rows that
    // keep their number of tiles change in place.
    const int64_t w = layer->cWid;
    inverse->tilesByRow = true;
    inverse->tileRowStart.assign(1, 0);
    bool sameSizes = true;
    for (size_t i = 0; i < entry.tileRowY.size(); ++i) {
      const auto [first, end] = cells_tile_row(layer->gridTiles, w, entry.tileRowY[i]);
      inverse->tileRowY.push_back(entry.tileRowY[i]);
      inverse->rowTiles.insert(inverse->rowTiles.end(), layer->gridTiles.begin() + (std::ptrdiff_t)first,
                               layer->gridTiles.begin() + (std::ptrdiff_t)end);
      inverse->tileRowStart.push_back((uint32_t)inverse->rowTiles.size());
      sameSizes = sameSizes && end - first == entry.tileRowStart[i + 1] - entry.tileRowStart[i];
    }
    auto saved = [&](size_t i) {
      return std::span<const Ldtk_DocTile>(entry.rowTiles.data() + entry.tileRowStart[i],
                                           entry.tileRowStart[i + 1] - entry.tileRowStart[i]);
    };
    if (sameSizes) {
      for (size_t i = 0; i < entry.tileRowY.size(); ++i) {
        const size_t first = cells_tile_row(layer->gridTiles, w, entry.tileRowY[i]).first;
        std::copy(saved(i).begin(), saved(i).end(), layer->gridTiles.begin() + (std::ptrdiff_t)first);
      }
    } else {
      std::pmr::vector<Ldtk_DocTile> next(layer->gridTiles.get_allocator());
      next.reserve(layer->gridTiles.size());
      cells_splice_rows(layer->gridTiles, w, entry.tileRowY, saved, &next);
      layer->gridTiles.swap(next);
    }
  } else if (entry.hasTiles) {
    inverse->gridTiles.assign(layer->gridTiles.begin(), layer->gridTiles.end());
    layer->gridTiles.assign(entry.gridTiles.begin(), entry.gridTiles.end());
  }
}

}  // namespace

size_t ldtk_undo_cells_bytes(const Ldtk_UndoEntry& entry) {
  return entry.intGrid.size() * sizeof(int32_t) + entry.cellRuns.size() * sizeof(Ldtk_CellRun) +
         (entry.gridTiles.size() + entry.rowTiles.size()) * sizeof(Ldtk_DocTile) +
         entry.tileRowY.size() * sizeof(int32_t) + entry.tileRowStart.size() * sizeof(uint32_t);
}

namespace {

// A cell step of a layer that holds nothing yet.
Ldtk_UndoEntry cells_entry(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label) {
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.kind = Ldtk_UndoKind::Cells;
  entry.label = label;
  entry.level = level;
  entry.layer = layer;
  return entry;
}

}  // namespace

Ldtk_UndoEntry ldtk_capture_cells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label) {
  const Ldtk_DocLayer& source = doc->levels[(size_t)level].layers[(size_t)layer];
  Ldtk_UndoEntry entry = cells_entry(doc, level, layer, label);
  entry.intGrid.assign(source.intGrid.begin(), source.intGrid.end());
  entry.gridTiles.assign(source.gridTiles.begin(), source.gridTiles.end());
  return entry;
}

void ldtk_undo_push(Ldtk_Doc* doc, Ldtk_UndoEntry&& entry) {
  doc->mergeKey = nullptr;
  if (doc->undo.size() >= LDTK_UNDO_LIMIT) {
    ldtk_undo_free(doc, &doc->undo.front());
    doc->undo.erase(doc->undo.begin());
  }
  doc->undo.push_back(std::move(entry));
  for (Ldtk_UndoEntry& redo : doc->redo) ldtk_undo_free(doc, &redo);
  doc->redo.clear();
}

void Ldtk_Doc_Checkpoint(Ldtk_Doc* doc, int64_t level, std::string_view label) {
  ldtk_cells_settle(doc);
  Ldtk_Doc_FinishRules(doc);  // the snapshot holds the finished tiles
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.label = label;
  entry.level = level;
  if (level >= 0 && (size_t)level < doc->levels.size()) {
    entry.kind = Ldtk_UndoKind::Level;
    ldtk_level_texts(doc, level, &entry.texts);
  } else {
    entry.kind = Ldtk_UndoKind::Project;
    ldtk_project_texts(doc, &entry.texts);
  }
  ldtk_undo_push(doc, std::move(entry));
}

void Ldtk_Doc_BeginCells(Ldtk_Doc* doc, int64_t level, int64_t layer, std::string_view label) {
  doc->pendingCells.reset();
  doc->pendingCells.emplace(cells_entry(doc, level, layer, label));
  const Ldtk_DocLayer& source = doc->levels[(size_t)level].layers[(size_t)layer];
  Ldtk_Doc::CellCapture& capture = doc->cellCapture;
  capture = Ldtk_Doc::CellCapture{};
  capture.lazy = true;
  capture.cWid = source.cWid;
  capture.cHei = source.cHei;
  const bool cells = source.cWid > 0 && source.intGrid.size() == (size_t)(source.cWid * source.cHei);
  capture.rowAt.assign(cells ? (size_t)source.cHei : 0, -1);
  capture.tileRowAt.assign(source.cWid > 0 ? (size_t)std::max<int64_t>(source.cHei, 0) : 0, -1);
  capture.tileRowStart.push_back(0);
}

namespace {

// The pending stroke's capture while it is lazy and of this layer, else nil.
Ldtk_Doc::CellCapture* cells_capture_of(Ldtk_Doc* doc, int64_t level, int64_t layer) {
  Ldtk_Doc::CellCapture& capture = doc->cellCapture;
  if (!capture.lazy || !doc->pendingCells || doc->pendingCells->level != level || doc->pendingCells->layer != layer)
    return nullptr;
  return &capture;
}

// The kept tile rows of a capture, by ascending row.
std::vector<int32_t> cells_kept_tile_rows(const Ldtk_Doc::CellCapture& capture) {
  std::vector<int32_t> order(capture.tileRowY.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = (int32_t)i;
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return capture.tileRowY[(size_t)a] < capture.tileRowY[(size_t)b]; });
  return order;
}

std::span<const Ldtk_DocTile> cells_kept_tiles(const Ldtk_Doc::CellCapture& capture, size_t kept) {
  return {capture.tiles.data() + capture.tileRowStart[kept], capture.tileRowStart[kept + 1] - capture.tileRowStart[kept]};
}

// The layer's cells as they were when the capture began, whole.
void cells_capture_whole(const Ldtk_Doc::CellCapture& capture, const Ldtk_DocLayer& layer, Ldtk_UndoEntry* entry) {
  entry->intGrid.assign(layer.intGrid.begin(), layer.intGrid.end());
  const size_t w = (size_t)capture.cWid;
  for (size_t y = 0; y < capture.rowAt.size(); ++y) {
    if (capture.rowAt[y] < 0) continue;
    std::copy_n(capture.rows.data() + (size_t)capture.rowAt[y] * w, w, entry->intGrid.data() + y * w);
  }
}

// The layer's grid tiles as they were when the capture began, whole.
void cells_capture_whole_tiles(const Ldtk_Doc::CellCapture& capture, const Ldtk_DocLayer& layer,
                               Ldtk_UndoEntry* entry) {
  const std::vector<int32_t> order = cells_kept_tile_rows(capture);
  std::vector<int32_t> rowY;
  for (int32_t k : order) rowY.push_back(capture.tileRowY[(size_t)k]);
  cells_splice_rows(layer.gridTiles, capture.cWid, rowY,
                    [&](size_t i) { return cells_kept_tiles(capture, (size_t)order[i]); }, &entry->gridTiles);
}

}  // namespace

void ldtk_cells_touch_rows(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t y0, int64_t y1) {
  Ldtk_Doc::CellCapture* capture = cells_capture_of(doc, level, layer);
  if (!capture) return;
  const Ldtk_DocLayer& source = doc->levels[(size_t)level].layers[(size_t)layer];
  const int64_t w = capture->cWid;
  y0 = std::max<int64_t>(y0, 0);
  y1 = std::min<int64_t>(y1, (int64_t)capture->rowAt.size() - 1);
  size_t fresh = 0;
  for (int64_t y = y0; y <= y1; ++y) fresh += capture->rowAt[(size_t)y] < 0;
  if (fresh > 1) capture->rows.reserve(capture->rows.size() + fresh * (size_t)w);
  for (int64_t y = y0; y <= y1; ++y) {
    int32_t& at = capture->rowAt[(size_t)y];
    if (at >= 0) continue;
    at = (int32_t)(capture->rows.size() / (size_t)w);
    const int32_t* row = source.intGrid.data() + y * w;
    capture->rows.insert(capture->rows.end(), row, row + w);
  }
}

void ldtk_cells_touch_tiles(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t y) {
  Ldtk_Doc::CellCapture* capture = cells_capture_of(doc, level, layer);
  if (!capture || y < 0 || y >= (int64_t)capture->tileRowAt.size()) return;
  int32_t& at = capture->tileRowAt[(size_t)y];
  if (at >= 0) return;
  const Ldtk_DocLayer& source = doc->levels[(size_t)level].layers[(size_t)layer];
  const auto [first, end] = cells_tile_row(source.gridTiles, capture->cWid, y);
  at = (int32_t)capture->tileRowY.size();
  capture->tileRowY.push_back((int32_t)y);
  capture->tiles.insert(capture->tiles.end(), source.gridTiles.begin() + (std::ptrdiff_t)first,
                        source.gridTiles.begin() + (std::ptrdiff_t)end);
  capture->tileRowStart.push_back((uint32_t)capture->tiles.size());
}

void ldtk_cells_settle(Ldtk_Doc* doc) {
  Ldtk_Doc::CellCapture& capture = doc->cellCapture;
  if (!capture.lazy) return;
  capture.lazy = false;
  if (doc->pendingCells) {
    Ldtk_UndoEntry& entry = *doc->pendingCells;
    const Ldtk_DocLayer& source = doc->levels[(size_t)entry.level].layers[(size_t)entry.layer];
    cells_capture_whole(capture, source, &entry);
    cells_capture_whole_tiles(capture, source, &entry);
  }
  capture = Ldtk_Doc::CellCapture{};
}

namespace {

// The earlier values of the cells a lazy capture kept that differ from the
// layer now, as undo_compact_cells makes them (runs in cell order), into
// `runs`; false when they would take more room than the cells (the step
// then keeps the layer whole).
bool cells_capture_runs(const Ldtk_Doc::CellCapture& capture, const Ldtk_DocLayer& layer,
                        std::pmr::vector<Ldtk_CellRun>* runs) {
  const size_t w = (size_t)capture.cWid;
  const size_t limit = undo_runs_limit(layer.intGrid.size());
  for (size_t y = 0; y < capture.rowAt.size(); ++y) {
    if (capture.rowAt[y] < 0) continue;
    const int32_t* before = capture.rows.data() + (size_t)capture.rowAt[y] * w;
    if (!undo_add_runs(before, layer.intGrid.data() + y * w, y * w, w, limit, runs)) return false;
  }
  return true;
}

bool cells_same_tiles(std::span<const Ldtk_DocTile> a, std::span<const Ldtk_DocTile> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].t != b[i].t || a[i].coord != b[i].coord || a[i].f != b[i].f) return false;
  return true;
}

}  // namespace

void Ldtk_Doc_EndCells(Ldtk_Doc* doc) {
  if (!doc->pendingCells) return;
  Ldtk_UndoEntry entry = std::move(*doc->pendingCells);
  doc->pendingCells.reset();
  Ldtk_Doc::CellCapture capture = std::move(doc->cellCapture);
  doc->cellCapture = Ldtk_Doc::CellCapture{};
  const Ldtk_DocLayer& layer = doc->levels[(size_t)entry.level].layers[(size_t)entry.layer];
  if (!capture.lazy) {
    const bool cellsDiffer =
        entry.intGrid.size() != layer.intGrid.size() ||
        std::memcmp(entry.intGrid.data(), layer.intGrid.data(), entry.intGrid.size() * sizeof(int32_t)) != 0;
    const bool tilesDiffer = !cells_same_tiles(entry.gridTiles, layer.gridTiles);
    if (cellsDiffer || tilesDiffer) {
      undo_compact_cells(&entry, layer, tilesDiffer);
      ldtk_undo_push(doc, std::move(entry));
    } else {
      ldtk_undo_free(doc, &entry);
    }
    return;
  }
  if (layer.cWid != capture.cWid || layer.cHei != capture.cHei) {
    // The layer changed shape under the stroke without saying so: what was
    // kept no longer says what it was.
    ldtk_undo_free(doc, &entry);
    return;
  }
  // Only the kept rows can differ.
  const size_t w = (size_t)capture.cWid;
  bool cellsDiffer = false;
  for (size_t y = 0; y < capture.rowAt.size() && !cellsDiffer; ++y) {
    if (capture.rowAt[y] < 0) continue;
    cellsDiffer = std::memcmp(capture.rows.data() + (size_t)capture.rowAt[y] * w, layer.intGrid.data() + y * w,
                              w * sizeof(int32_t)) != 0;
  }
  std::vector<int32_t> changedRows;  // kept tile rows whose tiles differ, ascending
  for (int32_t k : cells_kept_tile_rows(capture)) {
    const auto [first, end] = cells_tile_row(layer.gridTiles, capture.cWid, capture.tileRowY[(size_t)k]);
    const std::span<const Ldtk_DocTile> now(layer.gridTiles.data() + first, end - first);
    if (!cells_same_tiles(cells_kept_tiles(capture, (size_t)k), now)) changedRows.push_back(k);
  }
  const bool tilesDiffer = !changedRows.empty();
  if (!cellsDiffer && !tilesDiffer) {
    ldtk_undo_free(doc, &entry);
    return;
  }
  std::pmr::memory_resource* allocator = entry.intGrid.get_allocator().resource();
  entry.hasTiles = tilesDiffer;
  std::pmr::vector<Ldtk_CellRun> runs(allocator);
  if (cells_capture_runs(capture, layer, &runs)) {
    entry.cellRuns = std::move(runs);
    entry.compact = true;
    entry.tilesByRow = tilesDiffer;
    if (tilesDiffer) entry.tileRowStart.push_back(0);
    for (int32_t k : changedRows) {
      const std::span<const Ldtk_DocTile> row = cells_kept_tiles(capture, (size_t)k);
      entry.tileRowY.push_back(capture.tileRowY[(size_t)k]);
      entry.rowTiles.insert(entry.rowTiles.end(), row.begin(), row.end());
      entry.tileRowStart.push_back((uint32_t)entry.rowTiles.size());
    }
  } else {
    // Kept whole: the layer's cells and tiles as they were.
    cells_capture_whole(capture, layer, &entry);
    if (tilesDiffer) cells_capture_whole_tiles(capture, layer, &entry);
  }
  ldtk_undo_push(doc, std::move(entry));
}

bool ldtk_apply_entry(Ldtk_Doc* doc, const Ldtk_UndoEntry& entry, Ldtk_UndoEntry* inverse, std::string* error) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  auto unreadable = [&]() {
    if (error) *error = "The saved state of \"" + std::string(entry.label) + "\" could not be read";
    return false;
  };
  inverse->kind = entry.kind;
  inverse->label = entry.label;
  inverse->layer = 0;
  switch (entry.kind) {
    case Ldtk_UndoKind::Cells: {
      Ldtk_DocLevel& level = doc->levels[(size_t)entry.level];
      Ldtk_DocLayer& layer = level.layers[(size_t)entry.layer];
      if (entry.compact) {
        inverse->level = entry.level;
        inverse->layer = entry.layer;
        undo_apply_runs(entry, &layer, inverse);
      } else {
        *inverse = ldtk_capture_cells(doc, entry.level, entry.layer, entry.label);
        std::copy_n(entry.intGrid.begin(), std::min(layer.intGrid.size(), entry.intGrid.size()), layer.intGrid.begin());
        layer.gridTiles.assign(entry.gridTiles.begin(), entry.gridTiles.end());
      }
      layer.gridDirty = true;
      level.dirty = true;
      Ldtk_Doc_ApplyRulesFull(doc, entry.level);
      return true;
    }
    case Ldtk_UndoKind::Level: {
      if (entry.texts.size() < 2) return unreadable();
      LdtkJson* object = LdtkJson_ParseHeld(entry.texts[0], allocator);
      LdtkJson* external = entry.texts[1].empty() ? nullptr : LdtkJson_ParseHeld(entry.texts[1], allocator);
      if (!object || object->kind != LdtkJson_Kind::Object) return unreadable();
      if (!entry.texts[1].empty() && (!external || external->kind != LdtkJson_Kind::Object)) return unreadable();
      inverse->level = entry.level;
      ldtk_level_texts(doc, entry.level, &inverse->texts);
      Ldtk_DocLevel& level = doc->levels[(size_t)entry.level];
      for (LdtkJson*& item : doc->worlds[(size_t)level.world].levels->items) {
        if (item == level.level) item = object;
      }
      level.level = object;
      if (external) level.external = external;
      level.data = level.external ? level.external : object;
      ldtk_level_index_layers(doc, &level);
      undo_mark_level(&level);
      return true;
    }
    case Ldtk_UndoKind::Project: {
      if (entry.texts.empty()) return unreadable();
      // The whole tree is replaced: it is read into a fresh document arena
      // and the old one goes, so undoing and redoing the project does not
      // pile up copies of it.
      Arena previous = doc->arena;
      doc->arena = Arena{};
      doc->arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
      auto restore = [&]() {
        Arena_Destroy(&doc->arena);
        doc->arena = previous;
        return unreadable();
      };
      if (!Arena_Reserve(&doc->arena, LDTK_DOC_ARENA_BLOCK)) return restore();
      LdtkJson* root = LdtkJson_ParseHeld(entry.texts[0], allocator);
      if (!root || root->kind != LdtkJson_Kind::Object) return restore();
      std::vector<LdtkJson*> externals;
      for (size_t i = 1; i < entry.texts.size(); ++i) {
        LdtkJson* tree = entry.texts[i].empty() ? nullptr : LdtkJson_ParseHeld(entry.texts[i], allocator);
        if (!entry.texts[i].empty() && (!tree || tree->kind != LdtkJson_Kind::Object)) return restore();
        externals.push_back(tree);
      }
      inverse->level = -1;
      ldtk_project_texts(doc, &inverse->texts);
      doc->path = LdtkJson_CopyText(doc->path, allocator);
      doc->dir = LdtkJson_CopyText(doc->dir, allocator);
      doc->root = root;
      ldtk_doc_build_trees(doc, externals);
      // Both definition generations now point into the new tree.
      Ldtk_Doc_RefreshDefs(doc);
      Arena_Destroy(&previous);
      for (Ldtk_DocLevel& level : doc->levels) undo_mark_level(&level);
      return true;
    }
  }
  return unreadable();
}

bool Ldtk_Doc_Undo(Ldtk_Doc* doc, std::string* error) { return undo_step(doc, &doc->undo, &doc->redo, error); }

bool Ldtk_Doc_Redo(Ldtk_Doc* doc, std::string* error) { return undo_step(doc, &doc->redo, &doc->undo, error); }
