// Reading an LDtk project file (and its level files) into an LdtkProject.
// Every key is read by one of a few rules; a key that is missing or of
// another JSON kind takes its default, so only an unreadable file, a syntax
// error or a root that is not an object refuses a project. File bytes and
// JSON trees stay in the frame's temporary memory; what the model keeps is
// copied into the project's arena.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/base/json.h"
#include "engine/base/numbers.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/scene_files/node_property.h"

namespace {

// Every project that gets an allocation takes the next number from here as its `loadId`, so the
// first load gets 1. The increment runs before the arena reservation, so a load that then runs out
// of memory still uses up a number.
int64_t ldtkLoadCounter = 0;

using Alloc = std::pmr::memory_resource*;

// --- Value reading rules ----------------------------------------------------------

std::string_view copy_text_to(Alloc alloc, std::string_view text) {
  // Empty text returns an empty view without allocating. The copy is not terminated with a zero
  // byte, so kept texts must be used with their lengths.
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(alloc->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return std::string_view(bytes, text.size());
}

// A value that is not an object reads as an object without keys.
const JsonValue* key_of(const JsonValue* object, std::string_view key) {
  // Json_Get is only reached for objects. A null value or any other JSON kind gives nullptr, so
  // every reader below falls back to its default.
  return object && object->kind == JsonKind::Object ? Json_Get(object, key) : nullptr;
}

// The fallback is copied into `alloc` as well, so the returned view never points into the
// temporary JSON tree or into the caller's text.
std::string_view get_text(Alloc alloc, const JsonValue* object, std::string_view key, std::string_view fallback = {}) {
  const JsonValue* v = key_of(object, key);
  return copy_text_to(alloc, v && v->kind == JsonKind::String ? v->String() : fallback);
}

// Kind checking and the fallback for a missing key are both left to sj_int_of.
int64_t get_int(const JsonValue* object, std::string_view key, int64_t fallback) {
  return sj_int_of(key_of(object, key), fallback);
}

// An integer goes through double before it is narrowed to float. A non-number gives 0 rather than
// a fallback, so callers that need a fallback check IsNumber first, as get_float does.
float number_to_float(const JsonValue* v) {
  return v && v->IsNumber() ? Float_Narrow(v->kind == JsonKind::Integer ? (double)v->integer : v->number) : 0.0f;
}

float get_float(const JsonValue* object, std::string_view key, float fallback) {
  const JsonValue* v = key_of(object, key);
  return v && v->IsNumber() ? number_to_float(v) : fallback;
}

// Only JSON true and false count. A 1 or the string "true" takes the fallback.
bool get_bool(const JsonValue* object, std::string_view key, bool fallback) {
  const JsonValue* v = key_of(object, key);
  return v && v->kind == JsonKind::Bool ? v->boolean : fallback;
}

// Cells, enum-tag tile ids and entity grid positions: through a 32-bit float,
// then truncated to a 32-bit integer (saturating).
int64_t cell_number(const JsonValue* v) {
  // A non-number cell reads as 0. Because the value passes through a 32-bit float, integers above
  // 2^24 lose precision, for example 16777217 becomes 16777216, before truncation.
  if (!v || !v->IsNumber()) return 0;
  return Float_ToInt32Saturated((double)number_to_float(v));
}

Vector2 get_pair(const JsonValue* object, std::string_view key) {
  const JsonValue* v = key_of(object, key);
  // Fewer than two items gives (0, 0). Items after the second are ignored, and a non-number item
  // reads as 0.
  if (!v || v->kind != JsonKind::Array || v->Length() < 2) return Vector2{};
  return Vector2{number_to_float(&v->Items()[0]), number_to_float(&v->Items()[1])};
}

Color get_color(const JsonValue* object, std::string_view key, std::string_view defaultText, Color fallback) {
  const JsonValue* v = key_of(object, key);
  // A missing or non-string key parses `defaultText` instead. If the text that is parsed does not
  // parse as a colour, `fallback` is returned.
  return Ldtk_ParseHexColor(v && v->kind == JsonKind::String ? v->String() : defaultText, fallback);
}

const JsonValue* json_get_arr(const JsonValue* object, std::string_view key) {
  const JsonValue* v = key_of(object, key);
  return v && v->kind == JsonKind::Array ? v : nullptr;
}

// Non-string items are skipped silently, so the list can be shorter than the JSON array.
std::pmr::vector<std::string_view> ldtk_strings(const JsonValue* object, std::string_view key, Alloc alloc) {
  std::pmr::vector<std::string_view> list(alloc);
  if (const JsonValue* array = json_get_arr(object, key)) {
    for (const JsonValue& item : *array) {
      if (item.kind == JsonKind::String) list.push_back(copy_text_to(alloc, item.String()));
    }
  }
  return list;
}

LdtkTileRect ldtk_tile_rect(const JsonValue* v) {
  LdtkTileRect tile;
  // `has` stays false for anything that is not an object. Inside an object, missing coordinates
  // read as 0 and a missing tileset uid reads as -1.
  if (!v || v->kind != JsonKind::Object) return tile;
  tile.tilesetUid = get_int(v, "tilesetUid", -1);
  tile.rect = Rectangle{(float)get_int(v, "x", 0), (float)get_int(v, "y", 0), (float)get_int(v, "w", 0),
                        (float)get_int(v, "h", 0)};
  tile.has = true;
  return tile;
}

// A missing, non-string or unknown type word falls back to IntGrid.
LdtkLayerType layer_type(const JsonValue* v) {
  std::string_view word = v && v->kind == JsonKind::String ? v->String() : std::string_view();
  if (word == "Entities") return LdtkLayerType::Entities;
  if (word == "Tiles") return LdtkLayerType::Tiles;
  if (word == "AutoLayer") return LdtkLayerType::AutoLayer;
  return LdtkLayerType::IntGrid;
}

// --- Files ------------------------------------------------------------------------

// One file of the project: relative paths are resolved against the project's
// folder. `storage` holds the bytes read from disk.
bool ldtk_read(const LdtkProject* project, std::string_view path, std::string* storage, std::string_view* bytes) {
  // Only a leading '/' counts as absolute. An empty path is joined too, which gives the base
  // folder itself, and with no base path the path is used as given.
  std::string resolved(path);
  if ((path.empty() || path.front() != '/') && !project->basePath.empty()) {
    resolved = Path_Join(project->basePath, path);
  }
  // With a reader set, `storage` stays unused and the bytes live as long as the reader keeps them.
  if (project->reader) return project->reader(resolved, project->readerData, bytes);
  if (!File_ReadAll(resolved, storage)) return false;
  *bytes = *storage;
  return true;
}

// --- Definitions --------------------------------------------------------------------

std::pmr::vector<LdtkFieldDef> parse_field_defs(const JsonValue* array, Alloc alloc) {
  std::pmr::vector<LdtkFieldDef> defs(alloc);
  if (!array) return defs;
  defs.reserve(array->Length());
  for (const JsonValue& item : *array) {
    LdtkFieldDef def;
    def.typeName = get_text(alloc, &item, "__type");
    def.identifier = get_text(alloc, &item, "identifier");
    // A field counts as an array if the explicit flag says so or if its type name starts with
    // "Array<", so files that have only one of the two still read as arrays.
    def.isArray = get_bool(&item, "isArray", false) || def.typeName.starts_with("Array<");
    def.enumName = Ldtk_EnumNameOf(def.typeName);
    defs.push_back(def);
  }
  return defs;
}

void parse_tileset(LdtkProject* project, const JsonValue* item) {
  Alloc alloc = project->allocator;
  // The designated initializers give the nested pmr containers the project's allocator before
  // anything is inserted, so map entries and lists land in the project's memory.
  LdtkTilesetDef def{.customData = decltype(def.customData)(alloc),
                     .enumTags = decltype(def.enumTags)(alloc),
                     .anims = decltype(def.anims)(alloc)};
  def.uid = get_int(item, "uid", 0);
  def.identifier = get_text(alloc, item, "identifier");
  def.relPath = get_text(alloc, item, "relPath");
  def.pxWid = get_int(item, "pxWid", 0);
  def.pxHei = get_int(item, "pxHei", 0);
  def.tileGridSize = get_int(item, "tileGridSize", 16);
  def.spacing = get_int(item, "spacing", 0);
  def.padding = get_int(item, "padding", 0);
  def.tagsSourceEnumUid = get_int(item, "tagsSourceEnumUid", -1);
  if (const JsonValue* custom = json_get_arr(item, "customData")) {
    for (const JsonValue& entry : *custom) {
      int64_t tileId = get_int(&entry, "tileId", 0);
      std::string_view data = get_text(alloc, &entry, "data");
      // A repeated tileId overwrites the earlier data. The animation is only replaced when the new
      // data parses as one.
      def.customData[tileId] = data;
      Ldtk_TileAnim anim;
      if (Ldtk_ParseTileAnim(data, alloc, &anim)) def.anims[tileId] = anim;
    }
  }
  if (const JsonValue* tags = json_get_arr(item, "enumTags")) {
    for (const JsonValue& entry : *tags) {
      std::string_view id = get_text(alloc, &entry, "enumValueId");
      const JsonValue* tileIds = json_get_arr(&entry, "tileIds");
      if (!tileIds) continue;
      for (const JsonValue& tileId : *tileIds) {
        // The enum value id is appended to the list of every tile id it names, so a tile tagged by
        // several values keeps all of them. Entries without a tileIds array are skipped.
        def.enumTags[cell_number(&tileId)].push_back(id);  // the map gives new lists its allocator
      }
    }
  }
  project->tilesets.push_back(std::move(def));
}

void parse_layer_def(LdtkProject* project, const JsonValue* item) {
  Alloc alloc = project->allocator;
  LdtkLayerDef def{.intGridValues = decltype(def.intGridValues)(alloc)};
  def.uid = get_int(item, "uid", 0);
  def.identifier = get_text(alloc, item, "identifier");
  const JsonValue* type = key_of(item, "__type");
  // `__type` is preferred when it is a string; otherwise the `type` key decides.
  def.type = layer_type(type && type->kind == JsonKind::String ? type : key_of(item, "type"));
  def.gridSize = get_int(item, "gridSize", 16);
  def.opacity = get_float(item, "displayOpacity", 1);
  // Parallax factors default to 0. parse_layer copies them onto every layer instance whose
  // layerDefUid matches this uid.
  def.parallax = Vector2{get_float(item, "parallaxFactorX", 0), get_float(item, "parallaxFactorY", 0)};
  def.parallaxScaling = get_bool(item, "parallaxScaling", true);
  def.tilesetUid = get_int(item, "tilesetDefUid", -1);
  if (const JsonValue* values = json_get_arr(item, "intGridValues")) {
    def.intGridValues.reserve(values->Length());
    for (const JsonValue& v : *values) {
      LdtkIntGridValueDef value;
      value.value = get_int(&v, "value", 0);
      value.identifier = get_text(alloc, &v, "identifier");
      value.color = get_color(&v, "color", "#FFFFFF", WHITE);
      value.groupUid = get_int(&v, "groupUid", 0);
      if (const JsonValue* tile = key_of(&v, "tile")) value.tile = ldtk_tile_rect(tile);
      def.intGridValues.push_back(value);
    }
  }
  project->layerDefs.push_back(std::move(def));
}

void parse_entity_def(LdtkProject* project, const JsonValue* item) {
  Alloc alloc = project->allocator;
  // Tags and fields are built inside the initializer so that the vectors carry `alloc` from the
  // start.
  LdtkEntityDef def{.tags = ldtk_strings(item, "tags", alloc),
                    .fields = parse_field_defs(json_get_arr(item, "fieldDefs"), alloc)};
  def.uid = get_int(item, "uid", 0);
  def.identifier = get_text(alloc, item, "identifier");
  def.color = get_color(item, "color", "#FFFFFF", WHITE);
  def.size = Vector2{get_float(item, "width", 16), get_float(item, "height", 16)};
  // `uiTileRect` wins. `tileRect` is only consulted when `uiTileRect` is missing or not an object.
  def.tile = ldtk_tile_rect(key_of(item, "uiTileRect"));
  if (!def.tile.has) {
    if (const JsonValue* rect = key_of(item, "tileRect")) def.tile = ldtk_tile_rect(rect);
  }
  project->entityDefs.push_back(std::move(def));
}

void parse_enums(LdtkProject* project, const JsonValue* array, bool external) {
  if (!array) return;
  Alloc alloc = project->allocator;
  for (const JsonValue& item : *array) {
    LdtkEnumDef def{.values = decltype(def.values)(alloc), .tags = ldtk_strings(&item, "tags", alloc)};
    def.uid = get_int(&item, "uid", 0);
    def.identifier = get_text(alloc, &item, "identifier");
    def.externalPath = get_text(alloc, &item, "externalRelPath");
    // `external` marks enums that came from the externalEnums list, since both lists go through
    // the same parser.
    def.external = external;
    if (const JsonValue* values = json_get_arr(&item, "values")) {
      for (const JsonValue& v : *values) {
        LdtkEnumValue value;
        value.id = get_text(alloc, &v, "id");
        // The colour is an integer of the form 0xRRGGBB; for example 0x40A0FF gives r 0x40, g 0xA0
        // and b 0xFF. Higher bits are dropped by the byte casts, and alpha is always 255.
        uint32_t rgb = (uint32_t)get_int(&v, "color", 0xFFFFFF);
        value.color = Color{(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb, 255};
        if (const JsonValue* tile = key_of(&v, "tileRect")) value.tile = ldtk_tile_rect(tile);
        def.values.push_back(value);
      }
    }
    project->enums.push_back(std::move(def));
  }
}

// Layer definitions must be read before any level, because parse_layer looks up parallax by uid.
// parse_project calls this before it reads worlds and levels.
void parse_defs(LdtkProject* project, const JsonValue* defs) {
  if (const JsonValue* a = json_get_arr(defs, "tilesets")) {
    for (const JsonValue& item : *a) parse_tileset(project, &item);
  }
  if (const JsonValue* a = json_get_arr(defs, "layers")) {
    for (const JsonValue& item : *a) parse_layer_def(project, &item);
  }
  if (const JsonValue* a = json_get_arr(defs, "entities")) {
    for (const JsonValue& item : *a) parse_entity_def(project, &item);
  }
  parse_enums(project, json_get_arr(defs, "enums"), false);
  parse_enums(project, json_get_arr(defs, "externalEnums"), true);
  if (const JsonValue* a = json_get_arr(defs, "levelFields")) {
    // A present levelFields array replaces the list. When the key is absent the project keeps an
    // empty list.
    project->levelFieldDefs = parse_field_defs(a, project->allocator);
  }
}

// --- Levels -----------------------------------------------------------------------

void parse_field_value(LdtkFieldInstance* field, const JsonValue* v, Alloc alloc) {
  // `v` must not be null. Callers pass either a value they found or an array item.
  switch (v->kind) {
    case JsonKind::Null: field->isNull = true; break;
    case JsonKind::Integer:
      field->valueInt = v->integer;
      // Integers fill both the integer and the float view, so a property of either type can read
      // them.
      field->valueFloat = number_to_float(v);
      break;
    case JsonKind::Float:
      field->valueFloat = Float_Narrow(v->number);
      field->valueInt = Float_ToInt64Saturated(v->number);
      break;
    case JsonKind::Bool: field->valueBool = v->boolean; break;
    case JsonKind::String:
      field->valueString = copy_text_to(alloc, v->String());
      // Any string starting with '#' is also tried as a colour; one that fails to parse gives
      // BLACK. Other strings leave `valueColor` at its default.
      if (field->valueString.starts_with("#")) field->valueColor = Ldtk_ParseHexColor(field->valueString, BLACK);
      break;
    case JsonKind::Array:
      // Each element is a full field instance that inherits the identifier, type and enum names,
      // and nested arrays recurse. `isArray` is set even for an empty array.
      field->isArray = true;
      field->values.reserve(v->Length());
      for (const JsonValue& item : *v) {
        LdtkFieldInstance element{.values = decltype(element.values)(alloc)};
        element.identifier = field->identifier;
        element.typeName = field->typeName;
        element.enumName = field->enumName;
        parse_field_value(&element, &item, alloc);
        field->values.push_back(std::move(element));
      }
      break;
    case JsonKind::Object: {
      // Objects are told apart by their keys, in this order: a point if "cx" is present (a missing
      // "cy" reads as 0), an entity reference if "entityIid" is a string, and a tile if
      // "tilesetUid" is present. Any other object leaves the field at its defaults, and it is not
      // marked null.
      const JsonValue* iid = Json_Get(v, "entityIid");
      if (Json_Get(v, "cx")) {
        field->valuePoint = Vector2{number_to_float(Json_Get(v, "cx")), number_to_float(Json_Get(v, "cy"))};
      } else if (iid && iid->kind == JsonKind::String) {
        field->ref = LdtkEntityRef{get_text(alloc, v, "entityIid"), get_text(alloc, v, "layerIid"),
                                   get_text(alloc, v, "levelIid"), get_text(alloc, v, "worldIid")};
        // `entityRef` and `valueString` share the single copy made for `ref.entityIid`.
        field->entityRef = field->ref.entityIid;
        field->valueString = field->ref.entityIid;
      } else if (Json_Get(v, "tilesetUid")) {
        field->tile = ldtk_tile_rect(v);
      }
      break;
    }
  }
}

std::pmr::vector<LdtkFieldInstance> parse_fields(const JsonValue* array, Alloc alloc) {
  std::pmr::vector<LdtkFieldInstance> fields(alloc);
  if (!array) return fields;
  fields.reserve(array->Length());
  for (const JsonValue& item : *array) {
    // Non-object items are dropped, so the indices in `fields` can differ from those in the file.
    if (item.kind != JsonKind::Object) continue;
    LdtkFieldInstance field{.values = decltype(field.values)(alloc)};
    field.identifier = get_text(alloc, &item, "__identifier");
    field.typeName = get_text(alloc, &item, "__type");
    field.enumName = Ldtk_EnumNameOf(field.typeName);
    // A missing `__value` is null, and an explicit JSON null also ends up null through
    // parse_field_value.
    if (const JsonValue* value = Json_Get(&item, "__value")) {
      parse_field_value(&field, value, alloc);
    } else {
      field.isNull = true;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

void parse_tiles(const JsonValue* array, std::pmr::vector<LdtkTileInstance>* tiles, int64_t gridSize) {
  if (!array) return;
  tiles->reserve(array->Length());
  // Every tile takes the layer's grid size as its size, whatever its source rectangle is.
  float size = (float)gridSize;
  for (const JsonValue& item : *array) {
    LdtkTileInstance tile;
    tile.px = get_pair(&item, "px");
    tile.src = get_pair(&item, "src");
    tile.size = Vector2{size, size};
    // Bit 0 flips X and bit 1 flips Y; for example f = 3 flips both.
    int64_t flips = get_int(&item, "f", 0);
    tile.flipX = (flips & 1) != 0;
    tile.flipY = (flips & 2) != 0;
    tile.tileId = get_int(&item, "t", 0);
    tile.alpha = get_float(&item, "a", 1);
    tiles->push_back(tile);
  }
}

LdtkEntityInstance parse_entity(const JsonValue* item, const LdtkLevel& level, std::string_view layerIid, Alloc alloc) {
  LdtkEntityInstance e{.tags = ldtk_strings(item, "__tags", alloc),
                       .fields = parse_fields(json_get_arr(item, "fieldInstances"), alloc)};
  e.identifier = get_text(alloc, item, "__identifier");
  e.iid = get_text(alloc, item, "iid");
  e.defUid = get_int(item, "defUid", 0);
  e.size = Vector2{get_float(item, "width", 16), get_float(item, "height", 16)};
  e.px = get_pair(item, "px");
  e.pivot = get_pair(item, "__pivot");
  const JsonValue* grid = key_of(item, "__grid");
  if (grid && grid->kind == JsonKind::Array && grid->Length() >= 2) {
    e.grid = LdtkIntPair{cell_number(&grid->Items()[0]), cell_number(&grid->Items()[1])};
  }
  // Without `__worldX` or `__worldY`, the position is the level's world origin plus `px`; for
  // example worldX 512 and px.x 40 give 552. This is why parse_level sets worldX and worldY before
  // it parses layers.
  e.worldPos = Vector2{get_float(item, "__worldX", (float)level.worldX + e.px.x),
                       get_float(item, "__worldY", (float)level.worldY + e.px.y)};
  e.smartColor = get_color(item, "__smartColor", "#FFFFFF", WHITE);
  if (const JsonValue* tile = key_of(item, "__tile")) e.tile = ldtk_tile_rect(tile);
  e.layerIid = layerIid;
  return e;
}

LdtkLayerInstance parse_layer(LdtkProject* project, const JsonValue* item, const LdtkLevel& level) {
  Alloc alloc = project->allocator;
  LdtkLayerInstance layer{.intGrid = decltype(layer.intGrid)(alloc),
                          .gridTiles = decltype(layer.gridTiles)(alloc),
                          .autoLayerTiles = decltype(layer.autoLayerTiles)(alloc),
                          .entities = decltype(layer.entities)(alloc)};
  layer.identifier = get_text(alloc, item, "__identifier");
  layer.iid = get_text(alloc, item, "iid");
  layer.type = layer_type(key_of(item, "__type"));
  layer.cWid = get_int(item, "__cWid", 0);
  layer.cHei = get_int(item, "__cHei", 0);
  layer.gridSize = get_int(item, "__gridSize", 16);
  layer.opacity = get_float(item, "__opacity", 1);
  layer.visible = get_bool(item, "visible", true);
  layer.offset = Vector2{get_float(item, "__pxTotalOffsetX", 0), get_float(item, "__pxTotalOffsetY", 0)};
  layer.tilesetDefUid = get_int(item, "__tilesetDefUid", -1);
  layer.tilesetRelPath = get_text(alloc, item, "__tilesetRelPath");
  layer.layerDefUid = get_int(item, "layerDefUid", -1);
  // The first definition with the same uid supplies parallax. With no match, the layer keeps the
  // defaults of its type.
  for (const LdtkLayerDef& def : project->layerDefs) {
    if (def.uid == layer.layerDefUid) {
      layer.parallax = def.parallax;
      layer.parallaxScaling = def.parallaxScaling;
      break;
    }
  }
  // The grid holds the cells the file stored, whatever size the layer claims.
  if (const JsonValue* csv = json_get_arr(item, "intGridCsv")) {
    // Because the length can differ from cWid * cHei, Ldtk_CellIndex checks indices against the
    // grid's real size.
    layer.intGrid.reserve(csv->Length());
    for (const JsonValue& cell : *csv) layer.intGrid.push_back(cell_number(&cell));
  }
  parse_tiles(json_get_arr(item, "autoLayerTiles"), &layer.autoLayerTiles, layer.gridSize);
  parse_tiles(json_get_arr(item, "gridTiles"), &layer.gridTiles, layer.gridSize);
  if (const JsonValue* entities = json_get_arr(item, "entityInstances")) {
    layer.entities.reserve(entities->Length());
    for (const JsonValue& e : *entities) layer.entities.push_back(parse_entity(&e, level, layer.iid, alloc));
  }
  return layer;
}

void parse_level(LdtkProject* project, const JsonValue* entry, int64_t w) {
  // Non-object entries are skipped entirely and never appear in the world's level list.
  if (entry->kind != JsonKind::Object) return;
  Alloc alloc = project->allocator;
  const JsonValue* source = entry;
  // `storage` holds the bytes of an external level file for the rest of this function, while
  // `source` is read.
  std::string storage;
  std::string_view externalPath = get_text(alloc, entry, "externalRelPath");
  if (!externalPath.empty()) {
    std::string_view bytes;
    // A missing file is logged and the level is still added, with layers taken from the entry
    // itself if it has any. A file that does not parse also falls back to the entry; a parsed root
    // that is not an object gives the level no layers.
    if (!ldtk_read(project, externalPath, &storage, &bytes)) {
      std::fprintf(stderr, "[LDtk] External level not found: %.*s\n", (int)externalPath.size(), externalPath.data());
    } else if (const JsonValue* root = Json_Parse(bytes, Temp_Allocator())) {
      source = root->kind == JsonKind::Object ? root : nullptr;
    }
  }
  // Fields and all metadata come from the entry in the project file; only `layerInstances` is read
  // from the external file.
  LdtkLevel level{.layers = decltype(level.layers)(alloc),
                  .neighbours = decltype(level.neighbours)(alloc),
                  .fields = parse_fields(json_get_arr(entry, "fieldInstances"), alloc)};
  level.identifier = get_text(alloc, entry, "identifier");
  level.iid = get_text(alloc, entry, "iid");
  level.uid = get_int(entry, "uid", 0);
  level.worldX = get_int(entry, "worldX", 0);
  level.worldY = get_int(entry, "worldY", 0);
  level.worldDepth = get_int(entry, "worldDepth", 0);
  level.world = w;
  level.pxWid = get_int(entry, "pxWid", 256);
  level.pxHei = get_int(entry, "pxHei", 256);
  const JsonValue* bg = key_of(entry, "__bgColor");
  // A non-empty `__bgColor` wins over `bgColor`. The project's default level colour is the
  // fallback, so it must be read before any levels, as parse_project does.
  bool ownBg = bg && bg->kind == JsonKind::String && bg->count > 0;
  level.bgColor = get_color(entry, ownBg ? "__bgColor" : "bgColor", "", project->defaultLevelBgColor);
  level.bgRelPath = get_text(alloc, entry, "bgRelPath");
  level.externalRelPath = externalPath;
  if (const JsonValue* pos = key_of(entry, "__bgPos"); pos && pos->kind == JsonKind::Object) {
    level.bgPos.has = true;
    level.bgPos.topLeft = get_pair(pos, "topLeftPx");
    level.bgPos.scale = get_pair(pos, "scale");
    const JsonValue* crop = json_get_arr(pos, "cropRect");
    // The crop is taken only when the array has at least four items; otherwise it stays at its
    // default.
    if (crop && crop->Length() >= 4) {
      const JsonValue* c = crop->Items();
      level.bgPos.crop = Rectangle{number_to_float(&c[0]), number_to_float(&c[1]), number_to_float(&c[2]),
                                   number_to_float(&c[3])};
    }
  }
  if (const JsonValue* neighbours = json_get_arr(entry, "__neighbours")) {
    for (const JsonValue& n : *neighbours) {
      level.neighbours.push_back(LdtkNeighbour{get_text(alloc, &n, "levelIid"), get_text(alloc, &n, "dir")});
    }
  }
  if (const JsonValue* layers = source ? json_get_arr(source, "layerInstances") : nullptr) {
    level.layers.reserve(layers->Length());
    for (const JsonValue& item : *layers) {
      if (item.kind == JsonKind::Object) level.layers.push_back(parse_layer(project, &item, level));
    }
  }
  // The index is recorded before the push, so it equals the level's position in `levels`.
  // `worlds[w]` must already exist, so callers push the world before they parse its levels.
  project->worlds[(size_t)w].levels.push_back((int64_t)project->levels.size());
  project->levels.push_back(std::move(level));
}

LdtkWorld new_world(LdtkProject* project, const JsonValue* object, std::string_view identifier) {
  Alloc alloc = project->allocator;
  LdtkWorld world{.levels = decltype(world.levels)(alloc)};
  world.identifier = identifier;
  world.layout = project->worldLayout;
  // The world grid defaults to 256 by 256, and the layout is inherited from the project unless the
  // caller overrides it.
  world.gridSize = LdtkIntPair{get_int(object, "worldGridWidth", 256), get_int(object, "worldGridHeight", 256)};
  return world;
}

void parse_project(LdtkProject* project, const JsonValue* root) {
  Alloc alloc = project->allocator;
  const Color black{0, 0, 0, 255};
  project->iid = get_text(alloc, root, "iid");
  project->jsonVersion = get_text(alloc, root, "jsonVersion");
  // The project layout defaults to "Free", and each world can override it.
  project->worldLayout = get_text(alloc, root, "worldLayout", "Free");
  // Both colours fall back to opaque black when their text does not parse.
  project->bgColor = get_color(root, "bgColor", "#40465B", black);
  project->defaultLevelBgColor = get_color(root, "defaultLevelBgColor", "#696A79", black);
  project->externalLevels = get_bool(root, "externalLevels", false);
  if (const JsonValue* defs = key_of(root, "defs"); defs && defs->kind == JsonKind::Object) {
    parse_defs(project, defs);
  }
  const JsonValue* worlds = json_get_arr(root, "worlds");
  if (worlds && worlds->Length() > 0) {
    project->multiWorlds = true;
    for (const JsonValue& item : *worlds) {
      int64_t w = (int64_t)project->worlds.size();
      std::string_view identifier = get_text(alloc, &item, "identifier");
      // A world without a string identifier is named after its index; for example the third world
      // becomes "World_2".
      if (!key_of(&item, "identifier") || key_of(&item, "identifier")->kind != JsonKind::String) {
        char name[32];
        std::snprintf(name, sizeof name, "World_%lld", (long long)w);
        identifier = copy_text_to(alloc, name);
      }
      LdtkWorld world = new_world(project, &item, identifier);
      world.iid = get_text(alloc, &item, "iid");
      world.layout = get_text(alloc, &item, "worldLayout", project->worldLayout);
      project->worlds.push_back(std::move(world));
      if (const JsonValue* levels = json_get_arr(&item, "levels")) {
        for (const JsonValue& entry : *levels) parse_level(project, &entry, w);
      }
    }
  }
  // Root-level levels go into one more world named "World", appended after any worlds from the
  // "worlds" array, so a file that has both keeps both.
  const JsonValue* levels = json_get_arr(root, "levels");
  if (levels && levels->Length() > 0) {
    int64_t w = (int64_t)project->worlds.size();
    LdtkWorld world = new_world(project, root, "World");
    world.iid = get_text(alloc, root, "dummyWorldIid");
    project->worlds.push_back(std::move(world));
    for (const JsonValue& entry : *levels) parse_level(project, &entry, w);
  }
}

}  // namespace

LdtkProject* Ldtk_LoadProjectFromFile(std::string_view path, std::pmr::memory_resource* allocator,
                                      Ldtk_FileReader reader, void* readerData, std::string* error) {
  std::string storage;
  std::string_view bytes;
  bool read = false;
  // The reader gets the path exactly as given, with no base-folder join, and the bytes live as
  // long as the reader keeps them.
  if (reader) {
    read = reader(path, readerData, &bytes);
  } else {
    read = File_ReadAll(std::string(path), &storage);
    bytes = storage;
  }
  if (!read) {
    if (error) *error = "cannot read " + std::string(path);
    return nullptr;
  }
  JsonError syntax;
  // The tree lives in temporary memory. Only a failed parse reports the syntax message; a
  // non-object root gets its own message.
  const JsonValue* root = Json_Parse(bytes, Temp_Allocator(), &syntax);
  if (!root || root->kind != JsonKind::Object) {
    if (error) *error = root ? "the root is not an object" : syntax.message;
    return nullptr;
  }
  // The project is built with placement new inside the caller's allocator. `ownerAllocator` is
  // remembered so that Ldtk_DestroyProject can free it with the same allocator.
  void* memory = allocator->allocate(sizeof(LdtkProject), alignof(LdtkProject));
  auto* project = new (memory) LdtkProject();
  project->ownerAllocator = allocator;
  project->loadId = ++ldtkLoadCounter;
  // The arena reserves 1 MiB up front. On failure, construction is undone in reverse order before
  // returning null.
  if (!Arena_Reserve(&project->memory.arena, 1024 * 1024)) {
    project->~LdtkProject();
    allocator->deallocate(memory, sizeof(LdtkProject), alignof(LdtkProject));
    if (error) *error = "out of memory";
    return nullptr;
  }
  Alloc alloc = project->allocator;
  // `basePath` is the project file's folder. ldtk_read resolves external levels and textures
  // against it, so it and the reader must be set before parse_project.
  project->basePath = copy_text_to(alloc, Path_Dir(path));
  project->reader = reader;
  project->readerData = readerData;
  parse_project(project, root);
  // The path is stored last, once the model has been read.
  project->filePath = copy_text_to(alloc, path);
  return project;
}

void Ldtk_DestroyProject(LdtkProject* project) {
  // Textures are unloaded only while a window exists. Otherwise the handles are left alone and the
  // project's memory is still freed.
  if (IsWindowReady()) {
    for (LdtkTilesetDef& tileset : project->tilesets) {
      if (tileset.textureLoaded) UnloadTexture(tileset.texture);
    }
    for (LdtkLevel& level : project->levels) {
      if (level.bgLoaded) UnloadTexture(level.bgTexture);
    }
  }
  std::pmr::memory_resource* owner = project->ownerAllocator;
  project->~LdtkProject();  // the lists first, then the arena under them
  owner->deallocate(project, sizeof(LdtkProject), alignof(LdtkProject));
}

Texture2D Ldtk_LoadTexture(LdtkProject* project, std::string_view relPath) {
  std::string storage;
  std::string_view bytes;
  if (!ldtk_read(project, relPath, &storage, &bytes)) return Texture2D{};
  // An extension is taken only when the last '.' or '/' is a dot: "tiles/set.png" gives ".png",
  // while "a.b/img" gives no type.
  size_t dot = relPath.find_last_of("./");
  std::string type = dot != std::string_view::npos && relPath[dot] == '.' ? std::string(relPath.substr(dot)) : "";
  // raylib takes the byte count as an int, so larger files give an empty texture instead of a
  // truncated count.
  if (bytes.size() > (size_t)INT32_MAX) return Texture2D{};
  Image image = LoadImageFromMemory(type.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
  if (!image.data) return Texture2D{};
  Texture2D texture = LoadTextureFromImage(image);
  // The GPU texture keeps the pixels, so the CPU image is released at once.
  UnloadImage(image);
  return texture;
}

Color Ldtk_ParseHexColor(std::string_view text, Color fallback) {
  Color color;
  return Color_FromHex(text, &color) ? color : fallback;
}

std::string_view Ldtk_EnumNameOf(std::string_view typeName) {
  // For example "Array<LocalEnum.Dir>" loses "Array<" and the closing '>', then "LocalEnum.",
  // which gives "Dir". Types that are not enums give an empty name.
  if (typeName.starts_with("Array<") && typeName.ends_with(">")) typeName = typeName.substr(6, typeName.size() - 7);
  if (typeName.starts_with("LocalEnum.")) return typeName.substr(10);
  if (typeName.starts_with("ExternEnum.")) return typeName.substr(11);
  return {};
}

int64_t Ldtk_CellCount(const LdtkLayerInstance* layer) {
  int64_t count = 0;
  // The result is -1 for a null layer, a negative size or a product that overflows. For example
  // cWid 3 and cHei 4 give 12.
  if (!layer || layer->cWid < 0 || layer->cHei < 0 || __builtin_mul_overflow(layer->cWid, layer->cHei, &count)) {
    return -1;
  }
  return count;
}

bool Ldtk_CellIndex(const LdtkLayerInstance* layer, int64_t cx, int64_t cy, size_t* index) {
  // The index is row-major, cy * cWid + cx; for example cWid 10 and cell (3, 2) give 23. It is
  // also checked against the stored grid, which can be shorter than the layer's claimed size.
  if (!layer || cx < 0 || cy < 0 || cx >= layer->cWid || cy >= layer->cHei) return false;
  int64_t at = 0;
  if (__builtin_mul_overflow(cy, layer->cWid, &at) || __builtin_add_overflow(at, cx, &at)) return false;
  if ((uint64_t)at >= layer->intGrid.size()) return false;
  *index = (size_t)at;
  return true;
}
