/*
 * Edits the document's enum definitions and carries each change into everything that names an enum
 * or one of its values: the field definitions whose "type" refers to the enum, their instances
 * (found through the document's field index), tileset enum tags and layer rule-group biome
 * requirements. Ldtk_Doc_EnumDef is the lookup that most edits start from; it searches local enums
 * before external ones. Edits that rewrite instances read doc->changes before they start and pass
 * that count to ldtk_field_index_keep after marking. Several also refresh the definition caches
 * and mark every level dirty through full_mark. Nothing here records undo.
 */
#include "engine/ldtk_doc/ldtk_doc_enums.h"

#include "engine/ldtk_doc/ldtk_doc.h"

LdtkJson* Ldtk_Doc_EnumDef(const Ldtk_Doc* doc, int64_t uid) {
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  for (const char* key : {"enums", "externalEnums"}) {
    for (LdtkJson* def : LdtkJson_Arr(defs, key)) {
      const LdtkJson* id = LdtkJson_Get(def, "uid");
      // The "uid" key must be present and numeric, so a definition without one never matches, even
      // a lookup for 0 (ldtk_int's fallback).
      if (id && id->kind == LdtkJson_Kind::Number && ldtk_int(def, "uid", 0) == uid) return def;
    }
  }
  return nullptr;
}

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_field_index.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// A uid where a missing one reads as 0.
int64_t uid0(const LdtkJson* object) { return ldtk_int(object, "uid", 0); }

// Returns nil when "values" is missing or is not an array; an empty array is returned as it is.
LdtkJson* enum_values(LdtkJson* e) {
  LdtkJson* values = LdtkJson_Get(e, "values");
  return values && values->kind == LdtkJson_Kind::Array ? values : nullptr;
}

// Returns the value whose string "id" equals `id`, with its position in "values", or {nil, -1}
// when there is no such value or no values array. Move and remove use the position.
std::pair<LdtkJson*, int64_t> enum_value(LdtkJson* e, std::string_view id) {
  LdtkJson* values = enum_values(e);
  if (!values) return {nullptr, -1};
  for (size_t i = 0; i < values->items.size(); ++i) {
    const LdtkJson* v = LdtkJson_Get(values->items[i], "id");
    if (v && v->kind == LdtkJson_Kind::String && v->text == id) return {values->items[i], (int64_t)i};
  }
  return {nullptr, -1};
}

// Level field definitions come first, then each entity's "fieldDefs" in order. Types that name no
// enum give a negative uid from Ldtk_FieldTypeEnumUid, and the enumUid >= 0 test means a negative
// enumUid collects nothing.
std::vector<LdtkJson*> enum_field_defs(const Ldtk_Doc* doc, int64_t enumUid) {
  std::vector<LdtkJson*> out;
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  auto take = [&](std::span<LdtkJson* const> list) {
    for (LdtkJson* def : list) {
      if (Ldtk_FieldTypeEnumUid(ldtk_text(def, "type")) == enumUid && enumUid >= 0) out.push_back(def);
    }
  };
  take(LdtkJson_Arr(defs, "levelFields"));
  for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) take(LdtkJson_Arr(entity, "fieldDefs"));
  return out;
}

// The instances of a field definition, from the document's index; none for
// a definition without a uid.
std::span<const Ldtk_FieldSite> def_sites(const Ldtk_Doc* doc, const LdtkJson* def) {
  const int64_t uid = ldtk_uid_of(def);
  if (uid < 0) return {};
  return ldtk_field_sites(doc, uid);
}

// A null or absent "externalRelPath" reads as empty text, so the enum counts as local.
bool external_enum(const LdtkJson* e) { return !ldtk_text(e, "externalRelPath").empty(); }

// Used after changes whose effect (types, colours, icons) can show up in field instances in any
// level, so every level is redrawn rather than only the ones that were touched.
void full_mark(Ldtk_Doc* doc) {
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = true;
  Ldtk_Doc_Mark(doc);
}


bool has_value_id(LdtkJson* e, std::string_view id) { return enum_value(e, id).first != nullptr; }

// A value id not yet in the enum: the id, else its stem numbered on.
std::string free_value_id(LdtkJson* e, std::string_view id) {
  if (!has_value_id(e, id)) return std::string(id);
  return ldtk_number_on(id, [&](std::string_view candidate) { return has_value_id(e, candidate); });
}

}  // namespace

LdtkJson* enums_arr(Ldtk_Doc* doc, bool external) { return defs_arr(doc, external ? "externalEnums" : "enums"); }

// Scans every stored editor value of every instance of the enum's field definitions. A string_view
// with null data (the default one, passed by Ldtk_Doc_EnumUsed) matches any value that is not
// null. An empty but non-null `id` matches only empty texts.
bool Ldtk_Doc_EnumValueUsed(const Ldtk_Doc* doc, int64_t enumUid, std::string_view id) {
  for (const LdtkJson* def : enum_field_defs(doc, enumUid)) {
    for (const Ldtk_FieldSite& site : def_sites(doc, def)) {
      for (const LdtkJson* entry : LdtkJson_Arr(site.field, "realEditorValues")) {
        const Ldtk_FieldRaw raw = fraw_of(entry);
        if (!raw.missing && !raw.null && (id.data() == nullptr || raw.text == id)) return true;
      }
    }
  }
  return false;
}

bool Ldtk_Doc_EnumUsed(const Ldtk_Doc* doc, int64_t enumUid) {
  return Ldtk_Doc_EnumValueUsed(doc, enumUid, std::string_view());
}

std::string_view Ldtk_Doc_UniqueEnumName(const Ldtk_Doc* doc, std::string_view name, int64_t exceptUid,
                                         std::pmr::memory_resource* allocator) {
  const std::string_view clean = Ldtk_Doc_CleanIdentifier(doc, name, allocator);
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // Checks both enum lists. exceptUid lets an enum that is being renamed keep its own name. An
  // enum without an "identifier" key never counts as holding a name.
  auto taken = [&](std::string_view candidate) {
    for (const char* key : {"enums", "externalEnums"}) {
      for (const LdtkJson* e : LdtkJson_Arr(defs, key)) {
        if (uid0(e) != exceptUid && ldtk_text(e, "identifier") == candidate && LdtkJson_Get(e, "identifier")) return true;
      }
    }
    return false;
  };
  // A free cleaned name is returned as it is. Otherwise ldtk_number_on tries numbered forms
  // against `taken`, and the winner is copied into `allocator` so the returned view outlives the
  // temporary string.
  if (!taken(clean)) return clean;
  return LdtkJson_CopyText(ldtk_number_on(clean, taken), allocator);
}

// The new enum goes at the end of the local list, with no values and no tags. Only Ldtk_Doc_Mark
// runs afterwards; the definition caches are not refreshed here.
int64_t Ldtk_Doc_AddEnum(Ldtk_Doc* doc) {
  std::pmr::memory_resource* a = &doc->allocator;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson* e = LdtkJson_New(LdtkJson_Kind::Object, a);
  // Unique among local and external enums, so that a later sync of an
  // external file never meets a local enum of the same name.
  jadd(e, "identifier", jstr(Ldtk_Doc_UniqueEnumName(doc, "Enum", -1, a), a), a);
  jadd(e, "uid", LdtkJson_NewInt(uid, a), a);
  jadd(e, "values", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  jadd(e, "iconTilesetUid", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(e, "externalRelPath", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(e, "externalFileChecksum", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(e, "tags", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  LdtkJson* list = defs_arr(doc, "enums");
  list->items.push_back(e, list->allocator);
  Ldtk_Doc_Mark(doc);
  return uid;
}

// Returns false for an unknown enum or when the cleaned name is already a value id. The name is
// not numbered on.
bool Ldtk_Doc_AddEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view name) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  if (!e) return false;
  std::pmr::memory_resource* a = &doc->allocator;
  const std::string_view id = Ldtk_Doc_CleanIdentifier(doc, name, a);
  if (has_value_id(e, id)) return false;
  LdtkJson* values = enum_values(e);
  // A missing or non-array "values" is replaced with a fresh array before the append.
  if (!values) {
    values = LdtkJson_New(LdtkJson_Kind::Array, a);
    LdtkJson_Set(e, "values", values, a);
  }
  // Picks the first palette entry whose packed 0xRRGGBB is not already used by a value. For
  // example, r=0x12, g=0x34, b=0x56 packs to 0x123456. When every entry is taken, the colour stays
  // 0.
  int64_t color = 0;
  for (std::string_view hex : LDTK_PALETTE) {
    const Color c = Ldtk_ParseHexColor(hex, BLACK);
    const int64_t rgb = ((int64_t)c.r << 16) | ((int64_t)c.g << 8) | c.b;
    bool used = false;
    for (const LdtkJson* value : values->items) used = used || ldtk_int(value, "color", 0) == rgb;
    if (!used) {
      color = rgb;
      break;
    }
  }
  LdtkJson* value = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(value, "id", jstr(id, a), a);
  jadd(value, "tileRect", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(value, "color", LdtkJson_NewInt(color, a), a);
  values->items.push_back(value, values->allocator);
  Ldtk_Doc_Mark(doc);
  return true;
}

// Each tag is trimmed of spaces, tabs, CR and LF at both ends, so "  boss \n" becomes "boss".
// Blank tags are dropped and duplicates are kept. The whole "tags" list is replaced.
void Ldtk_Doc_SetEnumTags(Ldtk_Doc* doc, int64_t enumUid, std::span<const std::string_view> tags) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  if (!e) return;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, a);
  for (std::string_view tag : tags) {
    const size_t from = tag.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) continue;
    list->items.push_back(jstr(tag.substr(from, tag.find_last_not_of(" \t\r\n") - from + 1), a), a);
  }
  LdtkJson_Set(e, "tags", list, a);
  Ldtk_Doc_Mark(doc);
}

// Rebuilds every instance of the enum's field definitions so that their derived display nodes
// follow the new icons. `before` is read first, so the index gets the change count from before the
// whole batch.
void ldtk_enum_tiles_changed(Ldtk_Doc* doc, int64_t enumUid) {
  const int64_t before = doc->changes;
  for (const LdtkJson* def : enum_field_defs(doc, enumUid)) {
    for (const Ldtk_FieldSite& site : def_sites(doc, def)) Ldtk_Doc_FieldRebuild(doc, site.field);
  }
  Ldtk_Doc_RefreshDefs(doc);
  full_mark(doc);
  ldtk_field_index_keep(doc, before);
}

void Ldtk_Doc_SetEnumIconTileset(Ldtk_Doc* doc, int64_t enumUid, int64_t tilesetUid) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  if (!e) return;
  // A negative uid clears the icon tileset. A different uid replaces it, and an equal one is left
  // alone.
  if (tilesetUid < 0) {
    ldtk_set_null_if(doc, e, "iconTilesetUid");
  } else if (ldtk_uid_of(e, "iconTilesetUid") != tilesetUid) {
    LdtkJson_SetInt(e, "iconTilesetUid", tilesetUid, &doc->allocator);
  }
  // Every value's tile rect is cleared, even when the tileset did not change, because a rect is
  // built for one tileset.
  if (LdtkJson* values = enum_values(e)) {
    for (LdtkJson* value : values->items) ldtk_set_null_if(doc, value, "tileRect");
  }
  ldtk_enum_tiles_changed(doc, enumUid);
}

void Ldtk_Doc_SetEnumValueColor(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t color) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  if (!e) return;
  // The colour is written only when it differs. An unknown id still refreshes the caches and marks
  // every level.
  if (LdtkJson* value = enum_value(e, id).first; value && ldtk_int(value, "color", -1) != color) {
    LdtkJson_SetInt(value, "color", color, &doc->allocator);
  }
  Ldtk_Doc_RefreshDefs(doc);
  full_mark(doc);
}

void Ldtk_Doc_SetEnumValueTile(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t tilesetUid, int64_t x,
                               int64_t y, int64_t w, int64_t h) {
  LdtkJson* value = enum_value(Ldtk_Doc_EnumDef(doc, enumUid), id).first;
  if (!value) return;
  std::pmr::memory_resource* a = &doc->allocator;
  // A negative tileset uid clears the value's rect; any other uid replaces it with a new rect.
  if (tilesetUid < 0) {
    ldtk_set_null_if(doc, value, "tileRect");
  } else {
    LdtkJson* rect = ldtk_tile_rect(tilesetUid, x, y, w, h, a);
    LdtkJson_Set(value, "tileRect", rect, a);
  }
  ldtk_enum_tiles_changed(doc, enumUid);
}

// Wraps the single uid in a one-element span.
void ldtk_enum_types_changed(Ldtk_Doc* doc, int64_t enumUid) { ldtk_enum_types_changed(doc, std::span(&enumUid, 1)); }

void ldtk_enum_types_changed(Ldtk_Doc* doc, std::span<const int64_t> enumUids) {
  // One walk over the enums, the field definitions and the field instances,
  // whatever the number of enums.
  absl::flat_hash_set<int64_t> wanted(enumUids.begin(), enumUids.end());
  absl::flat_hash_map<int64_t, std::string> typeOf;
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  for (const char* key : {"enums", "externalEnums"}) {
    for (const LdtkJson* e : LdtkJson_Arr(defs, key)) {
      const LdtkJson* id = LdtkJson_Get(e, "uid");
      if (!id || id->kind != LdtkJson_Kind::Number) continue;
      const int64_t uid = ldtk_int(e, "uid", 0);
      // Skips uids that were not asked for and uids already seen, so when two definitions share a
      // uid, the first one found (local before external) decides the type text.
      if (!wanted.contains(uid) || typeOf.contains(uid)) continue;
      // For example, a local enum "Items" gives "LocalEnum.Items".
      typeOf[uid] = std::string(external_enum(e) ? "ExternEnum" : "LocalEnum") + "." + std::string(ldtk_text(e, "identifier"));
    }
  }
  // When none of the requested enums exists, nothing is written or marked.
  if (typeOf.empty()) return;
  absl::flat_hash_map<int64_t, std::string> typeOfDef;
  auto take = [&](std::span<LdtkJson* const> list) {
    for (LdtkJson* def : list) {
      const int64_t enumUid = Ldtk_FieldTypeEnumUid(ldtk_text(def, "type"));
      const auto found = enumUid >= 0 ? typeOf.find(enumUid) : typeOf.end();
      if (found == typeOf.end()) continue;
      std::string text = found->second;
      // An array field gets the wrapped form, for example "Array<LocalEnum.Items>".
      if (ldtk_bool(def, "isArray", false)) text = "Array<" + text + ">";
      LdtkJson_SetStr(def, "__type", text, &doc->allocator);
      const int64_t defUid = ldtk_uid_of(def);
      // A definition without a uid still gets its own "__type" updated, but its instances cannot
      // be reached through the index.
      if (defUid >= 0) typeOfDef[defUid] = std::move(text);
    }
  };
  take(LdtkJson_Arr(defs, "levelFields"));
  for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) take(LdtkJson_Arr(entity, "fieldDefs"));
  const int64_t before = doc->changes;
  // Instances found in the index by definition uid get the same "__type" text as their definition.
  for (const auto& [defUid, text] : typeOfDef) {
    for (const Ldtk_FieldSite& site : ldtk_field_sites(doc, defUid)) LdtkJson_SetStr(site.field, "__type", text, &doc->allocator);
  }
  full_mark(doc);
  ldtk_field_index_keep(doc, before);
}

void ldtk_biome_values(Ldtk_Doc* doc, int64_t enumUid, std::string_view oldId, std::string_view newId) {
  for (const LdtkJson* layer : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "layers")) {
    const LdtkJson* field = Ldtk_Doc_FieldDef(doc, ldtk_uid_of(layer, "biomeFieldUid"));
    // Skips layers with no biome field, layers whose biome field is of another enum, and every
    // layer when enumUid is negative.
    if (!field || enumUid < 0 || Ldtk_FieldTypeEnumUid(ldtk_text(field, "type")) != enumUid) continue;
    for (const LdtkJson* group : LdtkJson_Arr(layer, "autoRuleGroups")) {
      LdtkJson* values = LdtkJson_Get(group, "requiredBiomeValues");
      if (!values || values->kind != LdtkJson_Kind::Array) continue;
      // Walks backwards so that an erase does not shift entries that have not been visited yet.
      for (size_t i = values->items.size(); i-- > 0;) {
        const LdtkJson* v = values->items[i];
        if (v->kind != LdtkJson_Kind::String || v->text != oldId) continue;
        // An empty newId removes the requirement; Ldtk_Doc_RemoveEnumValue passes "". Otherwise a
        // new string node replaces the old one.
        if (newId.empty()) {
          values->items.erase(values->items.begin() + i);
        } else {
          values->items[i] = jstr(newId, &doc->allocator);
        }
      }
    }
  }
}

namespace {

// Renames one stored enum value where it stands: the entry's parameter and
// the matching "__value" text (`id` is text kept in the document's arena), the same nodes a full rebuild of the instance
// writes (the value's icon tile does not change with its name). False when
// the instance is not in that shape; the caller then stores the value anew.
bool rename_in_place(LdtkJson* field, LdtkJson* entry, size_t index, bool isArray, std::string_view old,
                     std::string_view id) {
  LdtkJson* params = LdtkJson_Get(entry, "params");
  // The entry's first parameter must be a string equal to `old`; otherwise the caller falls back
  // to a full store.
  if (!params || params->kind != LdtkJson_Kind::Array || params->items.empty()) return false;
  LdtkJson* param = params->items[0];
  if (param->kind != LdtkJson_Kind::String || param->text != old) return false;
  const int64_t at = LdtkJson_Index(field, "__value");
  if (at < 0) return false;
  LdtkJson* value = field->items[(size_t)at];
  LdtkJson** shown = nullptr;
  if (isArray) {
    // For an array field, the entry's position picks the matching element of "__value"; a shorter
    // array means the shape is wrong.
    if (value->kind != LdtkJson_Kind::Array || index >= value->items.size()) return false;
    shown = &value->items[index];
  } else {
    shown = &field->items[(size_t)at];
  }
  // Only a shown text that still equals `old` is renamed in place.
  if ((*shown)->kind != LdtkJson_Kind::String || (*shown)->text != old) return false;
  // String nodes hold a view of immutable text: both take the one copy.
  for (LdtkJson* node : {param, *shown}) {
    // Both nodes take the view of the arena copy `id`, and their `raw` is emptied.
    node->text = id;
    node->raw = {};
  }
  return true;
}

}  // namespace

void Ldtk_Doc_RenameEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view oldId, std::string_view name) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  // An unknown enum or a name made only of whitespace leaves everything unchanged.
  if (!e || name.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  LdtkJson* value = enum_value(e, oldId).first;
  if (!value) return;
  std::pmr::memory_resource* a = &doc->allocator;
  const std::string old(oldId);  // the caller's text may be the value's own
  // External enum ids are taken verbatim. Local ones are cleaned into identifiers first.
  std::string id(external_enum(e) ? name : Ldtk_Doc_CleanIdentifier(doc, name, a));
  // Renaming to the same id returns before anything is written or marked.
  if (id == old) return;
  // A clash with another value is numbered on rather than refused.
  id = free_value_id(e, id);
  const int64_t before = doc->changes;
  LdtkJson_SetStr(value, "id", id, a);
  for (LdtkJson* def : enum_field_defs(doc, enumUid)) {
    // Default-override parameters that named the old id are replaced with new string nodes.
    if (LdtkJson* params = LdtkJson_Get(LdtkJson_Get(def, "defaultOverride"), "params");
        params && params->kind == LdtkJson_Kind::Array) {
      for (LdtkJson*& p : params->items) {
        if (p->kind == LdtkJson_Kind::String && p->text == old) p = jstr(id, a);
      }
    }
    const bool isArray = ldtk_bool(def, "isArray", false);
    // One arena copy for each field definition, shared by all nodes renamed in place. The local
    // `id` string dies when this function returns, and string nodes only hold views.
    const std::string_view kept = LdtkJson_CopyText(id, a);
    for (const Ldtk_FieldSite& site : def_sites(doc, def)) {
      LdtkJson* field = site.field;
      const std::span<LdtkJson* const> entries = LdtkJson_Arr(field, "realEditorValues");
      for (size_t i = 0; i < entries.size(); ++i) {
        const Ldtk_FieldRaw raw = fraw_of(entries[i]);
        if (raw.missing || raw.null || raw.text != old) continue;
        // When the instance is not in the expected shape, the value is stored anew through
        // Ldtk_Doc_SetFieldRaw.
        if (!rename_in_place(field, entries[i], i, isArray, old, kept)) {
          Ldtk_Doc_SetFieldRaw(doc, field, (int64_t)i, id, false);
        }
      }
    }
  }
  // Only tilesets whose tags come from this enum have their "enumValueId" entries renamed.
  for (const LdtkJson* tileset : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "tilesets")) {
    if (ldtk_uid_of(tileset, "tagsSourceEnumUid") != enumUid) continue;
    for (LdtkJson* tag : LdtkJson_Arr(tileset, "enumTags")) {
      if (ldtk_text(tag, "enumValueId") == old) LdtkJson_SetStr(tag, "enumValueId", id, a);
    }
  }
  ldtk_biome_values(doc, enumUid, old, id);
  Ldtk_Doc_RefreshDefs(doc);
  full_mark(doc);
  ldtk_field_index_keep(doc, before);
}

void Ldtk_Doc_RemoveEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view id) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  // An unknown id (index -1) returns before anything changes.
  const int64_t index = enum_value(e, id).second;
  if (index < 0) return;
  const std::string old(id);
  const int64_t before = doc->changes;
  LdtkJson* values = enum_values(e);
  values->items.erase(values->items.begin() + index);
  std::pmr::memory_resource* a = &doc->allocator;
  for (LdtkJson* def : enum_field_defs(doc, enumUid)) {
    // If any default-override parameter names the removed value, the whole override becomes null.
    for (const LdtkJson* p : LdtkJson_Arr(LdtkJson_Get(def, "defaultOverride"), "params")) {
      if (p->kind == LdtkJson_Kind::String && p->text == old) {
        ldtk_set_null_if(doc, def, "defaultOverride");
        break;
      }
    }
    for (const Ldtk_FieldSite& site : def_sites(doc, def)) {
      LdtkJson* field = site.field;
      LdtkJson* entries = LdtkJson_Get(field, "realEditorValues");
      if (!entries || entries->kind != LdtkJson_Kind::Array) continue;
      for (LdtkJson*& entry : entries->items) {
        const Ldtk_FieldRaw raw = fraw_of(entry);
        // Matching entries become null values, and then each instance is rebuilt from its editor
        // values.
        if (!raw.missing && !raw.null && raw.text == old) entry = fnull_wrap(a);
      }
      Ldtk_Doc_FieldRebuild(doc, field);
    }
  }
  for (const LdtkJson* tileset : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "tilesets")) {
    if (ldtk_uid_of(tileset, "tagsSourceEnumUid") != enumUid) continue;
    LdtkJson* tags = LdtkJson_Get(tileset, "enumTags");
    if (!tags || tags->kind != LdtkJson_Kind::Array) continue;
    // Erases backwards so that indices stay valid after each removal.
    for (size_t i = tags->items.size(); i-- > 0;) {
      if (ldtk_text(tags->items[i], "enumValueId") == old) tags->items.erase(tags->items.begin() + i);
    }
  }
  ldtk_biome_values(doc, enumUid, old, "");
  Ldtk_Doc_RefreshDefs(doc);
  full_mark(doc);
  ldtk_field_index_keep(doc, before);
}

void Ldtk_Doc_MoveEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t delta) {
  LdtkJson* e = Ldtk_Doc_EnumDef(doc, enumUid);
  // Swaps the value with the one `delta` places away; this is a swap, not a shift. With [A, B, C],
  // moving A by 2 gives [C, B, A]. A target outside the list does nothing.
  const int64_t i = enum_value(e, id).second, j = i + delta;
  if (i < 0) return;
  LdtkJson* values = enum_values(e);
  if (j < 0 || j >= (int64_t)values->items.size()) return;
  std::swap(values->items[(size_t)i], values->items[(size_t)j]);
  Ldtk_Doc_Mark(doc);
}

// Only the local "enums" list is searched, so an external enum cannot be moved here. An unknown
// uid does nothing.
void Ldtk_Doc_MoveEnum(Ldtk_Doc* doc, int64_t enumUid, int64_t delta) {
  LdtkJson* list = LdtkJson_Get(LdtkJson_Get(doc->root, "defs"), "enums");
  if (!list || list->kind != LdtkJson_Kind::Array) return;
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (uid0(list->items[i]) != enumUid) continue;
    const int64_t j = (int64_t)i + delta;
    if (j < 0 || j >= (int64_t)list->items.size()) return;
    std::swap(list->items[i], list->items[(size_t)j]);
    Ldtk_Doc_Mark(doc);
    return;
  }
}

int64_t Ldtk_Doc_PasteEnum(Ldtk_Doc* doc, std::string_view text, int64_t afterUid) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* e = LdtkJson_Parse(text, a);
  // The pasted text must parse to an object with "values" and "identifier" keys; otherwise -1 is
  // returned and nothing changes.
  if (!e || e->kind != LdtkJson_Kind::Object || !LdtkJson_Get(e, "values") || !LdtkJson_Get(e, "identifier")) return -1;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(e, "uid", uid, a);
  const LdtkJson* name = LdtkJson_Get(e, "identifier");
  // A non-string identifier falls back to the "Enum" stem. The external path and checksum are set
  // to null so that the paste becomes a local enum.
  LdtkJson_SetStr(e, "identifier",
                  Ldtk_Doc_UniqueEnumName(doc, name->kind == LdtkJson_Kind::String ? name->text : "Enum", -1, a), a);
  ldtk_set_null_if(doc, e, "externalRelPath");
  ldtk_set_null_if(doc, e, "externalFileChecksum");
  LdtkJson* list = enums_arr(doc, false);
  size_t at = list->items.size();
  // The last enum with afterUid decides the position. An unknown afterUid appends the paste at the
  // end.
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (uid0(list->items[i]) == afterUid) at = i + 1;
  }
  list->items.insert(list->items.begin() + at, e, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return uid;
}

void Ldtk_Doc_RemoveEnum(Ldtk_Doc* doc, int64_t enumUid) {
  // Removes the first enum with the uid from each of the two lists.
  for (bool external : {false, true}) {
    LdtkJson* list = enums_arr(doc, external);
    for (size_t i = 0; i < list->items.size(); ++i) {
      if (uid0(list->items[i]) == enumUid) {
        list->items.erase(list->items.begin() + i);
        break;
      }
    }
  }
  // Before each field definition of the enum is removed, layers that used it as their biome field
  // lose that reference.
  for (const LdtkJson* def : enum_field_defs(doc, enumUid)) {
    const int64_t d = ldtk_uid_of(def);
    for (LdtkJson* layer : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "layers")) {
      if (ldtk_uid_of(layer, "biomeFieldUid") == d) ldtk_set_null_if(doc, layer, "biomeFieldUid");
    }
    Ldtk_Doc_RemoveFieldDef(doc, d);
  }
  // Tilesets that took their tags from the enum lose both the source uid and every tag.
  for (LdtkJson* tileset : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "tilesets")) {
    if (ldtk_uid_of(tileset, "tagsSourceEnumUid") != enumUid) continue;
    ldtk_set_null_if(doc, tileset, "tagsSourceEnumUid");
    LdtkJson_Set(tileset, "enumTags", LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator), &doc->allocator);
  }
  Ldtk_Doc_RefreshDefs(doc);
  full_mark(doc);
}
