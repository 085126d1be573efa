/*
 * Builds small JSON values for definition edits and finds field definitions and their instances.
 * Pairs and tile rectangles are new objects made with the given allocator, while the set-if
 * helpers write through the document's allocator only when the stored value differs.
 * ldtk_field_owner searches the level-field list before each entity's field list.
 * ldtk_each_field_instance walks each level's own fields, its level file's fields and its
 * entities' fields, passing each instance with the matching defUid to the callback and marking the
 * level dirty.
 */
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"

#include "engine/ldtk_doc/ldtk_doc.h"

LdtkJson* ldtk_pair_f(double x, double y, std::pmr::memory_resource* allocator) {
  LdtkJson* pair = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  pair->items.push_back(LdtkJson_NewFloat(x, allocator), allocator);
  pair->items.push_back(LdtkJson_NewFloat(y, allocator), allocator);
  return pair;
}

void ldtk_set_int_if(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, int64_t value) {
  const LdtkJson* old = LdtkJson_Get(object, key);
  // The stored double is compared with the value converted to double, so a stored 3.0 counts as
  // equal to 3 and is not rewritten.
  if (old && old->kind == LdtkJson_Kind::Number && old->number == (double)value) return;
  LdtkJson_SetInt(object, key, value, &doc->allocator);
}

void ldtk_set_null_if(Ldtk_Doc* doc, LdtkJson* object, std::string_view key) {
  const LdtkJson* old = LdtkJson_Get(object, key);
  if (old && old->kind == LdtkJson_Kind::Null) return;
  LdtkJson_SetNull(object, key, &doc->allocator);
}

LdtkJson* ldtk_tile_rect(int64_t tilesetUid, int64_t x, int64_t y, int64_t w, int64_t h,
                         std::pmr::memory_resource* a) {
  LdtkJson* rect = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(rect, "tilesetUid", LdtkJson_NewInt(tilesetUid, a), a);
  jadd(rect, "x", LdtkJson_NewInt(x, a), a);
  jadd(rect, "y", LdtkJson_NewInt(y, a), a);
  jadd(rect, "w", LdtkJson_NewInt(w, a), a);
  jadd(rect, "h", LdtkJson_NewInt(h, a), a);
  return rect;
}

int64_t ldtk_uid_of(const LdtkJson* object, std::string_view key) {
  const LdtkJson* value = LdtkJson_Get(object, key);
  if (!value || value->kind != LdtkJson_Kind::Number) return -1;
  return (int64_t)value->number;
}

Ldtk_FieldOwner ldtk_field_owner(const Ldtk_Doc* doc, int64_t fieldUid) {
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // Fetched once as a mutable pointer because the returned owner hands out the list itself, while
  // the loop below only reads through LdtkJson_Arr.
  LdtkJson* levelFields = LdtkJson_Get(defs, "levelFields");
  for (const LdtkJson* field : LdtkJson_Arr(defs, "levelFields")) {
    if (ldtk_uid_of(field) == fieldUid) return {levelFields, -1};
  }
  for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) {
    for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldDefs")) {
      // An entity without a numeric "uid" reports 0 as its owner uid.
      if (ldtk_uid_of(field) == fieldUid) return {LdtkJson_Get(entity, "fieldDefs"), ldtk_int(entity, "uid", 0)};
    }
  }
  // Not found: the list is nil and entityUid stays -1, the same entityUid a level field gets, so
  // callers must test the list.
  return {};
}

namespace {

void visit_fields(Ldtk_Doc* doc, const LdtkJson* owner, int64_t fieldUid, Ldtk_FieldVisit visit, void* user) {
  for (LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    // Non-object entries are skipped. A missing or non-numeric "defUid" reads as -1, so it matches
    // only when fieldUid is -1.
    if (field->kind == LdtkJson_Kind::Object && ldtk_uid_of(field, "defUid") == fieldUid) visit(doc, field, user);
  }
}

}  // namespace

void ldtk_each_field_instance(Ldtk_Doc* doc, int64_t fieldUid, Ldtk_FieldVisit visit, void* user) {
  for (Ldtk_DocLevel& level : doc->levels) {
    visit_fields(doc, level.level, fieldUid, visit, user);
    // For a level kept in its own file the data object may be the same object as the project
    // entry; the identity check keeps that list from being walked twice.
    if (level.external && level.data != level.level) visit_fields(doc, level.data, fieldUid, visit, user);
    for (const Ldtk_DocLayer& layer : level.layers) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        if (entity->kind == LdtkJson_Kind::Object) visit_fields(doc, entity, fieldUid, visit, user);
      }
    }
    // Set on every level, whether or not any instance matched.
    level.dirty = true;
  }
}
