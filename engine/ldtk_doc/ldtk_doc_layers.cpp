/*
 * Edits the layer definitions in "defs.layers" and keeps every level's "layerInstances" and its
 * cached Ldtk_DocLayer records in step with them. It also edits IntGrid values and groups, bakes
 * auto tiles into a Tiles layer, and moves entities between layers. Most edits follow the same
 * order. First the JSON changes. Then Ldtk_Doc_RefreshDefs rebuilds the definition caches that the
 * level steps look up. Then the levels are reindexed with ldtk_level_index_layers and flagged
 * through gridDirty, autoDirty and dirty. Ldtk_Doc_ApplyRulesFull runs when cells or grids
 * changed, and Ldtk_Doc_Mark comes last.
 */
#include "engine/ldtk_doc/ldtk_doc_layers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_tiles.h"

namespace {

LdtkJson* layers_json(const Ldtk_Doc* doc) {
  LdtkJson* layers = LdtkJson_Get(LdtkJson_Get(doc->root, "defs"), "layers");
  // Null when "defs" or "layers" is missing or is not an array. Callers must then treat the
  // project as having no layers.
  return layers && layers->kind == LdtkJson_Kind::Array ? layers : nullptr;
}

// The level's "layerInstances", made (or replacing a wrong value) with `make`.
LdtkJson* level_instances(Ldtk_Doc* doc, Ldtk_DocLevel* level, bool make) {
  LdtkJson* list = LdtkJson_Get(level->data, "layerInstances");
  if (list && list->kind == LdtkJson_Kind::Array) return list;
  if (!make || !level->data || level->data->kind != LdtkJson_Kind::Object) return nullptr;
  list = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(level->data, "layerInstances", list, &doc->allocator);
  return list;
}



// The number of cells needed to cover px - offset, rounded up. For example, px 100, offset 0 and
// grid 16 give (100 + 15) / 16 = 7. The result is 0 when the grid is not positive or the offset
// reaches the size.
int64_t cells_of(int64_t px, int64_t offset, int64_t grid) {
  const int64_t span = px - offset;
  if (grid <= 0 || span <= 0) return 0;
  return (span + grid - 1) / grid;
}

// Brings a layer record to cWid x cHei cells of `grid` pixels: IntGrid cells
// and tiles keep their cell coordinates, what falls outside is dropped.
void resize_record(Ldtk_DocLayer* layer, bool keepCells, int64_t cWid, int64_t cHei, int64_t grid) {
  // Clamping the old width to at least 1 keeps the division and modulo on tile.coord defined for a
  // record that was 0 wide.
  const int64_t oldW = std::max<int64_t>(1, layer->cWid), oldH = layer->cHei;
  // Every cell starts at 0. Old values are copied only where the old and new grids overlap, and
  // only when keepCells is set.
  std::pmr::vector<int32_t> cells((size_t)(cWid * cHei), 0, layer->intGrid.get_allocator());
  if (keepCells) {
    const int64_t w = std::min(cWid, layer->cWid), h = std::min(cHei, oldH);
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        // The size check skips cells that an intGrid shorter than cWid x cHei does not hold.
        const size_t from = (size_t)(y * layer->cWid + x);
        if (from < layer->intGrid.size()) cells[(size_t)(y * cWid + x)] = layer->intGrid[from];
      }
    }
  }
  layer->intGrid = std::move(cells);
  // A coordinate is decoded with the old width and re-encoded with the new one, and px is
  // recomputed from `grid`. For example, with old width 10, coord 23 is cell (3,2). With new width
  // 5 it becomes coord 13 at px (48,32). With new width 3, x 3 is outside and the tile is erased.
  auto outside = [&](Ldtk_DocTile& tile) {
    const int64_t x = tile.coord % oldW, y = tile.coord / oldW;
    if (x >= cWid || y >= cHei || tile.coord < 0) return true;
    tile.px[0] = (int32_t)(x * grid);
    tile.px[1] = (int32_t)(y * grid);
    tile.coord = (int32_t)(y * cWid + x);
    return false;
  };
  std::erase_if(layer->gridTiles, outside);
  layer->autoTiles.erase_if(outside);
  layer->cWid = cWid;
  layer->cHei = cHei;
  layer->gridDirty = layer->autoDirty = true;
}

void index_all_levels(Ldtk_Doc* doc) {
  for (Ldtk_DocLevel& level : doc->levels) {
    ldtk_level_index_layers(doc, &level);
    // Reindexing rebuilds the records, so every layer is flagged to redraw its grid and auto
    // tiles.
    for (Ldtk_DocLayer& layer : level.layers) layer.gridDirty = layer.autoDirty = true;
  }
}

// The position in level.layers of the record for the definition, or -1 when the level has none.
int64_t instance_index(const Ldtk_DocLevel& level, int64_t defUid) {
  for (size_t i = 0; i < level.layers.size(); ++i) {
    if (ldtk_uid_of(level.layers[i].instance, "layerDefUid") == defUid) return (int64_t)i;
  }
  return -1;
}

// Puts a new instance of the cached definition at `index` (clamped) of every
// level's instances.
void add_instances(Ldtk_Doc* doc, int64_t uid, int64_t index) {
  // This reads the cache, so Ldtk_Doc_RefreshDefs must already have seen the new definition. Both
  // callers refresh first.
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, uid);
  if (!def) return;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel* level = &doc->levels[l];
    const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, (int64_t)l);
    LdtkJson* instance = Ldtk_Doc_NewLayerInstance(doc, def, ldtk_int(level->level, "uid", 0), size.x, size.y,
                                                   &doc->allocator);
    LdtkJson* list = level_instances(doc, level, true);
    if (!list) continue;
    // An index past the end appends, and a negative index puts the instance first. So the same
    // index fits lists of different lengths.
    const size_t at = (size_t)std::clamp<int64_t>(index, 0, (int64_t)list->items.size());
    list->items.insert(list->items.begin() + at, instance, list->allocator);
    // The records are rebuilt so that level.layers follows the JSON list with its new entry.
    ldtk_level_index_layers(doc, level);
    level->dirty = true;
  }
}

}  // namespace

std::pair<int64_t, LdtkJson*> layer_def_obj(const Ldtk_Doc* doc, int64_t uid) {
  const LdtkJson* layers = layers_json(doc);
  if (!layers) return {-1, nullptr};
  for (size_t i = 0; i < layers->items.size(); ++i) {
    if (ldtk_uid_of(layers->items[i]) == uid) return {(int64_t)i, layers->items[i]};
  }
  return {-1, nullptr};
}

// The type is clamped to 0..3 before it indexes LDTK_LAYER_TYPE_NAMES. The grid comes from
// "defaultGridSize", or 16 when that is not a number.
int64_t Ldtk_Doc_AddLayerDef(Ldtk_Doc* doc, int type, std::string_view name, int64_t tilesetUid) {
  std::pmr::memory_resource* a = &doc->allocator;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  const std::string_view typeName = LDTK_LAYER_TYPE_NAMES[std::clamp(type, 0, 3)];
  const LdtkJson* defaultGrid = LdtkJson_Get(doc->root, "defaultGridSize");
  const int64_t grid =
      defaultGrid && defaultGrid->kind == LdtkJson_Kind::Number ? (int64_t)defaultGrid->number : 16;
  LdtkJson* def = LdtkJson_New(LdtkJson_Kind::Object, a);
  auto put = [&](std::string_view key, LdtkJson* value) { jadd(def, key, value, a); };
  auto null = [&] { return LdtkJson_New(LdtkJson_Kind::Null, a); };
  auto arr = [&] { return LdtkJson_New(LdtkJson_Kind::Array, a); };
  auto num = [&](int64_t v) { return LdtkJson_NewInt(v, a); };
  auto boolean = [&](bool v) { return LdtkJson_NewBool(v, a); };
  put("__type", jstr(typeName, a));
  put("identifier", jstr(Ldtk_Doc_UniqueIdentifier(doc, "layers", name, a), a));
  put("type", jstr(typeName, a));
  put("uid", num(uid));
  put("doc", null());
  put("uiColor", null());
  put("gridSize", num(grid));
  put("guideGridWid", num(0));
  put("guideGridHei", num(0));
  put("displayOpacity", num(1));
  put("inactiveOpacity", num(1));
  put("hideInList", boolean(false));
  put("hideFieldsWhenInactive", boolean(false));
  put("canSelectWhenInactive", boolean(true));
  put("renderInWorldView", boolean(true));
  put("pxOffsetX", num(0));
  put("pxOffsetY", num(0));
  put("parallaxFactorX", num(0));
  put("parallaxFactorY", num(0));
  put("parallaxScaling", boolean(true));
  put("requiredTags", arr());
  put("excludedTags", arr());
  put("autoTilesKilledByOtherLayerUid", null());
  put("uiFilterTags", arr());
  put("useAsyncRender", boolean(false));
  put("intGridValues", arr());
  put("intGridValuesGroups", arr());
  put("autoRuleGroups", arr());
  put("autoSourceLayerDefUid", null());
  // An Entities layer, or a negative tilesetUid, gets a null tileset.
  put("tilesetDefUid", type == (int)LdtkLayerType::Entities || tilesetUid < 0 ? null() : num(tilesetUid));
  put("tilePivotX", num(0));
  put("tilePivotY", num(0));
  put("biomeFieldUid", null());
  // The new definition goes first in the list, and add_instances below puts its instances first
  // too, so the two orders agree.
  LdtkJson* layers = defs_arr(doc, "layers");
  layers->items.insert(layers->items.begin(), def, layers->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  add_instances(doc, uid, 0);
  Ldtk_Doc_Mark(doc);
  return uid;
}

// The clamped position is used for the definition. The raw index goes to add_instances, which
// clamps it against each level's own list. The return value is the definition's "uid", or 0 when
// it has none.
int64_t ldtk_insert_layer_def(Ldtk_Doc* doc, LdtkJson* def, int64_t index) {
  LdtkJson* layers = defs_arr(doc, "layers");
  const size_t at = (size_t)std::clamp<int64_t>(index, 0, (int64_t)layers->items.size());
  layers->items.insert(layers->items.begin() + at, def, layers->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  const int64_t uid = ldtk_int(def, "uid", 0);
  add_instances(doc, uid, index);
  // Every layer of every level is flagged, because all positions after the insertion shifted.
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) layer.gridDirty = layer.autoDirty = true;
  }
  Ldtk_Doc_Mark(doc);
  return uid;
}

void Ldtk_Doc_RemoveLayerDef(Ldtk_Doc* doc, int64_t uid) {
  const auto [index, def] = layer_def_obj(doc, uid);
  if (!def) return;
  LdtkJson* layers = layers_json(doc);
  layers->items.erase(layers->items.begin() + index);
  for (LdtkJson* other : layers->items) {
    // Other layers that named the removed one as auto source or tile killer have those keys set to
    // null, so no reference is left pointing at a missing uid.
    for (std::string_view key : {"autoSourceLayerDefUid", "autoTilesKilledByOtherLayerUid"}) {
      if (ldtk_uid_of(other, key) == uid) LdtkJson_SetNull(other, key, &doc->allocator);
    }
  }
  for (Ldtk_DocLevel& level : doc->levels) {
    LdtkJson* list = level_instances(doc, &level, false);
    if (!list) continue;
    // Only the first instance with that uid is removed from each level.
    for (size_t i = 0; i < list->items.size(); ++i) {
      if (ldtk_uid_of(list->items[i], "layerDefUid") == uid) {
        list->items.erase(list->items.begin() + i);
        break;
      }
    }
    // Every level is flagged dirty, including levels that had no matching instance.
    level.dirty = true;
  }
  Ldtk_Doc_RefreshDefs(doc);
  index_all_levels(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_MoveLayerDef(Ldtk_Doc* doc, int64_t uid, int64_t delta) {
  const auto [i, def] = layer_def_obj(doc, uid);
  if (!def) return;
  LdtkJson* layers = layers_json(doc);
  const int64_t j = i + delta;
  // Moves by any delta. A target outside the list leaves everything unchanged.
  if (j < 0 || j >= (int64_t)layers->items.size()) return;
  std::swap(layers->items[(size_t)i], layers->items[(size_t)j]);
  for (Ldtk_DocLevel& level : doc->levels) {
    LdtkJson* list = level_instances(doc, &level, false);
    if (!list) continue;
    for (size_t k = 0; k < list->items.size(); ++k) {
      if (ldtk_uid_of(list->items[k], "layerDefUid") != uid) continue;
      // The swap is done within each level's own list. It is skipped in a level where the
      // neighbour `delta` away does not exist, even though the definitions were swapped.
      const int64_t other = (int64_t)k + delta;
      if (other >= 0 && other < (int64_t)list->items.size()) std::swap(list->items[k], list->items[(size_t)other]);
      break;
    }
    ldtk_level_index_layers(doc, &level);
    for (Ldtk_DocLayer& layer : level.layers) layer.gridDirty = layer.autoDirty = true;
    level.dirty = true;
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_RenameLayerDef(Ldtk_Doc* doc, int64_t uid, std::string_view name) {
  if (!layer_def_obj(doc, uid).second) return;
  // The name is cleaned in the project style only. It does not go through the numbering of
  // Ldtk_Doc_UniqueIdentifier.
  const std::string_view clean = Ldtk_Doc_CleanIdentifier(doc, name, &doc->allocator);
  for (LdtkJson* def : layers_json(doc)->items) {
    if (ldtk_uid_of(def) == uid) LdtkJson_SetStr(def, "identifier", clean, &doc->allocator);
  }
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      if (ldtk_uid_of(layer.instance, "layerDefUid") == uid) {
        LdtkJson_SetStr(layer.instance, "__identifier", clean, &doc->allocator);
      }
    }
    level.dirty = true;
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

int64_t Ldtk_Doc_PasteLayerDef(Ldtk_Doc* doc, std::string_view text, int64_t afterUid) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* def = LdtkJson_Parse(text, a);
  // Text that does not parse to an object with "type" and "gridSize" is refused with -1, and
  // nothing is changed.
  if (!def || def->kind != LdtkJson_Kind::Object || !LdtkJson_Get(def, "type") || !LdtkJson_Get(def, "gridSize")) {
    return -1;
  }
  // The definition, each of its rule groups and each rule inside a group get new uids from
  // "nextUid", in that order. This way, uids from the text never clash with ones already in the
  // project.
  LdtkJson_SetInt(def, "uid", Ldtk_Doc_NextUid(doc), a);
  for (LdtkJson* group : LdtkJson_Arr(def, "autoRuleGroups")) {
    if (group->kind != LdtkJson_Kind::Object) continue;
    LdtkJson_SetInt(group, "uid", Ldtk_Doc_NextUid(doc), a);
    for (LdtkJson* rule : LdtkJson_Arr(group, "rules")) {
      if (rule->kind == LdtkJson_Kind::Object) LdtkJson_SetInt(rule, "uid", Ldtk_Doc_NextUid(doc), a);
    }
  }
  const LdtkJson* name = LdtkJson_Get(def, "identifier");
  const std::string_view wanted = name && name->kind == LdtkJson_Kind::String ? name->text : "Layer";
  LdtkJson_SetStr(def, "identifier", Ldtk_Doc_UniqueIdentifier(doc, "layers", wanted, a), a);
  const auto [index, after] = layer_def_obj(doc, afterUid);
  const LdtkJson* layers = layers_json(doc);
  // The definition goes right after `afterUid`, or at the end when that uid is not found.
  const int64_t at = after ? index + 1 : (layers ? (int64_t)layers->items.size() : 0);
  return ldtk_insert_layer_def(doc, def, at);
}

void Ldtk_Doc_LayerDefChanged(Ldtk_Doc* doc, int64_t uid) {
  // The refresh comes first so that the carry reads the definition's new values from the cache. An
  // unknown uid still refreshes but carries nothing.
  Ldtk_Doc_RefreshDefs(doc);
  if (!Ldtk_Doc_LayerDef(doc, uid)) return;
  ldtk_layer_def_carry(doc, uid);
  Ldtk_Doc_ApplyRulesFull(doc, -1);
  Ldtk_Doc_Mark(doc);
}

// Copies definition values into every instance of `uid`. These are the identifier, grid size,
// opacity, total offsets and tileset (unless the instance has an override). Then each record
// either gets new tile sources at an unchanged size or is resized.
void ldtk_layer_def_carry(Ldtk_Doc* doc, int64_t uid) {
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, uid);
  if (!def) return;
  const Ldtk_TilesetCache* tileset = def->tilesetDefUid >= 0 ? Ldtk_Doc_Tileset(doc, def->tilesetDefUid) : nullptr;
  std::pmr::memory_resource* a = &doc->allocator;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel& level = doc->levels[l];
    const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, (int64_t)l);
    for (Ldtk_DocLayer& layer : level.layers) {
      LdtkJson* instance = layer.instance;
      if (ldtk_uid_of(instance, "layerDefUid") != uid) continue;
      LdtkJson_SetStr(instance, "__identifier", def->identifier, a);
      ldtk_set_int_if(doc, instance, "__gridSize", def->gridSize);
      const LdtkJson* opacity = LdtkJson_Get(instance, "__opacity");
      if (!opacity || opacity->kind != LdtkJson_Kind::Number || opacity->number != (double)def->displayOpacity) {
        LdtkJson_SetFloat(instance, "__opacity", (double)def->displayOpacity, a);
      }
      // The total offset is the instance's own offset plus the definition's. For example, 4 and 8
      // give 12.
      const int64_t offX = ldtk_int(instance, "pxOffsetX", 0) + def->pxOffsetX;
      const int64_t offY = ldtk_int(instance, "pxOffsetY", 0) + def->pxOffsetY;
      ldtk_set_int_if(doc, instance, "__pxTotalOffsetX", offX);
      ldtk_set_int_if(doc, instance, "__pxTotalOffsetY", offY);
      const LdtkJson* override = LdtkJson_Get(instance, "overrideTilesetUid");
      // An instance with a non-null "overrideTilesetUid" keeps its own tileset fields.
      if (!override || override->kind == LdtkJson_Kind::Null) {
        if (tileset) {
          ldtk_set_int_if(doc, instance, "__tilesetDefUid", tileset->uid);
          LdtkJson_SetStr(instance, "__tilesetRelPath", tileset->relPath, a);
        } else {
          ldtk_set_null_if(doc, instance, "__tilesetDefUid");
          ldtk_set_null_if(doc, instance, "__tilesetRelPath");
        }
      }
      const int64_t cWid = cells_of(size.x, offX, def->gridSize), cHei = cells_of(size.y, offY, def->gridSize);
      // When the cell counts did not change, only the source rectangles are recomputed, for the
      // tileset the record actually draws.
      if (cWid == layer.cWid && cHei == layer.cHei) {
        const Ldtk_TilesetCache* drawn = Ldtk_Doc_LayerTileset(doc, &layer);
        auto place = [drawn](Ldtk_DocTile& tile) {
          if (!drawn || drawn->cWid <= 0) {
            tile.src[0] = tile.src[1] = -1;
            return;
          }
          // Tile id t is at column t % cWid and row t / cWid. For example, with cWid 8,
          // tileGridSize 16, spacing 2, padding 1 and t 10, the column is 2, the row is 1 and the
          // step is 18, so src is (37,19). With no tileset, src is -1.
          const int64_t step = drawn->tileGridSize + drawn->spacing;
          tile.src[0] = (int32_t)(drawn->padding + (tile.t % drawn->cWid) * step);
          tile.src[1] = (int32_t)(drawn->padding + (tile.t / drawn->cWid) * step);
        };
        for (Ldtk_DocTile& tile : layer.gridTiles) place(tile);
        for (Ldtk_DocTile& tile : layer.autoTiles) place(tile);
        layer.autoDirty = true;
      } else {
        // Only IntGrid layers keep their cells through a resize. Other layers start from zeroed
        // cells. Tiles are re-placed or dropped by resize_record.
        resize_record(&layer, def->type == LdtkLayerType::IntGrid, cWid, cHei, def->gridSize);
        ldtk_set_int_if(doc, instance, "__cWid", cWid);
        ldtk_set_int_if(doc, instance, "__cHei", cHei);
      }
      layer.gridDirty = true;
      level.dirty = true;
    }
  }
}

void Ldtk_Doc_SetLayerGrid(Ldtk_Doc* doc, int64_t uid, int64_t gridSize) {
  // The size is clamped to 1..1024. A size equal to the current one does nothing. A definition
  // without "gridSize" counts as 16.
  const int64_t grid = std::clamp<int64_t>(gridSize, 1, 1024);
  const auto [index, def] = layer_def_obj(doc, uid);
  if (!def) return;
  const LdtkJson* oldNode = LdtkJson_Get(def, "gridSize");
  const int64_t old = oldNode && oldNode->kind == LdtkJson_Kind::Number ? (int64_t)oldNode->number : 16;
  if (grid == old) return;
  // AutoLayers that take their cells from this layer are regridded along with it.
  std::vector<int64_t> affected{uid};
  for (const LdtkJson* other : layers_json(doc)->items) {
    const LdtkJson* type = LdtkJson_Get(other, "type");
    if (type && type->kind == LdtkJson_Kind::String && type->text == "AutoLayer" &&
        ldtk_uid_of(other, "autoSourceLayerDefUid") == uid) {
      affected.push_back(ldtk_int(other, "uid", 0));
    }
  }
  for (int64_t listed : affected) ldtk_set_int_if(doc, layer_def_obj(doc, listed).second, "gridSize", grid);
  Ldtk_Doc_RefreshDefs(doc);
  // Positions scale by new over old. For example, going from 16 to 8 gives a ratio of 0.5, so an
  // entity at px (40,24) moves to (20,12).
  const double ratio = (double)grid / (double)std::max<int64_t>(1, old);
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel& level = doc->levels[l];
    const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, (int64_t)l);
    for (size_t k = 0; k < level.layers.size(); ++k) {
      Ldtk_DocLayer& layer = level.layers[k];
      const Ldtk_LayerDefCache* cached = Ldtk_Doc_RecordDef(doc, layer);
      if (!cached || std::find(affected.begin(), affected.end(), cached->uid) == affected.end()) continue;
      const int64_t cWid = std::max<int64_t>(0, cells_of(size.x, ldtk_int(layer.instance, "__pxTotalOffsetX", 0), grid));
      const int64_t cHei = std::max<int64_t>(0, cells_of(size.y, ldtk_int(layer.instance, "__pxTotalOffsetY", 0), grid));
      if (cached->type == LdtkLayerType::Entities) {
        for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
          const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
          if (px.size() < 2 || px[0]->kind != LdtkJson_Kind::Number || px[1]->kind != LdtkJson_Kind::Number) continue;
          Ldtk_Doc_MoveEntity(doc, (int64_t)l, (int64_t)k, entity, (int64_t)std::floor(px[0]->number * ratio),
                              (int64_t)std::floor(px[1]->number * ratio));
          const Ldtk_EntityDefCache* edef = Ldtk_Doc_EntityDef(doc, ldtk_uid_of(entity, "defUid"));
          if (!edef) continue;
          // Only a width or height that differs from the definition's default is scaled. Default
          // sizes stay as they are.
          const int64_t w = ldtk_int(entity, "width", edef->width), h = ldtk_int(entity, "height", edef->height);
          if (w != edef->width) ldtk_set_int_if(doc, entity, "width", (int64_t)std::floor((double)w * ratio));
          if (h != edef->height) ldtk_set_int_if(doc, entity, "height", (int64_t)std::floor((double)h * ratio));
        }
        // An entity layer's cells are zeroed and resized, not carried.
        std::fill(layer.intGrid.begin(), layer.intGrid.end(), 0);
        layer.intGrid.resize((size_t)(cWid * cHei), 0);
        layer.cWid = cWid;
        layer.cHei = cHei;
      } else {
        resize_record(&layer, cached->type == LdtkLayerType::IntGrid, cWid, cHei, grid);
      }
      ldtk_set_int_if(doc, layer.instance, "__cWid", cWid);
      ldtk_set_int_if(doc, layer.instance, "__cHei", cHei);
      layer.gridDirty = true;
      level.dirty = true;
    }
  }
  // The records already have the new cell counts here, so the carry takes its same-size branch and
  // refreshes the tile sources. The rules then run once for all of these layers.
  for (int64_t listed : affected) ldtk_layer_def_carry(doc, listed);
  Ldtk_Doc_ApplyRulesFull(doc, -1);  // one run for every listed layer
}

// --- IntGrid values and groups ------------------------------------------------

namespace {

// Read only; this may be null. int_values_arr and int_groups below create the missing array
// instead.
LdtkJson* int_values(const Ldtk_Doc* doc, int64_t layerUid) {
  return LdtkJson_Get(layer_def_obj(doc, layerUid).second, "intGridValues");
}

LdtkJson* int_values_arr(Ldtk_Doc* doc, int64_t layerUid) {
  LdtkJson* def = layer_def_obj(doc, layerUid).second;
  if (!def) return nullptr;
  LdtkJson* values = LdtkJson_Get(def, "intGridValues");
  if (values && values->kind == LdtkJson_Kind::Array) return values;
  values = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(def, "intGridValues", values, &doc->allocator);
  return values;
}

LdtkJson* int_groups(Ldtk_Doc* doc, int64_t layerUid) {
  LdtkJson* def = layer_def_obj(doc, layerUid).second;
  if (!def) return nullptr;
  LdtkJson* groups = LdtkJson_Get(def, "intGridValuesGroups");
  if (groups && groups->kind == LdtkJson_Kind::Array) return groups;
  groups = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(def, "intGridValuesGroups", groups, &doc->allocator);
  return groups;
}

// A missing or non-numeric key reads as 0.
int64_t value_of(const LdtkJson* object, std::string_view key) {
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::Number ? (int64_t)v->number : 0;
}

std::span<LdtkJson* const> items_of(const LdtkJson* array) {
  if (!array || array->kind != LdtkJson_Kind::Array) return {};
  return {array->items.data(), array->items.size()};
}

// Swaps the first element whose `key` is `id` with the one `delta` away.
bool swap_by(LdtkJson* array, std::string_view key, int64_t id, int64_t delta) {
  if (!array || array->kind != LdtkJson_Kind::Array) return false;
  for (size_t i = 0; i < array->items.size(); ++i) {
    if (value_of(array->items[i], key) != id) continue;
    const int64_t j = (int64_t)i + delta;
    if (j < 0 || j >= (int64_t)array->items.size()) return false;
    std::swap(array->items[i], array->items[(size_t)j]);
    return true;
  }
  return false;
}

}  // namespace

int64_t Ldtk_Doc_AddIntGridValue(Ldtk_Doc* doc, int64_t layerUid, std::string_view identifier) {
  // The result is -1 when the layer is unknown. Otherwise it is the new value.
  if (!Ldtk_Doc_LayerDef(doc, layerUid)) return -1;
  LdtkJson* values = int_values_arr(doc, layerUid);
  int64_t next = 1;
  // The new value is one more than the largest existing value, and at least 1. For example, values
  // 1, 2 and 5 give 6, which takes LDTK_PALETTE[5]. The palette index wraps every 16 values.
  for (const LdtkJson* value : values->items) next = std::max(next, value_of(value, "value") + 1);
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* object = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(object, "value", LdtkJson_NewInt(next, a), a);
  // An empty identifier is stored as null.
  jadd(object, "identifier", identifier.empty() ? LdtkJson_New(LdtkJson_Kind::Null, a) : jstr(identifier, a), a);
  jadd(object, "color", jstr(LDTK_PALETTE[(next - 1) % 16], a), a);
  jadd(object, "tile", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  // A groupUid of 0 means the value is in no group. Ldtk_Doc_RemoveIntGridGroup resets values back
  // to 0.
  jadd(object, "groupUid", LdtkJson_NewInt(0, a), a);
  values->items.push_back(object, values->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return next;
}

void Ldtk_Doc_RemoveIntGridValue(Ldtk_Doc* doc, int64_t layerUid, int64_t value) {
  if (!Ldtk_Doc_LayerDef(doc, layerUid)) return;
  LdtkJson* values = int_values(doc, layerUid);
  if (values && values->kind == LdtkJson_Kind::Array) {
    for (size_t i = 0; i < values->items.size(); ++i) {
      if (value_of(values->items[i], "value") == value) {
        values->items.erase(values->items.begin() + i);
        break;
      }
    }
  }
  // Every cell holding the removed value becomes 0 in each instance of the layer. Only layers that
  // had such a cell are flagged. The rules run again because their output depends on these cells.
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      if (ldtk_uid_of(layer.instance, "layerDefUid") != layerUid) continue;
      bool changed = false;
      for (int32_t& cell : layer.intGrid) {
        if (cell == value) {
          cell = 0;
          changed = true;
        }
      }
      if (changed) layer.gridDirty = level.dirty = true;
    }
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_ApplyRulesFull(doc, -1);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_MoveIntGridValue(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t delta) {
  if (!Ldtk_Doc_LayerDef(doc, layerUid) || !swap_by(int_values(doc, layerUid), "value", value, delta)) return;
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetIntGridValueGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t groupUid) {
  if (!Ldtk_Doc_LayerDef(doc, layerUid)) return;
  for (LdtkJson* object : items_of(int_values(doc, layerUid))) {
    if (value_of(object, "value") == value) ldtk_set_int_if(doc, object, "groupUid", groupUid);
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetIntGridValueTile(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t tilesetUid, int64_t x,
                                  int64_t y, int64_t w, int64_t h) {
  if (!Ldtk_Doc_LayerDef(doc, layerUid)) return;
  std::pmr::memory_resource* a = &doc->allocator;
  for (LdtkJson* object : items_of(int_values(doc, layerUid))) {
    if (value_of(object, "value") != value) continue;
    // A negative tilesetUid clears the tile to null. Otherwise the value gets the given rectangle.
    if (tilesetUid < 0) {
      ldtk_set_null_if(doc, object, "tile");
      continue;
    }
    LdtkJson* tile = ldtk_tile_rect(tilesetUid, x, y, w, h, a);
    LdtkJson_Set(object, "tile", tile, a);
  }
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_AddIntGridGroup(Ldtk_Doc* doc, int64_t layerUid) {
  LdtkJson* groups = int_groups(doc, layerUid);
  if (!groups) return;
  // The new group's uid is one more than the largest group uid, and at least 1. Its identifier and
  // color start as null.
  int64_t uid = 1;
  for (const LdtkJson* group : groups->items) uid = std::max(uid, value_of(group, "uid") + 1);
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* group = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(group, "uid", LdtkJson_NewInt(uid, a), a);
  jadd(group, "identifier", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(group, "color", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  groups->items.push_back(group, groups->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, std::string_view name,
                              std::string_view color) {
  LdtkJson* groups = int_groups(doc, layerUid);
  if (!groups) return;
  std::pmr::memory_resource* a = &doc->allocator;
  for (LdtkJson* group : groups->items) {
    if (value_of(group, "uid") != groupUid) continue;
    // An empty name or color becomes null. A name is cleaned with its case kept.
    if (name.empty()) {
      ldtk_set_null_if(doc, group, "identifier");
    } else {
      LdtkJson_SetStr(group, "identifier", Ldtk_CleanIdentifier(name, a, true), a);
    }
    if (color.empty()) {
      ldtk_set_null_if(doc, group, "color");
    } else {
      LdtkJson_SetStr(group, "color", color, a);
    }
  }
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_RemoveIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid) {
  LdtkJson* groups = int_groups(doc, layerUid);
  if (!groups) return;
  for (size_t i = 0; i < groups->items.size(); ++i) {
    if (value_of(groups->items[i], "uid") == groupUid) {
      groups->items.erase(groups->items.begin() + i);
      break;
    }
  }
  // Values that were in the removed group go back to group 0.
  for (LdtkJson* object : items_of(int_values(doc, layerUid))) {
    if (value_of(object, "groupUid") == groupUid) ldtk_set_int_if(doc, object, "groupUid", 0);
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_MoveIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, int64_t delta) {
  if (!layer_def_obj(doc, layerUid).second) return;
  // The document is marked only when a swap actually happened.
  if (swap_by(int_groups(doc, layerUid), "uid", groupUid, delta)) Ldtk_Doc_Mark(doc);
}

// --- Bake and entity moves ----------------------------------------------------

std::optional<int64_t> Ldtk_Doc_BakeLayer(Ldtk_Doc* doc, int64_t uid, Ldtk_BakeFate fate) {
  // Bakes the auto tiles of an IntGrid or AutoLayer layer into a new Tiles layer placed right
  // after it, and returns the new uid. The bake is refused with nullopt when some AutoLayer takes
  // its cells from this layer, when the type is wrong, or when the layer has no tileset. Empty
  // clears an IntGrid source's cells and runs the rules again. Delete removes the source layer.
  // Any other fate keeps the source as it was.
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, uid);
  if (!def) return std::nullopt;
  for (const Ldtk_LayerDefCache& other : doc->layerDefs) {
    if (other.type == LdtkLayerType::AutoLayer && other.autoSourceLayerDefUid == uid) return std::nullopt;
  }
  const LdtkLayerType type = def->type;
  const int64_t grid = std::max<int64_t>(1, def->gridSize), tileset = def->tilesetDefUid;
  if ((type != LdtkLayerType::IntGrid && type != LdtkLayerType::AutoLayer) || tileset < 0) return std::nullopt;
  const std::string name = std::string(def->identifier) + "_baked";
  std::pmr::memory_resource* a = &doc->allocator;
  // The definition is copied deep by writing it to text and parsing that. Then the copy is turned
  // into a Tiles layer with new uid and name, no rule groups and no auto source.
  LdtkJson* copy = LdtkJson_Parse(LdtkJson_ToString(def->json, LdtkJson_Style::Minified), a);
  if (!copy) return std::nullopt;
  ldtk_set_int_if(doc, copy, "uid", Ldtk_Doc_NextUid(doc));
  LdtkJson_SetStr(copy, "identifier", Ldtk_Doc_UniqueIdentifier(doc, "layers", name, a), a);
  LdtkJson_SetStr(copy, "type", "Tiles", a);
  LdtkJson_SetStr(copy, "__type", "Tiles", a);
  LdtkJson_Set(copy, "autoRuleGroups", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  ldtk_set_null_if(doc, copy, "autoSourceLayerDefUid");
  ldtk_set_int_if(doc, copy, "tilesetDefUid", tileset);
  const int64_t index = layer_def_obj(doc, uid).first;
  const int64_t baked = ldtk_insert_layer_def(doc, copy, index + 1);
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel& level = doc->levels[l];
    const int64_t to = instance_index(level, baked), from = instance_index(level, uid);
    if (to < 0 || from < 0) continue;
    const int64_t override = ldtk_uid_of(level.layers[(size_t)from].instance, "overrideTilesetUid");
    // A level that overrides the source's tileset with a different one gets the same override on
    // the baked layer.
    if (override >= 0 && override != tileset) Ldtk_Doc_SetLayerTilesetOverride(doc, (int64_t)l, to, override);
    // The source's auto tiles are copied out before any tile is added.
    const std::vector<Ldtk_DocTile> tiles(level.layers[(size_t)from].autoTiles.begin(),
                                          level.layers[(size_t)from].autoTiles.end());
    for (const Ldtk_DocTile& tile : tiles) {
      // Pixel positions become cells by dividing by the grid. For example, px (48,32) with grid 16
      // gives cell (3,2).
      Ldtk_Doc_AddGridTile(doc, (int64_t)l, to, tile.px[0] / grid, tile.px[1] / grid, tile.t, tile.f, true);
    }
    if (fate == Ldtk_BakeFate::Empty && type == LdtkLayerType::IntGrid) {
      // The source record is looked up again after the additions, not held from before them.
      Ldtk_DocLayer& source = level.layers[(size_t)from];
      std::fill(source.intGrid.begin(), source.intGrid.end(), 0);
      source.autoTiles.clear();
      source.gridDirty = source.autoDirty = true;
    }
    level.dirty = true;
  }
  if (fate == Ldtk_BakeFate::Empty) Ldtk_Doc_ApplyRulesFull(doc, -1);
  if (fate == Ldtk_BakeFate::Delete) Ldtk_Doc_RemoveLayerDef(doc, uid);
  Ldtk_Doc_Mark(doc);
  return baked;
}

namespace {

bool has_text(std::span<LdtkJson* const> list, std::string_view text) {
  for (const LdtkJson* item : list) {
    if (item->kind == LdtkJson_Kind::String && item->text == text) return true;
  }
  return false;
}

}  // namespace

int64_t Ldtk_Doc_MoveEntitiesBetweenLayers(Ldtk_Doc* doc, int64_t sourceUid, int64_t targetUid,
                                           Ldtk_EntityFilter filter, std::string_view value) {
  // The result is 0 when source and target are the same, or when the target is not an Entities
  // layer.
  if (sourceUid == targetUid) return 0;
  const Ldtk_LayerDefCache* target = Ldtk_Doc_LayerDef(doc, targetUid);
  if (!target || target->type != LdtkLayerType::Entities) return 0;
  // Under the Def filter, each entity definition with that identifier is checked against the
  // target's tags. A tag in "excludedTags" refuses the move with -1. So does a non-empty
  // "requiredTags" list when the definition has none of its tags.
  if (filter == Ldtk_EntityFilter::Def) {
    const std::span<LdtkJson* const> required = LdtkJson_Arr(target->json, "requiredTags");
    for (const Ldtk_EntityDefCache& entity : doc->entityDefs) {
      if (entity.identifier != value) continue;
      const std::span<LdtkJson* const> tags = LdtkJson_Arr(entity.json, "tags");
      for (const LdtkJson* excluded : LdtkJson_Arr(target->json, "excludedTags")) {
        if (excluded->kind == LdtkJson_Kind::String && has_text(tags, excluded->text)) return -1;
      }
      if (!required.empty()) {
        bool any = false;
        for (const LdtkJson* tag : required) any = any || (tag->kind == LdtkJson_Kind::String && has_text(tags, tag->text));
        if (!any) return -1;
      }
    }
  }
  int64_t count = 0;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel& level = doc->levels[l];
    const int64_t from = instance_index(level, sourceUid), to = instance_index(level, targetUid);
    if (from < 0 || to < 0) continue;
    std::vector<LdtkJson*> taken;
    for (LdtkJson* entity : LdtkJson_Arr(level.layers[(size_t)from].instance, "entityInstances")) {
      // The Def filter also requires "__identifier" to exist, so an entity without one never
      // matches.
      const bool pass = filter == Ldtk_EntityFilter::All ||
                        (filter == Ldtk_EntityFilter::Def && ldtk_text(entity, "__identifier") == value &&
                         LdtkJson_Get(entity, "__identifier")) ||
                        (filter == Ldtk_EntityFilter::Tag && has_text(LdtkJson_Arr(entity, "__tags"), value));
      if (pass) taken.push_back(entity);
    }
    // Entities are collected first and moved afterwards, so the moves do not change the array
    // being walked. Only successful moves are counted.
    for (LdtkJson* entity : taken) count += Ldtk_Doc_MoveEntityToLayer(doc, (int64_t)l, from, to, entity) ? 1 : 0;
  }
  // The table of contents is updated once, and only when at least one entity moved.
  if (count >= 1) Ldtk_Doc_UpdateToc(doc);
  return count;
}
