/*
 * Builds and maintains the field instances of levels and entities. Each instance holds raw editor
 * entries in "realEditorValues", and "__value" and "__tile" are derived from them:
 * `Ldtk_Doc_FieldRebuild` regenerates both through `ldtk_field_json` and
 * `Ldtk_Doc_FieldSmartTile`. The setters write an entry, then rebuild and mark the document.
 * `Ldtk_Doc_SetFieldRef` also mirrors symmetrical entity references onto the target entity's field
 * of the same definition. `Ldtk_Doc_RefreshFieldInstances` rebuilds every instance of one
 * definition after that definition changes.
 */
#include "engine/ldtk_doc/ldtk_doc_fields.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ldtk/ldtk_tile_anim.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// Text that does not parse as an integer gives 0.
int64_t fields_int(std::string_view text) {
  int64_t value = 0;
  return Ldtk_ParseInteger(text, &value) ? value : 0;
}

bool fields_is_array(const LdtkJson* def) { return ldtk_bool(def, "isArray", false); }

LdtkJson* fields_def_of(const Ldtk_Doc* doc, const LdtkJson* field) {
  return Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
}

int64_t fields_tileset(const LdtkJson* def) { return ldtk_int(def, "tilesetUid", -1); }

// The "realEditorValues" array, made when missing or of another kind.
LdtkJson* fields_entries(Ldtk_Doc* doc, LdtkJson* field) {
  LdtkJson* entries = LdtkJson_Get(field, "realEditorValues");
  // An entry of any other kind is replaced by a new empty array, which discards what was there.
  if (entries && entries->kind == LdtkJson_Kind::Array) return entries;
  entries = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(field, "realEditorValues", entries, &doc->allocator);
  return entries;
}

// Returns whether any instance matched, so the caller can refresh an entity only when one of its
// fields was rebuilt.
bool fields_rebuild_matching(Ldtk_Doc* doc, const LdtkJson* owner, int64_t defUid) {
  bool any = false;
  for (LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    if (ldtk_int(field, "defUid", -1) != defUid) continue;
    Ldtk_Doc_FieldRebuild(doc, field);
    any = true;
  }
  return any;
}

}  // namespace

// Makes a fresh instance with its default "__value": an empty array for array fields; otherwise
// the first "params" item of "defaultOverride" when its kind fits the field, else a kind-dependent
// fallback.
LdtkJson* Ldtk_Doc_NewFieldInstance(const Ldtk_Doc* doc, const LdtkJson* def, std::pmr::memory_resource* allocator) {
  LdtkJson* field = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(field, "__identifier", jstr(ldtk_text(def, "identifier"), allocator), allocator);
  jadd(field, "__type", jstr(ldtk_text(def, "__type"), allocator), allocator);
  LdtkJson* value = nullptr;
  if (fields_is_array(def)) {
    value = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  } else {
    const LdtkJson* k = nullptr;
    if (const std::span<LdtkJson* const> params = LdtkJson_Arr(LdtkJson_Get(def, "defaultOverride"), "params");
        !params.empty()) {
      k = params[0];
    }
    const bool canBeNull = ldtk_bool(def, "canBeNull", false);
    auto is = [&](LdtkJson_Kind kind) { return k && k->kind == kind; };
    // For Int and Float, an override number wins. Without one, a nullable field stays null and a
    // non-nullable one takes "min" when it is positive, else 0. For example, min 5 gives 5 and min
    // -3 gives 0.
    switch (const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def)) {
      case Ldtk_FieldKind::Int:
      case Ldtk_FieldKind::Float: {
        if (is(LdtkJson_Kind::Number)) {
          value = LdtkJson_NewFloat(k->number, allocator);
        } else if (!canBeNull) {
          const LdtkJson* min = LdtkJson_Get(def, "min");
          value = LdtkJson_NewFloat(min && min->kind == LdtkJson_Kind::Number && min->number > 0 ? min->number : 0, allocator);
        }
        break;
      }
      // Bool is false unless the override is a true boolean.
      case Ldtk_FieldKind::Bool: value = LdtkJson_NewBool(is(LdtkJson_Kind::Bool) && k->boolean, allocator); break;
      case Ldtk_FieldKind::Color: {
        char text[16];
        // Only the low 24 bits of the override become uppercase hex, so 255 gives "#0000FF"; with
        // no numeric override the colour is "#000000".
        std::snprintf(text, sizeof(text), "#%06X",
                      is(LdtkJson_Kind::Number) ? (unsigned)((int64_t)k->number & 0xFFFFFF) : 0u);
        value = jstr(text, allocator);
        break;
      }
      case Ldtk_FieldKind::Enum: {
        if (is(LdtkJson_Kind::String)) {
          value = jstr(k->text, allocator);
        } else if (!canBeNull) {
          const std::span<LdtkJson* const> values = LdtkJson_Arr(Ldtk_Doc_EnumDef(doc, Ldtk_FieldEnumUid(def)), "values");
          if (!values.empty()) value = jstr(ldtk_text(values[0], "id"), allocator);
        }
        break;
      }
      case Ldtk_FieldKind::String:
      case Ldtk_FieldKind::Text:
      case Ldtk_FieldKind::Path:
        if (is(LdtkJson_Kind::String)) {
          value = jstr(k->text, allocator);
        } else if (!canBeNull && kind != Ldtk_FieldKind::Path) {
          value = jstr("", allocator);
        }
        break;
      // Point, EntityRef and Tile have no default and stay null.
      default: break;
    }
  }
  jadd(field, "__value", value ? value : LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
  jadd(field, "__tile", LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
  // A definition without "uid" gives defUid 0.
  jadd(field, "defUid", LdtkJson_NewInt(ldtk_int(def, "uid", 0), allocator), allocator);
  jadd(field, "realEditorValues", LdtkJson_New(LdtkJson_Kind::Array, allocator), allocator);
  return field;
}

// Missing parts and parts that do not parse become 0. For example, parts {"1","2"} give x 1, y 2,
// w 0, h 0.
LdtkJson* ldtk_tile_rect_json(int64_t tilesetUid, std::span<const std::string_view> parts,
                              std::pmr::memory_resource* allocator) {
  static constexpr std::string_view keys[4] = {"x", "y", "w", "h"};
  LdtkJson* rect = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(rect, "tilesetUid", LdtkJson_NewInt(tilesetUid, allocator), allocator);
  for (size_t i = 0; i < 4; ++i) {
    jadd(rect, keys[i], LdtkJson_NewInt(i < parts.size() ? fields_int(parts[i]) : 0, allocator), allocator);
  }
  return rect;
}

// Turns entry `index` of the instance into its "__value" JSON according to the definition's kind;
// a null entry gives null.
LdtkJson* ldtk_field_json(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                          std::pmr::memory_resource* allocator) {
  const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, index);
  if (value.null) return LdtkJson_New(LdtkJson_Kind::Null, allocator);
  const std::string_view text = value.text;
  switch (Ldtk_FieldKindOf(def)) {
    case Ldtk_FieldKind::Int:
    case Ldtk_FieldKind::Float: {
      const std::string copy(text);
      char* end = nullptr;
      double number = std::strtod(copy.c_str(), &end);
      // The whole text must parse as a number, else 0 is stored: "3.5" gives 3.5, while "3.5x" and
      // "" both give 0.
      if (copy.empty() || end != copy.c_str() + copy.size()) number = 0;
      return LdtkJson_NewFloat(number, allocator);
    }
    // Only the exact text "true" is true.
    case Ldtk_FieldKind::Bool: return LdtkJson_NewBool(text == "true", allocator);
    case Ldtk_FieldKind::Point: {
      LdtkJson* point = LdtkJson_New(LdtkJson_Kind::Object, allocator);
      const std::vector<std::string_view> parts = ldtk_field_parts(text);
      // A point needs exactly two parts; otherwise it stays an empty object.
      if (parts.size() == 2) {
        jadd(point, "cx", LdtkJson_NewInt(fields_int(parts[0]), allocator), allocator);
        jadd(point, "cy", LdtkJson_NewInt(fields_int(parts[1]), allocator), allocator);
      }
      return point;
    }
    case Ldtk_FieldKind::EntityRef: {
      LdtkJson* ref = LdtkJson_New(LdtkJson_Kind::Object, allocator);
      const Ldtk_EntityFound target = Ldtk_Doc_FindEntity(doc, text);
      // When the target iid is not found, the layer, level and world stay "?", and the entity iid
      // is still written.
      std::string_view layer = "?", level = "?", world = "?";
      if (target.found) {
        const Ldtk_DocLevel& lv = doc->levels[(size_t)target.level];
        layer = ldtk_text(lv.layers[(size_t)target.layer].instance, "iid");
        level = ldtk_text(lv.level, "iid");
        // With the MultiWorlds flag, the world iid comes from the level's world; otherwise it is
        // the root's "dummyWorldIid".
        world = Ldtk_Doc_HasFlag(doc, "MultiWorlds") ? ldtk_text(doc->worlds[(size_t)lv.world].owner, "iid")
                                                     : ldtk_text(doc->root, "dummyWorldIid");
      }
      jadd(ref, "entityIid", jstr(text, allocator), allocator);
      jadd(ref, "layerIid", jstr(layer, allocator), allocator);
      jadd(ref, "levelIid", jstr(level, allocator), allocator);
      jadd(ref, "worldIid", jstr(world, allocator), allocator);
      return ref;
    }
    case Ldtk_FieldKind::Tile: {
      const std::vector<std::string_view> parts = ldtk_field_parts(text);
      // Anything but four parts makes the tile null.
      if (parts.size() != 4) return LdtkJson_New(LdtkJson_Kind::Null, allocator);
      return ldtk_tile_rect_json(fields_tileset(def), parts, allocator);
    }
    case Ldtk_FieldKind::String:
    case Ldtk_FieldKind::Text:
    case Ldtk_FieldKind::Color:
    case Ldtk_FieldKind::Enum:
    case Ldtk_FieldKind::Path: return jstr(text, allocator);
    default: return LdtkJson_New(LdtkJson_Kind::Null, allocator);
  }
}

void Ldtk_Doc_FieldRebuild(Ldtk_Doc* doc, LdtkJson* field) {
  const LdtkJson* def = fields_def_of(doc, field);
  // An instance whose definition is not found is left untouched.
  if (!def) return;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* value = nullptr;
  if (fields_is_array(def)) {
    value = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    const size_t n = LdtkJson_Arr(field, "realEditorValues").size();
    // An array value gets one element per "realEditorValues" entry, each converted by its own
    // index.
    for (size_t i = 0; i < n; ++i) value->items.push_back(ldtk_field_json(doc, def, field, (int64_t)i, allocator), value->allocator);
  } else {
    value = ldtk_field_json(doc, def, field, 0, allocator);
  }
  LdtkJson_Set(field, "__value", value, allocator);
  LdtkJson* tile = Ldtk_Doc_FieldSmartTile(doc, field);
  if (tile) {
    LdtkJson_Set(field, "__tile", tile, allocator);
  } else {
    LdtkJson_SetNull(field, "__tile", allocator);  // keeps a null already there
  }
}

// A tile is produced only for the "EntityTile" display mode: a Tile field's own rectangle, or, for
// an Enum field, a copy of the matching enum value's "tileRect". The enum must have a non-null
// "iconTilesetUid"; every other case gives null.
LdtkJson* Ldtk_Doc_FieldSmartTile(Ldtk_Doc* doc, const LdtkJson* field) {
  const LdtkJson* def = fields_def_of(doc, field);
  if (!def || ldtk_text(def, "editorDisplayMode") != "EntityTile") return nullptr;
  const Ldtk_FieldText value = Ldtk_Doc_FieldText(doc, field, 0);
  if (value.null) return nullptr;
  std::pmr::memory_resource* allocator = &doc->allocator;
  switch (Ldtk_FieldKindOf(def)) {
    case Ldtk_FieldKind::Tile: {
      const std::vector<std::string_view> parts = ldtk_field_parts(value.text);
      return parts.size() == 4 ? ldtk_tile_rect_json(fields_tileset(def), parts, allocator) : nullptr;
    }
    case Ldtk_FieldKind::Enum: {
      const LdtkJson* enumDef = Ldtk_Doc_EnumDef(doc, Ldtk_FieldEnumUid(def));
      const LdtkJson* icons = LdtkJson_Get(enumDef, "iconTilesetUid");
      if (!icons || icons->kind == LdtkJson_Kind::Null) return nullptr;
      for (const LdtkJson* option : LdtkJson_Arr(enumDef, "values")) {
        const LdtkJson* id = LdtkJson_Get(option, "id");
        const LdtkJson* rect = LdtkJson_Get(option, "tileRect");
        if (id && id->kind == LdtkJson_Kind::String && id->text == value.text && rect &&
            rect->kind == LdtkJson_Kind::Object) {
          return LdtkJson_Clone(rect, allocator);
        }
      }
      return nullptr;
    }
    default: return nullptr;
  }
}

// Writes entry `index`, rebuilds and marks the document. It returns false when the definition is
// missing, the index is negative or the text is rejected. The padding with null entries happens
// before parsing, so rejected text still leaves that padding in place, but nothing is rebuilt or
// marked.
bool Ldtk_Doc_SetFieldRaw(Ldtk_Doc* doc, LdtkJson* field, int64_t index, std::string_view text, bool reset) {
  const LdtkJson* def = fields_def_of(doc, field);
  if (!def || index < 0) return false;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* entries = fields_entries(doc, field);
  while ((int64_t)entries->items.size() <= index) entries->items.push_back(LdtkJson_New(LdtkJson_Kind::Null, allocator), entries->allocator);
  LdtkJson* entry = nullptr;
  if (reset) {
    // A reset stores a bare JSON null, not the wrapped null used below.
    entry = LdtkJson_New(LdtkJson_Kind::Null, allocator);
  } else {
    const Ldtk_FieldParse parsed = ldtk_field_parse(doc, def, text, allocator);
    if (!parsed.accepted) return false;
    entry = parsed.entry;
    // Text that is accepted but yields no entry becomes a wrapped null for nullable fields, Point,
    // Path, EntityRef, Tile and arrays. A non-nullable String gets an empty string; any other kind
    // is refused.
    if (!entry) {
      const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
      if (ldtk_bool(def, "canBeNull", false) || kind == Ldtk_FieldKind::Point || kind == Ldtk_FieldKind::Path ||
          kind == Ldtk_FieldKind::EntityRef || kind == Ldtk_FieldKind::Tile || fields_is_array(def)) {
        entry = fnull_wrap(allocator);
      } else if (kind == Ldtk_FieldKind::String) {
        entry = fwrap("V_String", jstr("", allocator), allocator);
      } else {
        return false;
      }
    }
  }
  entries->items[(size_t)index] = entry;
  Ldtk_Doc_FieldRebuild(doc, field);
  Ldtk_Doc_Mark(doc);
  return true;
}

// Appends a null entry and returns its index. It returns -1 for a non-array field or when
// "arrayMaxLength" is reached: with max 3 and three entries, nothing is added.
int64_t Ldtk_Doc_FieldArrayAdd(Ldtk_Doc* doc, LdtkJson* field) {
  const LdtkJson* def = fields_def_of(doc, field);
  if (!def || !fields_is_array(def)) return -1;
  const LdtkJson* max = LdtkJson_Get(def, "arrayMaxLength");
  const size_t length = LdtkJson_Arr(field, "realEditorValues").size();
  if (max && max->kind == LdtkJson_Kind::Number && (int64_t)length >= (int64_t)max->number) return -1;
  LdtkJson* entries = fields_entries(doc, field);
  entries->items.push_back(LdtkJson_New(LdtkJson_Kind::Null, &doc->allocator), entries->allocator);
  Ldtk_Doc_FieldRebuild(doc, field);
  Ldtk_Doc_Mark(doc);
  return (int64_t)entries->items.size() - 1;
}

void Ldtk_Doc_SetFieldRef(Ldtk_Doc* doc, LdtkJson* field, int64_t index, const LdtkJson* source,
                          std::string_view targetIid) {
  const LdtkJson* def = fields_def_of(doc, field);
  if (!def || Ldtk_FieldKindOf(def) != Ldtk_FieldKind::EntityRef) return;
  // The previous target is read before the write, since the write replaces it.
  const std::string old(Ldtk_Doc_FieldText(doc, field, index).text);
  const std::string target(targetIid);
  if (!Ldtk_Doc_SetFieldRaw(doc, field, index, target, false)) return;
  // Mirroring happens only for "symmetricalRef" definitions and only when a source entity is
  // given.
  if (!ldtk_bool(def, "symmetricalRef", false) || !source) return;
  const std::string src(ldtk_text(source, "iid"));
  const int64_t uid = ldtk_int(def, "uid", 0);
  const bool array = fields_is_array(def);
  if (!old.empty() && old != target) {
    const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(doc, old);
    if (LdtkJson* back = found.found ? ldtk_field_of(found.entity, uid) : nullptr) {
      // The walk runs backwards so that erasing entry i leaves the indexes still to be checked
      // where they were.
      for (int64_t i = Ldtk_Doc_FieldArrayLen(doc, back); i-- > 0;) {
        if (Ldtk_Doc_FieldText(doc, back, i).text != src) continue;
        if (array) {
          LdtkJson* entries = fields_entries(doc, back);
          if ((size_t)i < entries->items.size()) entries->items.erase(entries->items.begin() + i);
          Ldtk_Doc_FieldRebuild(doc, back);
          Ldtk_Doc_Mark(doc);
        } else {
          // A single reference back to the source is cleared by writing empty text.
          Ldtk_Doc_SetFieldRaw(doc, back, i, "", false);
        }
      }
    }
  }
  // An empty target only clears; there is nothing to link back.
  if (target.empty()) return;
  const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(doc, target);
  LdtkJson* back = found.found ? ldtk_field_of(found.entity, uid) : nullptr;
  if (!back) return;
  // If the target already points back at the source, nothing is added, which keeps duplicates out.
  for (int64_t i = 0, n = Ldtk_Doc_FieldArrayLen(doc, back); i < n; ++i) {
    if (Ldtk_Doc_FieldText(doc, back, i).text == src) return;
  }
  if (array) {
    // When the target's array is full, the add fails and no back reference is written.
    const int64_t k = Ldtk_Doc_FieldArrayAdd(doc, back);
    if (k >= 0) Ldtk_Doc_SetFieldRaw(doc, back, k, src, false);
  } else {
    Ldtk_Doc_SetFieldRaw(doc, back, 0, src, false);
  }
}

// Walks every level and entity directly instead of using the index. Only an entity with a rebuilt
// field gets its smart data refreshed and makes its level dirty; rebuilt level fields mark nothing
// dirty.
void Ldtk_Doc_RefreshFieldInstances(Ldtk_Doc* doc, int64_t defUid) {
  for (Ldtk_DocLevel& level : doc->levels) {
    fields_rebuild_matching(doc, level.level, defUid);
    if (level.external) fields_rebuild_matching(doc, level.external, defUid);
    for (Ldtk_DocLayer& layer : level.layers) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        if (!fields_rebuild_matching(doc, entity, defUid)) continue;
        Ldtk_Doc_EntitySmart(doc, entity);
        level.dirty = true;
      }
    }
  }
}
