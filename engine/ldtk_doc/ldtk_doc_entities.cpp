/*
 * Reads and edits the entity instance nodes held in a document's layers. Geometry comes from "px",
 * "width", "height" and "__pivot". Every position change goes through Ldtk_Doc_MoveEntity, which
 * rewrites "px", refreshes the derived "__grid" and world keys through ldtk_entity_cached, and
 * marks the level dirty. The smart keys "__smartColor" and "__tile" are rebuilt from the entity
 * definition and its field instances, either one entity at a time or with an Ldtk_EntitySmartDefs
 * cache reused across many entities. Ldtk_Doc_RefAllowed checks an EntityRef target against the
 * field definition's rules in a fixed order.
 */
#include "engine/ldtk_doc/ldtk_doc_entities.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// The first two numbers of an array key, truncated; false without them.
bool entities_pair(const LdtkJson* object, std::string_view key, int64_t out[2]) {
  const std::span<LdtkJson* const> pair = LdtkJson_Arr(object, key);
  // A short array or a non-number item leaves `out` untouched, so callers reset it themselves on
  // false. A value such as 12.7 is truncated to 12.
  if (pair.size() < 2 || pair[0]->kind != LdtkJson_Kind::Number || pair[1]->kind != LdtkJson_Kind::Number) return false;
  out[0] = (int64_t)pair[0]->number;
  out[1] = (int64_t)pair[1]->number;
  return true;
}

// Fills the pivot fractions from "__pivot", defaulting to (0, 0), the top-left corner. A
// non-number item counts as 0 while the other item is kept.
void entities_pivot(const LdtkJson* entity, double out[2]) {
  out[0] = out[1] = 0;
  const std::span<LdtkJson* const> pivot = LdtkJson_Arr(entity, "__pivot");
  if (pivot.size() < 2) return;
  for (int i = 0; i < 2; ++i) out[i] = pivot[(size_t)i]->kind == LdtkJson_Kind::Number ? pivot[(size_t)i]->number : 0;
}

// Builds a fresh two-integer array node in the given allocator; it is used for both "px" and
// "__grid".
LdtkJson* entities_int_pair(int64_t a, int64_t b, std::pmr::memory_resource* allocator) {
  LdtkJson* pair = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  pair->items.push_back(LdtkJson_NewInt(a, allocator), pair->allocator);
  pair->items.push_back(LdtkJson_NewInt(b, allocator), pair->allocator);
  return pair;
}

// A missing "defUid" is looked up as -1.
const Ldtk_EntityDefCache* entities_def(const Ldtk_Doc* doc, const LdtkJson* entity) {
  return Ldtk_Doc_EntityDef(doc, ldtk_int(entity, "defUid", -1));
}

// Every edit flags its level dirty as well as the whole document. The level index is not
// range-checked here.
void entities_mark(Ldtk_Doc* doc, int64_t level) {
  doc->levels[(size_t)level].dirty = true;
  Ldtk_Doc_Mark(doc);
}

// `format` must take the name as a precision-and-pointer pair ("%.*s") because name need not be
// NUL-terminated. The result is cut at 511 chars and copied into the temp allocator, so the
// returned view does not point at the stack buffer.
std::string_view entities_format(const char* format, std::string_view name) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), format, (int)name.size(), name.data());
  return LdtkJson_CopyText(buffer, Temp_Allocator());
}

}  // namespace

// Subtracts the pivot's share of the size from "px". For example, px (32, 48) with size 16 x 24
// and pivot (0.5, 1) gives x = 32 - 8 = 24 and y = 48 - 24 = 24. A missing size reads as 16 and a
// missing px as (0, 0). A null or non-object node yields the default 16 x 16 rect at the origin.
Ldtk_EntityRect Ldtk_Doc_EntityRect(const LdtkJson* entity) {
  if (!entity || entity->kind != LdtkJson_Kind::Object) return {};
  const int64_t w = ldtk_int(entity, "width", 16), h = ldtk_int(entity, "height", 16);
  int64_t px[2] = {0, 0};
  if (!entities_pair(entity, "px", px)) px[0] = px[1] = 0;
  double pivot[2];
  entities_pivot(entity, pivot);
  return {px[0] - (int64_t)((double)w * pivot[0]), px[1] - (int64_t)((double)h * pivot[1]), w, h};
}

void ldtk_entity_cached(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity) {
  const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
  if (px.size() < 2) return;
  const int64_t x = px[0]->kind == LdtkJson_Kind::Number ? (int64_t)px[0]->number : 0;
  const int64_t y = px[1]->kind == LdtkJson_Kind::Number ? (int64_t)px[1]->number : 0;
  const int64_t defIndex = doc->levels[(size_t)level].layers[(size_t)layer].defIndex;
  // The cell size comes from the layer's definition; an out-of-range definition index falls back
  // to 16.
  int64_t g = defIndex >= 0 && (size_t)defIndex < doc->layerDefs.size() ? doc->layerDefs[(size_t)defIndex].gridSize : 16;
  if (g <= 0) g = 1;  // a layer without a usable grid counts in pixels
  std::pmr::memory_resource* allocator = &doc->allocator;
  // For example, px (35, 20) on a 16 grid gives __grid (2, 1). The division truncates toward zero,
  // so px -5 gives 0, not -1.
  LdtkJson_Set(entity, "__grid", entities_int_pair(x / g, y / g, allocator), allocator);
  // In a linear layout the world keys are rewritten only if the entity already has "__worldX".
  // Every other layout always gets them, as level position plus px.
  if (LdtkJson_Index(entity, "__worldX") < 0 && ldtk_linear_layout(doc, level)) return;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
  LdtkJson_SetInt(entity, "__worldX", pos.x + x, allocator);
  LdtkJson_SetInt(entity, "__worldY", pos.y + y, allocator);
}

void Ldtk_Doc_MoveEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity, int64_t x, int64_t y) {
  // "px" is replaced first because ldtk_entity_cached reads it back to derive the cached keys.
  LdtkJson_Set(entity, "px", entities_int_pair(x, y, &doc->allocator), &doc->allocator);
  ldtk_entity_cached(doc, level, layer, entity);
  entities_mark(doc, level);
}

void Ldtk_Doc_ResizeEntityAround(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity, int64_t width,
                                 int64_t height, int64_t handleX, int64_t handleY) {
  double pivot[2];
  entities_pivot(entity, pivot);
  // The old size and px are read before the new size is written, because the offsets below need
  // both.
  const int64_t w = ldtk_int(entity, "width", 16), h = ldtk_int(entity, "height", 16);
  int64_t px[2] = {0, 0};
  if (!entities_pair(entity, "px", px)) px[0] = px[1] = 0;
  width = std::max<int64_t>(width, 1);
  height = std::max<int64_t>(height, 1);
  LdtkJson_SetInt(entity, "width", width, &doc->allocator);
  LdtkJson_SetInt(entity, "height", height, &doc->allocator);
  // Only a pivot of exactly 0 or 1 on an axis can shift px; a centred pivot (0.5) keeps px fixed.
  // With pivot x 1, growing width from 16 to 24 with handleX > 0 moves px right by 8, so the
  // right-edge pivot follows the dragged edge. With pivot x 0 and handleX < 0, the same change
  // moves px left by 8.
  const int64_t x = px[0] + (pivot[0] == 1 && handleX > 0 ? width - w : 0) + (pivot[0] == 0 && handleX < 0 ? w - width : 0);
  const int64_t y = px[1] + (pivot[1] == 1 && handleY > 0 ? height - h : 0) + (pivot[1] == 0 && handleY < 0 ? h - height : 0);
  Ldtk_Doc_MoveEntity(doc, level, layer, entity, x, y);
}

// Nodes are compared by pointer, so only the very node passed is removed, and only its first
// occurrence. The level is marked only when something was erased.
void Ldtk_Doc_RemoveEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, LdtkJson* entity) {
  LdtkJson* list = LdtkJson_Get(doc->levels[(size_t)level].layers[(size_t)layer].instance, "entityInstances");
  if (!list || list->kind != LdtkJson_Kind::Array) return;
  const auto at = std::find(list->items.begin(), list->items.end(), entity);
  if (at == list->items.end()) return;
  list->items.erase(at);
  entities_mark(doc, level);
}

LdtkJson* Ldtk_Doc_EntityAt(const Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y) {
  const LdtkJson* list = LdtkJson_Get(doc->levels[(size_t)level].layers[(size_t)layer].instance, "entityInstances");
  if (!list || list->kind != LdtkJson_Kind::Array) return nullptr;
  // Walks from the end, so an entity later in the list, drawn over earlier ones, wins where they
  // overlap.
  for (size_t i = list->items.size(); i-- > 0;) {
    LdtkJson* entity = list->items[i];
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity);
    // The test is half-open: a 16-wide rect at x 0 covers x 0 to 15.
    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) continue;
    const Ldtk_EntityDefCache* def = entities_def(doc, entity);
    if (!def || !ldtk_bool(def->json, "hollow", false)) return entity;
    // Hollow entities are hit only within a band along their edges. The band is the shorter side
    // divided by 8, and any band under 4 becomes 3. A 16 x 16 rect gives 2, raised to 3; a 64 x 40
    // rect gives 5. A point deeper inside is skipped, so an entity underneath can take it.
    int64_t band = std::min(r.w, r.h) / 8;
    if (band < 4) band = 3;
    if (x >= r.x + r.w - band || x < r.x + band || y < r.y + band || y >= r.y + r.h - band) return entity;
  }
  return nullptr;
}

Ldtk_EntityFound Ldtk_Doc_FindEntity(const Ldtk_Doc* doc, std::string_view iid) {
  // Scans levels, then layers, then entities in order and returns the first match. An empty iid
  // never matches.
  if (iid.empty()) return {};
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    const Ldtk_DocLevel& level = doc->levels[l];
    for (size_t u = 0; u < level.layers.size(); ++u) {
      for (LdtkJson* entity : LdtkJson_Arr(level.layers[u].instance, "entityInstances")) {
        const LdtkJson* own = LdtkJson_Get(entity, "iid");
        if (own && own->kind == LdtkJson_Kind::String && own->text == iid) return {true, (int64_t)l, (int64_t)u, entity};
      }
    }
  }
  return {};
}

namespace {

// The definition's tile, when it has one.
const LdtkJson* entities_def_tile(const Ldtk_EntityDefCache* def) {
  // Only an object "tileRect" counts as a tile; null or any other kind means none.
  const LdtkJson* rect = LdtkJson_Get(def->json, "tileRect");
  return rect && rect->kind == LdtkJson_Kind::Object ? rect : nullptr;
}

void entities_color_text(Color color, char out[8]) {
  // Writes "#RRGGBB" plus the terminator, exactly the 8 bytes of `out`.
  std::snprintf(out, 8, "#%02X%02X%02X", color.r, color.g, color.b);
}

// Stores the smart keys: `tile` (a node of its own), else a copy of
// `defTile`, else null.
void entities_store_smart(Ldtk_Doc* doc, LdtkJson* entity, const char* color, LdtkJson* tile, const LdtkJson* defTile) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  // The definition's tile is cloned so that each entity owns its own "__tile" node.
  if (!tile && defTile) tile = LdtkJson_Clone(defTile, allocator);
  if (tile) {
    LdtkJson_Set(entity, "__tile", tile, allocator);
  } else {
    LdtkJson_SetNull(entity, "__tile", allocator);  // keeps a null already there
  }
  LdtkJson_SetStr(entity, "__smartColor", color, allocator);
}

}  // namespace

// Fields are read in order. The first field that yields a smart tile keeps it. Each
// useForSmartColor field with a non-null first value overrides the colour, so the last such field
// wins. When no field applies, the definition's colour and tile stay.
void Ldtk_Doc_EntitySmart(Ldtk_Doc* doc, LdtkJson* entity) {
  const Ldtk_EntityDefCache* def = entities_def(doc, entity);
  if (!def) return;
  Color color = def->color;
  LdtkJson* tile = nullptr;
  for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
    const LdtkJson* fieldDef = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
    if (!fieldDef) continue;
    if (!tile) tile = Ldtk_Doc_FieldSmartTile(doc, field);
    if (!ldtk_bool(fieldDef, "useForSmartColor", false)) continue;
    const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, 0);
    if (value.null) continue;
    const Ldtk_FieldKind kind = Ldtk_FieldKindOf(fieldDef);
    if (kind == Ldtk_FieldKind::Enum) {
      const LdtkJson* enumDef = Ldtk_Doc_EnumDef(doc, Ldtk_FieldEnumUid(fieldDef));
      for (const LdtkJson* option : LdtkJson_Arr(enumDef, "values")) {
        const LdtkJson* id = LdtkJson_Get(option, "id");
        if (!id || id->kind != LdtkJson_Kind::String || id->text != value.text) continue;
        // Enum colours are packed as 0xRRGGBB: 0xFF8800 gives r 255, g 136, b 0, fully opaque. A
        // missing "color" gives black. An id with no matching option leaves the colour unchanged.
        const int64_t rgb = ldtk_int(option, "color", 0);
        color = Color{(unsigned char)((rgb >> 16) & 0xFF), (unsigned char)((rgb >> 8) & 0xFF), (unsigned char)(rgb & 0xFF), 255};
        break;
      }
    } else if (kind == Ldtk_FieldKind::Color) {
      color = Ldtk_ParseHexColor(value.text, color);
    }
  }
  char text[8];
  entities_color_text(color, text);
  entities_store_smart(doc, entity, text, tile, entities_def_tile(def));
}

Ldtk_EntitySmartDefs Ldtk_Doc_EntitySmartDefs(const Ldtk_Doc* doc) {
  // The first definition of a uid is the one that counts, as
  // Ldtk_Doc_FieldDef finds it.
  Ldtk_EntitySmartDefs out;
  std::vector<int64_t> seen;
  auto take = [&](std::span<LdtkJson* const> list) {
    for (const LdtkJson* field : list) {
      const LdtkJson* uid = LdtkJson_Get(field, "uid");
      if (!uid || uid->kind != LdtkJson_Kind::Number) continue;
      const int64_t id = ldtk_int(field, "uid", 0);
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      // A field matters if it can colour the entity, or if it is shown as the entity's tile (the
      // "EntityTile" display mode).
      if (ldtk_bool(field, "useForSmartColor", false) || ldtk_text(field, "editorDisplayMode") == "EntityTile") {
        out.fieldUids.push_back(id);
      }
    }
  };
  // Level field definitions are scanned before the entity ones, so when a uid is duplicated, the
  // level field's flags decide.
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  take(LdtkJson_Arr(defs, "levelFields"));
  for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) take(LdtkJson_Arr(entity, "fieldDefs"));
  return out;
}

void Ldtk_Doc_EntitySmartWith(Ldtk_Doc* doc, LdtkJson* entity, Ldtk_EntitySmartDefs* defs) {
  const Ldtk_EntityDefCache* def = entities_def(doc, entity);
  if (!def) return;
  for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
    const int64_t uid = ldtk_int(field, "defUid", -1);
    // Any field instance whose definition is listed in fieldUids sends the entity down the full
    // Ldtk_Doc_EntitySmart path.
    if (std::find(defs->fieldUids.begin(), defs->fieldUids.end(), uid) != defs->fieldUids.end()) {
      Ldtk_Doc_EntitySmart(doc, entity);
      return;
    }
  }
  // No field colours the entity or gives it a tile: the definition's keys.
  if (defs->entityDef != def) {
    defs->entityDef = def;
    entities_color_text(def->color, defs->color);
    defs->tile = entities_def_tile(def);
  }
  entities_store_smart(doc, entity, defs->color, nullptr, defs->tile);
}

Ldtk_RefCheck Ldtk_Doc_RefAllowed(const Ldtk_Doc* doc, const LdtkJson* fieldDef, const LdtkJson* source,
                                  int64_t sourceLevel, const LdtkJson* target, int64_t targetLevel) {
  // Checks run in order: self-reference, then the level rule, then the allowedRefs mode (default
  // "OnlySame"). The first failure's reason is returned, and modes not handled below allow any
  // target.
  if (target == source) return {false, "an entity can't point at itself"};
  const LdtkJson* outOfLevel = LdtkJson_Get(fieldDef, "allowOutOfLevelRef");
  // Only an explicit false blocks cross-level targets; a missing or non-bool key allows them.
  if (outOfLevel && outOfLevel->kind == LdtkJson_Kind::Bool && !outOfLevel->boolean && sourceLevel != targetLevel) {
    return {false, "only entities of the same level"};
  }
  const std::string_view mode = ldtk_text(fieldDef, "allowedRefs", "OnlySame");
  if (mode == "OnlySpecificEntity") {
    // The default of -2 for the wanted uid and -1 for the target's "defUid" keep two missing
    // values from matching. The same pairing guards the OnlySame check.
    const int64_t uid = ldtk_int(fieldDef, "allowedRefsEntityUid", -2);
    if (ldtk_int(target, "defUid", -1) == uid) return {};
    const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, uid);
    // "?" stands in the message when the wanted definition is unknown.
    return {false, entities_format("only %.*s entities", def ? def->identifier : std::string_view("?"))};
  }
  if (mode == "OnlySame") {
    if (ldtk_int(target, "defUid", -1) == ldtk_int(source, "defUid", -2)) return {};
    return {false, entities_format("only %.*s entities", ldtk_text(source, "__identifier"))};
  }
  if (mode == "OnlyTags") {
    const std::span<LdtkJson* const> allowed = LdtkJson_Arr(fieldDef, "allowedRefTags");
    // An empty tag list allows every target; otherwise a single shared string tag is enough.
    if (allowed.empty()) return {};
    for (const LdtkJson* tag : allowed) {
      if (tag->kind != LdtkJson_Kind::String) continue;
      for (const LdtkJson* own : LdtkJson_Arr(target, "__tags")) {
        if (own->kind == LdtkJson_Kind::String && own->text == tag->text) return {};
      }
    }
    return {false, "only entities with the allowed tags"};
  }
  return {};
}
