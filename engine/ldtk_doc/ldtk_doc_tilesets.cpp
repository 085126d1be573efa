/*
 * Edits the tileset definitions kept in the project JSON under defs.tilesets and keeps the rest of
 * the document in step with them. A change of image, grid size, spacing or padding rewrites the
 * stored counts and pixel data through ldtk_tileset_geometry. ldtk_remap_tile_ids then moves the
 * stored tile ids so each keeps its column and row. tileset_changed re-derives the atlas positions
 * of drawn tiles, carries the affected layer definitions and reruns the rules. Most edits end by
 * refreshing the definition caches that Ldtk_Doc_Tileset reads and calling Ldtk_Doc_Mark. Removal
 * clears every reference to the tileset across definitions, fields and level layers.
 */
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// Reads key as an integer, truncating a fractional JSON number; a missing key or a value of any
// other kind, null included, gives fallback.
int64_t num_or(const LdtkJson* object, std::string_view key, int64_t fallback) {
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::Number ? (int64_t)v->number : fallback;
}



// Linear search of defs.tilesets by uid on the JSON itself rather than the cache; index is written
// only on a match.
LdtkJson* tileset_obj(const Ldtk_Doc* doc, int64_t uid, size_t* index = nullptr) {
  const LdtkJson* list = LdtkJson_Get(LdtkJson_Get(doc->root, "defs"), "tilesets");
  if (!list || list->kind != LdtkJson_Kind::Array) return nullptr;
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (ldtk_uid_of(list->items[i]) == uid) {
      if (index) *index = i;
      return list->items[i];
    }
  }
  return nullptr;
}

// A negative uid is rejected before the lookup; otherwise the tileset must be found by
// Ldtk_Doc_Tileset, whose record the setters below read.
bool cached(const Ldtk_Doc* doc, int64_t uid) { return uid >= 0 && Ldtk_Doc_Tileset(doc, uid) != nullptr; }

// Derives a tile's top-left pixel in the atlas from its id: column t % cWid and row t / cWid, each
// times grid size plus spacing, plus padding. With grid 16, spacing 1, padding 2 and 8 columns, t
// = 10 is column 2, row 1, giving (36, 19). No cache or no columns gives (-1, -1).
void tile_src(const Ldtk_TilesetCache* tileset, Ldtk_DocTile* tile) {
  if (!tileset || tileset->cWid < 1) {
    tile->src[0] = tile->src[1] = -1;
    return;
  }
  const int64_t stride = tileset->tileGridSize + tileset->spacing;
  tile->src[0] = (int32_t)(tileset->padding + (tile->t % tileset->cWid) * stride);
  tile->src[1] = (int32_t)(tileset->padding + (tile->t / tileset->cWid) * stride);
}

LdtkJson* empty(LdtkJson_Kind kind, Ldtk_Doc* doc) { return LdtkJson_New(kind, &doc->allocator); }

}  // namespace

// Ceiling division of the pixels left after padding on both sides by the stride, so a partial tile
// at the edge counts. With 100 px, size 16, spacing 0 and padding 2: (96 + 15) / 16 = 6. The
// stride is held at least 1 whatever the spacing, and a negative result becomes 0.
int64_t ldtk_tile_count(int64_t px, int64_t tileSize, int64_t spacing, int64_t padding) {
  const int64_t stride = std::max<int64_t>(1, std::max<int64_t>(1, tileSize) + spacing);
  return std::max<int64_t>(0, (px - 2 * padding + stride - 1) / stride);
}

LdtkJson* tilesets_arr(Ldtk_Doc* doc) { return defs_arr(doc, "tilesets"); }

LdtkJson* Ldtk_TilesetPixelData(const Image& image, int64_t tileSize, int64_t spacing, int64_t padding,
                                std::pmr::memory_resource* allocator) {
  LdtkJson* out = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  const int64_t size = std::max<int64_t>(1, tileSize), stride = size + spacing;
  // With a stride of zero or less (a negative spacing) the object comes back with neither key.
  if (stride <= 0) return out;
  const int64_t cols = ldtk_tile_count(image.width, size, spacing, padding);
  const int64_t rows = ldtk_tile_count(image.height, size, spacing, padding);
  // opaqueTiles holds one '0' or '1' per tile and averageColors four hex digits per tile (alpha,
  // red, green, blue), both in row-major tile order; without pixels or tiles both are written
  // empty.
  std::string opaque, colors;
  if (cols > 0 && rows > 0 && image.data) {
    // 8-bit RGBA pixels are read where they are; other formats are converted.
    const bool direct = image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    // LoadImageColors returns a buffer that must be released with UnloadImageColors, which happens
    // at the end of this block.
    Color* converted = direct ? nullptr : LoadImageColors(image);
    const Color* pixels = direct ? static_cast<const Color*>(image.data) : converted;
    const int64_t w = image.width, h = image.height;
    opaque.resize((size_t)(cols * rows));
    colors.resize((size_t)(cols * rows * 4));
    static const char HEX[] = "0123456789abcdef";
    // One row of tiles at a time, its pixel lines read left to right once.
    struct Sums {
      uint64_t a, r, g, b, counted;
      bool solid;
    };
    // One accumulator per tile column, reset at the start of each tile row, so a tile's sums
    // collect over all its pixel lines before it is written out.
    std::vector<Sums> sums((size_t)cols);
    const int64_t xFirst = std::max<int64_t>(0, padding);
    for (int64_t row = 0; row < rows; ++row) {
      std::fill(sums.begin(), sums.end(), Sums{0, 0, 0, 0, 0, true});
      // Line and column ranges are clipped to the image, so edge tiles that reach past it are
      // measured over their visible part only; a negative padding is clipped at 0.
      const int64_t y0 = padding + row * stride, y1 = std::min(y0 + size, h);
      for (int64_t y = std::max<int64_t>(0, y0); y < y1; ++y) {
        const Color* line = pixels + y * w;
        for (int64_t col = 0; col < cols; ++col) {
          const int64_t x0 = padding + col * stride, x1 = std::min(x0 + size, w);
          Sums& t = sums[(size_t)col];
          uint64_t sa = 0, sr = 0, sg = 0, sb = 0, counted = 0;
          bool solid = true;
          for (int64_t x = std::max(xFirst, x0); x < x1; ++x) {
            const Color c = line[x];
            // A tile is opaque only if every pixel read for it has alpha 255.
            solid = solid && c.a == 255;
            // seen is 1 for any pixel with nonzero alpha and multiplies the colour terms, so fully
            // transparent pixels add neither colour nor count.
            const uint64_t seen = c.a != 0;
            sa += c.a;  // a transparent pixel adds nothing but its count
            sr += c.r * seen;
            sg += c.g * seen;
            sb += c.b * seen;
            counted += seen;
          }
          t.a += sa;
          t.r += sr;
          t.g += sg;
          t.b += sb;
          t.counted += counted;
          t.solid = t.solid && solid;
        }
      }
      for (int64_t col = 0; col < cols; ++col) {
        const Sums& t = sums[(size_t)col];
        const size_t tile = (size_t)(row * cols + col);
        opaque[tile] = t.solid ? '1' : '0';
        const uint64_t channels[4] = {t.a, t.r, t.g, t.b};
        // Each channel is averaged over the non-transparent pixels only, and its top four bits
        // become one hex digit: an average red of 200 is 200 >> 4 = 12, written 'c'. A tile with
        // no such pixel writes '0000'. The average is at most 255, so the index stays within
        // 0..15.
        for (int i = 0; i < 4; ++i) colors[tile * 4 + (size_t)i] = t.counted ? HEX[(channels[i] / t.counted) >> 4] : '0';
      }
    }
    if (converted) UnloadImageColors(converted);
  }
  jadd(out, "opaqueTiles", jstr(opaque, allocator), allocator);
  jadd(out, "averageColors", jstr(colors, allocator), allocator);
  return out;
}

// Column and row counts come from the stored pxWid and pxHei, not from the image, so callers set
// those first. Grid size defaults to 16 and is held at least 1. Without image pixels the old
// cachedPixelData is left as it was.
void ldtk_tileset_geometry(Ldtk_Doc* doc, LdtkJson* tileset, const Image& image) {
  const int64_t size = std::max<int64_t>(1, num_or(tileset, "tileGridSize", 16));
  const int64_t spacing = num_or(tileset, "spacing", 0), padding = num_or(tileset, "padding", 0);
  ldtk_set_int_if(doc, tileset, "__cWid", ldtk_tile_count(num_or(tileset, "pxWid", 0), size, spacing, padding));
  ldtk_set_int_if(doc, tileset, "__cHei", ldtk_tile_count(num_or(tileset, "pxHei", 0), size, spacing, padding));
  if (image.data) {
    LdtkJson_Set(tileset, "cachedPixelData", Ldtk_TilesetPixelData(image, size, spacing, padding, &doc->allocator),
                 &doc->allocator);
  }
}

int64_t Ldtk_Doc_AddTileset(Ldtk_Doc* doc, std::string_view relPath, const Image& image) {
  std::pmr::memory_resource* a = &doc->allocator;
  // A new tileset takes the project's defaultGridSize (16 if absent), with no spacing or padding.
  const int64_t grid = num_or(doc->root, "defaultGridSize", 16);
  // The identifier base is the file name after the last '/' without its extension: "gfx/cave.png"
  // gives "cave", which is then made unique among tilesets.
  std::string_view base = relPath.substr(relPath.rfind('/') == std::string_view::npos ? 0 : relPath.rfind('/') + 1);
  if (const size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson* t = LdtkJson_New(LdtkJson_Kind::Object, a);
  auto put = [&](std::string_view key, LdtkJson* value) { jadd(t, key, value, a); };
  // Ceiling of width over grid, which matches ldtk_tile_count with no spacing or padding: 100 px
  // at grid 16 gives 7. A grid below 1 gives 0.
  put("__cWid", LdtkJson_NewInt(grid < 1 ? 0 : (image.width + grid - 1) / grid, a));
  put("__cHei", LdtkJson_NewInt(grid < 1 ? 0 : (image.height + grid - 1) / grid, a));
  put("identifier", jstr(Ldtk_Doc_UniqueIdentifier(doc, "tilesets", base, a), a));
  put("uid", LdtkJson_NewInt(uid, a));
  put("relPath", jstr(relPath, a));
  put("embedAtlas", empty(LdtkJson_Kind::Null, doc));
  put("pxWid", LdtkJson_NewInt(image.width, a));
  put("pxHei", LdtkJson_NewInt(image.height, a));
  put("tileGridSize", LdtkJson_NewInt(grid, a));
  put("spacing", LdtkJson_NewInt(0, a));
  put("padding", LdtkJson_NewInt(0, a));
  put("tags", empty(LdtkJson_Kind::Array, doc));
  put("tagsSourceEnumUid", empty(LdtkJson_Kind::Null, doc));
  put("enumTags", empty(LdtkJson_Kind::Array, doc));
  put("customData", empty(LdtkJson_Kind::Array, doc));
  put("savedSelections", empty(LdtkJson_Kind::Array, doc));
  put("cachedPixelData", Ldtk_TilesetPixelData(image, grid, 0, 0, a));
  LdtkJson* list = tilesets_arr(doc);
  // Appended last, then the definition caches are refreshed from the JSON.
  list->items.push_back(t, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return uid;
}

bool ldtk_remap_tile_ids(Ldtk_Doc* doc, int64_t uid, int64_t oldColumns) {
  LdtkJson* tileset = tileset_obj(doc, uid);
  const int64_t c1 = num_or(tileset, "__cWid", 0), r1 = num_or(tileset, "__cHei", 0);
  // Only a change in column count moves ids. With the same columns, or no known old count, nothing
  // is touched and true is returned.
  if (oldColumns < 1 || oldColumns == c1) return true;
  // The cache is refreshed first so that tile_src below uses the new geometry.
  Ldtk_Doc_RefreshDefs(doc);
  std::pmr::memory_resource* a = &doc->allocator;
  // An old id splits into row and column by the old column count and is rebuilt with the new one;
  // a column or row past the new grid is lost (-1). Going from 8 to 6 columns over 4 rows, id 10
  // (row 1, column 2) becomes 8, and id 7 (column 7) is lost.
  auto map = [&](int64_t t) -> int64_t {
    const int64_t q = t / oldColumns, r = t % oldColumns;
    return r < c1 && q < r1 ? q * c1 + r : -1;
  };
  const Ldtk_TilesetCache* cache = Ldtk_Doc_Tileset(doc, uid);
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      // Only Tiles layers drawn with this tileset hold grid tiles to remap. Lost tiles are erased,
      // and kept ones get their new id and atlas position.
      if (layer.defIndex < 0 || doc->layerDefs[(size_t)layer.defIndex].type != LdtkLayerType::Tiles) continue;
      const Ldtk_TilesetCache* drawn = Ldtk_Doc_LayerTileset(doc, &layer);
      if (!drawn || drawn->uid != uid) continue;
      std::erase_if(layer.gridTiles, [&](Ldtk_DocTile& tile) {
        const int64_t t = map(tile.t);
        if (t < 0) return true;
        tile.t = (int32_t)t;
        tile_src(cache, &tile);
        return false;
      });
      layer.gridDirty = level.dirty = true;
    }
  }
  // Rebuilds an array of ids in place, and a non-number entry counts as lost. With keepLost, a
  // lost id leaves -1 in its slot, as rule tile rects need; saved selections and enum tags drop
  // it.
  auto map_list = [&](LdtkJson* list, bool keepLost) {
    if (!list || list->kind != LdtkJson_Kind::Array) return;
    LdtkJson* out = LdtkJson_New(LdtkJson_Kind::Array, a);
    for (const LdtkJson* id : list->items) {
      const int64_t t = id->kind == LdtkJson_Kind::Number ? map((int64_t)id->number) : -1;
      if (t >= 0 || keepLost) out->items.push_back(LdtkJson_NewInt(t, a), a);
    }
    list->items.assign(out->items.begin(), out->items.end(), list->allocator);
  };
  for (LdtkJson* selection : LdtkJson_Arr(tileset, "savedSelections")) map_list(LdtkJson_Get(selection, "ids"), false);
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.tilesetDefUid != uid) continue;
    for (const LdtkJson* group : LdtkJson_Arr(def.json, "autoRuleGroups")) {
      for (const LdtkJson* rule : LdtkJson_Arr(group, "rules")) {
        for (LdtkJson* rect : LdtkJson_Arr(rule, "tileRectsIds")) map_list(rect, true);
      }
    }
  }
  for (LdtkJson* tag : LdtkJson_Arr(tileset, "enumTags")) map_list(LdtkJson_Get(tag, "tileIds"), false);
  // Custom data entries whose tile is lost are removed; an entry without a numeric tileId is read
  // as tile 0.
  if (LdtkJson* data = LdtkJson_Get(tileset, "customData"); data && data->kind == LdtkJson_Kind::Array) {
    auto end = std::remove_if(data->items.begin(), data->items.end(), [&](LdtkJson* entry) {
      const int64_t old = num_or(entry, "tileId", 0), t = map(old);
      if (t < 0) return true;
      if (t != old) LdtkJson_SetInt(entry, "tileId", t, a);
      return false;
    });
    data->items.erase(end, data->items.end());
  }
  // False only when the grid got narrower; lost rows do not count.
  return c1 >= oldColumns;
}

void tileset_changed(Ldtk_Doc* doc, int64_t uid) {
  // The cache is refreshed first so the atlas positions below use the new geometry. Unlike the
  // remap, this covers every layer drawn with the tileset, whatever its type.
  Ldtk_Doc_RefreshDefs(doc);
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      const Ldtk_TilesetCache* drawn = Ldtk_Doc_LayerTileset(doc, &layer);
      if (!drawn || drawn->uid != uid) continue;
      for (Ldtk_DocTile& tile : layer.gridTiles) tile_src(drawn, &tile);
      layer.gridDirty = level.dirty = true;
    }
  }
  // Layer def uids are gathered before ldtk_layer_def_carry runs, so those calls are not made
  // while iterating doc->layerDefs.
  std::vector<int64_t> layers;
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.tilesetDefUid == uid) layers.push_back(def.uid);
  }
  for (int64_t layer : layers) ldtk_layer_def_carry(doc, layer);
  Ldtk_Doc_ApplyRulesFull(doc, -1);  // once for every layer of the tileset
  Ldtk_Doc_Mark(doc);
}

Ldtk_TilesetImageResult Ldtk_Doc_SetTilesetImage(Ldtk_Doc* doc, int64_t uid, std::string_view relPath,
                                                 const Image& image) {
  // An unknown tileset or an image without pixels returns Ok and changes nothing.
  if (!cached(doc, uid) || !image.data) return Ldtk_TilesetImageResult::Ok;
  const Ldtk_TilesetCache* cache = Ldtk_Doc_Tileset(doc, uid);
  // Old size, grid and column count are read before any write, since the writes below replace
  // them.
  const int64_t w0 = cache->pxWid, h0 = cache->pxHei, g0 = cache->tileGridSize;
  LdtkJson* tileset = cache->json;
  const int64_t c0 = num_or(tileset, "__cWid", 0);
  std::pmr::memory_resource* a = &doc->allocator;
  // An empty path keeps the current one; a new path also clears embedAtlas.
  if (!relPath.empty()) {
    LdtkJson_SetStr(tileset, "relPath", relPath, a);
    ldtk_set_null_if(doc, tileset, "embedAtlas");
  }
  const int64_t w = image.width, h = image.height;
  ldtk_set_int_if(doc, tileset, "pxWid", w);
  ldtk_set_int_if(doc, tileset, "pxHei", h);
  // Grid size and spacing are capped at the smaller image side, but the cap is never below 2: a
  // 12x40 image with grid 16 gets grid 12.
  const int64_t limit = std::max<int64_t>(std::min(w, h), 2);
  ldtk_set_int_if(doc, tileset, "tileGridSize", std::min(g0, limit));
  ldtk_set_int_if(doc, tileset, "spacing", std::min(num_or(tileset, "spacing", 0), limit));
  Ldtk_TilesetImageResult result = Ldtk_TilesetImageResult::Ok;
  // A trim or a remap happens only when the image size changed and the tileset had a known old
  // width.
  if (w0 > 0 && (w != w0 || h != h0)) {
    const int64_t p = num_or(tileset, "padding", 0), dw = w0 - w, dh = h0 - h;
    // An image shrunk on both axes by at most twice the padding, with even sides, is treated as
    // the same atlas with less padding. With padding 4, 136x136 becoming 130x132 gives dw 6 and dh
    // 4, so padding becomes 4 - 2 = 2. Tile ids keep their numbers.
    if (p > 0 && dw > 0 && dw <= 2 * p && dh > 0 && dh <= 2 * p && w % 2 == 0 && h % 2 == 0) {
      ldtk_set_int_if(doc, tileset, "padding", p - std::min(dw, dh) / 2);
      result = Ldtk_TilesetImageResult::Trimmed_Padding;
    } else {
      // Otherwise the geometry is written before the remap, so the remap sees the new column
      // count.
      ldtk_tileset_geometry(doc, tileset, image);
      result = ldtk_remap_tile_ids(doc, uid, c0) ? Ldtk_TilesetImageResult::Remapped
                                                 : Ldtk_TilesetImageResult::Remap_Loss;
    }
  }
  // Always run, so the counts follow a trimmed padding and the pixel data follows the new image
  // even when the size is unchanged.
  ldtk_tileset_geometry(doc, tileset, image);
  const std::string_view path = ldtk_text(tileset, "relPath");
  // Layer instances drawn with the tileset also store its path, so they are updated to match.
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      if (ldtk_uid_of(layer.instance, "__tilesetDefUid") == uid) {
        LdtkJson_SetStr(layer.instance, "__tilesetRelPath", path, a);
      }
    }
  }
  tileset_changed(doc, uid);
  return result;
}

bool Ldtk_Doc_SetTilesetGrid(Ldtk_Doc* doc, int64_t uid, int64_t size, const Image& image) {
  // An unknown tileset counts as nothing lost.
  if (!cached(doc, uid)) return true;
  LdtkJson* tileset = Ldtk_Doc_Tileset(doc, uid)->json;
  const int64_t c0 = num_or(tileset, "__cWid", 0);
  // Grid size is held at least 2. Counts come from the stored pixel size, and ids are remapped
  // from the old column count.
  ldtk_set_int_if(doc, tileset, "tileGridSize", std::max<int64_t>(size, 2));
  ldtk_tileset_geometry(doc, tileset, image);
  const bool kept = ldtk_remap_tile_ids(doc, uid, c0);
  tileset_changed(doc, uid);
  return kept;
}

void Ldtk_Doc_SetTilesetSpacing(Ldtk_Doc* doc, int64_t uid, int64_t spacing, int64_t padding, const Image& image) {
  if (!cached(doc, uid)) return;
  LdtkJson* tileset = Ldtk_Doc_Tileset(doc, uid)->json;
  // Negative values become 0. Tile ids are not remapped here; tileset_changed only re-derives
  // their atlas positions.
  ldtk_set_int_if(doc, tileset, "spacing", std::max<int64_t>(0, spacing));
  ldtk_set_int_if(doc, tileset, "padding", std::max<int64_t>(0, padding));
  ldtk_tileset_geometry(doc, tileset, image);
  tileset_changed(doc, uid);
}

void Ldtk_Doc_SetTilesetTags(Ldtk_Doc* doc, int64_t uid, std::span<const std::string_view> tags) {
  if (!cached(doc, uid)) return;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, a);
  // Each tag is trimmed of spaces, tabs and line breaks, and blank tags are skipped: " water "
  // gives "water". Duplicates are kept, and the list replaces the old tags whole.
  for (std::string_view tag : tags) {
    const size_t from = tag.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) continue;
    const size_t to = tag.find_last_not_of(" \t\r\n");
    list->items.push_back(jstr(tag.substr(from, to - from + 1), a), a);
  }
  LdtkJson_Set(Ldtk_Doc_Tileset(doc, uid)->json, "tags", list, a);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetTilesetTagEnum(Ldtk_Doc* doc, int64_t uid, int64_t enumUid) {
  if (!cached(doc, uid)) return;
  LdtkJson* tileset = Ldtk_Doc_Tileset(doc, uid)->json;
  // A missing or null source reads as -1. Any two negative uids count as the same "no enum", so no
  // write happens.
  const int64_t current = num_or(tileset, "tagsSourceEnumUid", -1);
  if (current == enumUid || (current < 0 && enumUid < 0)) return;
  if (enumUid >= 0) {
    LdtkJson_SetInt(tileset, "tagsSourceEnumUid", enumUid, &doc->allocator);
  } else {
    LdtkJson_SetNull(tileset, "tagsSourceEnumUid", &doc->allocator);
  }
  // Enum tags refer to values of the old enum, so they are cleared on any change of source.
  LdtkJson_Set(tileset, "enumTags", empty(LdtkJson_Kind::Array, doc), &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

bool Ldtk_Doc_TilesetHasTags(const Ldtk_Doc* doc, int64_t uid) {
  if (!cached(doc, uid)) return false;
  for (const LdtkJson* tag : LdtkJson_Arr(Ldtk_Doc_Tileset(doc, uid)->json, "enumTags")) {
    // True as soon as any enum tag lists at least one tile id.
    if (!LdtkJson_Arr(tag, "tileIds").empty()) return true;
  }
  return false;
}

void Ldtk_Doc_RemoveTileset(Ldtk_Doc* doc, int64_t uid) {
  size_t index = 0;
  // The definition is removed first if present; the references below are cleared whether or not it
  // was found.
  if (tileset_obj(doc, uid, &index)) {
    LdtkJson* list = tilesets_arr(doc);
    list->items.erase(list->items.begin() + index);
  }
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // True when the object under key is a tile rect on this tileset.
  auto names = [&](const LdtkJson* object, std::string_view key) {
    return ldtk_uid_of(LdtkJson_Get(object, key), "tilesetUid") == uid;
  };
  std::vector<int64_t> layers, fields;
  // Layer defs using the tileset lose it and are recorded for carrying; IntGrid value tiles and
  // rule group icons on it are cleared.
  for (LdtkJson* layer : LdtkJson_Arr(defs, "layers")) {
    if (ldtk_uid_of(layer, "tilesetDefUid") == uid) {
      ldtk_set_null_if(doc, layer, "tilesetDefUid");
      layers.push_back(ldtk_int(layer, "uid", 0));
    }
    for (LdtkJson* value : LdtkJson_Arr(layer, "intGridValues")) {
      if (names(value, "tile")) ldtk_set_null_if(doc, value, "tile");
    }
    for (LdtkJson* group : LdtkJson_Arr(layer, "autoRuleGroups")) {
      if (names(group, "icon")) ldtk_set_null_if(doc, group, "icon");
    }
  }
  // Field defs bound to the tileset lose it and their default, and their uids are kept so their
  // instances can be reset below.
  auto fix_fields = [&](std::span<LdtkJson* const> list) {
    for (LdtkJson* field : list) {
      if (ldtk_uid_of(field, "tilesetUid") != uid) continue;
      ldtk_set_null_if(doc, field, "tilesetUid");
      ldtk_set_null_if(doc, field, "defaultOverride");
      fields.push_back(ldtk_int(field, "uid", 0));
    }
  };
  fix_fields(LdtkJson_Arr(defs, "levelFields"));
  for (LdtkJson* entity : LdtkJson_Arr(defs, "entities")) {
    fix_fields(LdtkJson_Arr(entity, "fieldDefs"));
    if (ldtk_uid_of(entity, "tilesetId") == uid) {
      ldtk_set_null_if(doc, entity, "tilesetId");
      ldtk_set_null_if(doc, entity, "tileRect");
    }
    if (names(entity, "uiTileRect")) ldtk_set_null_if(doc, entity, "uiTileRect");
  }
  for (std::string_view key : {"enums", "externalEnums"}) {
    for (LdtkJson* e : LdtkJson_Arr(defs, key)) {
      if (ldtk_uid_of(e, "iconTilesetUid") == uid) ldtk_set_null_if(doc, e, "iconTilesetUid");
      for (LdtkJson* value : LdtkJson_Arr(e, "values")) {
        if (names(value, "tileRect")) ldtk_set_null_if(doc, value, "tileRect");
      }
    }
  }
  // Every level is marked dirty, whether or not it held an override.
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      if (ldtk_uid_of(layer.instance, "overrideTilesetUid") == uid) ldtk_set_null_if(doc, layer.instance, "overrideTilesetUid");
    }
    level.dirty = true;
  }
  // Instances of the cleared fields get an empty realEditorValues before the caches are refreshed.
  for (int64_t field : fields) {
    ldtk_each_field_instance(
        doc, field,
        [](Ldtk_Doc* d, LdtkJson* instance, void*) {
          LdtkJson_Set(instance, "realEditorValues", LdtkJson_New(LdtkJson_Kind::Array, &d->allocator), &d->allocator);
        },
        nullptr);
  }
  Ldtk_Doc_RefreshDefs(doc);
  for (int64_t field : fields) Ldtk_Doc_RefreshFieldInstances(doc, field);
  // Entity uids are copied out first, so the calls are not made while iterating doc->entityDefs.
  std::vector<int64_t> entities;
  for (const Ldtk_EntityDefCache& entity : doc->entityDefs) entities.push_back(entity.uid);
  for (int64_t entity : entities) Ldtk_Doc_EntityDefChanged(doc, entity);
  for (int64_t layer : layers) ldtk_layer_def_carry(doc, layer);
  // Every layer def is carried over a copy of the cache vector, so whatever the calls do to
  // doc->layerDefs does not disturb the loop.
  for (const Ldtk_LayerDefCache& def : std::vector<Ldtk_LayerDefCache>(doc->layerDefs.begin(), doc->layerDefs.end())) {
    ldtk_layer_def_carry(doc, def.uid);
  }
  Ldtk_Doc_ApplyRulesFull(doc, -1);  // one run for the whole removal
  Ldtk_Doc_Mark(doc);
}

int64_t Ldtk_Doc_PasteTileset(Ldtk_Doc* doc, std::string_view text, int64_t afterUid) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* t = LdtkJson_Parse(text, a);
  // Text that is not a JSON object with tileGridSize and pxWid is rejected with -1.
  if (!t || t->kind != LdtkJson_Kind::Object || !LdtkJson_Get(t, "tileGridSize") || !LdtkJson_Get(t, "pxWid")) {
    return -1;
  }
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  // The pasted tileset gets a fresh uid and a unique identifier based on its own, or on "Tileset"
  // if it has none.
  ldtk_set_int_if(doc, t, "uid", uid);
  const LdtkJson* name = LdtkJson_Get(t, "identifier");
  LdtkJson_SetStr(t, "identifier",
                  Ldtk_Doc_UniqueIdentifier(doc, "tilesets",
                                            name && name->kind == LdtkJson_Kind::String ? name->text : "Tileset", a),
                  a);
  LdtkJson* list = tilesets_arr(doc);
  size_t at = list->items.size();
  // The tileset goes right after the afterUid tileset, using the last match; a negative or unknown
  // afterUid appends it.
  if (afterUid >= 0) {
    for (size_t i = 0; i < list->items.size(); ++i) {
      if (ldtk_uid_of(list->items[i]) == afterUid) at = i + 1;
    }
  }
  list->items.insert(list->items.begin() + at, t, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return uid;
}

void Ldtk_Doc_MoveTileset(Ldtk_Doc* doc, int64_t uid, int64_t step) {
  size_t i = 0;
  if (uid < 0 || !tileset_obj(doc, uid, &i)) return;
  LdtkJson* list = tilesets_arr(doc);
  // The tileset swaps places with the one step away, so moving A by 2 in [A, B, C] gives [C, B,
  // A]; a target out of range does nothing.
  const int64_t j = (int64_t)i + step;
  if (j < 0 || j >= (int64_t)list->items.size()) return;
  std::swap(list->items[i], list->items[(size_t)j]);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}
