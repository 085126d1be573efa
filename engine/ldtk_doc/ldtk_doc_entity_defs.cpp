/*
 * Edits the entity definitions kept under the root's "defs.entities" and keeps the instances that
 * depend on them in step. Each definition edit ends with Ldtk_Doc_RefreshDefs, so
 * Ldtk_EntityDefCache lookups see the new JSON, followed by Ldtk_Doc_Mark. Removing a definition
 * also drops its instances and nulls any EntityRef values that named them.
 * Ldtk_Doc_EntityDefChanged copies a definition's identifier, pivot, tags, tile, colour and fixed
 * size onto every instance. Placement applies the definition's maxCount limit first, then builds a
 * complete instance node.
 */
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

namespace {

// Returns null when "defs" or "entities" is missing or not an array; callers treat that as an
// empty list.
LdtkJson* entities_json(const Ldtk_Doc* doc) {
  LdtkJson* list = LdtkJson_Get(LdtkJson_Get(doc->root, "defs"), "entities");
  return list && list->kind == LdtkJson_Kind::Array ? list : nullptr;
}

// Returns the position of the first item with the uid, or -1. A null list reads as empty.
int64_t index_of(const LdtkJson* list, int64_t uid) {
  if (!list) return -1;
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (ldtk_uid_of(list->items[i]) == uid) return (int64_t)i;
  }
  return -1;
}

// Produces the same "#RRGGBB" form as the smart colour written by the entity code, taken from the
// cached definition colour.
std::string smart_color(const Ldtk_EntityDefCache* def) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", def->color.r, def->color.g, def->color.b);
  return text;
}

// Deep copies, so the instance's "__tags" shares no nodes with the definition.
LdtkJson* tags_copy(Ldtk_Doc* doc, const LdtkJson* def) {
  LdtkJson* tags = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  for (const LdtkJson* tag : LdtkJson_Arr(def, "tags")) tags->items.push_back(LdtkJson_Clone(tag, &doc->allocator), &doc->allocator);
  return tags;
}

LdtkJson* tile_copy(Ldtk_Doc* doc, const LdtkJson* def) {
  const LdtkJson* rect = LdtkJson_Get(def, "tileRect");
  if (rect && rect->kind == LdtkJson_Kind::Object) return LdtkJson_Clone(rect, &doc->allocator);
  // A Null node stands for no tile, so "__tile" is always present on the instance.
  return LdtkJson_New(LdtkJson_Kind::Null, &doc->allocator);
}



// Nulls the EntityRef values of every field instance of the owner that name
// one of the iids.
void null_refs(Ldtk_Doc* doc, LdtkJson* owner, const std::unordered_set<std::string_view>& iids, bool* changed) {
  for (LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_uid_of(field, "defUid"));
    if (!def || Ldtk_FieldKindOf(def) != Ldtk_FieldKind::EntityRef) continue;
    LdtkJson* values = LdtkJson_Get(field, "realEditorValues");
    if (!values || values->kind != LdtkJson_Kind::Array) continue;
    bool hit = false;
    // Matching entries are replaced by Null in place, which keeps the positions of the other
    // values in array fields.
    for (LdtkJson*& entry : values->items) {
      const std::span<LdtkJson* const> params = LdtkJson_Arr(entry, "params");
      // params[0] holds the target iid; entries without a string there are left alone.
      if (params.empty() || params[0]->kind != LdtkJson_Kind::String || !iids.contains(params[0]->text)) continue;
      entry = LdtkJson_New(LdtkJson_Kind::Null, &doc->allocator);
      hit = true;
    }
    if (hit) {
      // Ldtk_Doc_FieldRebuild runs once per changed field, after all its entries are nulled.
      // `changed` is only ever set to true, so callers start it at false and read it across
      // several owners.
      Ldtk_Doc_FieldRebuild(doc, field);
      *changed = true;
    }
  }
}

}  // namespace

// Appends a definition with every key filled in and returns the new uid. Size and pivot defaults
// come from the root's "defaultEntityWidth", "defaultEntityHeight", "defaultPivotX" and
// "defaultPivotY", falling back to 16, 16, 0 and 0.
int64_t Ldtk_Doc_AddEntityDef(Ldtk_Doc* doc) {
  std::pmr::memory_resource* a = &doc->allocator;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson* list = defs_arr(doc, "entities");
  LdtkJson* def = LdtkJson_New(LdtkJson_Kind::Object, a);
  auto put = [&](std::string_view key, LdtkJson* value) { jadd(def, key, value, a); };
  auto null = [&] { return LdtkJson_New(LdtkJson_Kind::Null, a); };
  auto boolean = [&](bool v) { return LdtkJson_NewBool(v, a); };
  auto root_num = [&](std::string_view key, double fallback) {
    const LdtkJson* v = LdtkJson_Get(doc->root, key);
    return v && v->kind == LdtkJson_Kind::Number ? v->number : fallback;
  };
  put("identifier", jstr(Ldtk_Doc_UniqueIdentifier(doc, "entities", "Entity", a), a));
  put("uid", LdtkJson_NewInt(uid, a));
  put("tags", LdtkJson_New(LdtkJson_Kind::Array, a));
  put("exportToToc", boolean(false));
  put("allowOutOfBounds", boolean(false));
  put("doc", null());
  put("width", LdtkJson_NewInt((int64_t)root_num("defaultEntityWidth", 16), a));
  put("height", LdtkJson_NewInt((int64_t)root_num("defaultEntityHeight", 16), a));
  put("resizableX", boolean(false));
  put("resizableY", boolean(false));
  put("minWidth", null());
  put("maxWidth", null());
  put("minHeight", null());
  put("maxHeight", null());
  put("keepAspectRatio", boolean(false));
  put("tileOpacity", LdtkJson_NewInt(1, a));
  put("fillOpacity", LdtkJson_NewFloat(0.08, a));
  put("lineOpacity", LdtkJson_NewInt(1, a));
  put("hollow", boolean(false));
  // The colour cycles through the 16-entry palette from an offset of 6: with 0 definitions it
  // takes entry 6, and with 10 it wraps to entry 0.
  put("color", jstr(LDTK_PALETTE[(list->items.size() + 6) % 16], a));
  put("renderMode", jstr("Rectangle", a));
  put("showName", boolean(true));
  put("tilesetId", null());
  put("tileRenderMode", jstr("FitInside", a));
  put("tileRect", null());
  put("uiTileRect", null());
  put("nineSliceBorders", LdtkJson_New(LdtkJson_Kind::Array, a));
  put("maxCount", LdtkJson_NewInt(0, a));
  put("limitScope", jstr("PerLevel", a));
  put("limitBehavior", jstr("MoveLastOne", a));
  put("pivotX", LdtkJson_NewFloat(root_num("defaultPivotX", 0), a));
  put("pivotY", LdtkJson_NewFloat(root_num("defaultPivotY", 0), a));
  put("fieldDefs", LdtkJson_New(LdtkJson_Kind::Array, a));
  list->items.push_back(def, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return uid;
}

int64_t Ldtk_Doc_DuplicateEntityDef(Ldtk_Doc* doc, int64_t uid) {
  const Ldtk_EntityDefCache* source = Ldtk_Doc_EntityDef(doc, uid);
  // An unknown uid returns -1. The clone gets a new uid, a unique identifier based on the
  // source's, and new uids for each of its field definitions, so no field uid is shared with the
  // source.
  if (!source) return -1;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* copy = LdtkJson_Clone(source->json, a);
  const int64_t newUid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(copy, "uid", newUid, a);
  LdtkJson_SetStr(copy, "identifier", Ldtk_Doc_UniqueIdentifier(doc, "entities", source->identifier, a), a);
  for (LdtkJson* field : LdtkJson_Arr(copy, "fieldDefs")) LdtkJson_SetInt(field, "uid", Ldtk_Doc_NextUid(doc), a);
  LdtkJson* list = defs_arr(doc, "entities");
  // The copy goes right after the source; if the source node is not found in the list, it is
  // appended.
  size_t at = list->items.size();
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (list->items[i] == source->json) at = i + 1;
  }
  list->items.insert(list->items.begin() + at, copy, list->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return newUid;
}

// Swaps the definition with the one `step` places away (-1 up, 1 down, larger steps allowed). An
// unknown uid or a target outside the list does nothing.
void Ldtk_Doc_MoveEntityDef(Ldtk_Doc* doc, int64_t uid, int64_t step) {
  LdtkJson* list = entities_json(doc);
  const int64_t i = index_of(list, uid), j = i + step;
  // i < 0 is tested first, which also covers a null list before `list` is dereferenced.
  if (i < 0 || j < 0 || j >= (int64_t)list->items.size()) return;
  std::swap(list->items[(size_t)i], list->items[(size_t)j]);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_RemoveEntityDef(Ldtk_Doc* doc, int64_t uid) {
  LdtkJson* list = entities_json(doc);
  // Processing continues even when the definition is not in the list, so instances using the uid
  // are still cleared.
  if (const int64_t i = index_of(list, uid); i >= 0) list->items.erase(list->items.begin() + i);
  std::unordered_set<std::string_view> removed;
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      LdtkJson* entities = LdtkJson_Get(layer.instance, "entityInstances");
      if (!entities || entities->kind != LdtkJson_Kind::Array) continue;
      // remove_if collects the iid of each instance it drops. Only levels that lost an instance
      // are flagged here.
      auto end = std::remove_if(entities->items.begin(), entities->items.end(), [&](LdtkJson* entity) {
        if (ldtk_uid_of(entity, "defUid") != uid) return false;
        if (const LdtkJson* iid = LdtkJson_Get(entity, "iid"); iid && iid->kind == LdtkJson_Kind::String) removed.insert(iid->text);
        return true;
      });
      if (end != entities->items.end()) level.dirty = true;
      entities->items.erase(end, entities->items.end());
    }
  }
  // This second pass runs after every removal, so references to any dropped entity are nulled
  // wherever they live: in level fields, in the separate data node when it differs from the level
  // node, and in the surviving entities.
  if (!removed.empty()) {
    for (Ldtk_DocLevel& level : doc->levels) {
      bool changed = false;
      null_refs(doc, level.level, removed, &changed);
      if (level.data != level.level) null_refs(doc, level.data, removed, &changed);
      for (Ldtk_DocLayer& layer : level.layers) {
        for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) null_refs(doc, entity, removed, &changed);
      }
      if (changed) level.dirty = true;
    }
  }
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetEntityTile(Ldtk_Doc* doc, int64_t uid, int64_t tilesetUid, int64_t x, int64_t y, int64_t w,
                            int64_t h) {
  const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, uid);
  if (!def) return;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* json = def->json;
  // A negative tileset or a zero width clears the tile and returns to rectangle rendering.
  // Otherwise the rect is stored and the mode becomes "Tile".
  if (tilesetUid < 0 || w <= 0) {
    ldtk_set_null_if(doc, json, "tileRect");
    ldtk_set_null_if(doc, json, "tilesetId");
    LdtkJson_SetStr(json, "renderMode", "Rectangle", a);
  } else {
    LdtkJson* rect = ldtk_tile_rect(tilesetUid, x, y, w, h, a);
    LdtkJson_Set(json, "tileRect", rect, a);
    ldtk_set_int_if(doc, json, "tilesetId", tilesetUid);
    LdtkJson_SetStr(json, "renderMode", "Tile", a);
  }
  // Pushes the new tile out to every instance of the definition.
  Ldtk_Doc_EntityDefChanged(doc, uid);
}

void Ldtk_Doc_EntityDefChanged(Ldtk_Doc* doc, int64_t uid) {
  // The cache is refreshed first so the definition read below reflects the caller's JSON edits.
  Ldtk_Doc_RefreshDefs(doc);
  const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, uid);
  if (!def) return;
  std::pmr::memory_resource* a = &doc->allocator;
  const std::string color = smart_color(def);
  // Instance sizes are reset to the definition's only on axes that are not resizable; resizable
  // axes keep their own size.
  const bool resizeX = ldtk_bool(def->json, "resizableX", false), resizeY = ldtk_bool(def->json, "resizableY", false);
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      for (LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        if (ldtk_uid_of(entity, "defUid") != uid) continue;
        LdtkJson_SetStr(entity, "__identifier", def->identifier, a);
        LdtkJson_Set(entity, "__pivot", ldtk_pair_f(def->pivotX, def->pivotY, a), a);
        LdtkJson_Set(entity, "__tags", tags_copy(doc, def->json), a);
        // Instances get the definition's tile and colour here, not values derived from their
        // fields.
        LdtkJson_Set(entity, "__tile", tile_copy(doc, def->json), a);
        LdtkJson_SetStr(entity, "__smartColor", color, a);
        if (!resizeX) ldtk_set_int_if(doc, entity, "width", def->width);
        if (!resizeY) ldtk_set_int_if(doc, entity, "height", def->height);
        // Only levels holding an instance of this definition are flagged.
        level.dirty = true;
      }
    }
  }
  Ldtk_Doc_Mark(doc);
}

LdtkJson* Ldtk_Doc_AddEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, const Ldtk_EntityDefCache* def, int64_t x,
                             int64_t y) {
  // Builds the full instance node and appends it to the layer, creating "entityInstances" if
  // missing. Field instances are made from each of the definition's fieldDefs, in order.
  std::pmr::memory_resource* a = &doc->allocator;
  Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  LdtkJson* instance = lv.layers[(size_t)layer].instance;
  LdtkJson* list = LdtkJson_Get(instance, "entityInstances");
  if (!list || list->kind != LdtkJson_Kind::Array) {
    list = LdtkJson_New(LdtkJson_Kind::Array, a);
    LdtkJson_Set(instance, "entityInstances", list, a);
  }
  auto ints = [&](int64_t p, int64_t q) {
    LdtkJson* pair = LdtkJson_New(LdtkJson_Kind::Array, a);
    pair->items.push_back(LdtkJson_NewInt(p, a), a);
    pair->items.push_back(LdtkJson_NewInt(q, a), a);
    return pair;
  };
  LdtkJson* e = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(e, "__identifier", jstr(def->identifier, a), a);
  // __grid starts at (0, 0) and is filled by ldtk_entity_cached below, which needs px to be set
  // already.
  jadd(e, "__grid", ints(0, 0), a);
  jadd(e, "__pivot", ldtk_pair_f(def->pivotX, def->pivotY, a), a);
  jadd(e, "__tags", tags_copy(doc, def->json), a);
  jadd(e, "__tile", tile_copy(doc, def->json), a);
  jadd(e, "__smartColor", jstr(smart_color(def), a), a);
  jadd(e, "iid", jstr(Ldtk_Doc_Iid(a), a), a);
  jadd(e, "width", LdtkJson_NewInt(def->width, a), a);
  jadd(e, "height", LdtkJson_NewInt(def->height, a), a);
  jadd(e, "defUid", LdtkJson_NewInt(def->uid, a), a);
  jadd(e, "px", ints(x, y), a);
  LdtkJson* fields = LdtkJson_New(LdtkJson_Kind::Array, a);
  for (const LdtkJson* field : LdtkJson_Arr(def->json, "fieldDefs")) {
    fields->items.push_back(Ldtk_Doc_NewFieldInstance(doc, field, a), a);
  }
  jadd(e, "fieldInstances", fields, a);
  // World keys are created only outside linear layouts. ldtk_entity_cached then fills them, and
  // leaves them absent in linear layouts.
  if (!ldtk_linear_layout(doc, level)) {
    jadd(e, "__worldX", LdtkJson_NewInt(0, a), a);
    jadd(e, "__worldY", LdtkJson_NewInt(0, a), a);
  }
  list->items.push_back(e, list->allocator);
  ldtk_entity_cached(doc, level, layer, e);
  lv.dirty = true;
  Ldtk_Doc_Mark(doc);
  return e;
}

bool Ldtk_Doc_PlaceEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t defUid, int64_t x, int64_t y,
                          LdtkJson** out) {
  *out = nullptr;
  const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, defUid);
  if (!def) return false;
  // A maxCount of 0 or less means no limit. Otherwise, matching instances are counted within
  // limitScope, which defaults to "PerLevel".
  const int64_t maxCount = ldtk_int(def->json, "maxCount", 0);
  if (maxCount > 0) {
    const LdtkJson* scopeNode = LdtkJson_Get(def->json, "limitScope");
    const std::string_view scope = scopeNode && scopeNode->kind == LdtkJson_Kind::String ? scopeNode->text : "PerLevel";
    struct Found {
      int64_t level, layer;
      LdtkJson* entity;
    };
    std::vector<Found> found;
    const int64_t world = doc->levels[(size_t)level].world;
    for (size_t l = 0; l < doc->levels.size(); ++l) {
      const Ldtk_DocLevel& lv = doc->levels[l];
      // PerWorld keeps levels of the same world. Every other scope keeps only this level, and
      // PerLayer further keeps only the same layer index.
      if (scope == "PerWorld" ? lv.world != world : (int64_t)l != level) continue;
      for (size_t k = 0; k < lv.layers.size(); ++k) {
        if (scope == "PerLayer" && (int64_t)k != layer) continue;
        for (LdtkJson* entity : LdtkJson_Arr(lv.layers[k].instance, "entityInstances")) {
          if (ldtk_uid_of(entity, "defUid") == defUid) found.push_back({(int64_t)l, (int64_t)k, entity});
        }
      }
    }
    // found is in document order, so its front holds the earliest instances and its back the last
    // one.
    if ((int64_t)found.size() >= maxCount) {
      const LdtkJson* behaviorNode = LdtkJson_Get(def->json, "limitBehavior");
      const std::string_view behavior =
          behaviorNode && behaviorNode->kind == LdtkJson_Kind::String ? behaviorNode->text : "MoveLastOne";
      if (behavior == "DiscardOldOnes") {
        // Drops just enough of the earliest instances to leave room: with maxCount 3 and 4 found,
        // it drops 2, leaving 2 before the new one is added.
        const int64_t drop = (int64_t)found.size() - maxCount + 1;
        for (int64_t i = 0; i < drop; ++i) Ldtk_Doc_RemoveEntity(doc, found[(size_t)i].level, found[(size_t)i].layer, found[(size_t)i].entity);
      } else if (behavior == "PreventAdding") {
        return false;
      } else {
        const Found& last = found.back();
        // MoveLastOne: the last instance moves to the new spot if it is on this level and layer.
        // Otherwise it is removed, and a new instance is added below.
        if (last.level == level && last.layer == layer) {
          Ldtk_Doc_MoveEntity(doc, level, layer, last.entity, x, y);
          *out = last.entity;
          return true;
        }
        Ldtk_Doc_RemoveEntity(doc, last.level, last.layer, last.entity);
      }
    }
  }
  def = Ldtk_Doc_EntityDef(doc, defUid);
  if (!def) return false;
  *out = Ldtk_Doc_AddEntity(doc, level, layer, def, x, y);
  return false;
}
