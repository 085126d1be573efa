/*
 * Builds an editable document over a parsed LDtk JSON tree and tears it down. Layer instances
 * become cell and tile records, and each world's levels are indexed, including levels kept in
 * external files. Ldtk_Doc_Load reads the file; Ldtk_Doc_LoadFromMemory then sets up the arenas,
 * parses, and runs the build under a total cell budget, which is turned off (-1) afterwards.
 * Rebuilds match layer records by their JSON instance pointer, so records of unchanged instances
 * are kept rather than re-read. Ldtk_Doc_Destroy empties every container before it destroys the
 * arenas.
 */
#include "engine/ldtk_doc/ldtk_doc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/base/numbers.h"
#include "engine/osx/files.h"

// --- Reading values ---------------------------------------------------------------

int64_t ldtk_int(const LdtkJson* object, std::string_view key, int64_t fallback) {
  // A missing key or a value of another kind gives the fallback. Numbers are saturated into int64.
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::Number ? Float_ToInt64Saturated(v->number) : fallback;
}

double ldtk_num(const LdtkJson* object, std::string_view key, double fallback) {
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::Number ? v->number : fallback;
}

bool ldtk_bool(const LdtkJson* object, std::string_view key, bool fallback) {
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::Bool ? v->boolean : fallback;
}

std::string_view ldtk_text(const LdtkJson* object, std::string_view key, std::string_view fallback) {
  const LdtkJson* v = LdtkJson_Get(object, key);
  return v && v->kind == LdtkJson_Kind::String ? v->text : fallback;
}

// --- Tiles and layers --------------------------------------------------------------

namespace {

int32_t ldtk_item_int(const LdtkJson* item) {
  // Anything that is not a number reads as 0.
  return item->kind == LdtkJson_Kind::Number ? Float_ToInt32Saturated(item->number) : 0;
}

// Whether a layer of cWid x cHei cells fits the document's limits; when it
// does not, the first such refusal is recorded on the document.
bool ldtk_layer_fits(Ldtk_Doc* doc, const Ldtk_DocLayer* layer) {
  // A negative loadCellsLeft means no project-wide budget. A layer that fits is deducted from the
  // budget: with 1000 cells left, a 20 x 30 layer leaves 400, and a second 20 x 30 layer is
  // refused.
  const int64_t w = layer->cWid, h = layer->cHei;
  const bool fits = w <= LDTK_DOC_MAX_LAYER_CELLS && h <= LDTK_DOC_MAX_LAYER_CELLS && w * h <= LDTK_DOC_MAX_LAYER_CELLS &&
                    (doc->loadCellsLeft < 0 || w * h <= doc->loadCellsLeft);
  if (fits) {
    if (doc->loadCellsLeft >= 0) doc->loadCellsLeft -= w * h;
    return true;
  }
  if (doc->inputError.empty()) {
    // The name as the file gives it, cut short and kept on one line.
    std::string name(ldtk_text(layer->instance, "__identifier").substr(0, 64));
    // Control characters become '?' so the message stays on one line.
    for (char& c : name) c = (unsigned char)c < 0x20 ? '?' : c;
    char line[256];
    // When the layer is within the per-layer limits, it failed only on the project budget, so the
    // message cites LDTK_DOC_MAX_CELLS.
    const bool alone = w <= LDTK_DOC_MAX_LAYER_CELLS && h <= LDTK_DOC_MAX_LAYER_CELLS && w * h <= LDTK_DOC_MAX_LAYER_CELLS;
    std::snprintf(line, sizeof line, "layer \"%.*s\" of %lld x %lld cells is too large (%s %lld cells)",
                  (int)name.size(), name.data(), (long long)w, (long long)h,
                  alone ? "the layers of a project hold at most" : "a layer holds at most",
                  (long long)(alone ? LDTK_DOC_MAX_CELLS : LDTK_DOC_MAX_LAYER_CELLS));
    // Only the first refusal is kept; later refused layers are still emptied, but silently.
    doc->inputError = line;
  }
  return false;
}

// The tiles of a layer instance's array, held or a tree, as ldtk_read_tiles
// reads them.
void ldtk_layer_read_tiles(std::pmr::vector<Ldtk_DocTile>* tiles, const LdtkJson* instance, std::string_view key,
                           bool autoTiles) {
  // A parser-held tile array is copied as it stands. Otherwise the JSON array is read item by
  // item.
  const LdtkJson_Held* held = LdtkJson_HeldOf(LdtkJson_Get(instance, key));
  if (!held || !held->isTiles) {
    ldtk_read_tiles(tiles, LdtkJson_Arr(instance, key), autoTiles);
    return;
  }
  const size_t first = tiles->size();
  // The new tiles are appended after any tiles already in the vector.
  tiles->insert(tiles->end(), held->tiles, held->tiles + held->count);
  // Tiles held as auto tiles ("d" = [rule, coord]) read as hand-placed ones
  // take the rule as their cell, as the JSON reads.
  if (held->autoTiles && !autoTiles) {
    for (size_t i = first; i < tiles->size(); ++i) {
      Ldtk_DocTile& tile = (*tiles)[i];
      tile.coord = tile.rule;
      tile.rule = -1;
    }
  }
}

// Sizes and seed come from the instance. A size that is zero, negative or over the limits leaves
// the layer with no cells.
void ldtk_layer_read(Ldtk_Doc* doc, Ldtk_DocLayer* layer) {
  const LdtkJson* instance = layer->instance;
  layer->cWid = ldtk_int(instance, "__cWid", 0);
  layer->cHei = ldtk_int(instance, "__cHei", 0);
  layer->seed = std::clamp<int64_t>(ldtk_int(instance, "seed", 0), -LDTK_DOC_MAX_SEED, LDTK_DOC_MAX_SEED);
  if (layer->cWid > 0 && layer->cHei > 0 && !ldtk_layer_fits(doc, layer)) {
    // Held as an empty layer: its JSON stays as it is, since it is never
    // marked dirty.
    layer->cWid = layer->cHei = 0;
  }
  if (layer->cWid > 0 && layer->cHei > 0) {
    const size_t cells = (size_t)layer->cWid * (size_t)layer->cHei;
    layer->intGrid.assign(cells, 0);
    const LdtkJson_Held* held = LdtkJson_HeldOf(LdtkJson_Get(instance, "intGridCsv"));
    if (held && !held->isTiles) {
      // At most the layer's cell count is copied. A shorter stored grid leaves the remaining cells
      // 0, and extra values are ignored.
      const size_t n = held->count < cells ? held->count : cells;
      if (n) std::memcpy(layer->intGrid.data(), held->cells, n * sizeof(int32_t));
    } else {
      const std::span<LdtkJson* const> csv = LdtkJson_Arr(instance, "intGridCsv");
      const size_t n = csv.size() < cells ? csv.size() : cells;
      for (size_t i = 0; i < n; ++i) layer->intGrid[i] = ldtk_item_int(csv[i]);
    }
  }
  ldtk_layer_read_tiles(&layer->gridTiles, instance, "gridTiles", false);
  // Auto tiles are replaced whole, either from held tiles or from a fresh parse of the JSON array.
  layer->autoTiles.clear();
  if (const LdtkJson_Held* held = LdtkJson_HeldOf(LdtkJson_Get(instance, "autoLayerTiles")); held && held->isTiles) {
    layer->autoTiles.append({held->tiles, held->count});
  } else {
    std::pmr::vector<Ldtk_DocTile> tiles(layer->autoTiles.resource());
    ldtk_read_tiles(&tiles, LdtkJson_Arr(instance, "autoLayerTiles"), true);
    layer->autoTiles.assign(tiles);
  }
  // The ranks are reset to unknown because the auto tiles were just replaced.
  layer->autoRanks.clear();
  layer->autoRanksKnown = false;
}

// The "levels" array of a world (or the root), made when it is missing or
// not an array: an existing key keeps its place.
LdtkJson* ldtk_world_levels(Ldtk_Doc* doc, LdtkJson* owner) {
  LdtkJson* levels = LdtkJson_Get(owner, "levels");
  if (levels && levels->kind == LdtkJson_Kind::Array) return levels;
  // A missing or non-array "levels" is replaced by an empty array written into the owner, so the
  // tree itself changes.
  levels = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(owner, "levels", levels, &doc->allocator);
  return levels;
}

}  // namespace

// Each JSON item gives exactly one tile. A non-object item gives a default tile, still with its
// own seq.
void ldtk_read_tiles(std::pmr::vector<Ldtk_DocTile>* tiles, std::span<LdtkJson* const> json, bool autoTiles) {
  tiles->reserve(tiles->size() + json.size());
  const std::span<LdtkJson* const> none;
  for (size_t i = 0; i < json.size(); ++i) {
    const LdtkJson* item = json[i];
    Ldtk_DocTile tile;
    // One pass over the members; the first of a repeated key counts.
    const LdtkJson* px = nullptr;
    const LdtkJson* src = nullptr;
    const LdtkJson* f = nullptr;
    const LdtkJson* t = nullptr;
    const LdtkJson* a = nullptr;
    const LdtkJson* dNode = nullptr;
    if (item->kind == LdtkJson_Kind::Object) {
      for (size_t k = 0; k < item->keys.size(); ++k) {
        const std::string_view key = item->keys[k];
        const LdtkJson* value = item->items[k];
        const LdtkJson** slot = key == "px"    ? &px
                                : key == "src" ? &src
                                : key == "f"   ? &f
                                : key == "t"   ? &t
                                : key == "a"   ? &a
                                : key == "d"   ? &dNode
                                               : nullptr;
        if (slot && !*slot) *slot = value;
      }
    }
    auto number = [](const LdtkJson* v) { return v && v->kind == LdtkJson_Kind::Number; };
    auto array = [&](const LdtkJson* v) {
      return v && v->kind == LdtkJson_Kind::Array ? std::span<LdtkJson* const>(v->items.data(), v->items.size()) : none;
    };
    auto pair = [&](const LdtkJson* v, int32_t out[2]) {
      const std::span<LdtkJson* const> values = array(v);
      // An array of fewer than two values leaves the pair at its defaults.
      if (values.size() < 2) return;
      for (int n = 0; n < 2; ++n) out[n] = ldtk_item_int(values[(size_t)n]);
    };
    pair(px, tile.px);
    pair(src, tile.src);
    // The flip bits are narrowed to uint8_t by plain truncation.
    tile.f = (uint8_t)(number(f) ? Float_ToInt64Saturated(f->number) : 0);
    tile.t = Float_ToInt32Saturated((double)(number(t) ? Float_ToInt64Saturated(t->number) : 0));
    tile.a = number(a) ? a->number : 1.0;
    const std::span<LdtkJson* const> d = array(dNode);
    // For auto tiles, a "d" of [5, 37] gives rule 5 and coord 37. Otherwise, for example [37] on a
    // hand-placed tile, coord is d[0] and rule is -1.
    if (autoTiles && d.size() >= 2) {
      tile.rule = ldtk_item_int(d[0]);
      tile.coord = ldtk_item_int(d[1]);
    } else {
      tile.coord = d.empty() ? 0 : ldtk_item_int(d[0]);
      tile.rule = -1;
    }
    tile.rank = 0;
    // The tile's position in the JSON array.
    tile.seq = (int32_t)i;
    tiles->push_back(tile);
  }
}

// Each old record is reused at most once, for the first instance pointer equal to its own. Reused
// records keep their cells and tiles unread, but their defIndex is recomputed. Instances with no
// record get a fresh one read from JSON.
void ldtk_level_index_layers(Ldtk_Doc* doc, Ldtk_DocLevel* level) {
  struct Old {
    Ldtk_DocLayer* layer;
    bool reused;
  };
  // The old records move aside; reused ones move back in their new order.
  std::pmr::vector<Ldtk_DocLayer> old(std::move(level->layers), doc->baseAllocator);
  level->layers = std::pmr::vector<Ldtk_DocLayer>(doc->baseAllocator);
  // The marks live only for this call, in temporary memory. Matching is a linear search per
  // instance.
  std::pmr::vector<Old> marks(Temp_Allocator());
  marks.reserve(old.size());
  for (Ldtk_DocLayer& layer : old) marks.push_back({&layer, false});
  const std::span<LdtkJson* const> instances = LdtkJson_Arr(level->data, "layerInstances");
  level->layers.reserve(instances.size());
  for (LdtkJson* instance : instances) {
    Old* found = nullptr;
    for (Old& mark : marks) {
      if (!mark.reused && mark.layer->instance == instance) {
        found = &mark;
        break;
      }
    }
    if (found) {
      found->reused = true;
      level->layers.push_back(std::move(*found->layer));
      level->layers.back().defIndex = ldtk_layer_def_index(doc, instance);
      continue;
    }
    Ldtk_DocLayer& layer = level->layers.emplace_back(doc->baseAllocator);
    layer.instance = instance;
    layer.defIndex = ldtk_layer_def_index(doc, instance);
    ldtk_layer_read(doc, &layer);
  }
  // Records not reused free their cells and tiles with `old`.
}

void ldtk_level_free(Ldtk_Doc* doc, Ldtk_DocLevel* level) {
  (void)doc;
  // Replacing the vector with an empty one on the same allocator releases every layer record.
  level->layers = std::pmr::vector<Ldtk_DocLayer>(level->layers.get_allocator());
}

void ldtk_undo_free(Ldtk_Doc* doc, Ldtk_UndoEntry* entry) {
  (void)doc;
  // The entry is reset in place to an empty one on the allocator its label used.
  std::pmr::memory_resource* allocator = entry->label.get_allocator().resource();
  entry->~Ldtk_UndoEntry();
  new (entry) Ldtk_UndoEntry(allocator);
}

// --- Building -----------------------------------------------------------------------

namespace {

// The rebuild, with the external level trees given by `external` (the n-th
// level that names a file, and the name); nil keeps a level on its entry.
template <typename External>
void doc_build(Ldtk_Doc* doc, External external) {
  LdtkJson* root = doc->root;
  doc->minifyJson = ldtk_bool(root, "minifyJson", false);
  doc->externalLevels = ldtk_bool(root, "externalLevels", false);
  // The level and world lists are rebuilt from scratch on each call.
  doc->levels.clear();
  doc->worlds.clear();
  Ldtk_Doc_RefreshDefs(doc);
  const std::span<LdtkJson* const> worlds = LdtkJson_Arr(root, "worlds");
  // A non-empty "worlds" array makes each of its entries a world. Otherwise the root serves as the
  // single world.
  doc->multiWorlds = !worlds.empty();
  if (doc->multiWorlds) {
    for (LdtkJson* world : worlds) doc->worlds.push_back({world, ldtk_world_levels(doc, world)});
  } else {
    doc->worlds.push_back({root, ldtk_world_levels(doc, root)});
  }
  // Only levels naming a file advance this count, across all worlds in order. It is the n passed
  // to `external`.
  size_t externalIndex = 0;
  for (size_t w = 0; w < doc->worlds.size(); ++w) {
    for (LdtkJson* object : doc->worlds[w].levels->items) {
      Ldtk_DocLevel& level = doc->levels.emplace_back(doc->baseAllocator);
      level.level = object;
      // Data starts as the level's own entry and moves to the external tree only when that tree is
      // an object.
      level.data = object;
      level.world = (int64_t)w;
      const std::string_view rel = ldtk_text(object, "externalRelPath");
      if (!rel.empty()) {
        LdtkJson* tree = external(externalIndex++, rel);
        if (tree && tree->kind == LdtkJson_Kind::Object) {
          level.external = tree;
          level.data = tree;
        }
      }
      ldtk_level_index_layers(doc, &level);
    }
  }
}

}  // namespace

// With levelTexts, the n-th text is parsed, and a missing or empty text gives no tree. Without
// levelTexts, the file is read relative to the document's directory, and a read failure gives no
// tree.
void ldtk_doc_build(Ldtk_Doc* doc, const std::vector<std::string>* levelTexts) {
  doc_build(doc, [&](size_t n, std::string_view rel) -> LdtkJson* {
    std::string text;
    if (levelTexts) {
      if (n < levelTexts->size()) text = (*levelTexts)[n];
    } else if (!File_ReadAll(Path_Join(doc->dir, rel), &text)) {
      text.clear();
    }
    return text.empty() ? nullptr : LdtkJson_ParseHeld(text, &doc->allocator);
  });
}

void ldtk_doc_build_trees(Ldtk_Doc* doc, std::span<LdtkJson* const> externals) {
  // The trees are taken as given by position. A missing one keeps the level on its entry.
  doc_build(doc, [&](size_t n, std::string_view) { return n < externals.size() ? externals[n] : nullptr; });
}

// --- Loading and freeing ---------------------------------------------------------------

Ldtk_Doc* Ldtk_Doc_LoadFromMemory(std::string_view data, std::string_view path, std::pmr::memory_resource* allocator,
                                  std::string* error) {
  // The message reads "path: why". The partial document is destroyed, whatever stage it reached.
  auto fail = [&](Ldtk_Doc* doc, std::string_view why) -> Ldtk_Doc* {
    if (error) *error = std::string(path) + ": " + std::string(why);
    Ldtk_Doc_Destroy(doc);
    return nullptr;
  };
  // One counter shared by every load, so each document gets its own serial.
  static std::atomic<uint64_t> serials{0};
  auto* doc = new (allocator->allocate(sizeof(Ldtk_Doc), alignof(Ldtk_Doc))) Ldtk_Doc(allocator);
  doc->serial = ++serials;
  for (Arena* arena : {&doc->arena, &doc->defsArenas[0], &doc->defsArenas[1]}) {
    arena->minBlockSize = LDTK_DOC_ARENA_BLOCK;
    // All three arenas reserve a first block, and only the main one is populated.
    arena->populate = arena == &doc->arena;
    if (!Arena_Reserve(arena, LDTK_DOC_ARENA_BLOCK)) return fail(doc, "out of memory");
  }
  try {
    doc->path = LdtkJson_CopyText(path, &doc->allocator);
    doc->dir = LdtkJson_CopyText(Path_Dir(path), &doc->allocator);
    LdtkJson* root = LdtkJson_ParseHeld(data, &doc->allocator);
    if (!root) return fail(doc, "not a valid JSON text");
    if (root->kind != LdtkJson_Kind::Object) return fail(doc, "the root is not an object");
    doc->root = root;
    // The cell budget applies only to this first build. Setting it to -1 afterwards leaves later
    // rebuilds unlimited.
    doc->loadCellsLeft = LDTK_DOC_MAX_CELLS;
    ldtk_doc_build(doc, nullptr);
    doc->loadCellsLeft = -1;
  } catch (const std::bad_alloc&) {
    return fail(doc, "out of memory");
  }
  // A layer refused for size fails the whole load, even though the build finished.
  if (!doc->inputError.empty()) return fail(doc, doc->inputError);
  return doc;
}

Ldtk_Doc* Ldtk_Doc_Load(const std::string& path, std::pmr::memory_resource* allocator, std::string* error) {
  std::string data;
  if (!File_ReadAll(path, &data)) {
    if (error) *error = path + ": cannot be read";
    return nullptr;
  }
  return Ldtk_Doc_LoadFromMemory(data, path, allocator, error);
}

void Ldtk_Doc_Destroy(Ldtk_Doc* doc) {
  if (!doc) return;
  // The base allocator is read before the destructor runs, since the member is gone afterwards.
  std::pmr::memory_resource* base = doc->baseAllocator;
  doc->ruleJobs.reset();  // before the records its runs point at
  // Every container is emptied while the arenas still exist, and the arenas are destroyed only
  // then.
  doc->levels.clear();
  doc->worlds.clear();
  doc->undo.clear();
  doc->redo.clear();
  doc->staleFiles.clear();
  doc->savedLevelFiles.clear();
  doc->pendingCells.reset();
  Arena_Destroy(&doc->defsArenas[0]);
  Arena_Destroy(&doc->defsArenas[1]);
  Arena_Destroy(&doc->arena);
  doc->~Ldtk_Doc();
  base->deallocate(doc, sizeof(Ldtk_Doc), alignof(Ldtk_Doc));
}
