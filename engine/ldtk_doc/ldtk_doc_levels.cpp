/*
 * Answers where levels sit in their world, reads their names, and edits position, depth, order and
 * identifiers. Positions come from worldX and worldY, except in linear layouts, where they add up
 * the sizes of earlier levels. Edits write to the project entry and to any external object, flag
 * the level dirty and call Ldtk_Doc_UpdateNeighbours or Ldtk_Doc_Mark. The derived "__neighbours"
 * and "toc" values are built in a throw-away arena. They are copied into the document only when
 * their minified text differs from what is stored there. Automatic identifiers pass through
 * temporary "#n" names before their final ones.
 */
#include "engine/ldtk_doc/ldtk_doc_levels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/text_case.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"

namespace {

bool levels_linear(std::string_view layout) { return layout == "LinearHorizontal" || layout == "LinearVertical"; }

// right and bottom are exclusive.
struct LevelRect {
  int64_t left, top, right, bottom;
};

LevelRect levels_rect(const Ldtk_Doc* doc, int64_t level) {
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

bool levels_overlap(const LevelRect& a, const LevelRect& b) {
  // The test is strict, so levels that only share an edge do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string levels_minified(const LdtkJson* node) { return LdtkJson_ToString(node, LdtkJson_Style::Minified); }

// A throw-away arena for derived values that are kept only when they changed.
struct LevelsScratch {
  // Arena_Destroy in the destructor frees everything built here when the scratch object goes out
  // of scope.
  Arena arena{};
  ArenaResource resource{&arena};
  // Sets the arena's minimum block size to 64 KiB before anything is allocated in it.
  LevelsScratch() { arena.minBlockSize = 64 * 1024; }
  ~LevelsScratch() { Arena_Destroy(&arena); }
};

// Sets `key` of the object to a copy of `value` (made in the scratch arena)
// unless it already holds the same text; gives the node set, or nil.
LdtkJson* levels_set_if_changed(LdtkJson* object, std::string_view key, const LdtkJson* value,
                                std::pmr::memory_resource* allocator) {
  const LdtkJson* old = LdtkJson_Get(object, key);
  // Values are compared by their minified text, so a rebuilt value equal to the stored one leaves
  // the document unchanged.
  if (old && levels_minified(old) == levels_minified(value)) return nullptr;
  // The copy is made with `allocator`, which callers pass as the document's allocator, so it
  // outlives the scratch arena.
  LdtkJson* copy = LdtkJson_Clone(value, allocator);
  LdtkJson_Set(object, key, copy, allocator);
  return copy;
}

}  // namespace

// `level` is not range-checked. In a horizontal layout with earlier same-world widths 256 and 128,
// the level sits at x = 384 + 2*LDTK_LINEAR_GAP, y = 0.
Ldtk_LevelXY Ldtk_Doc_LevelPos(const Ldtk_Doc* doc, int64_t level) {
  const Ldtk_DocLevel& entry = doc->levels[(size_t)level];
  const std::string_view layout = ldtk_world_layout(doc, entry.world);
  const bool horizontal = layout == "LinearHorizontal";
  if (horizontal || layout == "LinearVertical") {
    int64_t along = 0;
    for (int64_t i = 0; i < level; ++i) {
      const Ldtk_DocLevel& before = doc->levels[(size_t)i];
      if (before.world != entry.world) continue;
      along += ldtk_int(before.level, horizontal ? "pxWid" : "pxHei", 0) + LDTK_LINEAR_GAP;
    }
    return horizontal ? Ldtk_LevelXY{along, 0} : Ldtk_LevelXY{0, along};
  }
  // Free, GridVania and any other layout read the stored coordinates, defaulting to 0.
  return {ldtk_int(entry.level, "worldX", 0), ldtk_int(entry.level, "worldY", 0)};
}

bool ldtk_linear_layout(const Ldtk_Doc* doc, int64_t level) {
  return levels_linear(ldtk_world_layout(doc, doc->levels[(size_t)level].world));
}

// The size is read from the project entry; a missing key gives 0.
Ldtk_LevelXY Ldtk_Doc_LevelSize(const Ldtk_Doc* doc, int64_t level) {
  const LdtkJson* object = doc->levels[(size_t)level].level;
  return {ldtk_int(object, "pxWid", 0), ldtk_int(object, "pxHei", 0)};
}

// Returns -1 when no level contains the point. Among containing levels the deepest wins, and on
// equal depth the later one wins, since the test is >=.
int64_t Ldtk_Doc_LevelAt(const Ldtk_Doc* doc, int64_t world, int64_t x, int64_t y) {
  int64_t best = -1;
  int64_t bestDepth = 0;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (doc->levels[i].world != world) continue;
    const LevelRect r = levels_rect(doc, (int64_t)i);
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    const int64_t depth = ldtk_int(doc->levels[i].level, "worldDepth", 0);
    if (best < 0 || depth >= bestDepth) {
      best = (int64_t)i;
      bestDepth = depth;
    }
  }
  return best;
}

std::string_view Ldtk_Doc_LevelName(const Ldtk_Doc* doc, int64_t level) {
  if (level < 0 || (size_t)level >= doc->levels.size()) return {};
  return ldtk_text(doc->levels[(size_t)level].level, "identifier");
}

std::string_view Ldtk_Doc_WorldName(const Ldtk_Doc* doc, int64_t world) {
  // A single-world project is always named "World", as is a world whose identifier is not text.
  if (!doc->multiWorlds) return "World";
  const LdtkJson* owner = world >= 0 && (size_t)world < doc->worlds.size() ? doc->worlds[(size_t)world].owner : doc->root;
  const LdtkJson* name = LdtkJson_Get(owner, "identifier");
  return name && name->kind == LdtkJson_Kind::String ? name->text : std::string_view("World");
}

// --- Changing levels ------------------------------------------------------------

namespace {

// The search resumes after the inserted text, so a `to` that contains `from` cannot loop.
void levels_replace_all(std::string* text, std::string_view from, std::string_view to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// Whether a level other than `skip` has the identifier (a level whose
// identifier is no text counts as named "").
bool levels_name_used(const Ldtk_Doc* doc, std::string_view name, int64_t skip) {
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if ((int64_t)i != skip && ldtk_text(doc->levels[i].level, "identifier") == name) return true;
  }
  return false;
}

void levels_moved(Ldtk_Doc* doc, Ldtk_DocLevel* level) {
  level->dirty = true;
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
}

}  // namespace

// The world's own string layout overrides the root's "worldLayout"; an out-of-range world gets the
// root's.
std::string_view ldtk_world_layout(const Ldtk_Doc* doc, int64_t world) {
  std::string_view layout = ldtk_text(doc->root, "worldLayout");
  if (world >= 0 && (size_t)world < doc->worlds.size()) {
    if (const LdtkJson* own = LdtkJson_Get(doc->worlds[(size_t)world].owner, "worldLayout");
        own && own->kind == LdtkJson_Kind::String) {
      layout = own->text;
    }
  }
  return layout;
}

LdtkJson* ldtk_world_owner(const Ldtk_Doc* doc, int64_t world) {
  return world >= 0 && (size_t)world < doc->worlds.size() ? doc->worlds[(size_t)world].owner : doc->root;
}

int64_t ldtk_world_grid(const LdtkJson* owner, std::string_view key) {
  // The default is 256, and values below 2 become 1, so the grid can always serve as a divisor.
  const int64_t value = ldtk_int(owner, key, 256);
  return value < 2 ? 1 : value;
}

void ldtk_level_set_int(Ldtk_Doc* doc, Ldtk_DocLevel* level, std::string_view key, int64_t value) {
  LdtkJson_SetInt(level->level, key, value, &doc->allocator);
  if (level->external) LdtkJson_SetInt(level->external, key, value, &doc->allocator);
}

// `level` is not range-checked. In linear layouts the written coordinates are ignored by
// Ldtk_Doc_LevelPos.
void Ldtk_Doc_MoveLevel(Ldtk_Doc* doc, int64_t level, int64_t x, int64_t y) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  ldtk_level_set_int(doc, entry, "worldX", x);
  ldtk_level_set_int(doc, entry, "worldY", y);
  // Each entity in every layer goes through ldtk_entity_cached once the new position is set.
  for (size_t u = 0; u < entry->layers.size(); ++u) {
    for (LdtkJson* entity : LdtkJson_Arr(entry->layers[u].instance, "entityInstances")) {
      ldtk_entity_cached(doc, level, (int64_t)u, entity);
    }
  }
  levels_moved(doc, entry);
}

void Ldtk_Doc_SetLevelDepth(Ldtk_Doc* doc, int64_t level, int64_t depth) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  ldtk_level_set_int(doc, entry, "worldDepth", depth);
  levels_moved(doc, entry);
}

// Returns the new index, or `level` unchanged when the target is out of range, lies in another
// world or either JSON node is missing.
int64_t Ldtk_Doc_MoveLevelOrder(Ldtk_Doc* doc, int64_t level, int64_t offset) {
  const int64_t target = level + offset;
  if (target < 0 || (size_t)target >= doc->levels.size()) return level;
  Ldtk_DocLevel& a = doc->levels[(size_t)level];
  Ldtk_DocLevel& b = doc->levels[(size_t)target];
  if (a.world != b.world) return level;
  auto& items = doc->worlds[(size_t)a.world].levels->items;
  const auto ia = std::find(items.begin(), items.end(), a.level);
  const auto ib = std::find(items.begin(), items.end(), b.level);
  if (items.empty() || ia == items.end() || ib == items.end()) return level;
  // The JSON order and the cache order are swapped together, so index i keeps describing the same
  // level. That order drives linear positions and "%idx".
  std::iter_swap(ia, ib);
  std::swap(a, b);
  a.dirty = b.dirty = true;
  Ldtk_Doc_UpdateNeighbours(doc);
  Ldtk_Doc_Mark(doc);
  return target;
}

// With "Level_%idx" and Level_0 and Level_1 taken, the result is "Level_2". "%world" is replaced
// before "%idx".
std::string_view Ldtk_Doc_UniqueLevelName(const Ldtk_Doc* doc, int64_t world, std::pmr::memory_resource* allocator) {
  const std::string pattern(ldtk_text(doc->root, "levelNamePattern", "Level_%idx"));
  const std::string_view worldName = Ldtk_Doc_WorldName(doc, world);
  for (int64_t i = 0; i <= 99999; ++i) {
    std::string name = pattern;
    levels_replace_all(&name, "%world", worldName);
    levels_replace_all(&name, "%idx", std::to_string(i));
    // The local string dies on return, so the name is copied into `allocator`.
    if (!levels_name_used(doc, name, -1)) return LdtkJson_CopyText(name, allocator);
  }
  return LdtkJson_CopyText("Level", allocator);
}

// Fails on a blank name or one used by another level. Clearing useAutoIdentifier keeps
// Ldtk_Doc_ApplyAutoLevelIdentifiers from renaming the level later.
bool Ldtk_Doc_RenameLevel(Ldtk_Doc* doc, int64_t level, std::string_view name) {
  name = Text_Trim(name);
  if (name.empty() || levels_name_used(doc, name, level)) return false;
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  std::pmr::memory_resource* allocator = &doc->allocator;
  for (LdtkJson* object : {entry->level, entry->external}) {
    if (!object) continue;
    LdtkJson_SetStr(object, "identifier", name, allocator);
    LdtkJson_SetBool(object, "useAutoIdentifier", false, allocator);
  }
  if (entry->external) {
    const std::string_view old = ldtk_text(entry->level, "externalRelPath");
    const std::string rel = ldtk_external_rel(doc, name);
    if (old != rel) {
      // The old external path is queued in staleFiles only when the file name changes.
      if (!old.empty()) doc->staleFiles.emplace_back(old);
      LdtkJson_SetStr(entry->level, "externalRelPath", rel, allocator);
    }
  }
  entry->dirty = true;
  Ldtk_Doc_Mark(doc);
  return true;
}

// Does nothing when the text is unchanged and does not call Ldtk_Doc_Mark. Names starting with '#'
// leave externalRelPath alone, so the external path follows only final names.
void ldtk_level_set_identifier(Ldtk_Doc* doc, int64_t level, std::string_view identifier) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  const LdtkJson* current = LdtkJson_Get(entry->level, "identifier");
  if (current && current->kind == LdtkJson_Kind::String && current->text == identifier) return;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson_SetStr(entry->level, "identifier", identifier, allocator);
  if (entry->external) {
    LdtkJson_SetStr(entry->external, "identifier", identifier, allocator);
    const std::string_view old = ldtk_text(entry->level, "externalRelPath");
    const std::string rel = ldtk_external_rel(doc, identifier);
    if (old != rel && (identifier.empty() || identifier.front() != '#')) {
      if (!old.empty()) doc->staleFiles.emplace_back(old);
      LdtkJson_SetStr(entry->level, "externalRelPath", rel, allocator);
    }
  }
  entry->dirty = true;
}

void Ldtk_Doc_ApplyAutoLevelIdentifiers(Ldtk_Doc* doc, int64_t world) {
  const std::string pattern(ldtk_text(doc->root, "levelNamePattern", "Level_%idx"));
  const LdtkJson* owner = ldtk_world_owner(doc, world);
  // The layout comes from the owner alone, defaulting to "Free".
  const std::string_view layout = ldtk_text(owner, "worldLayout", "Free");
  const bool gridVania = layout == "GridVania";
  const bool placed = gridVania || layout == "Free";
  const int64_t gridW = ldtk_world_grid(owner, "worldGridWidth"), gridH = ldtk_world_grid(owner, "worldGridHeight");
  const std::string_view worldName = Ldtk_Doc_WorldName(doc, world);
  auto automatic = [&](const Ldtk_DocLevel& level) {
    return level.world == world && ldtk_bool(level.level, "useAutoIdentifier", false);
  };
  // The smallest position in the world is the origin for "%gx" and "%gy".
  int64_t minX = 0, minY = 0;
  bool any = false, first = true;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (doc->levels[i].world != world) continue;
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, (int64_t)i);
    minX = first ? pos.x : std::min(minX, pos.x);
    minY = first ? pos.y : std::min(minY, pos.y);
    first = false;
  }
  // Moving every automatic level to "#0", "#1" first keeps old automatic names from blocking new
  // ones, as when two levels swap "Level_0" and "Level_1".
  int64_t temporary = 0;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    if (automatic(doc->levels[i])) ldtk_level_set_identifier(doc, (int64_t)i, "#" + std::to_string(temporary++));
  }
  int64_t position = 0;
  for (size_t i = 0; i < doc->levels.size(); ++i) {
    const Ldtk_DocLevel& level = doc->levels[i];
    if (level.world != world) continue;
    // The index counts every level of the world, automatic or not.
    const int64_t index = position++;
    if (!automatic(level)) continue;
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, (int64_t)i);
    const std::string depth = std::to_string(ldtk_int(level.level, "worldDepth", 0));
    std::string name = pattern;
    // "%depth" goes before "%d" and "%idx1" before "%idx"; otherwise depth 2 would turn "%depth"
    // into "2epth".
    levels_replace_all(&name, "%depth", depth);
    levels_replace_all(&name, "%world", worldName);
    levels_replace_all(&name, "%idx1", std::to_string(index + 1));
    levels_replace_all(&name, "%idx", std::to_string(index));
    // pos.x 512, minX 0, grid 256 gives "2"; outside GridVania the token becomes empty.
    levels_replace_all(&name, "%gx", gridVania ? std::to_string((pos.x - minX) / gridW) : "");
    levels_replace_all(&name, "%gy", gridVania ? std::to_string((pos.y - minY) / gridH) : "");
    levels_replace_all(&name, "%x", placed ? std::to_string(pos.x) : "");
    levels_replace_all(&name, "%y", placed ? std::to_string(pos.y) : "");
    levels_replace_all(&name, "%d", depth);
    std::string clean(Ldtk_Doc_CleanIdentifier(doc, name, Temp_Allocator()));
    // A clash with another level's name goes to ldtk_number_on with a test that rejects names
    // already in use.
    if (levels_name_used(doc, clean, (int64_t)i)) {
      clean = ldtk_number_on(clean, [&](std::string_view candidate) { return levels_name_used(doc, candidate, (int64_t)i); });
    }
    ldtk_level_set_identifier(doc, (int64_t)i, clean);
    any = true;
  }
  if (!any) return;
  Ldtk_Doc_UpdateToc(doc);
  Ldtk_Doc_Mark(doc);
}

// Linear layouts get an empty list. Pass 0 lists overlapping levels within one depth step as "o",
// ">" or "<". Pass 1 lists same-depth levels that touch without overlapping, with a compass
// direction.
void Ldtk_Doc_UpdateNeighbours(Ldtk_Doc* doc) {
  // Lists are built aside and copied in only when they changed, so moves
  // that change no neighbours do not grow the document.
  LevelsScratch scratch;
  std::pmr::memory_resource* allocator = &scratch.resource;
  auto add = [allocator](LdtkJson* array, std::string_view iid, std::string_view dir) {
    LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(entry, "levelIid", jstr(iid, allocator), allocator);
    jadd(entry, "dir", jstr(dir, allocator), allocator);
    array->items.push_back(entry, array->allocator);
  };
  for (size_t a = 0; a < doc->levels.size(); ++a) {
    Ldtk_DocLevel& A = doc->levels[a];
    LdtkJson* neighbours = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    if (!levels_linear(ldtk_world_layout(doc, A.world))) {
      const LevelRect ra = levels_rect(doc, (int64_t)a);
      const int64_t da = ldtk_int(A.level, "worldDepth", 0);
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t b = 0; b < doc->levels.size(); ++b) {
          const Ldtk_DocLevel& B = doc->levels[b];
          if (b == a || B.world != A.world) continue;
          const LevelRect rb = levels_rect(doc, (int64_t)b);
          const int64_t db = ldtk_int(B.level, "worldDepth", 0);
          const std::string_view iid = ldtk_text(B.level, "iid");
          const bool overlap = levels_overlap(ra, rb);
          if (pass == 0) {
            if (overlap && db - da <= 1 && da - db <= 1) add(neighbours, iid, db == da ? "o" : db > da ? ">" : "<");
            continue;
          }
          // Each gap adds up only the positive separations, so it is 0 when the rectangles touch
          // or cross on that axis.
          const int64_t gapX = std::max<int64_t>(0, ra.left - rb.right) + std::max<int64_t>(0, rb.left - ra.right);
          const int64_t gapY = std::max<int64_t>(0, ra.top - rb.bottom) + std::max<int64_t>(0, rb.top - ra.bottom);
          if (db != da || gapX != 0 || gapY != 0 || overlap) continue;
          // Corners are tested first. With ra at 0,0 to 100,100, a level whose top-left corner is
          // 100,100 is "se", and one spanning 100,20 to 200,80 is "e".
          const char* dir = rb.left == ra.right && rb.top == ra.bottom    ? "se"
                            : rb.top == ra.bottom && rb.right == ra.left  ? "sw"
                            : rb.left == ra.right && rb.bottom == ra.top  ? "ne"
                            : rb.right == ra.left && rb.bottom == ra.top  ? "nw"
                            : rb.left >= ra.right                         ? "e"
                            : rb.right <= ra.left                         ? "w"
                            : ra.top < rb.bottom                          ? "s"
                                                                          : "n";
          add(neighbours, iid, dir);
        }
      }
    }
    // An unchanged list leaves both objects and the dirty flag alone; the external object gets its
    // own clone.
    if (!levels_set_if_changed(A.level, "__neighbours", neighbours, &doc->allocator)) continue;
    if (A.external) LdtkJson_Set(A.external, "__neighbours", LdtkJson_Clone(neighbours, &doc->allocator), &doc->allocator);
    A.dirty = true;
  }
}

// Builds one element per entity definition with exportToToc. The "instances" list is filled only
// under ExportOldTableOfContentData. Each record in "instancesData" holds world coordinates (level
// position plus px), the size and the exported field values.
void Ldtk_Doc_UpdateToc(Ldtk_Doc* doc) {
  LevelsScratch scratch;
  std::pmr::memory_resource* allocator = &scratch.resource;
  const bool oldForm = Ldtk_Doc_HasFlag(doc, "ExportOldTableOfContentData");
  auto refs = [allocator](std::string_view world, std::string_view level, std::string_view layer, std::string_view entity) {
    LdtkJson* iids = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(iids, "worldIid", jstr(world, allocator), allocator);
    jadd(iids, "levelIid", jstr(level, allocator), allocator);
    jadd(iids, "layerIid", jstr(layer, allocator), allocator);
    jadd(iids, "entityIid", jstr(entity, allocator), allocator);
    return iids;
  };
  LdtkJson* toc = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  for (const Ldtk_EntityDefCache& def : doc->entityDefs) {
    if (!ldtk_bool(def.json, "exportToToc", false)) continue;
    LdtkJson* element = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    LdtkJson* instances = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    LdtkJson* data = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    jadd(element, "identifier", jstr(def.identifier, allocator), allocator);
    jadd(element, "instances", instances, allocator);
    jadd(element, "instancesData", data, allocator);
    toc->items.push_back(element, toc->allocator);
    std::vector<int64_t> exported;
    for (const LdtkJson* field : LdtkJson_Arr(def.json, "fieldDefs")) {
      if (ldtk_bool(field, "exportToToc", false)) exported.push_back(ldtk_int(field, "uid", 0));
    }
    for (size_t l = 0; l < doc->levels.size(); ++l) {
      const Ldtk_DocLevel& level = doc->levels[l];
      // Single-world projects take the root's "dummyWorldIid".
      const std::string_view worldIid = doc->multiWorlds
                                            ? ldtk_text(doc->worlds[(size_t)level.world].owner, "iid")
                                            : ldtk_text(doc->root, "dummyWorldIid");
      const std::string_view levelIid = ldtk_text(level.level, "iid");
      const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, (int64_t)l);
      for (const Ldtk_DocLayer& layer : level.layers) {
        for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
          if (ldtk_int(entity, "defUid", -1) != def.uid) continue;
          const std::string_view layerIid = ldtk_text(layer.instance, "iid");
          const std::string_view entityIid = ldtk_text(entity, "iid");
          if (oldForm) instances->items.push_back(refs(worldIid, levelIid, layerIid, entityIid), instances->allocator);
          const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
          // A missing or non-numeric px counts as 0.
          const int64_t x = px.size() >= 2 && px[0]->kind == LdtkJson_Kind::Number ? (int64_t)px[0]->number : 0;
          const int64_t y = px.size() >= 2 && px[1]->kind == LdtkJson_Kind::Number ? (int64_t)px[1]->number : 0;
          LdtkJson* record = LdtkJson_New(LdtkJson_Kind::Object, allocator);
          jadd(record, "iids", refs(worldIid, levelIid, layerIid, entityIid), allocator);
          jadd(record, "worldX", LdtkJson_NewInt(pos.x + x, allocator), allocator);
          jadd(record, "worldY", LdtkJson_NewInt(pos.y + y, allocator), allocator);
          jadd(record, "widPx", LdtkJson_NewInt(ldtk_int(entity, "width", 0), allocator), allocator);
          jadd(record, "heiPx", LdtkJson_NewInt(ldtk_int(entity, "height", 0), allocator), allocator);
          LdtkJson* fields = LdtkJson_New(LdtkJson_Kind::Object, allocator);
          for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
            if (std::find(exported.begin(), exported.end(), ldtk_int(field, "defUid", -1)) == exported.end()) continue;
            const LdtkJson* value = LdtkJson_Get(field, "__value");
            // A field without "__value" is exported as null.
            jadd(fields, ldtk_text(field, "__identifier"),
                 value ? LdtkJson_Clone(value, allocator) : LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
          }
          jadd(record, "fields", fields, allocator);
          data->items.push_back(record, data->allocator);
        }
      }
    }
  }
  // Only the root's "toc" is written, so no level is flagged dirty by a change here.
  levels_set_if_changed(doc->root, "toc", toc, &doc->allocator);
}
