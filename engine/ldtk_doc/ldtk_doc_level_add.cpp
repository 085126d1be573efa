/*
 * Builds, copies, removes and places levels. A new level is assembled as a JSON object key by key,
 * appended to its world's "levels" array, and mirrored by a Ldtk_DocLevel record inserted into
 * doc->levels, which keeps records grouped by world. With external levels, the layer instances go
 * into a separate object that starts with a clone of the project's "__header__", while the project
 * entry keeps null "layerInstances" and a relative path. Adding, duplicating and removing all
 * finish by updating neighbours and marking the document. A spot is computed without changing
 * anything; Ldtk_Doc_AddLevelAtSpot then turns it into a level and, in linear layouts, moves that
 * level to the chosen place in the order.
 */
#include "engine/ldtk_doc/ldtk_doc_level_add.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"

namespace {

LdtkJson* add_null(std::pmr::memory_resource* allocator) { return LdtkJson_New(LdtkJson_Kind::Null, allocator); }
LdtkJson* add_array(std::pmr::memory_resource* allocator) { return LdtkJson_New(LdtkJson_Kind::Array, allocator); }

// Falls back to 256 pixels when the owner has no such integer.
int64_t add_default_size(const LdtkJson* owner, std::string_view key) { return ldtk_int(owner, key, 256); }

// The external object of a level: a deep copy of the entry with the
// project's header first.
LdtkJson* add_external_copy(Ldtk_Doc* doc, const LdtkJson* entry) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* external = LdtkJson_Clone(entry, allocator);
  // The header is put at index 0 of both keys and items, so the two parallel arrays stay aligned;
  // without a header the clone is returned as is.
  if (const LdtkJson* header = LdtkJson_Get(doc->root, "__header__")) {
    external->keys.insert(external->keys.begin(), LdtkJson_CopyText("__header__", allocator), external->allocator);
    external->items.insert(external->items.begin(), LdtkJson_Clone(header, allocator), external->allocator);
  }
  return external;
}

// Puts a level record for the entry into the document's list at `at`.
Ldtk_DocLevel* add_record(Ldtk_Doc* doc, size_t at, LdtkJson* entry, LdtkJson* external, int64_t world) {
  Ldtk_DocLevel record(doc->baseAllocator);
  record.level = entry;
  record.external = external;
  // Layer data is read through `data`, so it points at whichever object holds "layerInstances":
  // the external one if there is one, else the entry.
  record.data = external ? external : entry;
  record.world = world;
  auto it = doc->levels.insert(doc->levels.begin() + (ptrdiff_t)at, std::move(record));
  // Layers are indexed on the stored element, because the local record has been moved into the
  // list.
  ldtk_level_index_layers(doc, &*it);
  it->dirty = true;
  return &*it;
}

struct SpotRect {
  double x, y, w, h;
};

// The inequalities are strict, so rectangles that only share an edge do not overlap: a.x=0,
// a.w=256 and b.x=256 give 256 < 256, which is false.
bool spot_overlap(const SpotRect& a, const SpotRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

SpotRect spot_level(const Ldtk_Doc* doc, int64_t level) {
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  return {(double)pos.x, (double)pos.y, (double)size.x, (double)size.y};
}

}  // namespace

int64_t ldtk_layer_seed(int64_t levelUid, int64_t defUid, int64_t cWid, int64_t cHei) {
  const int64_t h = levelUid * 31 + defUid;
  const double t = ((double)cWid * 374761393.0 + (double)h) + (double)cHei * 668265263.0;
  // The double goes through int64 and then uint32, so only its low 32 bits survive before the two
  // xor-shift rounds.
  int32_t a = (int32_t)(uint32_t)(uint64_t)(int64_t)t;
  a ^= a >> 13;
  int32_t b = (int32_t)(uint32_t)(uint64_t)(int64_t)((double)a * 1274126177.0);
  b ^= b >> 16;
  // The mask keeps the low 23 bits, so the seed is in 0..8388607 and never negative, even when the
  // remainder is negative.
  return (int64_t)((b % 9999999) & 8388607);
}

LdtkJson* Ldtk_Doc_NewLayerInstance(Ldtk_Doc* doc, const Ldtk_LayerDefCache* def, int64_t levelUid, int64_t width,
                                    int64_t height, std::pmr::memory_resource* allocator) {
  const double g = (double)def->gridSize;
  // The cell count is the ceiling of the space after the offset divided by the grid, and never
  // below 0. For example, width 250, offset 0 and grid 16 give 15.625, so 16 cells; an offset
  // wider than the level gives 0.
  const int64_t cWid = std::max<int64_t>(0, (int64_t)std::ceil((double)(width - def->pxOffsetX) / g));
  const int64_t cHei = std::max<int64_t>(0, (int64_t)std::ceil((double)(height - def->pxOffsetY) / g));
  const Ldtk_TilesetCache* tileset = def->tilesetDefUid >= 0 ? Ldtk_Doc_Tileset(doc, def->tilesetDefUid) : nullptr;
  std::string_view type;
  // A string "__type" wins over "type".
  if (const LdtkJson* t = LdtkJson_Get(def->json, "__type"); t && t->kind == LdtkJson_Kind::String) {
    type = t->text;
  } else {
    type = ldtk_text(def->json, "type");
  }
  LdtkJson* layer = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  auto add = [&](std::string_view key, LdtkJson* value) { jadd(layer, key, value, allocator); };
  add("__identifier", jstr(def->identifier, allocator));
  add("__type", jstr(type, allocator));
  add("__cWid", LdtkJson_NewInt(cWid, allocator));
  add("__cHei", LdtkJson_NewInt(cHei, allocator));
  add("__gridSize", LdtkJson_NewInt(def->gridSize, allocator));
  add("__opacity", LdtkJson_NewFloat((double)def->displayOpacity, allocator));
  add("__pxTotalOffsetX", LdtkJson_NewInt(def->pxOffsetX, allocator));
  add("__pxTotalOffsetY", LdtkJson_NewInt(def->pxOffsetY, allocator));
  // A null is written when the definition has no tileset or the uid does not resolve; the path is
  // also null when the tileset's path is empty.
  add("__tilesetDefUid", tileset ? LdtkJson_NewInt(tileset->uid, allocator) : add_null(allocator));
  add("__tilesetRelPath", tileset && !tileset->relPath.empty() ? jstr(tileset->relPath, allocator) : add_null(allocator));
  add("iid", jstr(Ldtk_Doc_Iid(allocator), allocator));
  add("levelId", LdtkJson_NewInt(levelUid, allocator));
  add("layerDefUid", LdtkJson_NewInt(def->uid, allocator));
  add("pxOffsetX", LdtkJson_NewInt(0, allocator));
  add("pxOffsetY", LdtkJson_NewInt(0, allocator));
  add("visible", LdtkJson_NewBool(true, allocator));
  add("optionalRules", add_array(allocator));
  LdtkJson* csv = add_array(allocator);
  // Only IntGrid layers get a CSV, filled with cWid*cHei zeros (16x16 cells give 256); the other
  // layer types keep an empty array.
  if (def->type == LdtkLayerType::IntGrid) {
    csv->items.reserve((size_t)(cWid * cHei), csv->allocator);
    for (int64_t i = 0; i < cWid * cHei; ++i) csv->items.push_back(LdtkJson_NewInt(0, allocator), csv->allocator);
  }
  add("intGridCsv", csv);
  add("autoLayerTiles", add_array(allocator));
  add("seed", LdtkJson_NewInt(ldtk_layer_seed(levelUid, def->uid, cWid, cHei), allocator));
  add("overrideTilesetUid", add_null(allocator));
  add("gridTiles", add_array(allocator));
  add("entityInstances", add_array(allocator));
  return layer;
}

int64_t Ldtk_Doc_AddLevel(Ldtk_Doc* doc, int64_t world, int64_t x, int64_t y, int64_t width, int64_t height) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  const LdtkJson* owner = ldtk_world_owner(doc, world);
  // Each dimension of 0 or less takes the owner's default on its own, so the other one can still
  // be given.
  if (width <= 0) width = add_default_size(owner, "defaultLevelWidth");
  if (height <= 0) height = add_default_size(owner, "defaultLevelHeight");
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  const std::string_view name = Ldtk_Doc_UniqueLevelName(doc, world, allocator);
  // The same text fills "__bgColor" and "__smartColor", while "bgColor" stays null.
  const std::string_view bg = ldtk_text(doc->root, "defaultLevelBgColor", "#696A79");
  LdtkJson* level = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  auto add = [&](std::string_view key, LdtkJson* value) { jadd(level, key, value, allocator); };
  add("identifier", jstr(name, allocator));
  add("iid", jstr(Ldtk_Doc_Iid(allocator), allocator));
  add("uid", LdtkJson_NewInt(uid, allocator));
  add("worldX", LdtkJson_NewInt(x, allocator));
  add("worldY", LdtkJson_NewInt(y, allocator));
  add("worldDepth", LdtkJson_NewInt(0, allocator));
  add("pxWid", LdtkJson_NewInt(width, allocator));
  add("pxHei", LdtkJson_NewInt(height, allocator));
  add("__bgColor", jstr(bg, allocator));
  add("bgColor", add_null(allocator));
  add("useAutoIdentifier", LdtkJson_NewBool(true, allocator));
  add("bgRelPath", add_null(allocator));
  add("bgPos", add_null(allocator));
  add("bgPivotX", LdtkJson_NewFloat(0.5, allocator));
  add("bgPivotY", LdtkJson_NewFloat(0.5, allocator));
  add("__smartColor", jstr(bg, allocator));
  add("__bgPos", add_null(allocator));
  add("externalRelPath", add_null(allocator));
  LdtkJson* fields = add_array(allocator);
  // One field instance per level field definition, in definition order.
  for (const LdtkJson* def : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "levelFields")) {
    fields->items.push_back(Ldtk_Doc_NewFieldInstance(doc, def, allocator), fields->allocator);
  }
  add("fieldInstances", fields);
  LdtkJson* layers = add_array(allocator);
  // One instance per cached layer definition, in doc->layerDefs order, so instance i belongs to
  // definition i.
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    layers->items.push_back(Ldtk_Doc_NewLayerInstance(doc, &def, uid, width, height, allocator), layers->allocator);
  }
  add("layerInstances", layers);
  add("__neighbours", add_array(allocator));
  LdtkJson* external = nullptr;
  // The external copy is taken before "layerInstances" is nulled in the project entry, so only the
  // external object keeps the layers.
  if (doc->externalLevels) {
    external = add_external_copy(doc, level);
    LdtkJson_Set(level, "layerInstances", add_null(allocator), allocator);
    LdtkJson_Set(level, "externalRelPath", jstr(ldtk_external_rel(doc, name), allocator), allocator);
  }
  // A world index out of range puts the entry in world 0's array, while the record keeps the given
  // `world`.
  const size_t w = world >= 0 && (size_t)world < doc->worlds.size() ? (size_t)world : 0;
  doc->worlds[w].levels->items.push_back(level, doc->worlds[w].levels->allocator);
  // `at` falls after the last record whose world is less than or equal to this one, which keeps
  // records sorted by world. For example, worlds [0,0,1] and world 0 give at = 2, and that index
  // is returned.
  size_t at = 0;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (doc->levels[i].world <= world) at = i + 1;
  }
  add_record(doc, at, level, external, world);
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
  return (int64_t)at;
}

// Recurses through arrays and objects. Only a string under an object key "iid" is replaced; any
// other value, including a non-string "iid", is descended into.
void ldtk_new_iids(LdtkJson* node, std::pmr::memory_resource* allocator) {
  if (!node) return;
  for (size_t i = 0; i < node->items.size(); ++i) {
    LdtkJson*& item = node->items[i];
    if (node->kind == LdtkJson_Kind::Object && node->keys[i] == "iid" && item->kind == LdtkJson_Kind::String) {
      item = jstr(Ldtk_Doc_Iid(allocator), allocator);
      continue;
    }
    ldtk_new_iids(item, allocator);
  }
}

int64_t Ldtk_Doc_DuplicateLevel(Ldtk_Doc* doc, int64_t level) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  // Re-parsing the level's text gives a copy independent of the source. When parsing fails, -1 is
  // returned before anything changes. `level` must be a valid index, since the source record is
  // read right after.
  const std::string text = Ldtk_Doc_LevelText(doc, level);
  LdtkJson* copy = LdtkJson_ParseHeld(text, allocator);
  if (!copy || copy->kind != LdtkJson_Kind::Object) return -1;
  const Ldtk_DocLevel& source = doc->levels[(size_t)level];
  const int64_t world = source.world;
  LdtkJson* sourceEntry = source.level;
  // Any "__header__" the text carries is dropped, so the project entry never holds one.
  LdtkJson_Remove(copy, "__header__");
  ldtk_new_iids(copy, allocator);
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(copy, "uid", uid, allocator);
  for (LdtkJson* layer : LdtkJson_Arr(copy, "layerInstances")) LdtkJson_SetInt(layer, "levelId", uid, allocator);
  LdtkJson_SetStr(copy, "identifier", Ldtk_Doc_UniqueLevelName(doc, world, allocator), allocator);
  // The first place to the right of the source that no level of the world
  // overlaps.
  const LdtkJson* owner = ldtk_world_owner(doc, world);
  // In GridVania each jump is rounded up to the world grid width; in other layouts g is 1, so no
  // rounding happens.
  const int64_t g = ldtk_world_layout(doc, world) == "GridVania" ? ldtk_world_grid(owner, "worldGridWidth") : 1;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  // Starts flush with the source's right edge, which does not count as an overlap. Each round
  // jumps to the right edge of the first overlapping level of the world; g = 256 and a blocker
  // ending at 300 give 512. After 10000 rounds the last x is kept.
  int64_t x = pos.x + size.x;
  for (int round = 0; round < 10000; ++round) {
    const SpotRect candidate{(double)x, (double)pos.y, (double)size.x, (double)size.y};
    int64_t blocker = -1;
    for (size_t i = 0; i < doc->levels.size() && blocker < 0; ++i) {
      if (doc->levels[i].world == world && spot_overlap(candidate, spot_level(doc, (int64_t)i))) blocker = (int64_t)i;
    }
    if (blocker < 0) break;
    x = Ldtk_Doc_LevelPos(doc, blocker).x + Ldtk_Doc_LevelSize(doc, blocker).x;
    if (g >= 2) x = g * ((x + g - 1) / g);
  }
  LdtkJson_SetInt(copy, "worldX", x, allocator);
  LdtkJson_SetInt(copy, "worldY", pos.y, allocator);
  LdtkJson* external = nullptr;
  if (doc->externalLevels) {
    external = add_external_copy(doc, copy);
    // The external object's own "externalRelPath" is nulled, and the project entry gets a path
    // made from the copy's new identifier.
    LdtkJson_SetNull(external, "externalRelPath", allocator);
    LdtkJson_Set(copy, "layerInstances", add_null(allocator), allocator);
    LdtkJson_Set(copy, "externalRelPath", jstr(ldtk_external_rel(doc, ldtk_text(copy, "identifier")), allocator),
                 allocator);
  }
  auto& items = doc->worlds[(size_t)world].levels->items;
  const auto after = std::find(items.begin(), items.end(), sourceEntry);
  // The copy follows the source in the world's JSON array, or goes to the end when the source
  // entry is not found there.
  items.insert(after == items.end() ? items.end() : after + 1, copy, doc->worlds[(size_t)world].levels->allocator);
  // The record goes right after the source, shifting later indices by one.
  Ldtk_DocLevel* added = add_record(doc, (size_t)level + 1, copy, external, world);
  for (size_t u = 0; u < added->layers.size(); ++u) {
    // The copy's dirty flags are cleared. Each entity is passed to ldtk_entity_cached with the
    // copy's level index and its layer index.
    added->layers[u].gridDirty = added->layers[u].autoDirty = false;
    for (LdtkJson* entity : LdtkJson_Arr(added->layers[u].instance, "entityInstances")) {
      ldtk_entity_cached(doc, level + 1, (int64_t)u, entity);
    }
  }
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
  return level + 1;
}

void Ldtk_Doc_RemoveLevel(Ldtk_Doc* doc, int64_t level) {
  // An index out of range is ignored.
  if (level < 0 || (size_t)level >= doc->levels.size()) return;
  Ldtk_DocLevel& entry = doc->levels[(size_t)level];
  auto& items = doc->worlds[(size_t)entry.world].levels->items;
  if (const auto at = std::find(items.begin(), items.end(), entry.level); at != items.end()) items.erase(at);
  // The path is read before the level is freed; a non-empty path is queued in staleFiles.
  const std::string_view rel = ldtk_text(entry.level, "externalRelPath");
  if (!rel.empty()) doc->staleFiles.emplace_back(rel);
  ldtk_level_free(doc, &entry);
  // Later levels move down one index.
  doc->levels.erase(doc->levels.begin() + level);
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
}

// --- New level spots -------------------------------------------------------------

Ldtk_LevelSpot Ldtk_Doc_LevelSpot(const Ldtk_Doc* doc, int64_t world, int64_t snap, double x, double y) {
  const LdtkJson* owner = ldtk_world_owner(doc, world);
  const double w = (double)add_default_size(owner, "defaultLevelWidth");
  const double h = (double)add_default_size(owner, "defaultLevelHeight");
  const std::string_view layout = ldtk_text(owner, "worldLayout", "Free");
  // Linear layouts scan the world's levels in list order. `index` is the position among them of
  // the level whose start is nearest the point. `end` is the far edge of the last one; when that
  // is nearer, index becomes count, after all of them.
  if (layout == "LinearHorizontal" || layout == "LinearVertical") {
    const bool horizontal = layout == "LinearHorizontal";
    const double point = horizontal ? x : y;
    double best = DBL_MAX, m = 0, end = 0;
    int64_t count = 0, index = 0;
    for (size_t i = 0; i < doc->levels.size(); ++i) {
      if (doc->levels[i].world != world) continue;
      const SpotRect r = spot_level(doc, (int64_t)i);
      const double start = horizontal ? r.x : r.y;
      if (std::fabs(start - point) < best) {
        best = std::fabs(start - point);
        index = count;
        m = start;
      }
      end = start + (horizontal ? r.w : r.h);
      ++count;
    }
    // A linear world without levels gives a spot that is not ok.
    if (count == 0) return {0, 0, 0, 0, false, 0, false};
    if (std::fabs(end - point) < best) {
      index = count;
      m = end;
    }
    // This returns a band centred on the boundary m, 10% taller (or wider) on both sides. Levels
    // at x 0 and 256, each 256 wide, and a pointer at x=500 give start distances 500 and 244 and
    // end distance 12, so index 2, m=512 and x=384.
    if (horizontal) return {m - w / 2, -0.1 * h, w, 1.2 * h, false, index, true};
    return {-0.1 * w, m - h / 2, 1.2 * w, h, false, index, true};
  }
  SpotRect r{x - w / 2, y - h / 2, w, h};
  // A point inside a level blocks at once, and no push is tried.
  bool blocked = Ldtk_Doc_LevelAt(doc, world, (int64_t)std::floor(x), (int64_t)std::floor(y)) >= 0;
  if (!blocked) {
    for (size_t i = 0; i < doc->levels.size(); ++i) {
      if (doc->levels[i].world != world) continue;
      const SpotRect l = spot_level(doc, (int64_t)i);
      if (!spot_overlap(r, l)) continue;
      // The overlapping level pushes the rectangle out on the side its centre faces. The slope
      // from the level's centre to the rectangle's centre is compared with half-height over
      // half-width: inside means a push left or right, otherwise up or down. Level (0,0,256,256)
      // and a centre at (300,140) give v≈8.9, within ±128, so r.x becomes 256. dx of 0 makes the
      // slope huge, so the push is vertical.
      const double cx = l.x + l.w / 2, cy = l.y + l.h / 2;
      const double dx = (r.x + r.w / 2) - cx;
      const double slope = dx == 0 ? DBL_MAX : ((r.y + r.h / 2) - cy) / dx;
      const double v = slope * (l.w / 2);
      if (-(l.h / 2) <= v && v <= l.h / 2) {
        r.x = r.x < cx ? l.x - w : l.x + l.w;
      } else {
        r.y = r.y < cy ? l.y - h : l.y + l.h;
      }
    }
    // Pushes happen one after another and can land in an earlier level, so every level of the
    // world is checked again.
    for (size_t i = 0; i < doc->levels.size() && !blocked; ++i) {
      blocked = doc->levels[i].world == world && spot_overlap(r, spot_level(doc, (int64_t)i));
    }
  }
  // GridVania uses the world grid in place of `snap`; a grid of 0 or less leaves the position
  // unsnapped. Otherwise it is rounded to the nearest multiple.
  double gx = (double)snap, gy = (double)snap;
  if (layout == "GridVania") {
    gx = (double)ldtk_world_grid(owner, "worldGridWidth");
    gy = (double)ldtk_world_grid(owner, "worldGridHeight");
  }
  if (gx > 0 && gy > 0) {
    r.x = std::round(r.x / gx) * gx;
    r.y = std::round(r.y / gy) * gy;
  }
  return {r.x, r.y, r.w, r.h, blocked, -1, true};
}

int64_t Ldtk_Doc_AddLevelAtSpot(Ldtk_Doc* doc, int64_t world, const Ldtk_LevelSpot& spot, int64_t depth) {
  if (!spot.ok || spot.blocked) return -1;
  // A free spot adds a level at the rounded position with the spot's size; a depth is applied only
  // when it is non-zero.
  if (spot.index < 0) {
    const int64_t level = Ldtk_Doc_AddLevel(doc, world, (int64_t)std::round(spot.x), (int64_t)std::round(spot.y),
                                            (int64_t)spot.w, (int64_t)spot.h);
    if (depth != 0) Ldtk_Doc_SetLevelDepth(doc, level, depth);
    return level;
  }
  // A linear spot adds a default-size level at the end of its world's group, then moves it up
  // n-index-1 times. With 3 levels and index 1, n is 4, so there are two moves and the level ends
  // at place 1.
  int64_t level = Ldtk_Doc_AddLevel(doc, world, 0, 0, 0, 0);
  int64_t n = 0;
  for (const Ldtk_DocLevel& entry : doc->levels) n += entry.world == world ? 1 : 0;
  for (int64_t i = 0; i < n - spot.index - 1; ++i) level = Ldtk_Doc_MoveLevelOrder(doc, level, -1);
  return level;
}
