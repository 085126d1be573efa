/*
 * Resizes a level so that its layers' content stays at the same world positions.
 * Ldtk_Doc_ResizeLevelBounds settles cell state first and moves the level unless its world is laid
 * out linearly. It then splits each layer's new offset into whole cells and a pixel remainder.
 * Entity layers move their entities and their Point fields and drop entities that land outside.
 * Grid layers rebuild their IntGrid and remap their hand-placed tiles. Afterwards it refreshes
 * entity data, the background placement, rules, neighbours and the table of contents, and marks
 * the document.
 */
#include "engine/ldtk_doc/ldtk_doc_level_resize.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// A point field part as an integer: a leading minus negates, other
// non-digits are skipped, nothing is 0.
int64_t resize_point_part(std::string_view part) {
  size_t at = 0;
  while (at < part.size() && (part[at] == ' ' || part[at] == '\t')) ++at;
  // A minus counts only right after leading blanks: " -3" gives -3, while "4a5" gives 45 and "1-2"
  // gives 12.
  const bool negative = at < part.size() && part[at] == '-';
  int64_t value = 0;
  for (; at < part.size(); ++at) {
    if (part[at] >= '0' && part[at] <= '9') value = value * 10 + (part[at] - '0');
  }
  return negative ? -value : value;
}

// Shifts the point values of the entity's fields by whole cells.
void resize_shift_points(Ldtk_Doc* doc, LdtkJson* entity, int64_t cx, int64_t cy) {
  // Only fields whose definition is a Point hold cell coordinates; with cx=-1, "3,4" becomes
  // "2,4".
  for (LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
    const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
    if (!def || Ldtk_FieldKindOf(def) != Ldtk_FieldKind::Point) continue;
    const size_t count = LdtkJson_Arr(field, "realEditorValues").size();
    for (size_t i = 0; i < count; ++i) {
      // The array is looked up again for each value, so no span is held across
      // Ldtk_Doc_SetFieldRaw.
      const Ldtk_FieldRaw raw = fraw_of(LdtkJson_Arr(field, "realEditorValues")[i]);
      if (raw.missing || raw.null) continue;
      const std::vector<std::string_view> parts = ldtk_field_parts(raw.text);
      if (parts.size() != 2) continue;
      const int64_t x = resize_point_part(parts[0]) + cx;
      const int64_t y = resize_point_part(parts[1]) + cy;
      Ldtk_Doc_SetFieldRaw(doc, field, (int64_t)i, std::to_string(x) + "," + std::to_string(y), false);
    }
  }
}

}  // namespace

// `level` must be a valid index. A negative dx grows the level on the left: the new corner is the
// old one plus (dx, dy).
int64_t Ldtk_Doc_ResizeLevelBounds(Ldtk_Doc* doc, int64_t level, int64_t dx, int64_t dy, int64_t width, int64_t height) {
  ldtk_cells_settle(doc);
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  std::pmr::memory_resource* allocator = &doc->allocator;
  // Linear layouts derive position from order, so worldX and worldY are left alone there.
  if ((dx != 0 || dy != 0) && !ldtk_linear_layout(doc, level)) {
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
    ldtk_level_set_int(doc, entry, "worldX", pos.x + dx);
    ldtk_level_set_int(doc, entry, "worldY", pos.y + dy);
  }
  ldtk_level_set_int(doc, entry, "pxWid", std::max<int64_t>(1, width));
  ldtk_level_set_int(doc, entry, "pxHei", std::max<int64_t>(1, height));
  int64_t removed = 0;
  for (size_t u = 0; u < entry->layers.size(); ++u) {
    Ldtk_DocLayer* layer = &entry->layers[u];
    if (layer->defIndex < 0 || (size_t)layer->defIndex >= doc->layerDefs.size()) continue;
    const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)layer->defIndex];
    const int64_t g = std::max<int64_t>(1, def.gridSize);
    const int64_t ox = ldtk_int(layer->instance, "pxOffsetX", 0), oy = ldtk_int(layer->instance, "pxOffsetY", 0);
    // g=16, ox=0, dx=-40: ox-dx=40, so cx=2 and rx=8. Division truncates toward zero, so -40 gives
    // cx=-2 and rx=-8, a negative offset.
    const int64_t cx = (ox - dx) / g, rx = (ox - dx) % g;
    const int64_t cy = (oy - dy) / g, ry = (oy - dy) % g;
    // width 100, rx 8, g 16: ceil(92/16) = 6 columns.
    const int64_t cWid = std::max<int64_t>(0, (int64_t)std::ceil((double)(width - rx) / (double)g));
    const int64_t cHei = std::max<int64_t>(0, (int64_t)std::ceil((double)(height - ry) / (double)g));
    // Bounds test in the new grid's cell coordinates.
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < cWid && y < cHei; };
    if (def.type == LdtkLayerType::Entities) {
      std::vector<LdtkJson*> outside;
      for (LdtkJson* entity : LdtkJson_Arr(layer->instance, "entityInstances")) {
        const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
        if (px.size() < 2 || px[0]->kind != LdtkJson_Kind::Number || px[1]->kind != LdtkJson_Kind::Number) continue;
        // Entities move only by whole cells, because the pixel remainder now sits in the layer
        // offset.
        const int64_t x = (int64_t)px[0]->number + cx * g, y = (int64_t)px[1]->number + cy * g;
        Ldtk_Doc_MoveEntity(doc, level, (int64_t)u, entity, x, y);
        if (cx != 0 || cy != 0) resize_shift_points(doc, entity, cx, cy);
        const Ldtk_EntityDefCache* entityDef = Ldtk_Doc_EntityDef(doc, ldtk_int(entity, "defUid", -1));
        // Entities whose definition allows out-of-bounds are kept wherever they land.
        if (entityDef && ldtk_bool(entityDef->json, "allowOutOfBounds", false)) continue;
        if (x < 0 || y < 0 || x >= width || y >= height) outside.push_back(entity);
      }
      // Removal waits until after the walk, since it changes the array being iterated.
      for (LdtkJson* entity : outside) Ldtk_Doc_RemoveEntity(doc, level, (int64_t)u, entity);
      removed += (int64_t)outside.size();
    } else if (def.type == LdtkLayerType::IntGrid || def.type == LdtkLayerType::Tiles ||
               def.type == LdtkLayerType::AutoLayer) {
      const bool same = cWid == layer->cWid && cHei == layer->cHei && cx == 0 && cy == 0;
      // IntGrid layers are always rebuilt. Tiles and AutoLayer layers get a zeroed grid of the new
      // size only when their geometry changes.
      if (def.type == LdtkLayerType::IntGrid || !same) {
        std::pmr::vector<int32_t> grid((size_t)(cWid * cHei), 0, doc->baseAllocator);
        // Cells are copied only when the cached grid matches the old cWid x cHei; otherwise the
        // new grid stays all zero.
        if (def.type == LdtkLayerType::IntGrid && layer->intGrid.size() == (size_t)(layer->cWid * layer->cHei)) {
          for (int64_t y = 0; y < layer->cHei; ++y) {
            for (int64_t x = 0; x < layer->cWid; ++x) {
              if (inside(x + cx, y + cy)) grid[(size_t)(x + cx + (y + cy) * cWid)] = layer->intGrid[(size_t)(x + y * layer->cWid)];
            }
          }
        }
        layer->intGrid = std::move(grid);
      }
      // Clamped so the coordinate split below never divides by zero.
      const int64_t oldWid = std::max<int64_t>(1, layer->cWid);
      size_t kept = 0;
      // Compacts in place: kept never passes the tile being read, so no unread tile is
      // overwritten.
      for (const Ldtk_DocTile& tile : layer->gridTiles) {
        // coord is x + y*width: coord 13 with width 6 is (1,2), and cx=2 makes it (3,2).
        const int64_t nx = tile.coord % oldWid + cx, ny = tile.coord / oldWid + cy;
        if (!inside(nx, ny)) continue;
        Ldtk_DocTile& moved = layer->gridTiles[kept++];
        moved = tile;
        moved.px[0] = (int32_t)(nx * g);
        moved.px[1] = (int32_t)(ny * g);
        moved.coord = (int32_t)(nx + ny * cWid);
      }
      layer->gridTiles.resize(kept);
    }
    layer->cWid = cWid;
    layer->cHei = cHei;
    LdtkJson_SetInt(layer->instance, "__cWid", cWid, allocator);
    LdtkJson_SetInt(layer->instance, "__cHei", cHei, allocator);
    // Only the sub-cell remainder stays in the layer offset; the totals add the layer definition's
    // own offset.
    LdtkJson_SetInt(layer->instance, "pxOffsetX", rx, allocator);
    LdtkJson_SetInt(layer->instance, "pxOffsetY", ry, allocator);
    LdtkJson_SetInt(layer->instance, "__pxTotalOffsetX", rx + def.pxOffsetX, allocator);
    LdtkJson_SetInt(layer->instance, "__pxTotalOffsetY", ry + def.pxOffsetY, allocator);
    layer->gridDirty = true;
  }
  // Runs only after every layer has its new offset and cells.
  for (size_t u = 0; u < entry->layers.size(); ++u) {
    for (LdtkJson* entity : LdtkJson_Arr(entry->layers[u].instance, "entityInstances")) {
      ldtk_entity_cached(doc, level, (int64_t)u, entity);
    }
  }
  // The placement depends on the new level size; neighbours and the table of contents depend on
  // position and size.
  ldtk_update_bg_pos(doc, level);
  Ldtk_Doc_ApplyRulesFull(doc, level);
  entry->dirty = true;
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
  return removed;
}
