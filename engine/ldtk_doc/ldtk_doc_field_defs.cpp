/*
 * Adds, duplicates, removes, reorders, renames and converts the field definitions of a document's
 * levels or entity definitions, and keeps every stored field instance in step with each change. A
 * definition lives in "defs.levelFields" when its owner is negative, or otherwise in an entity
 * definition's "fieldDefs". Its instances live in the "fieldInstances" lists of levels, of their
 * separate data objects and of entity instances. Changes mark the levels they touch as dirty,
 * refresh the definition caches and mark the document. Removal and conversion work through the
 * field index unless ldtk_field_index_reference() holds, and otherwise fall back to a walk of the
 * whole tree.
 */
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_field_index.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// True when a definition in `list` other than the one whose uid is `except` has the identifier
// `name`; INT64_MIN skips none, and a missing or non-array list holds no name.
bool has_identifier(const LdtkJson* list, std::string_view name, int64_t except = INT64_MIN) {
  if (!list || list->kind != LdtkJson_Kind::Array) return false;
  for (const LdtkJson* def : list->items) {
    if (except != INT64_MIN && ldtk_uid_of(def) == except) continue;
    const LdtkJson* id = LdtkJson_Get(def, "identifier");
    if (id && id->kind == LdtkJson_Kind::String && id->text == name) return true;
  }
  return false;
}

// Only an ASCII capital is lowered: "Speed" gives "speed", and "speed" or "_x" stay as they are.
std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = (char)(text[0] - 'A' + 'a');
  return text;
}

// The "__type" text of a field type: the export name from LDTK_FIELD_TYPES, or "ExternEnum.<id>" /
// "LocalEnum.<id>" for an enum type (external when the enum def has a non-empty
// "externalRelPath"), or the type text itself when neither applies.
std::string export_name(const Ldtk_Doc* doc, std::string_view type) {
  for (const Ldtk_FieldType& row : LDTK_FIELD_TYPES) {
    if (row.key == type) return std::string(row.exportName);
  }
  if (type.starts_with("F_Enum(")) {
    const LdtkJson* e = Ldtk_Doc_EnumDef(doc, Ldtk_FieldTypeEnumUid(type));
    const bool external = !ldtk_text(e, "externalRelPath").empty();
    return std::string(external ? "ExternEnum" : "LocalEnum") + "." + std::string(ldtk_text(e, "identifier"));
  }
  return std::string(type);
}

LdtkJson* array_of(LdtkJson* owner, std::string_view key) {
  LdtkJson* list = LdtkJson_Get(owner, key);
  return list && list->kind == LdtkJson_Kind::Array ? list : nullptr;
}

// Calls `fn` on every "fieldInstances" array that may hold instances of a
// field of `owner` (-1: level fields), per level, then marks the level.
template <typename Fn>
void each_instance_list(Ldtk_Doc* doc, int64_t owner, bool markAll, Fn fn) {
  for (Ldtk_DocLevel& level : doc->levels) {
    bool touched = false;
    if (owner < 0) {
      if (LdtkJson* list = array_of(level.level, "fieldInstances")) fn(list);
      if (level.data != level.level) {
        if (LdtkJson* list = array_of(level.data, "fieldInstances")) fn(list);
      }
      touched = true;
    } else {
      for (Ldtk_DocLayer& layer : level.layers) {
        for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
          if (ldtk_uid_of(entity, "defUid") != owner) continue;
          touched = true;
          if (LdtkJson* list = array_of(entity, "fieldInstances")) fn(list);
        }
      }
    }
    // Level lists always mark their level; entity lists mark it only when it holds an entity of
    // `owner`, unless `markAll` asks for every level.
    if (touched || markAll) level.dirty = true;
  }
}

// Builds {"id": id, "params": [value]}, the plain shape that convert_in_place later accepts.
LdtkJson* mk(std::string_view id, LdtkJson* value, std::pmr::memory_resource* a) {
  // Lists of their final size: a conversion makes one of these per stored value.
  LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, a);
  entry->keys.reserve(2, a);
  entry->items.reserve(2, a);
  jadd(entry, "id", jstr(id, a), a);
  LdtkJson* params = LdtkJson_New(LdtkJson_Kind::Array, a);
  params->items.reserve(1, a);
  params->items.push_back(value, a);
  jadd(entry, "params", params, a);
  return entry;
}

// Numbers and fixed texts made once per conversion: like every node they
// are values, so one node may stand in many places.
struct ConvertNodes {
  std::pmr::memory_resource* allocator;
  LdtkJson* kind = nullptr;  // the "id" of converted entries
  LdtkJson* null = nullptr;
  LdtkJson* booleans[2] = {nullptr, nullptr};
  // Keyed by bits, so 0.0 and -0.0 get separate nodes; convert_param_shown folds -0 into 0 before
  // asking.
  absl::flat_hash_map<uint64_t, LdtkJson*> numbers;  // by the number's bits

  LdtkJson* number(double value) {
    // The map reference inserts a null slot on a miss, which the next line fills.
    LdtkJson*& node = numbers[std::bit_cast<uint64_t>(value)];
    if (!node) node = LdtkJson_NewFloat(value, allocator);
    return node;
  }
  LdtkJson* boolean(bool value) {
    LdtkJson*& node = booleans[value ? 1 : 0];
    if (!node) node = LdtkJson_NewBool(value, allocator);
    return node;
  }
  LdtkJson* nothing() {
    if (!null) null = LdtkJson_New(LdtkJson_Kind::Null, allocator);
    return null;
  }
};

// Converts an entry where it stands, keeping its object and "params" list:
// the same text as the entry `ldtk_convert_value` makes. False when the entry
// is not of that plain shape ({"id", "params": [one value]}) or the
// conversion keeps entries as they are.
bool convert_in_place(LdtkJson* entry, int64_t k, ConvertNodes* nodes, const LdtkJson** param) {
  // Only conversions 2 and 5 to 8 rewrite entries, the same set ldtk_convert_value changes; every
  // other one keeps entries.
  if (k != 2 && (k < 5 || k > 8)) return false;
  // The keys must be exactly "id" then "params", in that order, so that the two items can be
  // replaced by position.
  if (!entry || entry->kind != LdtkJson_Kind::Object || entry->keys.size() != 2 || entry->keys[0] != "id" ||
      entry->keys[1] != "params") {
    return false;
  }
  const LdtkJson* id = entry->items[0];
  // Null entries stay as they are, as in ldtk_convert_value.
  if (id->kind == LdtkJson_Kind::String && id->text == "V_Null") return false;
  LdtkJson* params = entry->items[1];
  // Exactly one parameter; an entry with none or several goes to ldtk_convert_value, which makes a
  // fresh entry.
  if (params->kind != LdtkJson_Kind::Array || params->items.size() != 1) return false;
  const LdtkJson* p = params->items[0];
  // A parameter that isn't a number counts as 0 for the numeric conversions.
  const double number = p->kind == LdtkJson_Kind::Number ? p->number : 0;
  LdtkJson* value = nullptr;
  switch (k) {
    case 2: {
      std::string text = p->kind == LdtkJson_Kind::String ? std::string(p->text) : std::string();
      for (char& c : text) {
        if (c == '\n') c = ' ';
      }
      value = jstr(text, nodes->allocator);
      break;
    }
    case 5: value = nodes->number(number); break;
    case 6: value = nodes->number(p->kind == LdtkJson_Kind::Bool && p->boolean ? 1 : 0); break;
    // Truncation toward zero: 3.7 gives 3 and -3.7 gives -3.
    case 7: value = nodes->number((double)(int64_t)std::trunc(number)); break;
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    default: value = nodes->number((double)(int64_t)std::round(number)); break;
  }
  // `nodes->kind` is the shared id node that convert_indexed picks for this conversion.
  entry->items[0] = nodes->kind;
  params->items[0] = value;
  *param = value;
  return true;
}

// The exported value of an entry's first parameter for a field of `kind`, as
// ldtk_field_json gives it; nil where only that general path knows it.
LdtkJson* convert_param_shown(const LdtkJson* p, Ldtk_FieldKind kind, ConvertNodes* nodes) {
  // A null parameter shows null whatever the kind.
  if (p->kind == LdtkJson_Kind::Null) return nodes->nothing();
  switch (kind) {
    case Ldtk_FieldKind::Int:
    case Ldtk_FieldKind::Float:
      // The number's shortest text reads back as the same number; both
      // zeros are written "0", which reads back as 0.
      if (p->kind != LdtkJson_Kind::Number || !std::isfinite(p->number)) return nullptr;
      return nodes->number(p->number == 0 ? 0.0 : p->number);
    case Ldtk_FieldKind::Bool: return p->kind == LdtkJson_Kind::Bool ? nodes->boolean(p->boolean) : nullptr;
    case Ldtk_FieldKind::String:
    case Ldtk_FieldKind::Text:
    case Ldtk_FieldKind::Path:
    case Ldtk_FieldKind::Enum:
      return p->kind == LdtkJson_Kind::String ? jstr(p->text, nodes->allocator) : nullptr;
    // For any other kind the caller gets nullptr and rebuilds the instance in general.
    default: return nullptr;
  }
}

// The same for a whole stored entry (a missing one shows the default: nil).
LdtkJson* convert_shown(const LdtkJson* entry, Ldtk_FieldKind kind, ConvertNodes* nodes) {
  // nullptr here sends the instance to the general rebuild, like an unknown parameter.
  if (!entry || entry->kind == LdtkJson_Kind::Null) return nullptr;
  if (entry->kind != LdtkJson_Kind::Object) return nodes->nothing();
  const LdtkJson* id = LdtkJson_Get(entry, "id");
  if (id && id->kind == LdtkJson_Kind::String && id->text == "V_Null") return nodes->nothing();
  const std::span<LdtkJson* const> params = LdtkJson_Arr(entry, "params");
  if (params.empty()) return nodes->nothing();
  return convert_param_shown(params[0], kind, nodes);
}

// Stores "__value" (the shown values of the entries, in order) and "__tile"
// of an instance as Ldtk_Doc_FieldRebuild does; false (nothing changed) when
// the general path must make them.
bool convert_store(Ldtk_Doc* doc, LdtkJson* field, std::span<LdtkJson* const> shown, bool isArray, bool smartTile) {
  std::pmr::memory_resource* a = &doc->allocator;
  for (const LdtkJson* node : shown) {
    // A single value that only the general path knows sends the whole instance to
    // Ldtk_Doc_FieldRebuild, leaving the field untouched here.
    if (!node) return false;
  }
  LdtkJson* value = nullptr;
  if (isArray) {
    value = LdtkJson_New(LdtkJson_Kind::Array, a);
    // The array holds the shared nodes themselves, in the order of the entries.
    value->items.assign(shown.data(), shown.data() + shown.size(), a);
  } else {
    if (shown.empty()) return false;  // the default
    value = shown[0];
  }
  LdtkJson_Set(field, "__value", value, a);
  // A smart tile is only looked up when the definition's display mode is "EntityTile" (see
  // convert_indexed).
  LdtkJson* tile = smartTile ? Ldtk_Doc_FieldSmartTile(doc, field) : nullptr;
  if (tile) {
    LdtkJson_Set(field, "__tile", tile, a);
  } else {
    LdtkJson_SetNull(field, "__tile", a);  // keeps a null already there
  }
  return true;
}

// The conversion of every instance by a walk of the whole tree, each entry
// made anew and each instance rebuilt in general.
void convert_walk(Ldtk_Doc* doc, int64_t uid, int64_t k, LdtkJson* type) {
  // The lambda cannot capture, so the conversion and the type node travel through the `user`
  // pointer.
  struct Conv {
    int64_t k;
    LdtkJson* type;
  } conv{k, type};
  ldtk_each_field_instance(
      doc, uid,
      [](Ldtk_Doc* d, LdtkJson* field, void* user) {
        const Conv* c = static_cast<const Conv*>(user);
        if (LdtkJson* values = LdtkJson_Get(field, "realEditorValues"); values && values->kind == LdtkJson_Kind::Array) {
          // Every entry is replaced by the result; entries the conversion keeps come back as the
          // same node.
          for (LdtkJson*& entry : values->items) entry = ldtk_convert_value(entry, c->k, &d->allocator);
        }
        const LdtkJson* shown = LdtkJson_Get(field, "__type");
        // "__type" is only written when its text differs; the shared `type` node then stands in
        // every instance.
        if (!shown || shown->kind != LdtkJson_Kind::String || shown->text != c->type->text) {
          LdtkJson_Set(field, "__type", c->type, &d->allocator);
        }
      },
      &conv);
  // Caches first, then each instance of the uid rebuilt from the updated definition, then the
  // document marked.
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_RefreshFieldInstances(doc, uid);
  Ldtk_Doc_Mark(doc);
}

// The same result in one pass over the instances (from the document's index,
// or the walk that builds it), entries converted where they stand and values
// rebuilt directly. The definition caches are refreshed first: the
// conversion of the instances reads none of them.
struct ConvertPass {
  int64_t k;
  LdtkJson* type;
  Ldtk_FieldKind kind;
  // Both are read from the definition after it was updated, so a conversion to an array already
  // stores arrays.
  bool isArray, smartTile;
  ConvertNodes nodes;
  Ldtk_EntitySmartDefs smart;
  std::vector<LdtkJson*> shown;  // of the instance at hand
  LdtkJson* entity = nullptr;  // whose smart keys are due once its fields are done
};

void convert_site(Ldtk_Doc* doc, const Ldtk_FieldSite& site, void* user) {
  ConvertPass* pass = static_cast<ConvertPass*>(user);
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* field = site.field;
  // `shown` is reused across sites; its items line up one for one with the entries of
  // "realEditorValues".
  pass->shown.clear();
  if (LdtkJson* values = LdtkJson_Get(field, "realEditorValues"); values && values->kind == LdtkJson_Kind::Array) {
    for (LdtkJson*& entry : values->items) {
      const LdtkJson* param = nullptr;
      // Plain entries are rewritten in place and shared nodes give their shown value; others are
      // rebuilt in general.
      if (convert_in_place(entry, pass->k, &pass->nodes, &param)) {
        pass->shown.push_back(convert_param_shown(param, pass->kind, &pass->nodes));
      } else {
        entry = ldtk_convert_value(entry, pass->k, a);
        pass->shown.push_back(convert_shown(entry, pass->kind, &pass->nodes));
      }
    }
  }
  const LdtkJson* type = LdtkJson_Get(field, "__type");
  if (!type || type->kind != LdtkJson_Kind::String || type->text != pass->type->text) {
    LdtkJson_Set(field, "__type", pass->type, a);
  }
  // Falls back to the general rebuild when convert_store cannot produce "__value" from the shown
  // nodes.
  if (!convert_store(doc, field, pass->shown, pass->isArray, pass->smartTile)) Ldtk_Doc_FieldRebuild(doc, field);
  // An entity's instances come one after the other.
  LdtkJson* entity = site.kind == Ldtk_FieldSiteKind::Entity ? site.owner : nullptr;
  // When the owner changes (or the site is not an entity's), the previous entity is done, so its
  // smart keys are applied once with the cached definitions.
  if (pass->entity && pass->entity != entity) Ldtk_Doc_EntitySmartWith(doc, pass->entity, &pass->smart);
  pass->entity = entity;
}

void convert_indexed(Ldtk_Doc* doc, const LdtkJson* def, int64_t uid, int64_t k, LdtkJson* type) {
  // The change count before the pass is handed to ldtk_field_index_keep once the pass is over; the
  // pass moves no instance, only their contents.
  const int64_t before = doc->changes;
  std::pmr::memory_resource* a = &doc->allocator;
  // Any level may hold an instance, so all are marked up front rather than per site.
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = true;
  Ldtk_Doc_RefreshDefs(doc);
  ConvertPass pass{k, type, Ldtk_FieldKindOf(def), ldtk_bool(def, "isArray", false),
                   ldtk_text(def, "editorDisplayMode") == "EntityTile", ConvertNodes{a}, Ldtk_Doc_EntitySmartDefs(doc)};
  // Conversions without a case leave `kind` null; convert_in_place refuses those conversions, so
  // it is never stored.
  switch (k) {
    case 2: pass.nodes.kind = jstr("V_String", a); break;
    case 5: pass.nodes.kind = jstr("V_Float", a); break;
    case 6:
    case 7:
    case 8: pass.nodes.kind = jstr("V_Int", a); break;
    default: break;
  }
  ldtk_each_field_site(doc, uid, convert_site, &pass);
  // The last entity has no later site to flush it.
  if (pass.entity) Ldtk_Doc_EntitySmartWith(doc, pass.entity, &pass.smart);
  Ldtk_Doc_Mark(doc);
  ldtk_field_index_keep(doc, before);
}

}  // namespace

// Returns the new definition's uid, or -1 when an entity owner has no definition or no "fieldDefs"
// list. The definition gets a fresh uid, a unique identifier and the default settings below, and
// each instance list of its owner gets one new instance at its end.
int64_t Ldtk_Doc_AddFieldDef(Ldtk_Doc* doc, int64_t owner, std::string_view type, std::string_view name) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* list = nullptr;
  if (owner < 0) {
    list = defs_arr(doc, "levelFields");
  } else {
    const Ldtk_EntityDefCache* entity = Ldtk_Doc_EntityDef(doc, owner);
    list = entity ? array_of(entity->json, "fieldDefs") : nullptr;
    if (!list) return -1;
  }
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  const std::string base(Ldtk_CleanIdentifier(name, a, false));
  std::string identifier = lower_first(base);
  // Numbers start at 2 and are added to the cleaned name before lowering: with "health" taken,
  // "Health" gives "health2", then "health3".
  for (int n = 2; has_identifier(list, identifier); ++n) identifier = lower_first(base + std::to_string(n));
  // Only these four types allow null by default.
  const bool nullable = type == "F_Point" || type == "F_Path" || type == "F_EntityRef" || type == "F_Tile";
  LdtkJson* def = LdtkJson_New(LdtkJson_Kind::Object, a);
  auto put = [&](std::string_view key, LdtkJson* value) { jadd(def, key, value, a); };
  auto null = [&] { return LdtkJson_New(LdtkJson_Kind::Null, a); };
  auto boolean = [&](bool v) { return LdtkJson_NewBool(v, a); };
  put("identifier", jstr(identifier, a));
  put("doc", null());
  put("__type", jstr(export_name(doc, type), a));
  put("uid", LdtkJson_NewInt(uid, a));
  put("type", jstr(type, a));
  put("isArray", boolean(false));
  put("canBeNull", boolean(nullable));
  put("arrayMinLength", null());
  put("arrayMaxLength", null());
  put("editorDisplayMode", jstr("Hidden", a));
  put("editorDisplayScale", LdtkJson_NewInt(1, a));
  put("editorDisplayPos", jstr("Above", a));
  put("editorLinkStyle", jstr("StraightArrow", a));
  put("editorDisplayColor", null());
  put("editorAlwaysShow", boolean(false));
  put("editorShowInWorld", boolean(true));
  put("editorCutLongValues", boolean(true));
  put("editorTextSuffix", null());
  put("editorTextPrefix", null());
  put("useForSmartColor", boolean(false));
  put("exportToToc", boolean(false));
  put("searchable", boolean(false));
  put("min", null());
  put("max", null());
  put("regex", null());
  put("acceptFileTypes", null());
  put("defaultOverride", null());
  put("textLanguageMode", null());
  put("symmetricalRef", boolean(false));
  put("autoChainRef", boolean(true));
  put("allowOutOfLevelRef", boolean(true));
  put("allowedRefs", jstr("OnlySame", a));
  put("allowedRefsEntityUid", null());
  put("allowedRefTags", LdtkJson_New(LdtkJson_Kind::Array, a));
  put("tilesetUid", null());
  // The definition is stored and the caches refreshed before instances are made from it.
  list->items.push_back(def, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  each_instance_list(doc, owner, owner < 0, [&](LdtkJson* instances) {
    instances->items.push_back(Ldtk_Doc_NewFieldInstance(doc, def, a), instances->allocator);
  });
  Ldtk_Doc_Mark(doc);
  return uid;
}

// Clones the definition under a new uid and an identifier with a number appended, placed right
// after the source; each instance list in every level gets a new instance of the copy. Returns -1
// when the uid has no owner list.
int64_t Ldtk_Doc_DuplicateFieldDef(Ldtk_Doc* doc, int64_t uid) {
  const Ldtk_FieldOwner owner = ldtk_field_owner(doc, uid);
  if (!owner.list) return -1;
  std::pmr::memory_resource* a = &doc->allocator;
  const LdtkJson* source = Ldtk_Doc_FieldDef(doc, uid);
  LdtkJson* copy = LdtkJson_Clone(source, a);
  const int64_t newUid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(copy, "uid", newUid, a);
  const std::string base(ldtk_text(source, "identifier"));
  std::string name;
  // A number is always added, even when the bare name would be free: "speed" gives "speed2", or
  // "speed3" if that is taken.
  for (int n = 2;; ++n) {
    name = base + std::to_string(n);
    if (!has_identifier(owner.list, name)) break;
  }
  LdtkJson_SetStr(copy, "identifier", name, a);
  size_t at = owner.list->items.size();
  for (size_t i = 0; i < owner.list->items.size(); ++i) {
    // Inserts after the last slot holding the source; with no match the copy goes to the end.
    if (owner.list->items[i] == source) at = i + 1;
  }
  owner.list->items.insert(owner.list->items.begin() + at, copy, owner.list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  // Each new instance sits after the last instance of the original, or at the end of a list
  // without one.
  auto add = [&](LdtkJson* instances) {
    size_t pos = instances->items.size();
    bool found = false;
    for (size_t i = 0; i < instances->items.size(); ++i) {
      if (ldtk_uid_of(instances->items[i], "defUid") == uid) {
        pos = i + 1;
        found = true;
      }
    }
    if (!found) pos = instances->items.size();
    instances->items.insert(instances->items.begin() + pos, Ldtk_Doc_NewFieldInstance(doc, copy, a), instances->allocator);
  };
  // Every level is marked dirty, even those without an instance of the owner.
  each_instance_list(doc, owner.entityUid, true, add);
  Ldtk_Doc_Mark(doc);
  return newUid;
}

namespace {

// Removes the first element of the list whose `key` is the uid.
bool remove_first_uid(LdtkJson* list, std::string_view key, int64_t uid) {
  // Missing or non-array lists remove nothing; only the first match goes, later duplicates stay.
  if (!list || list->kind != LdtkJson_Kind::Array) return false;
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (ldtk_uid_of(list->items[i], key) == uid) {
      list->items.erase(list->items.begin() + i);
      return true;
    }
  }
  return false;
}

// Removes the instances through the index: one per list, as the walk does.
// False (nothing removed) when a list holds several instances of the uid,
// where the walk's first-only removal leaves the others.
bool remove_instances_indexed(Ldtk_Doc* doc, int64_t uid) {
  // Not used in reference mode nor for uids below zero; the walk in Ldtk_Doc_RemoveFieldDef then
  // removes the instances.
  if (uid < 0 || ldtk_field_index_reference()) return false;
  const std::span<const Ldtk_FieldSite> sites = ldtk_field_sites(doc, uid);
  std::vector<const LdtkJson*> owners;
  owners.reserve(sites.size());
  for (const Ldtk_FieldSite& site : sites) owners.push_back(site.owner);
  std::sort(owners.begin(), owners.end());
  // Sorted owners that repeat mean one list holds several instances, so nothing is removed here.
  if (std::adjacent_find(owners.begin(), owners.end()) != owners.end()) return false;
  for (const Ldtk_FieldSite& site : sites) {
    // Each site's owner holds the "fieldInstances" list the instance sits in.
    const bool removed = remove_first_uid(LdtkJson_Get(site.owner, "fieldInstances"), "defUid", uid);
    // A level file's own list alone leaves its level clean.
    if (removed && site.kind != Ldtk_FieldSiteKind::LevelFile) doc->levels[(size_t)site.level].dirty = true;
  }
  return true;
}

}  // namespace

// Removes the definition from level fields and from every entity's field definitions, then one
// instance of the uid from each instance list, through the index when it can.
void Ldtk_Doc_RemoveFieldDef(Ldtk_Doc* doc, int64_t uid) {
  const int64_t before = doc->changes;
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // At most one definition per list is removed; an unknown uid changes no definition.
  remove_first_uid(LdtkJson_Get(defs, "levelFields"), "uid", uid);
  for (LdtkJson* entity : LdtkJson_Arr(defs, "entities")) remove_first_uid(LdtkJson_Get(entity, "fieldDefs"), "uid", uid);
  const bool indexed = remove_instances_indexed(doc, uid);
  if (!indexed) {
    for (Ldtk_DocLevel& level : doc->levels) {
      if (remove_first_uid(LdtkJson_Get(level.level, "fieldInstances"), "defUid", uid)) level.dirty = true;
      // The data object's list is cleaned without marking the level, as in
      // remove_instances_indexed.
      if (level.data != level.level) remove_first_uid(LdtkJson_Get(level.data, "fieldInstances"), "defUid", uid);
      for (Ldtk_DocLayer& layer : level.layers) {
        for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
          if (remove_first_uid(LdtkJson_Get(entity, "fieldInstances"), "defUid", uid)) level.dirty = true;
        }
      }
    }
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  if (indexed) {
    // Every instance of the uid is gone; the others are where they were.
    ldtk_field_index_forget(doc, uid);
    ldtk_field_index_keep(doc, before);
  }
}

// Moves a definition by `delta` within its owner's list by swapping it with the one at the target
// slot; the instances of those two uids trade places in every instance list.
void Ldtk_Doc_MoveFieldDef(Ldtk_Doc* doc, int64_t uid, int64_t delta) {
  const Ldtk_FieldOwner owner = ldtk_field_owner(doc, uid);
  if (!owner.list || owner.list->items.empty()) return;
  int64_t i = -1;
  for (size_t k = 0; k < owner.list->items.size(); ++k) {
    // The last definition with the uid is taken as its slot.
    if (ldtk_uid_of(owner.list->items[k]) == uid) i = (int64_t)k;
  }
  const int64_t j = i + delta;
  // A unknown uid or a target outside the list leaves everything as it was.
  if (i < 0 || j < 0 || j >= (int64_t)owner.list->items.size()) return;
  const int64_t other = ldtk_uid_of(owner.list->items[(size_t)j]);
  // A swap, not a shift: with [a, b, c], moving a by 2 gives [c, b, a].
  std::swap(owner.list->items[(size_t)i], owner.list->items[(size_t)j]);
  auto swap_in = [&](LdtkJson* instances) {
    int64_t a = -1, b = -1;
    for (size_t k = 0; k < instances->items.size(); ++k) {
      const int64_t id = ldtk_uid_of(instances->items[k], "defUid");
      if (id == uid) a = (int64_t)k;
      if (id == other) b = (int64_t)k;
    }
    // A list missing either instance is left alone, so its order can drift from the definitions'.
    if (a >= 0 && b >= 0) std::swap(instances->items[(size_t)a], instances->items[(size_t)b]);
  };
  for (Ldtk_DocLevel& level : doc->levels) {
    if (LdtkJson* list = array_of(level.level, "fieldInstances")) swap_in(list);
    if (level.data != level.level) {
      if (LdtkJson* list = array_of(level.data, "fieldInstances")) swap_in(list);
    }
    for (Ldtk_DocLayer& layer : level.layers) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        if (LdtkJson* list = array_of(entity, "fieldInstances")) swap_in(list);
      }
    }
    // Every level is marked, whether or not any list changed.
    level.dirty = true;
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

// False when the uid has no owner or another definition in the same list already has the cleaned
// name; otherwise the definition and each of its instances take that name.
bool Ldtk_Doc_RenameFieldDef(Ldtk_Doc* doc, int64_t uid, std::string_view text) {
  const Ldtk_FieldOwner owner = ldtk_field_owner(doc, uid);
  if (!owner.list) return false;
  const std::string_view name = Ldtk_CleanIdentifier(text, &doc->allocator, true);
  // The definition's own uid is skipped, so keeping the current name succeeds.
  if (has_identifier(owner.list, name, uid)) return false;
  LdtkJson_SetStr(Ldtk_Doc_FieldDef(doc, uid), "identifier", name, &doc->allocator);
  struct Set {
    std::string_view name;
  } set{name};
  ldtk_each_field_instance(
      doc, uid,
      [](Ldtk_Doc* d, LdtkJson* field, void* user) {
        LdtkJson_SetStr(field, "__identifier", static_cast<Set*>(user)->name, &d->allocator);
      },
      &set);
  Ldtk_Doc_Mark(doc);
  return true;
}

// The conversion rows offered for a definition: 0 only when it is not already an array, then each
// of rows 1 to 8 whose source type equals the definition's "type".
std::vector<int64_t> Ldtk_Doc_FieldConversions(const LdtkJson* def) {
  std::vector<int64_t> out;
  const LdtkJson* isArray = LdtkJson_Get(def, "isArray");
  if (!(isArray && isArray->kind == LdtkJson_Kind::Bool && isArray->boolean)) out.push_back(0);
  const std::string_view type = ldtk_text(def, "type");
  for (int64_t k = 1; k < 9; ++k) {
    if (LDTK_FIELD_CONVERSIONS[k].from == type) out.push_back(k);
  }
  return out;
}

// Returns a new entry for conversions 2 and 5 to 8 and the given node for anything else, including
// non-objects, null entries, entries without parameters and all other conversions; only the first
// parameter is read.
LdtkJson* ldtk_convert_value(LdtkJson* entry, int64_t conversion, std::pmr::memory_resource* a) {
  if (!entry || entry->kind != LdtkJson_Kind::Object) return entry;
  if (ldtk_text(entry, "id") == "V_Null") return entry;
  const std::span<LdtkJson* const> params = LdtkJson_Arr(entry, "params");
  if (params.empty()) return entry;
  const LdtkJson* p = params[0];
  const double number = p->kind == LdtkJson_Kind::Number ? p->number : 0;
  switch (conversion) {
    case 2: {
      std::string text = p->kind == LdtkJson_Kind::String ? std::string(p->text) : std::string();
      for (char& c : text) {
        if (c == '\n') c = ' ';
      }
      return mk("V_String", jstr(text, a), a);
    }
    // Numbers stay as they are: only the id turns to "V_Float".
    case 5: return mk("V_Float", LdtkJson_NewFloat(number, a), a);
    // Only a true boolean gives 1; every other parameter gives 0.
    case 6: return mk("V_Int", LdtkJson_NewInt(p->kind == LdtkJson_Kind::Bool && p->boolean ? 1 : 0, a), a);
    case 7: return mk("V_Int", LdtkJson_NewInt((int64_t)std::trunc(number), a), a);
    case 8: return mk("V_Int", LdtkJson_NewInt((int64_t)std::round(number), a), a);
    default: return entry;
  }
}

// False for an unknown uid, a conversion outside 0 to 8, or a definition whose type differs from
// the row's non-empty source type. Otherwise the definition takes the new type, and every instance
// is converted and rebuilt.
bool Ldtk_Doc_ConvertFieldDef(Ldtk_Doc* doc, int64_t uid, int64_t conversion) {
  LdtkJson* def = Ldtk_Doc_FieldDef(doc, uid);
  if (!def || conversion < 0 || conversion >= 9) return false;
  const Ldtk_FieldConversion& row = LDTK_FIELD_CONVERSIONS[conversion];
  if (!row.from.empty() && ldtk_text(def, "type") != row.from) return false;
  std::pmr::memory_resource* a = &doc->allocator;
  // The array conversion keeps the type and only wraps "__type": "Int" becomes "Array<Int>";
  // instance entries are kept, but their "__value" is rebuilt as arrays.
  if (row.to == "array") {
    if (!ldtk_bool(def, "isArray", false)) LdtkJson_SetBool(def, "isArray", true, a);
    LdtkJson_SetStr(def, "__type", "Array<" + std::string(ldtk_text(def, "__type")) + ">", a);
  } else {
    LdtkJson_SetStr(def, "type", row.to, a);
    std::string name = export_name(doc, row.to);
    // An array definition keeps its wrapper around the new export name.
    if (ldtk_bool(def, "isArray", false)) name = "Array<" + name + ">";
    LdtkJson_SetStr(def, "__type", name, a);
    LdtkJson* fallback = LdtkJson_Get(def, "defaultOverride");
    // Only an object default is converted; a null one stays null.
    if (fallback && fallback->kind == LdtkJson_Kind::Object) {
      LdtkJson_Set(def, "defaultOverride", ldtk_convert_value(fallback, conversion, a), a);
    }
    if (row.to == "F_Int") {
      for (std::string_view key : {"min", "max"}) {
        const LdtkJson* v = LdtkJson_Get(def, key);
        if (!v || v->kind != LdtkJson_Kind::Number) continue;
        // Bounds follow the values: with conversion 8 a max of 2.5 becomes 3, otherwise 2; whole
        // numbers are not rewritten.
        const double n = conversion == 8 ? std::round(v->number) : std::trunc(v->number);
        if (n != v->number) LdtkJson_SetInt(def, key, (int64_t)n, a);
      }
    }
  }
  // Every instance shows the same type text: one node serves them all.
  LdtkJson* type = jstr(ldtk_text(def, "__type"), a);
  // Reference mode uses the full walk; otherwise the indexed single pass gives the same result.
  if (ldtk_field_index_reference()) {
    convert_walk(doc, uid, conversion, type);
  } else {
    convert_indexed(doc, def, uid, conversion, type);
  }
  return true;
}
