#include "engine/ldtk_doc/ldtk_doc_select.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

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

const Ldtk_LayerDefCache* select_def(const Ldtk_Doc* doc, const Ldtk_DocLayer& layer) {
  return layer.defIndex >= 0 && (size_t)layer.defIndex < doc->layerDefs.size() ? &doc->layerDefs[(size_t)layer.defIndex]
                                                                                : nullptr;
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

// Per layer index, the rectangle of cells an edit touched.
struct Touched {
  std::map<int64_t, std::array<int64_t, 4>> rects;
  void grow(int64_t layer, int64_t x, int64_t y) {
    auto [it, fresh] = rects.try_emplace(layer, std::array<int64_t, 4>{x, y, x, y});
    if (fresh) return;
    auto& r = it->second;
    r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
  }
  void apply(Ldtk_Doc* doc, int64_t level) const {
    for (const auto& [layer, r] : rects) Ldtk_Doc_ApplyRules(doc, level, layer, r[0], r[1], r[2], r[3]);
  }
};

// Writes a cell: a value into an IntGrid layer, the tile stack into others.
void select_write_cell(Ldtk_Doc* doc, int64_t level, int64_t layer, bool intGrid, int64_t x, int64_t y, int32_t value,
                       const std::vector<Ldtk_DocTile>& tiles) {
  if (intGrid) {
    Ldtk_Doc_SetIntGrid(doc, level, layer, x, y, value);
    return;
  }
  Ldtk_Doc_SetTile(doc, level, layer, x, y, -1, 0, false);
  for (size_t i = 0; i < tiles.size(); ++i) Ldtk_Doc_SetTile(doc, level, layer, x, y, tiles[i].t, tiles[i].f, i > 0);
}

void select_empty_cell(Ldtk_Doc* doc, int64_t level, int64_t layer, bool intGrid, int64_t x, int64_t y) {
  if (intGrid) {
    Ldtk_Doc_SetIntGrid(doc, level, layer, x, y, 0);
  } else {
    Ldtk_Doc_SetTile(doc, level, layer, x, y, -1, 0, false);
  }
}

bool select_is_intgrid(const Ldtk_LayerDefCache* def) { return def && def->type == LdtkLayerType::IntGrid; }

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
  for (size_t i = 0; i < lv.layers.size(); ++i) {
    const int64_t u = (int64_t)i;
    const Ldtk_DocLayer& layer = lv.layers[i];
    if (only >= 0 && u != only) continue;
    const LdtkJson* visible = LdtkJson_Get(layer.instance, "visible");
    if (visible && visible->kind == LdtkJson_Kind::Bool && !visible->boolean) continue;
    const Ldtk_LayerDefCache* def = select_def(doc, layer);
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
        if (std::find(selection->cells.begin(), selection->cells.end(), cell) == selection->cells.end()) {
          selection->cells.push_back(cell);
        }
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
    const Ldtk_LayerDefCache* def = select_def(doc, lv.layers[(size_t)cell.layer]);
    if (!def || def->gridSize <= 0 || dx % def->gridSize != 0 || dy % def->gridSize != 0) return false;
  }
  return true;
}

void Ldtk_Doc_MoveSelection(Ldtk_Doc* doc, Ldtk_Selection* selection, int64_t level, int64_t dx, int64_t dy, bool copy) {
  if (selection->cells.empty() && selection->entities.empty()) return;
  if (dx == 0 && dy == 0 && !copy) return;
  if (!Ldtk_Doc_SelectionCanMove(doc, selection, level, dx, dy)) return;
  struct Taken {
    Ldtk_SelCell cell;
    int32_t value;
    std::vector<Ldtk_DocTile> tiles;
  };
  std::vector<Taken> taken;
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  for (const Ldtk_SelCell& cell : selection->cells) {
    const Ldtk_DocLayer* layer = &lv->layers[(size_t)cell.layer];
    const std::span<const Ldtk_DocTile> tiles = Ldtk_Doc_TilesAt(layer, cell.x, cell.y);
    taken.push_back({cell, (int32_t)Ldtk_Doc_GetIntGrid(layer, cell.x, cell.y), {tiles.begin(), tiles.end()}});
  }
  if (!copy) {
    for (const Taken& t : taken) {
      const bool intGrid = select_is_intgrid(select_def(doc, lv->layers[(size_t)t.cell.layer]));
      select_empty_cell(doc, level, t.cell.layer, intGrid, t.cell.x, t.cell.y);
    }
  }
  selection->cells.clear();
  Touched touched;
  for (const Taken& t : taken) {
    const Ldtk_DocLayer* layer = &lv->layers[(size_t)t.cell.layer];
    const Ldtk_LayerDefCache* def = select_def(doc, *layer);
    touched.grow(t.cell.layer, t.cell.x, t.cell.y);
    const int64_t nx = t.cell.x + dx / def->gridSize, ny = t.cell.y + dy / def->gridSize;
    if (nx < 0 || ny < 0 || nx >= layer->cWid || ny >= layer->cHei) continue;
    touched.grow(t.cell.layer, nx, ny);
    select_write_cell(doc, level, t.cell.layer, select_is_intgrid(def), nx, ny, t.value, t.tiles);
    selection->cells.push_back({t.cell.layer, nx, ny});
  }
  touched.apply(doc, level);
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
  Touched touched;
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (cell.layer < 0 || (size_t)cell.layer >= lv->layers.size()) continue;
    const Ldtk_LayerDefCache* def = select_def(doc, lv->layers[(size_t)cell.layer]);
    if (!def) continue;
    select_empty_cell(doc, level, cell.layer, select_is_intgrid(def), cell.x, cell.y);
    touched.grow(cell.layer, cell.x, cell.y);
  }
  touched.apply(doc, level);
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
  const Ldtk_LayerDefCache* def = select_def(doc, lv->layers[(size_t)to]);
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
  clipboard->entities.clear();
}

void Ldtk_Clipboard_Destroy(Ldtk_Clipboard* clipboard) {
  clipboard->cells = {};
  clipboard->entities = {};
}

void Ldtk_Doc_CopySelection(const Ldtk_Doc* doc, const Ldtk_Selection* selection, Ldtk_Clipboard* clipboard,
                            int64_t level) {
  Ldtk_Clipboard_Clear(clipboard);
  if (selection->cells.empty() && selection->entities.empty()) return;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  int64_t min[2] = {INT64_MAX, INT64_MAX}, max[2] = {INT64_MIN, INT64_MIN};
  auto extend = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    min[0] = std::min(min[0], x);
    min[1] = std::min(min[1], y);
    max[0] = std::max(max[0], x + w);
    max[1] = std::max(max[1], y + h);
  };
  // Cells and entities of layers that are gone or have no definition are
  // left out.
  auto valid = [&](int64_t layer) {
    return layer >= 0 && (size_t)layer < lv.layers.size() && select_def(doc, lv.layers[(size_t)layer]);
  };
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (!valid(cell.layer)) continue;
    const Ldtk_DocLayer& layer = lv.layers[(size_t)cell.layer];
    const SelectGrid grid = select_grid(layer, select_def(doc, layer));
    extend(grid.offX + cell.x * grid.g, grid.offY + cell.y * grid.g, grid.g, grid.g);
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
  for (const Ldtk_SelCell& cell : selection->cells) {
    if (!valid(cell.layer)) continue;
    const Ldtk_DocLayer& layer = lv.layers[(size_t)cell.layer];
    const Ldtk_LayerDefCache* def = select_def(doc, layer);
    const SelectGrid grid = select_grid(layer, def);
    const std::span<const Ldtk_DocTile> tiles = Ldtk_Doc_TilesAt(&layer, cell.x, cell.y);
    clipboard->cells.push_back({def->uid, cell.x - select_floor_div(min[0] - grid.offX, grid.g),
                                cell.y - select_floor_div(min[1] - grid.offY, grid.g),
                                (int32_t)Ldtk_Doc_GetIntGrid(&layer, cell.x, cell.y),
                                {tiles.begin(), tiles.end()}});
  }
  for (const Ldtk_SelEntity& selected : selection->entities) {
    if (!valid(selected.layer)) continue;
    const Ldtk_LayerDefCache* def = select_def(doc, lv.layers[(size_t)selected.layer]);
    int64_t px[2] = {0, 0};
    if (!select_px(selected.entity, px)) px[0] = px[1] = 0;
    Ldtk_ClipEntity copy;
    copy.layerDefUid = def->uid;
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
      const Ldtk_LayerDefCache* def = select_def(doc, lv->layers[u]);
      if (!def || def->uid != defUid) continue;
      if (needsEntities) {
        const LdtkJson* list = LdtkJson_Get(lv->layers[u].instance, "entityInstances");
        if (!list || list->kind != LdtkJson_Kind::Array) continue;
      }
      return (int64_t)u;
    }
    return -1;
  };
  Touched touched;
  for (const Ldtk_ClipCell& cell : clipboard->cells) {
    const int64_t u = find_layer(cell.layerDefUid, false);
    if (u < 0) continue;
    const Ldtk_DocLayer& layer = lv->layers[(size_t)u];
    const Ldtk_LayerDefCache* def = select_def(doc, layer);
    const SelectGrid grid = select_grid(layer, def);
    const int64_t cx = select_floor_div(x - grid.offX, grid.g) + cell.x;
    const int64_t cy = select_floor_div(y - grid.offY, grid.g) + cell.y;
    if (cx < 0 || cy < 0 || cx >= layer.cWid || cy >= layer.cHei) continue;
    select_write_cell(doc, level, u, select_is_intgrid(def), cx, cy, cell.value, cell.tiles);
    touched.grow(u, cx, cy);
    selection->cells.push_back({u, cx, cy});
  }
  touched.apply(doc, level);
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
