/*
 * Builds the Tiled export: a ".tmx" map for each level of world 0, PNG palettes for IntGrid
 * values, and a ".world" file giving each map's position. Ldtk_Doc_ExportTiled picks one map grid,
 * the most common layer grid size, and reports layers that use another. It then writes the
 * palettes, the maps and finally the world file. tiled_level writes a map's tilesets first, giving
 * each a consecutive gid range recorded in MapState. It then writes the layers from last to first,
 * translating document tile ids into those ranges. All XML goes through XmlWriter, which keeps the
 * last start tag open so that attributes can still be added to it.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "lib/text/paths.h"

namespace {

// out is the text so far and open is the stack of open element names. pending is true while the
// last start tag still lacks its '>', so attributes can still be added and an element with no
// content can close as "/>".
struct XmlWriter {
  std::string out;
  std::vector<std::string> open;
  bool pending = false;
};

// Replaces only the four characters; everything else is copied as is, e.g. a<b&"c" becomes
// a&lt;b&amp;&quot;c&quot;.
void xml_escape(XmlWriter* w, std::string_view text) {
  size_t from = 0;
  for (size_t at = text.find_first_of("\"&<>"); at != std::string_view::npos; at = text.find_first_of("\"&<>", from)) {
    w->out.append(text.data() + from, at - from);
    switch (text[at]) {
      case '"': w->out += "&quot;"; break;
      case '&': w->out += "&amp;"; break;
      case '<': w->out += "&lt;"; break;
      default: w->out += "&gt;"; break;
    }
    from = at + 1;
  }
  w->out.append(text.data() + from, text.size() - from);
}

// Ends a pending parent start tag before opening the child, and leaves the child's own start tag
// pending.
void xml_start(XmlWriter* w, std::string_view name, std::initializer_list<std::pair<std::string_view, std::string>> attributes) {
  if (w->pending) w->out += '>';
  w->out += '<';
  w->out += name;
  for (const auto& [key, value] : attributes) {
    w->out += ' ';
    w->out += key;
    w->out += "=\"";
    xml_escape(w, value);
    w->out += '"';
  }
  w->open.emplace_back(name);
  w->pending = true;
}

// An element with nothing written since its start closes as "/>"; any other closes with its named
// end tag. Each call must match an earlier xml_start.
void xml_end(XmlWriter* w) {
  const std::string name = w->open.back();
  w->open.pop_back();
  if (w->pending) {
    w->out += "/>";
    w->pending = false;
  } else {
    w->out += "</" + name + ">";
  }
}

// Adds an attribute to the element just started.
void tiled_xml_attr(XmlWriter* w, std::string_view key, const std::string& value) {
  // Must come while the start tag is still pending, i.e. before any child or text, or the text
  // would land in the content.
  w->out += ' ';
  w->out += key;
  w->out += "=\"";
  xml_escape(w, value);
  w->out += '"';
}

// A layer's pixel offset, written when it has one.
void tiled_xml_offset(XmlWriter* w, int64_t x, int64_t y) {
  if (x != 0) tiled_xml_attr(w, "offsetx", std::to_string(x));
  if (y != 0) tiled_xml_attr(w, "offsety", std::to_string(y));
}

// Even empty text ends the pending start tag, so raw text appended afterwards falls inside the
// element, and xml_end then writes a named end tag.
void xml_text(XmlWriter* w, std::string_view text) {
  if (w->pending) w->out += '>';
  w->pending = false;
  xml_escape(w, text);
}

std::string num(int64_t v) { return std::to_string(v); }
// Formats a double through ldtk_js_number.
std::string js(double v) { return ldtk_js_number(v); }

// Columns of a tileset image as the map reader derives them.
int64_t tiled_columns(const Ldtk_TilesetCache& t) {
  // The grid size is held at 1 or more so that 0 never divides. For example, pxWid 100 with
  // spacing 2 and grid 16 gives 102 / 18 = 5 columns.
  const int64_t size = std::max<int64_t>(1, t.tileGridSize);
  return std::max<int64_t>(0, (t.pxWid + t.spacing) / (size + t.spacing));
}
int64_t tiled_rows(const Ldtk_TilesetCache& t) {
  const int64_t size = std::max<int64_t>(1, t.tileGridSize);
  return std::max<int64_t>(0, (t.pxHei + t.spacing) / (size + t.spacing));
}

// nextLayer and nextObject start at 1 and grow with each layer or object written; their final
// values go into the map's start tag. firstGid is keyed by tileset uid for image tilesets and by
// layer definition uid for IntGrid palettes. The tilesets pointers point into doc->tilesets.
struct MapState {
  XmlWriter w;
  int64_t nextLayer = 1, nextObject = 1;
  std::unordered_map<int64_t, int64_t> firstGid;   // by tileset or layer uid
  std::unordered_map<int64_t, const Ldtk_TilesetCache*> tilesets;
};

// Where one tileset's gids start and how its tile ids map to the map's.
struct GidBase {
  int64_t first = 1;
  int64_t docColumns = 0;  // the document's columns; 0 keeps ids as they are
  int64_t mapColumns = 0;
};

// An unknown uid keeps first at 1 and both column counts at 0, so tile ids pass through unchanged.
GidBase gid_base(const MapState& map, int64_t uid) {
  GidBase base;
  if (const auto first = map.firstGid.find(uid); first != map.firstGid.end()) base.first = first->second;
  if (const auto tileset = map.tilesets.find(uid); tileset != map.tilesets.end() && tileset->second->cWid > 0) {
    base.docColumns = tileset->second->cWid;
    base.mapColumns = tiled_columns(*tileset->second);
  }
  return base;
}

// The gid of a document tile: re-encoded by column and row for the map's
// column count, since the map reader counts its own columns.
uint32_t tile_gid(const GidBase& base, int64_t tileId, uint8_t flips) {
  int64_t id = tileId;
  if (base.docColumns > 0) id = tileId / base.docColumns * base.mapColumns + tileId % base.docColumns;
  uint32_t gid = (uint32_t)(base.first + id);
  if (flips & 1) gid |= 0x80000000u;
  if (flips & 2) gid |= 0x40000000u;
  return gid;
}

// Each call takes the next layer id. The offset attributes are added while the layer tag is still
// pending, before the data child opens. cells should hold width * height values.
void csv_layer(MapState* map, std::string_view name, int64_t width, int64_t height, double opacity,
               std::span<const uint32_t> cells, const int64_t offset[2]) {
  xml_start(&map->w, "layer", {{"id", num(map->nextLayer++)}, {"name", std::string(name)}, {"width", num(width)},
                               {"height", num(height)}, {"opacity", js(opacity)}});
  tiled_xml_offset(&map->w, offset[0], offset[1]);
  xml_start(&map->w, "data", {{"encoding", "csv"}});
  // Closes the data start tag so that the raw CSV goes inside it.
  xml_text(&map->w, {});
  csv_append(&map->w.out, cells);  // digits and commas: nothing to escape
  xml_end(&map->w);
  xml_end(&map->w);
}

// The stacking depth of each tile: the n-th tile of a cell is at depth n.
// Cells outside the layer are counted apart (they appear in no layer but
// still open a depth).
struct DepthCounter {
  std::vector<uint32_t> inside;
  std::unordered_map<int64_t, size_t> outside;
  explicit DepthCounter(size_t cells) : inside(cells, 0) {}
  // Returns the count before incrementing it, so a cell's first tile is at depth 0.
  size_t next(int64_t cell) {
    if (cell >= 0 && (size_t)cell < inside.size()) return inside[(size_t)cell]++;
    return outside[cell]++;
  }
};

// A missing or null value gives "null". A colour "#RRGGBB" gains an opaque alpha prefix, e.g.
// "#12ab34" becomes "#ff12ab34". A tile becomes "x,y,w,h", an entity reference its "entityIid" and
// a point "cx,cy". Any other value is written as minified JSON.
std::string field_value(Ldtk_FieldKind kind, const LdtkJson* v) {
  if (!v || v->kind == LdtkJson_Kind::Null) return "null";
  if (v->kind == LdtkJson_Kind::Bool) return v->boolean ? "true" : "false";
  if (v->kind == LdtkJson_Kind::Number) return js(v->number);
  if (v->kind == LdtkJson_Kind::String) {
    if (kind == Ldtk_FieldKind::Color && v->text.starts_with("#")) return "#ff" + std::string(v->text.substr(1));
    return std::string(v->text);
  }
  if (v->kind == LdtkJson_Kind::Object) {
    if (kind == Ldtk_FieldKind::Tile) {
      return num(ldtk_int(v, "x", 0)) + "," + num(ldtk_int(v, "y", 0)) + "," + num(ldtk_int(v, "w", 0)) + "," +
             num(ldtk_int(v, "h", 0));
    }
    if (kind == Ldtk_FieldKind::EntityRef) return std::string(ldtk_text(v, "entityIid"));
    if (kind == Ldtk_FieldKind::Point) return num(ldtk_int(v, "cx", 0)) + "," + num(ldtk_int(v, "cy", 0));
  }
  return LdtkJson_ToString(v, LdtkJson_Style::Minified);
}

}  // namespace

std::string tiled_level(Ldtk_Doc* doc, int64_t level, int64_t grid, const std::string& folder, Ldtk_ExportResult* result) {
  MapState map;
  XmlWriter* w = &map.w;
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  const std::string levelName(ldtk_text(lv.level, "identifier"));
  const LdtkJson* bgNode = LdtkJson_Get(lv.level, "__bgColor");
  std::string bg(bgNode && bgNode->kind == LdtkJson_Kind::String ? bgNode->text : "#696A79");
  // The background colour is lowercased byte by byte.
  std::transform(bg.begin(), bg.end(), bg.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  // The map size in cells rounds up, e.g. 100 px with grid 16 gives (100 + 15) / 16 = 7.
  xml_start(w, "map", {{"version", "1.4"}, {"tiledversion", "1.4.2"}, {"orientation", "orthogonal"},
                       {"renderorder", "right-down"}, {"compressionlevel", "0"}, {"width", num((size.x + grid - 1) / grid)},
                       {"height", num((size.y + grid - 1) / grid)}, {"tilewidth", num(grid)}, {"tileheight", num(grid)},
                       {"infinite", "0"}, {"backgroundcolor", bg}});
  // Marks the end of the map tag's attributes. nextlayerid and nextobjectid are known only at the
  // end and are inserted here.
  const size_t headerEnd = w->out.size();
  int64_t firstGid = 1;
  for (const Ldtk_TilesetCache& t : doc->tilesets) {
    const LdtkJson* atlas = LdtkJson_Get(t.json, "embedAtlas");
    // A tileset with no image path or a non-null "embedAtlas" is reported and gets no firstGid
    // entry.
    if (t.relPath.empty() || (atlas && atlas->kind != LdtkJson_Kind::Null)) {
      export_err(result, "Skipped tileset %s (no image file)", std::string(t.identifier).c_str());
      continue;
    }
    // Padding is only reported; the tileset is still written.
    if (t.padding != 0) export_err(result, "Tileset %s has padding, which Tiled doesn't support", std::string(t.identifier).c_str());
    // count is columns * rows as derived from the image, and it sets how far the next firstgid
    // moves on.
    const int64_t columns = tiled_columns(t), count = columns * tiled_rows(t);
    xml_start(w, "tileset", {{"firstgid", num(firstGid)}, {"name", std::string(t.identifier)}, {"tilewidth", num(t.tileGridSize)},
                             {"tileheight", num(t.tileGridSize)}, {"tilecount", num(count)}, {"columns", num(columns)},
                             {"objectalignment", "topleft"}, {"margin", "0"}, {"spacing", num(t.spacing)}});
    // The image path is made relative to the map folder. When no relative path can be formed, the
    // project-relative path is used instead. Backslashes become forward slashes.
    std::string source = std::filesystem::path(Path_Join(doc->dir, t.relPath)).lexically_relative(folder).generic_string();
    if (source.empty()) source = std::string(t.relPath);
    std::replace(source.begin(), source.end(), '\\', '/');
    xml_start(w, "image", {{"source", source}, {"width", num(t.pxWid)}, {"height", num(t.pxHei)}});
    xml_end(w);
    // Each "customData" entry's "data" text is parsed as JSON in a short-lived arena. A tile
    // element is written only when the result is an object with at least one bool, number or
    // string member.
    for (const LdtkJson* entry : LdtkJson_Arr(t.json, "customData")) {
      Arena arena{};
      arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
      ArenaResource memory(&arena);
      const LdtkJson* data = LdtkJson_Parse(ldtk_text(entry, "data"), &memory);
      bool any = false;
      for (size_t i = 0; data && data->kind == LdtkJson_Kind::Object && i < data->items.size(); ++i) {
        const LdtkJson_Kind k = data->items[i]->kind;
        any = any || k == LdtkJson_Kind::Bool || k == LdtkJson_Kind::Number || k == LdtkJson_Kind::String;
      }
      if (any) {
        int64_t id = ldtk_int(entry, "tileId", 0);
        // Re-encodes the id for the map's column count, as tile_gid does, but without the
        // firstgid, since these ids are local to the tileset.
        if (t.cWid > 0) id = (id / t.cWid) * columns + id % t.cWid;
        xml_start(w, "tile", {{"id", num(id)}});
        xml_start(w, "properties", {});
        for (size_t i = 0; i < data->items.size(); ++i) {
          const LdtkJson* v = data->items[i];
          const std::string key(data->keys[i]);
          if (v->kind == LdtkJson_Kind::String) {
            xml_start(w, "property", {{"name", key}, {"value", std::string(v->text)}});
          } else if (v->kind == LdtkJson_Kind::Number) {
            // A whole number is typed int and any other number float, e.g. 3 gives int and 2.5
            // gives float.
            xml_start(w, "property", {{"name", key}, {"type", v->number == std::trunc(v->number) ? "int" : "float"}, {"value", js(v->number)}});
          } else if (v->kind == LdtkJson_Kind::Bool) {
            xml_start(w, "property", {{"name", key}, {"type", "bool"}, {"value", v->boolean ? "true" : "false"}});
          } else {
            // Skips the xml_end below, since no property element was started.
            continue;
          }
          xml_end(w);
        }
        xml_end(w);
        xml_end(w);
      }
      Arena_Destroy(&arena);
    }
    xml_end(w);
    // Recorded after the tileset is written, for the layer pass below.
    map.firstGid[t.uid] = firstGid;
    map.tilesets[t.uid] = &t;
    firstGid += count;
  }
  // Each IntGrid definition with values gets a palette tileset: one row with one tile per value,
  // using the "<identifier>.intgrid" image that Ldtk_Doc_ExportTiled writes in the same folder.
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.type != LdtkLayerType::IntGrid || def.intGridValues.empty()) continue;
    const int64_t n = (int64_t)def.intGridValues.size();
    xml_start(w, "tileset", {{"firstgid", num(firstGid)}, {"name", std::string(def.identifier)}, {"tilewidth", num(def.gridSize)},
                             {"tileheight", num(def.gridSize)}, {"tilecount", num(n)}, {"columns", num(n)},
                             {"objectalignment", "topleft"}});
    xml_start(w, "image", {{"source", std::string(def.identifier) + ".intgrid.png"}, {"width", num(n * def.gridSize)},
                           {"height", num(def.gridSize)}});
    xml_end(w);
    xml_end(w);
    map.firstGid[def.uid] = firstGid;
    firstGid += n;
  }
  // Walks the layers from last to first, so the document's first layer is written last and drawn
  // on top in Tiled.
  for (size_t k = lv.layers.size(); k-- > 0;) {
    const Ldtk_DocLayer& layer = lv.layers[k];
    const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
    if (!def) continue;
    const std::string name(def->identifier);
    // A layer whose grid differs from the map grid is left out, and the message names both the
    // level and the layer.
    if (def->gridSize != grid) {
      export_err(result, "Level %s: layer %s left out (grid size)", levelName.c_str(), name.c_str());
      continue;
    }
    const double opacity = (double)def->displayOpacity;
    const int64_t offset[2] = {ldtk_int(layer.instance, "__pxTotalOffsetX", 0),
                               ldtk_int(layer.instance, "__pxTotalOffsetY", 0)};
    const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(doc, &layer);
    // A negative width * height product is held at 0 cells.
    const size_t cellCount = (size_t)std::max<int64_t>(0, layer.cWid * layer.cHei);
    // Only the layer's own tileset gives a gid base; without one, ids keep the default base.
    const GidBase base = tileset ? gid_base(map, tileset->uid) : GidBase{};
    // Tiles stacked in one cell are split into depth layers named "Name_1", "Name_2" and so on, or
    // just "Name" when there is one. A deeper vector is made only when a tile reaches that depth.
    // Tiles outside the cells still count a depth, and without a tileset every depth layer stays
    // zero.
    if (def->type == LdtkLayerType::Tiles && !layer.gridTiles.empty()) {
      std::vector<std::vector<uint32_t>> depths;
      DepthCounter seen(cellCount);
      for (const Ldtk_DocTile& tile : layer.gridTiles) {
        const size_t d = seen.next(tile.coord);
        if (depths.size() <= d) depths.resize(d + 1, std::vector<uint32_t>(cellCount, 0));
        if (tileset && tile.coord >= 0 && (size_t)tile.coord < cellCount) {
          depths[d][(size_t)tile.coord] = tile_gid(base, tile.t, tile.f);
        }
      }
      for (size_t d = 0; d < depths.size(); ++d) {
        csv_layer(&map, depths.size() == 1 ? name : name + "_" + num((int64_t)d + 1), layer.cWid, layer.cHei, opacity,
                  depths[d], offset);
      }
    } else if (def->type == LdtkLayerType::Entities) {
      xml_start(w, "objectgroup", {{"id", num(map.nextLayer++)}, {"name", name}});
      tiled_xml_offset(w, offset[0], offset[1]);
      for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        const Ldtk_EntityDefCache* edef = Ldtk_Doc_EntityDef(doc, ldtk_uid_of(entity, "defUid"));
        if (!edef) continue;
        const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
        // Entity coordinates fall back to 0 when "px" is short or holds something other than a
        // number.
        const int64_t x = px.size() > 0 && px[0]->kind == LdtkJson_Kind::Number ? (int64_t)px[0]->number : 0;
        const int64_t y = px.size() > 1 && px[1]->kind == LdtkJson_Kind::Number ? (int64_t)px[1]->number : 0;
        // x and y are moved from the pivot to the top-left corner. For example, px (40, 32) with
        // pivot (0.5, 1) and size 16x16 gives x = 32 and y = 16.
        xml_start(w, "object", {{"id", num(map.nextObject++)}, {"name", std::string(edef->identifier)},
                                {"type", std::string(edef->identifier)},
                                {"x", num(x - (int64_t)std::round(edef->pivotX * (double)edef->width))},
                                {"y", num(y - (int64_t)std::round(edef->pivotY * (double)edef->height))},
                                {"width", num(edef->width)}, {"height", num(edef->height)}});
        xml_start(w, "properties", {});
        // The grid is held at 1 or more; __cx and __cy are the anchor divided by it, using integer
        // division.
        const int64_t g = std::max<int64_t>(1, def->gridSize);
        for (const auto& [key, value] : {std::pair{"__anchorX", x}, std::pair{"__anchorY", y}, std::pair{"__cx", x / g},
                                         std::pair{"__cy", y / g}}) {
          xml_start(w, "property", {{"name", key}, {"type", "int"}, {"value", num(value)}});
          xml_end(w);
        }
        // Fields whose definition is missing are skipped. An array with two or more elements
        // becomes properties "name_0", "name_1" and so on. A one-element array keeps the plain
        // name, and an empty array writes no property.
        for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
          const LdtkJson* fdef = Ldtk_Doc_FieldDef(doc, ldtk_uid_of(field, "defUid"));
          if (!fdef) continue;
          const Ldtk_FieldKind kind = Ldtk_FieldKindOf(fdef);
          const LdtkJson* value = LdtkJson_Get(field, "__value");
          std::vector<const LdtkJson*> values;
          if (value && value->kind == LdtkJson_Kind::Array) {
            values.assign(value->items.begin(), value->items.end());
          } else {
            values.push_back(value);
          }
          // Kinds not listed get no type attribute.
          const std::string_view type = kind == Ldtk_FieldKind::Int     ? "int"
                                        : kind == Ldtk_FieldKind::Float ? "float"
                                        : kind == Ldtk_FieldKind::Bool  ? "bool"
                                        : kind == Ldtk_FieldKind::Color ? "color"
                                        : kind == Ldtk_FieldKind::Path  ? "file"
                                        : kind == Ldtk_FieldKind::Tile  ? "tile"
                                                                        : "";
          const std::string fieldName(ldtk_text(field, "__identifier"));
          for (size_t i = 0; i < values.size(); ++i) {
            const std::string pname = values.size() >= 2 ? fieldName + "_" + num((int64_t)i) : fieldName;
            if (type.empty()) {
              xml_start(w, "property", {{"name", pname}, {"value", field_value(kind, values[i])}});
            } else {
              xml_start(w, "property", {{"name", pname}, {"type", std::string(type)}, {"value", field_value(kind, values[i])}});
            }
            xml_end(w);
          }
        }
        xml_end(w);
        xml_end(w);
      }
      xml_end(w);
    } else if (def->type == LdtkLayerType::IntGrid) {
      // Each nonzero value becomes its palette gid: the palette's first gid plus the value's place
      // in the definition's list. Values not in the list stay 0. The layer gets a "_values" suffix
      // when it also has a tileset, because its tile layers then take the plain name.
      std::vector<uint32_t> cells(cellCount, 0);
      const int64_t first = map.firstGid[def->uid];
      const absl::flat_hash_map<int64_t, size_t> values = ldtk_export_value_index(*def);
      for (size_t i = 0; i < layer.intGrid.size() && i < cellCount; ++i) {
        if (!layer.intGrid[i]) continue;
        if (const auto found = values.find(layer.intGrid[i]); found != values.end()) {
          cells[i] = (uint32_t)(first + (int64_t)found->second);
        }
      }
      csv_layer(&map, def->tilesetDefUid >= 0 ? name + "_values" : name, layer.cWid, layer.cHei, opacity, cells,
                offset);
    }
    // A tile's cell is its pixel position divided by the grid, rounded toward zero. Tiles at
    // negative positions or past the layer are dropped before their depth is counted. A position
    // that is not a multiple of the grid is reported once per layer, e.g. px 20 with grid 16 falls
    // into cell 1.
    if ((def->type == LdtkLayerType::IntGrid || def->type == LdtkLayerType::AutoLayer) && def->tilesetDefUid >= 0 && tileset) {
      // A cell's n-th tile goes to the n-th of these layers.
      std::vector<std::vector<uint32_t>> subs;
      DepthCounter taken(cellCount);
      bool offGrid = false;
      for (const Ldtk_DocTile& tile : layer.autoTiles) {
        const int64_t cx = tile.px[0] / grid, cy = tile.px[1] / grid;
        offGrid = offGrid || tile.px[0] % grid != 0 || tile.px[1] % grid != 0;
        if (tile.px[0] < 0 || tile.px[1] < 0 || cx >= layer.cWid || cy >= layer.cHei) continue;
        const int64_t cell = cy * layer.cWid + cx;
        const size_t s = taken.next(cell);
        // depth grows by one at most each time, so a new sub-layer is needed only when the depth
        // equals the current count.
        if (s == subs.size()) subs.emplace_back(cellCount, 0);
        subs[s][(size_t)cell] = tile_gid(base, tile.t, tile.f);
      }
      if (offGrid) {
        export_err(result, "Layer %s in level %s has tiles off the grid: they appear shifted in Tiled", name.c_str(),
                   levelName.c_str());
      }
      for (size_t s = 0; s < subs.size(); ++s) {
        csv_layer(&map, subs.size() == 1 ? name : name + "_" + num((int64_t)s + 1), layer.cWid, layer.cHei, opacity,
                  subs[s], offset);
      }
    }
  }
  xml_end(w);
  if (w->out.ends_with("/>")) {  // an empty map still closes with its own tag
    w->out.resize(w->out.size() - 2);
    w->out += "></map>";
  }
  const std::string extra = " nextlayerid=\"" + num(map.nextLayer) + "\" nextobjectid=\"" + num(map.nextObject) + "\"";
  // Inserted into the map's start tag, which was still open when headerEnd was taken.
  w->out.insert(headerEnd, extra);
  return w->out;
}

void Ldtk_Doc_ExportTiled(Ldtk_Doc* doc, Ldtk_ExportResult* result) {
  const std::string folder = Path_Join(Ldtk_Doc_ExternalDir(doc), "tiled");
  // An old export folder is deleted first; any other thing at the path stops the export.
  if (!ldtk_export_fresh_dir(folder, result)) return;
  // Picks the grid size used by the most layer definitions. A tie keeps the size that reached the
  // count first, e.g. 16, 8, 8, 16 gives 8. With no definitions, "defaultGridSize" is used, or 16
  // when that is absent.
  int64_t grid = ldtk_int(doc->root, "defaultGridSize", 16), best = 0;
  std::map<int64_t, int64_t> counts;
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (++counts[def.gridSize] > best) {
      best = counts[def.gridSize];
      grid = def.gridSize;
    }
  }
  grid = std::max<int64_t>(1, grid);
  // Each definition with another grid is reported once here; tiled_level also reports it for each
  // level.
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.gridSize != grid) {
      export_err(result, "Layer %s uses a %lld px grid: Tiled supports one grid per map (%lld px)",
                 std::string(def.identifier).c_str(), (long long)def.gridSize, (long long)grid);
    }
  }
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.type != LdtkLayerType::IntGrid || def.intGridValues.empty()) continue;
    // One gridSize square per value, in the value's colour with full alpha.
    Image palette = GenImageColor((int)(def.intGridValues.size() * (size_t)def.gridSize), (int)def.gridSize, BLANK);
    for (size_t i = 0; i < def.intGridValues.size(); ++i) {
      const Color c = def.intGridValues[i].color;
      ImageDrawRectangle(&palette, (int)(i * (size_t)def.gridSize), 0, (int)def.gridSize, (int)def.gridSize,
                         Color{c.r, c.g, c.b, 255});
    }
    write_png(result, palette, folder, std::string(def.identifier) + ".intgrid");
    UnloadImage(palette);
  }
  std::vector<int64_t> levels;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    // Only levels of world 0 are exported.
    if (doc->levels[l].world == 0) levels.push_back((int64_t)l);
  }
  std::vector<std::pair<std::string, int64_t>> maps;
  for (size_t i = 0; i < levels.size(); ++i) {
    const std::string id(ldtk_text(doc->levels[(size_t)levels[i]].level, "identifier"));
    char prefix[24];
    // With two or more maps, each name gets a four-digit prefix counted from 1 over the world-0
    // levels, e.g. the second becomes "0002_Cave". A single map keeps the plain identifier.
    std::snprintf(prefix, sizeof prefix, "%04zu_", i + 1);
    const std::string name = levels.size() >= 2 ? prefix + id : id;
    const std::string path = Path_Join(folder, name + ".tmx");
    // The check applies to the identifier only. A refused level is reported and left out of the
    // world list.
    if (!ldtk_export_name_ok(id)) {
      export_err(result, "Could not write %s", path.c_str());
      continue;
    }
    ldtk_export_write(result, path, tiled_level(doc, levels[i], grid, folder, result));
    maps.emplace_back(name + ".tmx", levels[i]);
  }
  // The world file is named after the project file's stem.
  std::string stem = std::filesystem::path(std::string(doc->path)).stem().string();
  const std::string path = Path_Join(folder, stem + ".world");
  if (!ldtk_export_name_ok(stem)) {
    export_err(result, "Could not write %s", path.c_str());
  } else {
    ldtk_export_write(result, path, ldtk_tiled_world(doc, maps));
  }
}

// Each map gives fileName, x and y from the level's position, under "maps", followed by "type":
// "world". The tree is freed on return, once it has been turned into text.
std::string ldtk_tiled_world(const Ldtk_Doc* doc, std::span<const std::pair<std::string, int64_t>> maps) {
  // A small tree: its nodes start on the stack and spill to the heap.
  alignas(std::max_align_t) char stack[16384];
  std::pmr::monotonic_buffer_resource memory(stack, sizeof stack);
  std::pmr::memory_resource* a = &memory;
  LdtkJson* world = LdtkJson_New(LdtkJson_Kind::Object, a);
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, a);
  list->items.reserve(maps.size(), a);
  for (const auto& [fileName, level] : maps) {
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
    LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, a);
    entry->keys.reserve(3, a);
    entry->items.reserve(3, a);
    jadd(entry, "fileName", jstr(fileName, a), a);
    jadd(entry, "x", LdtkJson_NewInt(pos.x, a), a);
    jadd(entry, "y", LdtkJson_NewInt(pos.y, a), a);
    list->items.push_back(entry, a);
  }
  jadd(world, "maps", list, a);
  jadd(world, "type", jstr("world", a), a);
  return LdtkJson_ToString(world, LdtkJson_Style::Compact);
}
