/*
 * Keeps the project-wide settings of an LDtk document in its JSON tree and in the Ldtk_Doc mirrors
 * around it. Flags are strings in the root's "flags" array, and Ldtk_Doc_SetProjectFlag sets one
 * and then brings dependent data in line: field "__type" texts, pre-CSV int grids and the table of
 * contents. The single-world/multi-world switch moves the world settings and the levels array
 * between the root and one world object. Throughout, doc->worlds[0].owner points at whichever of
 * the two holds them. World add, world removal and layout changes all build on that switch.
 */
#include "engine/ldtk_doc/ldtk_doc_project.h"

#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"

namespace {

// Gives the root's "flags" array. It is created when the key is missing, and any value that is not
// an array is replaced with a new empty one, so callers can append without checks.
LdtkJson* project_flags(Ldtk_Doc* doc) {
  LdtkJson* flags = LdtkJson_Get(doc->root, "flags");
  if (flags && flags->kind == LdtkJson_Kind::Array) return flags;
  flags = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(doc->root, "flags", flags, &doc->allocator);
  return flags;
}

// Position of the first string item equal to `flag`. Items of other kinds are skipped, and a
// missing or non-array list gives -1.
int64_t project_flag_index(const LdtkJson* flags, std::string_view flag) {
  if (!flags || flags->kind != LdtkJson_Kind::Array) return -1;
  for (size_t i = 0; i < flags->items.size(); ++i) {
    const LdtkJson* item = flags->items[i];
    if (item->kind == LdtkJson_Kind::String && item->text == flag) return (int64_t)i;
  }
  return -1;
}

// Each level marked here is written again at the next save, since Ldtk_Doc_Save writes dirty level
// files.
void project_mark_levels_dirty(Ldtk_Doc* doc) {
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = true;
}

// Field instances of a list whose "defUid" is `uid` get the "__type".
void project_retype(Ldtk_Doc* doc, std::span<LdtkJson* const> fields, int64_t uid, std::string_view type) {
  // A field lacking "defUid" reads as -1, so it only matches a uid of -1.
  for (LdtkJson* field : fields) {
    if (ldtk_int(field, "defUid", -1) == uid) LdtkJson_SetStr(field, "__type", type, &doc->allocator);
  }
}

}  // namespace

// Reads without creating "flags", so the const document stays untouched.
bool Ldtk_Doc_HasFlag(const Ldtk_Doc* doc, std::string_view flag) {
  return project_flag_index(LdtkJson_Get(doc->root, "flags"), flag) >= 0;
}

// Goes through project_flags, so even turning a flag off leaves a "flags" array in the root,
// possibly an empty one.
void Ldtk_Doc_SetFlag(Ldtk_Doc* doc, std::string_view flag, bool on) {
  LdtkJson* flags = project_flags(doc);
  const int64_t at = project_flag_index(flags, flag);
  // Only the first occurrence is erased. A duplicate later in the list keeps Ldtk_Doc_HasFlag
  // true.
  if (at >= 0 && !on) flags->items.erase(flags->items.begin() + at);
  if (at < 0 && on) flags->items.push_back(jstr(flag, &doc->allocator), flags->allocator);
}

// Only definitions of type "F_Text" change. For example, an array definition given "Multilines"
// gets "Array<Multilines>". The same text goes to every field instance carrying the definition's
// "uid" (0 when absent): the level's own fields, in both the project entry and the external file,
// and each entity's fields in every layer. Every level is marked dirty, whether or not anything in
// it matched.
void ldtk_fix_text_field_type(Ldtk_Doc* doc, LdtkJson* def, std::string_view type) {
  if (!def || def->kind != LdtkJson_Kind::Object || ldtk_text(def, "type") != "F_Text") return;
  std::string text(type);
  if (ldtk_bool(def, "isArray", false)) text = "Array<" + text + ">";
  LdtkJson_SetStr(def, "__type", text, &doc->allocator);
  const int64_t uid = ldtk_int(def, "uid", 0);
  for (Ldtk_DocLevel& level : doc->levels) {
    project_retype(doc, LdtkJson_Arr(level.level, "fieldInstances"), uid, text);
    if (level.external) project_retype(doc, LdtkJson_Arr(level.external, "fieldInstances"), uid, text);
    for (const Ldtk_DocLayer& layer : level.layers) {
      for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        project_retype(doc, LdtkJson_Arr(entity, "fieldInstances"), uid, text);
      }
    }
    level.dirty = true;
  }
}

void Ldtk_Doc_SetProjectFlag(Ldtk_Doc* doc, std::string_view flag, bool on) {
  // "MultiWorlds" is handed over whole, since that switch moves the settings and levels and sets
  // the flag itself.
  if (flag == "MultiWorlds") {
    Ldtk_Doc_SetMultiWorlds(doc, on);
    return;
  }
  Ldtk_Doc_SetFlag(doc, flag, on);
  // Turning it on gives text fields the type "Multilines", and turning it off gives "String". Both
  // the level field definitions and every entity's field definitions are retyped.
  if (flag == "UseMultilinesType") {
    const std::string_view type = on ? "Multilines" : "String";
    const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
    for (LdtkJson* def : LdtkJson_Arr(defs, "levelFields")) ldtk_fix_text_field_type(doc, def, type);
    for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) {
      for (LdtkJson* def : LdtkJson_Arr(entity, "fieldDefs")) ldtk_fix_text_field_type(doc, def, type);
    }
  } else if (flag == "ExportPreCsvIntGridFormat") {
    for (Ldtk_DocLevel& level : doc->levels) {
      for (Ldtk_DocLayer& layer : level.layers) {
        // Turning it on only marks the grids dirty, so the next flush builds an "intGrid" array
        // beside "intGridCsv". Turning it off drops any stored "intGrid" at once.
        if (on) {
          layer.gridDirty = true;
        } else {
          LdtkJson_Remove(layer.instance, "intGrid");
        }
      }
      level.dirty = true;
    }
  } else if (flag == "ExportOldTableOfContentData") {
    Ldtk_Doc_UpdateToc(doc);
  }
  // Reached for every flag but "MultiWorlds", whose own path marks the document when it changes
  // anything.
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetMultiWorlds(Ldtk_Doc* doc, bool on) {
  // Already in the requested mode: only the flag is brought in line, and nothing is marked. Both
  // paths read doc->worlds[0], so the document must have a world entry.
  if (on == doc->multiWorlds) {
    Ldtk_Doc_SetFlag(doc, "MultiWorlds", on);
    return;
  }
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* root = doc->root;
  // Switching on builds a world object. Its "iid" comes from "dummyWorldIid" when the root kept
  // one from an earlier switch off, so a round trip keeps the same iid.
  if (on) {
    LdtkJson* world = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    const std::string_view dummy = ldtk_text(root, "dummyWorldIid");
    jadd(world, "iid", jstr(dummy.empty() ? Ldtk_Doc_Iid(allocator) : dummy, allocator), allocator);
    jadd(world, "identifier", jstr("World", allocator), allocator);
    // Each world key is cloned into the world (as null when the root lacks it) and nulled in the
    // root, so only the world holds a value.
    for (std::string_view key : LDTK_WORLD_KEYS) {
      const LdtkJson* value = LdtkJson_Get(root, key);
      jadd(world, key, value ? LdtkJson_Clone(value, allocator) : LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
      LdtkJson_SetNull(root, key, allocator);
    }
    // The existing levels array node itself moves under the world, and the root gets a fresh empty
    // "levels".
    jadd(world, "levels", doc->worlds[0].levels, allocator);
    LdtkJson_Set(root, "levels", LdtkJson_New(LdtkJson_Kind::Array, allocator), allocator);
    // The new world becomes the only entry of "worlds", whatever that array held before.
    LdtkJson* worlds = LdtkJson_Get(root, "worlds");
    if (worlds && worlds->kind == LdtkJson_Kind::Array) {
      worlds->items.clear();
    } else {
      worlds = LdtkJson_New(LdtkJson_Kind::Array, allocator);
      LdtkJson_Set(root, "worlds", worlds, allocator);
    }
    worlds->items.push_back(world, worlds->allocator);
    // From here on, settings written through doc->worlds[0].owner reach the world instead of the
    // root.
    doc->worlds[0].owner = world;
  } else {
    // Switching off needs exactly one world. With more, nothing changes, not even the flag.
    if (doc->worlds.size() != 1) return;
    LdtkJson* world = doc->worlds[0].owner;
    // The world's setting nodes are moved to the root by pointer, with null for missing keys.
    for (std::string_view key : LDTK_WORLD_KEYS) {
      LdtkJson* value = LdtkJson_Get(world, key);
      LdtkJson_Set(root, key, value ? value : LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
    }
    const std::string_view iid = ldtk_text(world, "iid");
    // The iid is kept as "dummyWorldIid" so that switching on again restores it.
    if (!iid.empty()) LdtkJson_SetStr(root, "dummyWorldIid", iid, allocator);
    LdtkJson_Set(root, "levels", doc->worlds[0].levels, allocator);
    LdtkJson_Set(root, "worlds", LdtkJson_New(LdtkJson_Kind::Array, allocator), allocator);
    doc->worlds[0].owner = root;
  }
  doc->multiWorlds = on;
  Ldtk_Doc_SetFlag(doc, "MultiWorlds", on);
  project_mark_levels_dirty(doc);
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
}

// Compares the "identifier" of each world's owner. Pass -1 as `skip` to check every world.
bool ldtk_world_name_used(const Ldtk_Doc* doc, std::string_view name, int64_t skip) {
  for (size_t i = 0; i < doc->worlds.size(); ++i) {
    if ((int64_t)i != skip && ldtk_text(doc->worlds[i].owner, "identifier") == name) return true;
  }
  return false;
}

std::string_view Ldtk_Doc_UniqueWorldName(const Ldtk_Doc* doc, std::string_view name, int64_t skip,
                                          std::pmr::memory_resource* allocator) {
  std::string_view clean = Ldtk_Doc_CleanIdentifier(doc, name, allocator);
  // A name that cleans to "_" becomes "Unnamed". A free name is copied as is. A taken one goes to
  // ldtk_number_on together with a test that reports a candidate as used by another world, and its
  // answer is copied into `allocator`.
  if (clean == "_") clean = "Unnamed";
  if (!ldtk_world_name_used(doc, clean, skip)) return LdtkJson_CopyText(clean, allocator);
  return LdtkJson_CopyText(
      ldtk_number_on(clean, [&](std::string_view candidate) { return ldtk_world_name_used(doc, candidate, skip); }),
      allocator);
}

void Ldtk_Doc_SetWorldInt(Ldtk_Doc* doc, int64_t world, std::string_view key, int64_t value) {
  // An index outside the worlds is ignored. In single-world mode world 0's owner is the root, so
  // the key lands there. No level is marked dirty.
  if (world < 0 || (size_t)world >= doc->worlds.size()) return;
  LdtkJson_SetInt(doc->worlds[(size_t)world].owner, key, value, &doc->allocator);
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetLayerVisible(Ldtk_Doc* doc, int64_t level, int64_t layer, bool visible) {
  // Neither index is checked, so both must be valid. The level is marked dirty because the layer
  // instance lives in its data.
  Ldtk_DocLevel& entry = doc->levels[(size_t)level];
  LdtkJson_SetBool(entry.layers[(size_t)layer].instance, "visible", visible, &doc->allocator);
  entry.dirty = true;
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SetWorldLayout(Ldtk_Doc* doc, int64_t world, std::string_view layout) {
  if (world < 0 || world >= int64_t(doc->worlds.size())) return;
  LdtkJson* owner = doc->worlds[size_t(world)].owner;
  std::pmr::memory_resource* allocator = &doc->allocator;
  // The current layout is the owner's own "worldLayout" string, else the root's. Asking for the
  // layout already in place does nothing.
  const LdtkJson* old = LdtkJson_Get(owner, "worldLayout");
  const std::string_view previous =
      old && old->kind == LdtkJson_Kind::String ? old->text : ldtk_text(doc->root, "worldLayout");
  if (previous == layout) return;
  // Where every level is shown now, before the layout changes.
  std::vector<Ldtk_LevelXY> shown;
  // Positions must be read before the layout is written, because Ldtk_Doc_LevelPos depends on it.
  // A linear world places levels in a row 48 pixels apart, whatever position is stored.
  for (size_t i = 0; i < doc->levels.size(); ++i) shown.push_back(Ldtk_Doc_LevelPos(doc, int64_t(i)));
  LdtkJson_SetStr(owner, "worldLayout", layout, allocator);
  // In a single-world document whose owner is not the root, the root's copy is kept in step too.
  if (!doc->multiWorlds && owner != doc->root) LdtkJson_SetStr(doc->root, "worldLayout", layout, allocator);
  const bool linear = layout == "LinearHorizontal" || layout == "LinearVertical";
  // Grid sizes default to 256, and values below 2 become 1, as in ldtk_world_grid.
  int64_t gridW = ldtk_int(owner, "worldGridWidth", 256), gridH = ldtk_int(owner, "worldGridHeight", 256);
  if (gridW < 2) gridW = 1;
  if (gridH < 2) gridH = 1;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    Ldtk_DocLevel& level = doc->levels[i];
    if (level.world != world) continue;
    // Linear layouts store -1 for both coordinates. The other layouts keep the position the level
    // was shown at.
    int64_t x = linear ? -1 : shown[i].x, y = linear ? -1 : shown[i].y;
    // Snapping subtracts the remainder. An x of 300 on a 256 grid becomes 256. C++ gives the
    // remainder x's sign, so an x of -100 becomes 0.
    if (layout == "GridVania") {
      x -= x % gridW;
      y -= y % gridH;
    }
    // ldtk_level_set_int writes only a changed value, in the project entry and in the external
    // file.
    ldtk_level_set_int(doc, &level, "worldX", x);
    ldtk_level_set_int(doc, &level, "worldY", y);
    for (size_t l = 0; l < level.layers.size(); ++l) {
      for (LdtkJson* entity : LdtkJson_Arr(level.layers[l].instance, "entityInstances")) {
        // Entities have no world position under a linear layout, so their cached keys are dropped.
        if (linear) {
          LdtkJson_Remove(entity, "__worldX");
          LdtkJson_Remove(entity, "__worldY");
          continue;
        }
        // Other layouts first add missing keys with 0, because entities coming from a linear
        // layout lack them. Each entity is then passed to ldtk_entity_cached with its level and
        // layer indices.
        if (!LdtkJson_Get(entity, "__worldX")) LdtkJson_SetInt(entity, "__worldX", 0, allocator);
        if (!LdtkJson_Get(entity, "__worldY")) LdtkJson_SetInt(entity, "__worldY", 0, allocator);
        ldtk_entity_cached(doc, int64_t(i), int64_t(l), entity);
      }
    }
    level.dirty = true;
  }
  // Neighbours are recomputed once, after every level of the world has its new position.
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
}

int64_t Ldtk_Doc_AddWorld(Ldtk_Doc* doc) {
  // Multiple worlds are forced on first, so world 0's settings sit in a world object that can
  // serve as the model.
  Ldtk_Doc_SetMultiWorlds(doc, true);
  std::pmr::memory_resource* allocator = &doc->allocator;
  // The last world is the model for level sizes and grid; any missing value becomes 256. The new
  // world's layout is always "Free".
  const LdtkJson* model = doc->worlds.empty() ? nullptr : doc->worlds.back().owner;
  LdtkJson* world = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(world, "iid", jstr(Ldtk_Doc_Iid(allocator), allocator), allocator);
  // The name is made unique against every existing world.
  jadd(world, "identifier", jstr(Ldtk_Doc_UniqueWorldName(doc, "World", -1, allocator), allocator), allocator);
  for (std::string_view key : {"defaultLevelWidth", "defaultLevelHeight", "worldGridWidth", "worldGridHeight"})
    jadd(world, key, LdtkJson_NewInt(ldtk_int(model, key, 256), allocator), allocator);
  jadd(world, "worldLayout", jstr("Free", allocator), allocator);
  LdtkJson* levels = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  jadd(world, "levels", levels, allocator);
  LdtkJson* worlds = LdtkJson_Get(doc->root, "worlds");
  if (!worlds || worlds->kind != LdtkJson_Kind::Array) {
    worlds = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    LdtkJson_Set(doc->root, "worlds", worlds, allocator);
  }
  worlds->items.push_back(world, worlds->allocator);
  doc->worlds.push_back(Ldtk_DocWorld{world, levels});
  const int64_t index = int64_t(doc->worlds.size()) - 1;
  Ldtk_Doc_AddLevel(doc, index, 0, 0, 0, 0);
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
  return index;
}

bool Ldtk_Doc_RemoveWorld(Ldtk_Doc* doc, int64_t world) {
  // Refused in single-world mode, for the last remaining world, and for an index outside the
  // worlds.
  if (!doc->multiWorlds || doc->worlds.size() < 2 || world < 0 || world >= int64_t(doc->worlds.size())) return false;
  // Levels are visited from the last index down, so removing one never shifts an index the loop
  // has yet to reach.
  for (int64_t i = int64_t(doc->levels.size()) - 1; i >= 0; --i)
    if (doc->levels[size_t(i)].world == world) Ldtk_Doc_RemoveLevel(doc, i);
  LdtkJson* owner = doc->worlds[size_t(world)].owner;
  LdtkJson* worlds = LdtkJson_Get(doc->root, "worlds");
  if (worlds && worlds->kind == LdtkJson_Kind::Array) {
    // The world object is found by pointer in the root's "worlds", and later entries shift down
    // one place, keeping their order.
    for (uint32_t i = 0; i < worlds->items.size(); ++i) {
      if (worlds->items[i] != owner) continue;
      for (uint32_t j = i; j + 1 < worlds->items.size(); ++j) worlds->items[j] = worlds->items[j + 1];
      worlds->items.pop_back();
      break;
    }
  }
  doc->worlds.erase(doc->worlds.begin() + world);
  // Levels of later worlds follow their world's new index.
  for (Ldtk_DocLevel& level : doc->levels)
    if (level.world > world) --level.world;
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
  return true;
}
