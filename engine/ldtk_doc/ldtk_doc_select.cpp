#include "engine/ldtk_doc/ldtk_doc_select.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

int64_t select_floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A layer's placement: its total pixel offset and its grid (at least 1).
struct SelectGrid {
  int64_t offX = 0, offY = 0, g = 1;
};

SelectGrid select_grid(const Ldtk_DocLayer& layer, const Ldtk_LayerDefCache* def) {
  return {ldtk_int(layer.instance, "__pxTotalOffsetX", 0), ldtk_int(layer.instance, "__pxTotalOffsetY", 0),
          std::max<int64_t>(1, def ? def->gridSize : 1)};
}

// The entity's "px" truncated; false without two numbers.
bool select_px(const LdtkJson* entity, int64_t out[2]) {
  const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
  if (px.size() < 2 || px[0]->kind != LdtkJson_Kind::Number || px[1]->kind != LdtkJson_Kind::Number) return false;
  out[0] = (int64_t)px[0]->number;
  out[1] = (int64_t)px[1]->number;
  return true;
}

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
  struct Layer {
    Ldtk_DocLayer* layer = nullptr;
    const Ldtk_LayerDefCache* def = nullptr;
    SelectGrid grid;
    bool intGrid = false;  // the cell is a value; otherwise a tile stack
    bool touched = false, changed = false;
    int64_t rect[4] = {0, 0, 0, 0};
    // Tile edits: per cell index, -2 untouched, -1 emptied, else an index
    // into `ranges`; the touched cells in order of first touch.
    std::vector<int32_t> slots;
    std::vector<int32_t> order;
    const Ldtk_TilesetCache* tileset = nullptr;
  };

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

  Layer* layer(int64_t u) { return u >= 0 && (size_t)u < layers_.size() ? &layers_[(size_t)u] : nullptr; }

  static bool inside(const Layer& l, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < l.layer->cWid && y < l.layer->cHei;
  }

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
    return at < l.layer->intGrid.size() ? l.layer->intGrid[at] : 0;
  }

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
    if (!l.changed && std::find_if(to, to + (k1 - k0), [v](int32_t c) { return c != v; }) == to + (k1 - k0)) return;
    l.changed = true;
    std::fill(to, to + (k1 - k0), v);
  }

  void write_row(Layer& l, int64_t x, int64_t y, size_t n, const int32_t* in) {
    int64_t k0 = 0, k1 = 0;
    if (!row_part(l, x, y, n, &k0, &k1)) return;
    int32_t* to = l.layer->intGrid.data() + (x + k0 + l.layer->cWid * y);
    if (!l.changed && std::equal(to, to + (k1 - k0), in + k0)) return;
    l.changed = true;
    std::copy(in + k0, in + k1, to);
  }

  // Empties a cell: its value in an IntGrid layer, its tiles in others.
  void empty(Layer& l, int64_t x, int64_t y) {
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
    const size_t first = stacks_.size();
    const int64_t gridSize = l.def->gridSize;
    for (const Ldtk_DocTile& from : tiles) {
      if (from.t < 0) {
        stacks_.resize(first);
        continue;
      }
      if (stacks_.size() > first && stacks_.back().t == from.t && stacks_.back().f == from.f) continue;
      Ldtk_DocTile tile;
      tile.px[0] = (int32_t)(x * gridSize);
      tile.px[1] = (int32_t)(y * gridSize);
      ldtk_tile_src(l.tileset, from.t, tile.src);
      tile.t = from.t;
      tile.coord = (int32_t)(x + l.layer->cWid * y);
      tile.rule = -1;
      tile.f = from.f;
      tile.a = 1.0;
      stacks_.push_back(tile);
    }
    *slot = (int32_t)ranges_.size();
    ranges_.push_back({first, stacks_.size() - first});
  }

  // Stores the gathered stacks, marks what changed and re-runs the rules of
  // every touched layer once.
  void finish() {
    for (size_t u = 0; u < layers_.size(); ++u) {
      Layer& l = layers_[u];
      if (!l.order.empty()) merge_tiles(l);
      if (l.changed) {
        l.layer->gridDirty = true;
        lv_->dirty = true;
        Ldtk_Doc_Mark(doc_);
      }
      if (l.touched) Ldtk_Doc_ApplyRules(doc_, level_, (int64_t)u, l.rect[0], l.rect[1], l.rect[2], l.rect[3]);
    }
  }

 private:
  // The part [k0, k1) of a row segment that lies inside the layer and its
  // IntGrid array; false when none does.
  static bool row_part(const Layer& l, int64_t x, int64_t y, size_t n, int64_t* k0, int64_t* k1) {
    const Ldtk_DocLayer& ly = *l.layer;
    if (y < 0 || y >= ly.cHei || ly.intGrid.size() != (size_t)(ly.cWid * ly.cHei)) return false;
    *k0 = std::clamp<int64_t>(-x, 0, (int64_t)n);
    *k1 = std::clamp<int64_t>(ly.cWid - x, *k0, (int64_t)n);
    return *k0 < *k1;
  }

  int32_t* tile_slot(Layer& l, int64_t x, int64_t y) {
    if (!inside(l, x, y) || !l.def) return nullptr;
    if (l.slots.empty()) {
      l.slots.assign((size_t)(l.layer->cWid * l.layer->cHei), -2);
      l.tileset = Ldtk_Doc_LayerTileset(doc_, l.layer);
    }
    const size_t at = (size_t)(x + l.layer->cWid * y);
    if (l.slots[at] == -2) l.order.push_back((int32_t)at);
    return &l.slots[at];
  }

  // One pass over the layer's tiles: untouched cells keep theirs, touched
  // ones take their new stack (or none).
  void merge_tiles(Layer& l) {
    std::sort(l.order.begin(), l.order.end());
    const auto& old = l.layer->gridTiles;
    std::pmr::vector<Ldtk_DocTile> merged(old.get_allocator());
    merged.reserve(old.size() + stacks_.size());
    size_t i = 0;
    for (const int32_t coord : l.order) {
      while (i < old.size() && old[i].coord < coord) merged.push_back(old[i++]);
      while (i < old.size() && old[i].coord == coord) {
        l.changed = true;
        ++i;
      }
      const int32_t slot = l.slots[(size_t)coord];
      if (slot < 0) continue;
      const auto [first, count] = ranges_[(size_t)slot];
      if (count) l.changed = true;
      merged.insert(merged.end(), stacks_.begin() + (ptrdiff_t)first, stacks_.begin() + (ptrdiff_t)(first + count));
    }
    merged.insert(merged.end(), old.begin() + (ptrdiff_t)i, old.end());
    if (l.changed) l.layer->gridTiles = std::move(merged);
  }

  Ldtk_Doc* doc_;
  int64_t level_;
  Ldtk_DocLevel* lv_;
  std::vector<Layer> layers_;
  std::vector<Ldtk_DocTile> stacks_;
  std::vector<std::pair<size_t, size_t>> ranges_;
};


}  // namespace

void Ldtk_Selection_ToggleCell(Ldtk_Selection* selection, Ldtk_SelCell cell) {
  auto& cells = selection->cells;
  const auto at = std::find(cells.begin(), cells.end(), cell);
  if (at == cells.end()) {
    cells.push_back(cell);
    return;
  }
  *at = cells.back();
  cells.pop_back();
}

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

void Ldtk_Selection_Destroy(Ldtk_Selection* selection) {
  selection->cells = {};
  selection->entities = {};
}

void Ldtk_Doc_SelectRect(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t x, int64_t y, int64_t w,
                         int64_t h, int64_t only, int64_t active, bool includeEmpty) {
  if (level < 0 || (size_t)level >= doc->levels.size()) return;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  const size_t had = selection->cells.size();
  for (size_t i = 0; i < lv.layers.size(); ++i) {
    const int64_t u = (int64_t)i;
    const Ldtk_DocLayer& layer = lv.layers[i];
    if (only >= 0 && u != only) continue;
    const LdtkJson* visible = LdtkJson_Get(layer.instance, "visible");
    if (visible && visible->kind == LdtkJson_Kind::Bool && !visible->boolean) continue;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
    if (!def) continue;
    const LdtkJson* inactive = LdtkJson_Get(def->json, "canSelectWhenInactive");
    if (active >= 0 && u != active && inactive && inactive->kind == LdtkJson_Kind::Bool && !inactive->boolean) continue;
    const SelectGrid grid = select_grid(layer, def);
    const int64_t x0 = select_floor_div(x - grid.offX, grid.g), x1 = select_floor_div(x - grid.offX + w - 1, grid.g);
    const int64_t y0 = select_floor_div(y - grid.offY, grid.g), y1 = select_floor_div(y - grid.offY + h - 1, grid.g);
    if (def->type == LdtkLayerType::Entities) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        int64_t px[2];
        if (entity->kind != LdtkJson_Kind::Object || !select_px(entity, px)) continue;
        const int64_t cx = select_floor_div(px[0], grid.g), cy = select_floor_div(px[1], grid.g);
        if (cx < x0 || cx > x1 || cy < y0 || cy > y1 || select_has_entity(selection, entity)) continue;
        selection->entities.push_back({u, entity});
      }
      continue;
    }
    if (def->type != LdtkLayerType::IntGrid && def->type != LdtkLayerType::Tiles) continue;
    for (int64_t cy = std::max<int64_t>(y0, 0); cy <= std::min(y1, layer.cHei - 1); ++cy) {
      for (int64_t cx = std::max<int64_t>(x0, 0); cx <= std::min(x1, layer.cWid - 1); ++cx) {
        const bool filled = def->type == LdtkLayerType::Tiles ? !Ldtk_Doc_TilesAt(&layer, cx, cy).empty()
                                                              : Ldtk_Doc_GetIntGrid(&layer, cx, cy) != 0;
        if (!filled && !includeEmpty) continue;
        const Ldtk_SelCell cell{u, cx, cy};
        // Cells added by this call are distinct; only those selected before
        // may repeat them.
        const auto before = selection->cells.begin() + (ptrdiff_t)had;
        if (std::find(selection->cells.begin(), before, cell) == before) selection->cells.push_back(cell);
      }
    }
  }
}

void Ldtk_Doc_SelectAll(const Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t only, int64_t active) {
  selection->cells.clear();
  selection->entities.clear();
  if (level < 0 || (size_t)level >= doc->levels.size()) return;
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  Ldtk_Doc_SelectRect(doc, selection, level, -100000, -100000, size.x + 200000, size.y + 200000, only, active, false);
}

bool Ldtk_Doc_SelectionCanMove(const Ldtk_Doc* doc, const Ldtk_Selection* selection, int64_t level, int64_t dx,
                               int64_t dy) {
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (cell.layer < 0 || (size_t)cell.layer >= lv.layers.size()) return false;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv.layers[(size_t)cell.layer]);
    if (!def || def->gridSize <= 0 || dx % def->gridSize != 0 || dy % def->gridSize != 0) return false;
  }
  return true;
}

void Ldtk_Doc_MoveSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t dx, int64_t dy, bool copy) {
  if (selection->cells.empty() && selection->entities.empty()) return;
  if (dx == 0 && dy == 0 && !copy) return;
  if (!Ldtk_Doc_SelectionCanMove(doc, selection, level, dx, dy)) return;
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  SelectCellEdit edit(doc, level);
  // The selection as runs of cells side by side in one row of one layer (a
  // rectangle gives one run a row): IntGrid runs are read, emptied and
  // written a row segment at a time.
  std::vector<Ldtk_SelCell>& cells = selection->cells;
  struct Run {
    Ldtk_SelCell at;  // the leftmost cell
    size_t first, count;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < cells.size();) {
    size_t n = 1;
    while (i + n < cells.size() && cells[i + n].layer == cells[i].layer && cells[i + n].y == cells[i].y &&
           cells[i + n].x == cells[i].x + (int64_t)n)
      ++n;
    runs.push_back({cells[i], i, n});
    i += n;
  }
  // What every cell holds before anything is written: values of IntGrid
  // cells, tile stacks of the others (one after another, in cell order).
  std::vector<int32_t> values(cells.size());
  std::vector<Ldtk_DocTile> tiles;
  std::vector<uint32_t> stackEnds;
  for (const Run& run : runs) {
    const SelectCellEdit::Layer& l = *edit.layer(run.at.layer);
    if (l.intGrid) {
      SelectCellEdit::read_row(l, run.at.x, run.at.y, run.count, values.data() + run.first);
      continue;
    }
    for (size_t k = 0; k < run.count; ++k) {
      if (!l.layer->gridTiles.empty()) {
        const std::span<const Ldtk_DocTile> stack = Ldtk_Doc_TilesAt(l.layer, run.at.x + (int64_t)k, run.at.y);
        tiles.insert(tiles.end(), stack.begin(), stack.end());
      }
      stackEnds.push_back((uint32_t)tiles.size());
    }
  }
  for (const Run& run : runs) {
    SelectCellEdit::Layer& l = *edit.layer(run.at.layer);
    edit.touch(l, run.at.x, run.at.y);
    edit.touch(l, run.at.x + (int64_t)run.count - 1, run.at.y);
    if (copy) continue;
    if (l.intGrid) {
      edit.fill_row(l, run.at.x, run.at.y, run.count, 0);
      continue;
    }
    for (size_t k = 0; k < run.count; ++k) edit.empty(l, run.at.x + (int64_t)k, run.at.y);
  }
  // Written where they land; cells moved out of their layer are dropped.
  size_t kept = 0, stack = 0;
  uint32_t stackFirst = 0;
  for (const Run& run : runs) {
    SelectCellEdit::Layer& l = *edit.layer(run.at.layer);
    const int64_t nx = run.at.x + dx / l.def->gridSize, ny = run.at.y + dy / l.def->gridSize;
    const int64_t n = (int64_t)run.count;
    // The part of the run that lands inside the layer: [k0, k1).
    const bool row = ny >= 0 && ny < l.layer->cHei;
    const int64_t k0 = row ? std::clamp<int64_t>(-nx, 0, n) : n;
    const int64_t k1 = row ? std::clamp<int64_t>(l.layer->cWid - nx, k0, n) : n;
    if (l.intGrid) {
      if (k0 < k1) {
        edit.touch(l, nx + k0, ny);
        edit.touch(l, nx + k1 - 1, ny);
        edit.write_row(l, nx + k0, ny, size_t(k1 - k0), values.data() + run.first + k0);
      }
    } else {
      for (int64_t k = 0; k < n; ++k) {
        const uint32_t end = stackEnds[stack++];
        const std::span<const Ldtk_DocTile> taken{tiles.data() + stackFirst, end - stackFirst};
        stackFirst = end;
        if (k < k0 || k >= k1) continue;
        edit.touch(l, nx + k, ny);
        edit.write(l, nx + k, ny, 0, taken);
      }
    }
    for (int64_t k = k0; k < k1; ++k) cells[kept++] = {run.at.layer, nx + k, ny};
  }
  cells.resize(kept);
  edit.finish();
  for (Ldtk_SelEntity& selected : selection->entities) {
    int64_t px[2];
    if (selected.layer < 0 || (size_t)selected.layer >= lv->layers.size() || !select_px(selected.entity, px)) continue;
    if (!copy) {
      Ldtk_Doc_MoveEntity(doc, level, selected.layer, selected.entity, px[0] + dx, px[1] + dy);
      continue;
    }
    LdtkJson* list = LdtkJson_Get(lv->layers[(size_t)selected.layer].instance, "entityInstances");
    if (!list || list->kind != LdtkJson_Kind::Array) continue;
    LdtkJson* twin = LdtkJson_Clone(selected.entity, &doc->allocator);
    LdtkJson_Set(twin, "iid", jstr(Ldtk_Doc_Iid(&doc->allocator), &doc->allocator), &doc->allocator);
    list->items.push_back(twin, list->allocator);
    Ldtk_Doc_MoveEntity(doc, level, selected.layer, twin, px[0] + dx, px[1] + dy);
    selected.entity = twin;
  }
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_DeleteSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  SelectCellEdit edit(doc, level);
  for (const Ldtk_SelCell& cell : selection->cells) {
    SelectCellEdit::Layer* l = edit.layer(cell.layer);
    if (!l || !l->def) continue;
    edit.empty(*l, cell.x, cell.y);
    edit.touch(*l, cell.x, cell.y);
  }
  edit.finish();
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (selected.layer >= 0 && (size_t)selected.layer < lv->layers.size()) {
      Ldtk_Doc_RemoveEntity(doc, level, selected.layer, selected.entity);
    }
  }
  selection->cells.clear();
  selection->entities.clear();
  Ldtk_Doc_Mark(doc);
}

bool Ldtk_Doc_MoveEntityToLayer(Ldtk_Doc* doc, int64_t level, int64_t from, int64_t to, LdtkJson* entity) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  if (from == to || from < 0 || to < 0 || (size_t)from >= lv->layers.size() || (size_t)to >= lv->layers.size()) return false;
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, lv->layers[(size_t)to]);
  if (!def || def->type != LdtkLayerType::Entities) return false;
  LdtkJson* source = LdtkJson_Get(lv->layers[(size_t)from].instance, "entityInstances");
  LdtkJson* target = LdtkJson_Get(lv->layers[(size_t)to].instance, "entityInstances");
  if (!source || !target || source->kind != LdtkJson_Kind::Array || target->kind != LdtkJson_Kind::Array) return false;
  const auto at = std::find(source->items.begin(), source->items.end(), entity);
  if (at == source->items.end()) return false;
  source->items.erase(at);
  target->items.push_back(entity, target->allocator);
  int64_t px[2];
  if (select_px(entity, px)) Ldtk_Doc_MoveEntity(doc, level, to, entity, px[0], px[1]);
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
  return true;
}

void Ldtk_Clipboard_Clear(Ldtk_Clipboard* clipboard) {
  clipboard->cells.clear();
  clipboard->tiles.clear();
  clipboard->entities.clear();
}

void Ldtk_Clipboard_Destroy(Ldtk_Clipboard* clipboard) {
  clipboard->cells = {};
  clipboard->tiles = {};
  clipboard->entities = {};
}

void Ldtk_Doc_CopySelection(const Ldtk_Doc* doc, const Ldtk_Selection* selection, Ldtk_Clipboard* clipboard,
                            int64_t level) {
  Ldtk_Clipboard_Clear(clipboard);
  if (selection->cells.empty() && selection->entities.empty()) return;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  // Per layer: its definition and grid, and the range of its selected cells.
  // Cells and entities of layers that are gone or have no definition are
  // left out.
  struct Layer {
    const Ldtk_LayerDefCache* def = nullptr;
    SelectGrid grid;
    int64_t base[2] = {0, 0};  // the copied area's top-left, in the layer's cells
    int64_t range[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  };
  std::vector<Layer> layers(lv.layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    layers[i].def = Ldtk_Doc_RecordDef(doc, lv.layers[i]);
    layers[i].grid = select_grid(lv.layers[i], layers[i].def);
  }
  auto valid = [&](int64_t layer) { return layer >= 0 && (size_t)layer < layers.size() && layers[(size_t)layer].def; };
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (!valid(cell.layer)) continue;
    int64_t* r = layers[(size_t)cell.layer].range;
    r[0] = std::min(r[0], cell.x);
    r[1] = std::min(r[1], cell.y);
    r[2] = std::max(r[2], cell.x);
    r[3] = std::max(r[3], cell.y);
  }
  int64_t min[2] = {INT64_MAX, INT64_MAX}, max[2] = {INT64_MIN, INT64_MIN};
  auto extend = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    min[0] = std::min(min[0], x);
    min[1] = std::min(min[1], y);
    max[0] = std::max(max[0], x + w);
    max[1] = std::max(max[1], y + h);
  };
  for (const Layer& l : layers) {
    if (l.range[0] > l.range[2]) continue;
    const SelectGrid& g = l.grid;
    extend(g.offX + l.range[0] * g.g, g.offY + l.range[1] * g.g, (l.range[2] - l.range[0] + 1) * g.g,
           (l.range[3] - l.range[1] + 1) * g.g);
  }
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (!valid(selected.layer)) continue;
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(selected.entity);
    extend(r.x, r.y, r.w, r.h);
  }
  if (min[0] > max[0]) return;
  clipboard->origin[0] = min[0];
  clipboard->origin[1] = min[1];
  clipboard->size[0] = max[0] - min[0];
  clipboard->size[1] = max[1] - min[1];
  for (Layer& l : layers) {
    l.base[0] = select_floor_div(min[0] - l.grid.offX, l.grid.g);
    l.base[1] = select_floor_div(min[1] - l.grid.offY, l.grid.g);
  }
  clipboard->cells.reserve(selection->cells.size());
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (!valid(cell.layer)) continue;
    const Ldtk_DocLayer& layer = lv.layers[(size_t)cell.layer];
    const Layer& l = layers[(size_t)cell.layer];
    Ldtk_ClipCell copy;
    copy.layerDefUid = l.def->uid;
    copy.x = cell.x - l.base[0];
    copy.y = cell.y - l.base[1];
    const bool inside = cell.x >= 0 && cell.y >= 0 && cell.x < layer.cWid && cell.y < layer.cHei;
    const size_t at = inside ? (size_t)(cell.x + layer.cWid * cell.y) : SIZE_MAX;
    copy.value = at < layer.intGrid.size() ? layer.intGrid[at] : 0;
    copy.tileFirst = (uint32_t)clipboard->tiles.size();
    if (!layer.gridTiles.empty()) {
      const std::span<const Ldtk_DocTile> tiles = Ldtk_Doc_TilesAt(&layer, cell.x, cell.y);
      clipboard->tiles.insert(clipboard->tiles.end(), tiles.begin(), tiles.end());
    }
    copy.tileCount = (uint32_t)clipboard->tiles.size() - copy.tileFirst;
    clipboard->cells.push_back(copy);
  }
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (!valid(selected.layer)) continue;
    int64_t px[2] = {0, 0};
    if (!select_px(selected.entity, px)) px[0] = px[1] = 0;
    Ldtk_ClipEntity copy;
    copy.layerDefUid = layers[(size_t)selected.layer].def->uid;
    copy.offset[0] = px[0] - min[0];
    copy.offset[1] = px[1] - min[1];
    copy.json = LdtkJson_ToString(selected.entity, LdtkJson_Style::Minified);
    clipboard->entities.push_back(std::move(copy));
  }
}

void Ldtk_Doc_Paste(Ldtk_Doc* doc, Ldtk_Selection* selection, const Ldtk_Clipboard* clipboard, int64_t level, int64_t x,
                    int64_t y) {
  selection->cells.clear();
  selection->entities.clear();
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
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
  // The target layer of the last definition seen, and where the clipboard's
  // top-left falls in its cells.
  int64_t lastUid = 0, into = -1, base[2] = {0, 0};
  bool looked = false;
  selection->cells.reserve(clipboard->cells.size());
  std::vector<int32_t> row;
  const std::vector<Ldtk_ClipCell>& cells = clipboard->cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    const Ldtk_ClipCell& cell = cells[i];
    if (!looked || cell.layerDefUid != lastUid) {
      looked = true;
      lastUid = cell.layerDefUid;
      into = find_layer(cell.layerDefUid, false);
      if (into >= 0) {
        const SelectGrid& grid = edit.layer(into)->grid;
        base[0] = select_floor_div(x - grid.offX, grid.g);
        base[1] = select_floor_div(y - grid.offY, grid.g);
      }
    }
    if (into < 0) continue;
    SelectCellEdit::Layer& l = *edit.layer(into);
    const int64_t cx = base[0] + cell.x, cy = base[1] + cell.y;
    if (l.intGrid) {
      // IntGrid cells side by side in one row are written as one segment.
      size_t n = 1;
      while (i + n < cells.size() && cells[i + n].layerDefUid == cell.layerDefUid && cells[i + n].y == cell.y &&
             cells[i + n].x == cell.x + (int64_t)n)
        ++n;
      row.resize(n);
      for (size_t k = 0; k < n; ++k) row[k] = cells[i + k].value;
      const bool inRow = cy >= 0 && cy < l.layer->cHei;
      const int64_t k0 = inRow ? std::clamp<int64_t>(-cx, 0, (int64_t)n) : (int64_t)n;
      const int64_t k1 = inRow ? std::clamp<int64_t>(l.layer->cWid - cx, k0, (int64_t)n) : (int64_t)n;
      if (k0 < k1) {
        edit.write_row(l, cx, cy, n, row.data());
        edit.touch(l, cx + k0, cy);
        edit.touch(l, cx + k1 - 1, cy);
        for (int64_t k = k0; k < k1; ++k) selection->cells.push_back({into, cx + k, cy});
      }
      i += n - 1;
      continue;
    }
    if (!SelectCellEdit::inside(l, cx, cy)) continue;
    const size_t end = std::min<size_t>(clipboard->tiles.size(), (size_t)cell.tileFirst + cell.tileCount);
    const size_t first = std::min<size_t>(cell.tileFirst, end);
    edit.write(l, cx, cy, cell.value, {clipboard->tiles.data() + first, end - first});
    edit.touch(l, cx, cy);
    selection->cells.push_back({into, cx, cy});
  }
  edit.finish();
  for (const Ldtk_ClipEntity& copied : clipboard->entities) {
    const int64_t u = find_layer(copied.layerDefUid, true);
    if (u < 0) continue;
    LdtkJson* entity = LdtkJson_Parse(copied.json, &doc->allocator);
    if (!entity || entity->kind != LdtkJson_Kind::Object) continue;
    LdtkJson_Set(entity, "iid", jstr(Ldtk_Doc_Iid(&doc->allocator), &doc->allocator), &doc->allocator);
    LdtkJson* target = LdtkJson_Get(lv->layers[(size_t)u].instance, "entityInstances");
    target->items.push_back(entity, target->allocator);
    Ldtk_Doc_MoveEntity(doc, level, u, entity, copied.offset[0] + x, copied.offset[1] + y);
    selection->entities.push_back({u, entity});
  }
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
}
