// Lookups into a loaded project: linear walks of the stored lists, first
// match wins, names compared byte for byte.

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/base/numbers.h"
#include "engine/ldtk/ldtk_project.h"

std::pmr::string Ldtk_TriggerName(LdtkLevelNode* node, std::string_view layer, int64_t value,
                                  std::pmr::memory_resource* allocator) {
  std::pmr::string name(layer, allocator);
  name += '_';
  LdtkProject* project = node ? node->project : nullptr;
  if (project) {
    for (const LdtkLayerDef& def : project->layerDefs) {
      if (def.identifier != layer) continue;
      for (const LdtkIntGridValueDef& v : def.intGridValues) {
        if (v.value == value && !v.identifier.empty()) return name += v.identifier;
      }
      break;
    }
  }
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  name.append(digits, end);
  return name;
}

// Each world is tested by identifier first, then by iid. An empty query never matches by iid, but
// it can still match a world whose identifier is empty.
LdtkWorld* Ldtk_GetWorld(LdtkProject* project, std::string_view identifierOrIid) {
  if (!project) return nullptr;
  for (LdtkWorld& world : project->worlds) {
    if (world.identifier == identifierOrIid) return &world;
    if (!identifierOrIid.empty() && world.iid == identifierOrIid) return &world;
  }
  return nullptr;
}

// With a world given, only that world's levels are searched, and a miss there gives null rather
// than a search of the other worlds. Without a world, every level is searched in stored order.
LdtkLevel* Ldtk_GetLevelInWorld(LdtkProject* project, LdtkWorld* world, std::string_view identifier) {
  if (!project) return nullptr;
  if (world) {
    for (int64_t index : world->levels) {
      // The index is used unchecked, so every entry of world->levels must lie within
      // project->levels.
      LdtkLevel& level = project->levels[(size_t)index];
      if (level.identifier == identifier) return &level;
    }
    return nullptr;
  }
  for (LdtkLevel& level : project->levels) {
    if (level.identifier == identifier) return &level;
  }
  return nullptr;
}

LdtkLayerInstance* Ldtk_GetLayer(LdtkLevel* level, std::string_view identifier) {
  if (!level) return nullptr;
  for (LdtkLayerInstance& layer : level->layers) {
    if (layer.identifier == identifier) return &layer;
  }
  return nullptr;
}

// The layer definition is found by layerDefUid first. Only when no definition has that uid, as
// with the default -1, does the first definition with the same identifier stand in. Then the first
// value definition with an equal value wins.
LdtkIntGridValueDef* Ldtk_GetIntGridValueDef(LdtkProject* project, const LdtkLayerInstance* layer, int64_t value) {
  if (!project || !layer) return nullptr;
  LdtkLayerDef* def = nullptr;
  for (LdtkLayerDef& d : project->layerDefs) {
    if (d.uid == layer->layerDefUid) {
      def = &d;
      break;
    }
  }
  if (!def) {
    for (LdtkLayerDef& d : project->layerDefs) {
      if (d.identifier == layer->identifier) {
        def = &d;
        break;
      }
    }
  }
  if (!def) return nullptr;
  for (LdtkIntGridValueDef& v : def->intGridValues) {
    if (v.value == value) return &v;
  }
  return nullptr;
}

// The out tile is cleared first, so a miss leaves it default. The caller must pass a non-null
// tile. The point is made layer-local by removing the layer offset.
bool Ldtk_GetTileAt(const LdtkLayerInstance* layer, float x, float y, LdtkTileInstance* tile) {
  *tile = LdtkTileInstance{};
  if (!layer) return false;
  float px = x - layer->offset.x;
  float py = y - layer->offset.y;
  // Hand-placed tiles are tested before rule tiles, and each list is walked from last to first.
  // Bounds are half-open: a tile at px.x 16 of size 16 covers 16 <= x < 32, so x = 32 belongs to
  // its neighbour.
  for (const auto* list : {&layer->gridTiles, &layer->autoLayerTiles}) {
    for (size_t i = list->size(); i-- > 0;) {
      const LdtkTileInstance& t = (*list)[i];
      if (t.px.x <= px && px < t.px.x + t.size.x && t.px.y <= py && py < t.px.y + t.size.y) {
        *tile = t;
        return true;
      }
    }
  }
  return false;
}

// Only the first tileset with the uid is consulted. If it lacks the tile id, the result is empty
// even when a later tileset shares that uid. The span views the project's own vector.
std::span<const std::string_view> Ldtk_GetTileEnumTags(LdtkProject* project, int64_t tilesetUid, int64_t tileId) {
  if (!project) return {};
  for (const LdtkTilesetDef& tileset : project->tilesets) {
    if (tileset.uid != tilesetUid) continue;
    auto found = tileset.enumTags.find(tileId);
    if (found == tileset.enumTags.end()) return {};
    return std::span<const std::string_view>(found->second.data(), found->second.size());
  }
  return {};
}

LdtkFoundEntity Ldtk_FindEntity(LdtkProject* project, std::string_view iid) {
  // An empty iid returns nothing, so entities with an empty iid are never found. The search goes
  // through levels, then their layers, then entities.
  if (!project || iid.empty()) return {};
  for (LdtkLevel& level : project->levels) {
    for (LdtkLayerInstance& layer : level.layers) {
      for (LdtkEntityInstance& entity : layer.entities) {
        if (entity.iid == iid) return LdtkFoundEntity{&entity, &level};
      }
    }
  }
  return {};
}

// A value counts only when its entityIid is non-empty. Array elements carry their position, and a
// single value carries -1. A null entity gives an empty list.
std::pmr::vector<LdtkFieldRef> Ldtk_EntityRefs(const LdtkEntityInstance* entity, std::pmr::memory_resource* allocator) {
  std::pmr::vector<LdtkFieldRef> refs(allocator);
  if (!entity) return refs;
  for (const LdtkFieldInstance& field : entity->fields) {
    if (field.isArray) {
      for (size_t i = 0; i < field.values.size(); ++i) {
        if (!field.values[i].ref.entityIid.empty()) {
          refs.push_back(LdtkFieldRef{field.identifier, field.values[i].ref, (int64_t)i});
        }
      }
    } else if (!field.ref.entityIid.empty()) {
      refs.push_back(LdtkFieldRef{field.identifier, field.ref, -1});
    }
  }
  return refs;
}

namespace {

// Null is checked before the array flag, so a null array prints "null". Arrays recurse into their
// elements, separated by ", ".
void append_value_text(std::pmr::string* out, const LdtkFieldInstance* field) {
  if (field->isNull) {
    *out += "null";
    return;
  }
  if (field->isArray) {
    *out += '[';
    for (size_t i = 0; i < field->values.size(); ++i) {
      if (i) *out += ", ";
      append_value_text(out, &field->values[i]);
    }
    *out += ']';
    return;
  }
  std::string_view type = field->typeName;
  // Array elements may carry their field's "Array<...>" type, so the wrapper is stripped. For
  // example, "Array<Int>" (10 chars) gives substr(6, 3) = "Int".
  if (type.starts_with("Array<") && type.ends_with(">")) type = type.substr(6, type.size() - 7);
  char text[64];
  int n = -1;
  if (type == "Float") {
    // The shortest digits that read back as the same 32-bit value.
    auto end = std::to_chars(text, text + sizeof text, field->valueFloat, std::chars_format::general).ptr;
    n = (int)(end - text);
  } else if (type == "Int") {
    n = std::snprintf(text, sizeof text, "%lld", (long long)field->valueInt);
  } else if (type == "Bool") {
    *out += field->valueBool ? "true" : "false";
    return;
  } else if (type == "Point") {
    n = std::snprintf(text, sizeof text, "(%d, %d)", Float_ToInt32Saturated(field->valuePoint.x),
                      Float_ToInt32Saturated(field->valuePoint.y));
  } else if (!field->ref.entityIid.empty()) {
    *out += "-> ";
    *out += field->ref.entityIid;
    return;
  } else if (field->tile.has) {
    n = std::snprintf(text, sizeof text, "tile %d,%d", Float_ToInt32Saturated(field->tile.rect.x),
                      Float_ToInt32Saturated(field->tile.rect.y));
  } else {
    *out += field->valueString;
    return;
  }
  // A negative snprintf result appends nothing.
  out->append(text, (size_t)std::max(n, 0));
}

}  // namespace

// A null field gives an empty string.
std::pmr::string Ldtk_FieldValueText(const LdtkFieldInstance* field, std::pmr::memory_resource* allocator) {
  std::pmr::string text(allocator);
  if (field) append_value_text(&text, field);
  return text;
}
