#include "engine/ldtk_doc/ldtk_doc_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/base/numbers.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/osx/files.h"

namespace {

// A throw-away arena for the nodes of one flush.
struct SaveScratch {
  // Every node of a flush comes from this arena and goes with it in the destructor, so nothing is
  // freed one by one.
  Arena arena{};
  ArenaResource resource{&arena};
  SaveScratch() { arena.minBlockSize = LDTK_DOC_ARENA_BLOCK; }
  ~SaveScratch() { Arena_Destroy(&arena); }
};

void save_swap(LdtkJson* object, std::string_view key, LdtkJson* value, std::pmr::memory_resource* allocator,
               std::vector<Ldtk_JsonSwap>* swaps) {
  const int64_t at = LdtkJson_Index(object, key);
  if (at >= 0) {
    swaps->push_back({object, at, object->items[(size_t)at]});
    object->items[(size_t)at] = value;
    return;
  }
  jadd(object, key, value, allocator);
  swaps->push_back({object, (int64_t)object->items.size() - 1, nullptr});
}

// The whole-number nodes of one flush: cells and tile fields repeat a few
// small values over and over, and a node is a value that nothing changes in
// place, so each small value is made once.
class SaveInts {
 public:
  explicit SaveInts(std::pmr::memory_resource* allocator) : allocator_(allocator) {}
  LdtkJson* Get(int64_t value) {
    // Values -1 to 4094 come from a table indexed by value + 1, so -1 sits at 0 and 4094 at 4095.
    // The table is sized lazily and each slot is filled on first use. Any other value gets a new
    // node every time.
    if (value < -1 || value >= (int64_t)SMALL - 1) return LdtkJson_NewInt(value, allocator_);
    if (small_.empty()) small_.resize(SMALL);
    LdtkJson*& node = small_[(size_t)(value + 1)];
    if (!node) node = LdtkJson_NewInt(value, allocator_);
    return node;
  }
  LdtkJson* GetFloat(double value) {
    // Only whole numbers in range with no sign bit share an integer node: 3.0 does, but 2.5 and
    // -0.0 do not. signbit also turns -1.0 away, so shared floats run from 0 to 4094.
    if (value >= -1 && value < (double)(SMALL - 1) && value == (double)(int64_t)value && !std::signbit(value)) {
      return Get((int64_t)value);
    }
    return LdtkJson_NewFloat(value, allocator_);
  }

 private:
  static constexpr size_t SMALL = 4096;  // values -1 .. SMALL - 2
  std::pmr::memory_resource* allocator_;
  std::vector<LdtkJson*> small_;
};

// Appends a member whose key is a string literal, which needs no copy.
void save_add(LdtkJson* object, std::string_view literal, LdtkJson* value) {
  // The key view is stored as is, so the key must outlive the node.
  object->keys.push_back(literal, object->allocator);
  object->items.push_back(value, object->allocator);
}

// A two-item array of shared integer nodes, used for a tile's "px" and "src".
LdtkJson* save_pair(int64_t a, int64_t b, std::pmr::memory_resource* allocator, SaveInts* ints) {
  LdtkJson* pair = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  pair->items.reserve(2, pair->allocator);
  pair->items.push_back(ints->Get(a), pair->allocator);
  pair->items.push_back(ints->Get(b), pair->allocator);
  return pair;
}

LdtkJson* save_tiles_json(std::span<const Ldtk_DocTile> tiles, bool autoTiles, std::pmr::memory_resource* allocator,
                          SaveInts* ints) {
  LdtkJson* array = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  array->items.reserve(tiles.size(), array->allocator);
  // Each tile becomes an object with the keys "px", "src", "f", "t", "d" and "a", in that order.
  // "d" holds [rule, coord] for auto-layer tiles and [coord] for grid tiles. "a" goes through
  // GetFloat, so whole values share nodes.
  for (const Ldtk_DocTile& tile : tiles) {
    LdtkJson* object = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    object->keys.reserve(6, object->allocator);
    object->items.reserve(6, object->allocator);
    save_add(object, "px", save_pair(tile.px[0], tile.px[1], allocator, ints));
    save_add(object, "src", save_pair(tile.src[0], tile.src[1], allocator, ints));
    save_add(object, "f", ints->Get(tile.f));
    save_add(object, "t", ints->Get(tile.t));
    LdtkJson* d = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    if (autoTiles) d->items.push_back(ints->Get(tile.rule), d->allocator);
    d->items.push_back(ints->Get(tile.coord), d->allocator);
    save_add(object, "d", d);
    save_add(object, "a", ints->GetFloat(tile.a));
    array->items.push_back(object, array->allocator);
  }
  return array;
}

bool save_is_safe_regular_file(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link fails S_ISREG even when it points at a regular
  // file. A missing file fails too.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LdtkJson* ldtk_tiles_json(std::span<const Ldtk_DocTile> tiles, bool autoTiles, std::pmr::memory_resource* allocator) {
  // Each call starts its own table of small integers, and the nodes live in `allocator`.
  SaveInts ints(allocator);
  return save_tiles_json(tiles, autoTiles, allocator, &ints);
}

namespace {

// A flush. With `held`, the cell and tile arrays are not built: an empty
// array stands in for each, and `held` gets the cache the writer writes it
// from.
void save_flush_level(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, std::pmr::memory_resource* allocator,
                      std::vector<Ldtk_JsonSwap>* swaps, std::vector<LdtkJson_Held>* held) {
  const bool preCsv = Ldtk_Doc_HasFlag(doc, "ExportPreCsvIntGridFormat");
  SaveInts ints(allocator);
  // Gives the held entry a new empty array as its node, records the entry, and returns that node
  // to be swapped in. The cast only drops the const of the held field.
  auto stand_in = [&](LdtkJson_Held values) {
    values.node = LdtkJson_New(LdtkJson_Kind::Array, allocator);
    held->push_back(values);
    return const_cast<LdtkJson*>(values.node);
  };
  for (const Ldtk_DocLayer& layer : level->layers) {
    // Only layers whose grid changed get new "intGridCsv" and "gridTiles" members (and "intGrid"
    // under the pre-CSV flag). The other layers keep what they have.
    if (layer.gridDirty) {
      // A layer without a valid IntGrid definition gets an empty cell array.
      const bool intGrid =
          layer.defIndex >= 0 && doc->layerDefs[(size_t)layer.defIndex].type == LdtkLayerType::IntGrid;
      // Cells read from text the writer would not give back (1.0, 1e0, a
      // value beyond 32 bits) keep that text while their value stays.
      const LdtkJson* loaded = intGrid ? LdtkJson_Get(layer.instance, "intGridCsv") : nullptr;
      const bool keepText = loaded && loaded->kind == LdtkJson_Kind::Array && !LdtkJson_HeldOf(loaded) &&
                            loaded->items.size() == layer.intGrid.size();
      LdtkJson* csv = nullptr;
      if (keepText) {
        csv = LdtkJson_New(LdtkJson_Kind::Array, allocator);
        csv->items.reserve(layer.intGrid.size(), csv->allocator);
        for (size_t i = 0; i < layer.intGrid.size(); ++i) {
          LdtkJson* was = loaded->items[i];
          // Cells are compared after saturating the loaded number to int32. For example, a loaded
          // 1.0 with a cache value of 1 keeps its node and its text. If the cache now holds 2, a
          // new integer node takes its place.
          const bool same = was->kind == LdtkJson_Kind::Number && Float_ToInt32Saturated(was->number) == layer.intGrid[i];
          csv->items.push_back(same ? was : ints.Get(layer.intGrid[i]), csv->allocator);
        }
      } else if (held) {
        LdtkJson_Held cells;
        if (intGrid) {
          cells.cells = layer.intGrid.data();
          cells.count = layer.intGrid.size();
        }
        csv = stand_in(cells);
      } else {
        csv = LdtkJson_New(LdtkJson_Kind::Array, allocator);
        if (intGrid) {
          csv->items.reserve(layer.intGrid.size(), csv->allocator);
          for (int32_t cell : layer.intGrid) csv->items.push_back(ints.Get(cell), csv->allocator);
        }
      }
      save_swap(layer.instance, "intGridCsv", csv, allocator, swaps);
      LdtkJson* tiles = held ? stand_in({nullptr, nullptr, layer.gridTiles.data(), layer.gridTiles.size(), true, false})
                             : save_tiles_json(layer.gridTiles, false, allocator, &ints);
      save_swap(layer.instance, "gridTiles", tiles, allocator, swaps);
      // The pre-CSV "intGrid" is always built as nodes, held or not. It has one object per
      // non-zero cell, with "v" one less than the cell value; cell 5 holding 3 gives {"coordId":
      // 5, "v": 2}.
      if (preCsv) {
        LdtkJson* old = LdtkJson_New(LdtkJson_Kind::Array, allocator);
        for (size_t i = 0; i < layer.intGrid.size(); ++i) {
          if (layer.intGrid[i] == 0) continue;
          LdtkJson* cell = LdtkJson_New(LdtkJson_Kind::Object, allocator);
          jadd(cell, "coordId", LdtkJson_NewInt((int64_t)i, allocator), allocator);
          jadd(cell, "v", LdtkJson_NewInt(layer.intGrid[i] - 1, allocator), allocator);
          old->items.push_back(cell, old->allocator);
        }
        save_swap(layer.instance, "intGrid", old, allocator, swaps);
      }
    }
    if (layer.autoDirty) {
      // The pages in one array of the flush's memory, as the writer reads them.
      auto* flat = static_cast<Ldtk_DocTile*>(
          allocator->allocate(std::max<size_t>(layer.autoTiles.size(), 1) * sizeof(Ldtk_DocTile), alignof(Ldtk_DocTile)));
      layer.autoTiles.copy_to(flat);
      const std::span<const Ldtk_DocTile> autoTiles(flat, layer.autoTiles.size());
      LdtkJson* tiles = held ? stand_in({nullptr, nullptr, autoTiles.data(), autoTiles.size(), true, true})
                             : save_tiles_json(autoTiles, true, allocator, &ints);
      save_swap(layer.instance, "autoLayerTiles", tiles, allocator, swaps);
    }
  }
}

// A flush with its stand-ins ordered for the writer.
struct SaveFlush {
  SaveScratch scratch;
  std::vector<Ldtk_JsonSwap> swaps;
  std::vector<LdtkJson_Held> held;

  void Level(const Ldtk_Doc* doc, const Ldtk_DocLevel* level) {
    save_flush_level(doc, level, &scratch.resource, &swaps, &held);
  }
  void All(const Ldtk_Doc* doc) {
    for (const Ldtk_DocLevel& level : doc->levels) Level(doc, &level);
  }
  // Call once every level is flushed, before writing.
  void Ready() {
    std::sort(held.begin(), held.end(), [](const LdtkJson_Held& a, const LdtkJson_Held& b) {
      return std::less<const LdtkJson*>()(a.node, b.node);
    });
  }
  void Write(const LdtkJson* root, LdtkJson_Style style, std::string* out) const {
    LdtkJson_ToString(root, style, out, held);
  }
  std::string Write(const LdtkJson* root, LdtkJson_Style style) const {
    std::string out;
    Write(root, style, &out);
    return out;
  }
  // Runs before the arena member is destroyed, so the document is put back before the flush's
  // nodes are freed.
  ~SaveFlush() { ldtk_unflush(swaps); }
};

}  // namespace

void ldtk_flush_level(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, std::pmr::memory_resource* allocator,
                      std::vector<Ldtk_JsonSwap>* swaps) {
  // Builds every array as nodes in the caller's allocator. The caller must pass `swaps` to
  // ldtk_unflush before those nodes are freed.
  save_flush_level(doc, level, allocator, swaps, nullptr);
}

void ldtk_unflush(std::span<const Ldtk_JsonSwap> swaps) {
  // Newest swap first, so appended members are popped in reverse order of addition. A member
  // swapped twice ends up with its first previous node.
  for (size_t i = swaps.size(); i-- > 0;) {
    const Ldtk_JsonSwap& swap = swaps[i];
    if (swap.previous) {
      swap.object->items[(size_t)swap.index] = swap.previous;
    } else {
      swap.object->items.pop_back();
      swap.object->keys.pop_back();
    }
  }
}

namespace {

// The texts handed to `add` one by one, each a view of a buffer that is
// reused for the next text (so the caller copies it into memory of exactly
// its size, and the buffer's pages stay warm).
template <typename Add>
void save_level_texts(const Ldtk_Doc* doc, int64_t level, Add add) {
  // The index is not checked. The level always yields exactly two texts: its project entry, then
  // its external file or an empty text when it has none. Both are minified, whatever the
  // document's style.
  const Ldtk_DocLevel& entry = doc->levels[(size_t)level];
  SaveFlush flush;
  flush.Level(doc, &entry);
  flush.Ready();
  std::string text;
  flush.Write(entry.level, LdtkJson_Style::Minified, &text);
  add(text);
  text.clear();
  if (entry.external) flush.Write(entry.external, LdtkJson_Style::Minified, &text);
  add(text);
}

template <typename Add>
void save_project_texts(const Ldtk_Doc* doc, Add add) {
  SaveFlush flush;
  flush.All(doc);
  flush.Ready();
  std::string text;
  flush.Write(doc->root, LdtkJson_Style::Minified, &text);
  add(text);
  // One text for every level that names an external file, the order in
  // which a rebuild reads them back: a level whose file failed to load
  // keeps its place with an empty text.
  for (const Ldtk_DocLevel& level : doc->levels) {
    if (ldtk_text(level.level, "externalRelPath").empty()) continue;
    text.clear();
    if (level.external) flush.Write(level.external, LdtkJson_Style::Minified, &text);
    add(text);
  }
}

}  // namespace

std::vector<std::string> ldtk_level_texts(const Ldtk_Doc* doc, int64_t level) {
  std::vector<std::string> texts;
  save_level_texts(doc, level, [&](const std::string& text) { texts.push_back(text); });
  return texts;
}

void ldtk_level_texts(const Ldtk_Doc* doc, int64_t level, std::pmr::vector<std::pmr::string>* texts) {
  save_level_texts(doc, level, [&](const std::string& text) { texts->emplace_back(text); });
}

std::vector<std::string> ldtk_project_texts(const Ldtk_Doc* doc) {
  std::vector<std::string> texts;
  save_project_texts(doc, [&](const std::string& text) { texts.push_back(text); });
  return texts;
}

void ldtk_project_texts(const Ldtk_Doc* doc, std::pmr::vector<std::pmr::string>* texts) {
  save_project_texts(doc, [&](const std::string& text) { texts->emplace_back(text); });
}

std::string Ldtk_Doc_LevelText(const Ldtk_Doc* doc, int64_t level) {
  // An index outside the levels gives an empty text. Only this level is flushed, and its `data`
  // node is what gets written.
  if (level < 0 || (size_t)level >= doc->levels.size()) return {};
  SaveFlush flush;
  flush.Level(doc, &doc->levels[(size_t)level]);
  flush.Ready();
  return flush.Write(doc->levels[(size_t)level].data, LdtkJson_Style::Minified);
}

std::string ldtk_project_stem(std::string_view path) {
  // For example, "maps/world.ldtk" gives "world", "a.b.ldtk" gives "a.b", a name with no dot is
  // kept whole, and an empty path gives ".".
  if (path.empty()) return ".";
  const std::string_view base = Path_Base(path);
  const size_t dot = base.rfind('.');
  return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

bool ldtk_level_file_inside(std::string_view stem, std::string_view rel) {
  // True only for a relative ".ldtkl" path shaped as stem, slash, then more text, in which every
  // part is non-empty and is neither "." nor "..". With stem "world", "world/Level_0.ldtkl"
  // passes, while "world/../x.ldtkl", "world//a.ldtkl" and "/world/a.ldtkl" fail.
  if (rel.empty() || rel.front() == '/' || !rel.ends_with(".ldtkl")) return false;
  if (rel.size() <= stem.size() + 1 || !rel.starts_with(stem) || rel[stem.size()] != '/') return false;
  size_t at = 0;
  // The last part ends at rel.size(), and stepping past it ends the loop.
  while (at <= rel.size()) {
    size_t slash = rel.find('/', at);
    if (slash == std::string_view::npos) slash = rel.size();
    const std::string_view part = rel.substr(at, slash - at);
    if (part == ".." || part == "." || part.empty()) return false;
    at = slash + 1;
  }
  return stem != ".." && stem != ".";
}

namespace {

std::string save_level_file_rel(const Ldtk_Doc* doc, std::string_view stem, int64_t level) {
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
  ArenaResource scratch(&arena);
  // The cleaned name is copied into a std::string before the scratch arena is destroyed.
  const std::string name(Ldtk_CleanIdentifier(Ldtk_Doc_LevelName(doc, level), &scratch, true));
  Arena_Destroy(&arena);
  if (Ldtk_Doc_HasFlag(doc, "PrependIndexToLevelFileNames")) {
    char index[32];
    // With "PrependIndexToLevelFileNames", level 7 whose cleaned name is "Cave" gives
    // "stem/0007-Cave.ldtkl". Without the flag it gives "stem/Cave.ldtkl".
    std::snprintf(index, sizeof index, "%04lld", (long long)level);
    return std::string(stem) + "/" + index + "-" + name + ".ldtkl";
  }
  return std::string(stem) + "/" + name + ".ldtkl";
}

}  // namespace

std::string Ldtk_Doc_LevelFileRel(const Ldtk_Doc* doc, int64_t level) {
  return save_level_file_rel(doc, ldtk_project_stem(doc->path), level);
}

// Unlike Ldtk_Doc_LevelFileRel, this never prefixes an index and takes the name from the given
// identifier instead of a level's.
std::string ldtk_external_rel(const Ldtk_Doc* doc, std::string_view identifier) {
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // kept for reuse when released
  ArenaResource scratch(&arena);
  const std::string name(Ldtk_CleanIdentifier(identifier, &scratch, true));
  Arena_Destroy(&arena);
  return ldtk_project_stem(doc->path) + "/" + name + ".ldtkl";
}

std::string Ldtk_Doc_ExternalDir(const Ldtk_Doc* doc) {
  const std::string stem = ldtk_project_stem(doc->path);
  // A path without an extension has a stem equal to the file's own name, so "_data" keeps the
  // folder apart from the file. "proj" gives a folder "proj_data", and "proj.ldtk" gives "proj".
  const bool extension = Path_Base(doc->path).find('.') != std::string_view::npos;
  return Path_Join(doc->dir, extension ? stem : stem + "_data");
}

bool Ldtk_Doc_Save(Ldtk_Doc* doc, std::string_view path, std::string* error) {
  // An empty path means the document's own path.
  const std::string target(path.empty() ? doc->path : path);
  // Saving under another name writes a new project beside the old one: its
  // level files are named after the new file, and nothing of the old
  // project is stale.
  const bool saveAs = target != doc->path;
  const std::string stem = ldtk_project_stem(target);
  // The table of contents is rebuilt only when something changed since the last save.
  if (doc->modified) Ldtk_Doc_UpdateToc(doc);
  if (doc->externalLevels) {
    for (size_t i = 0; i < doc->levels.size(); ++i) {
      Ldtk_DocLevel& level = doc->levels[i];
      if (!level.external) continue;
      // Each external level's path is recomputed from the target's stem and the level's current
      // name. When it differs, the level takes the new path and is marked dirty so its file gets
      // written. Outside a save under another name, the old path is queued as stale.
      const std::string rel = save_level_file_rel(doc, stem, (int64_t)i);
      const std::string_view old = ldtk_text(level.level, "externalRelPath");
      if (old == rel) continue;
      if (!old.empty() && !saveAs) doc->staleFiles.emplace_back(old);
      LdtkJson_Set(level.level, "externalRelPath", jstr(rel, &doc->allocator), &doc->allocator);
      level.dirty = true;
    }
  }
  const LdtkJson_Style style = doc->minifyJson ? LdtkJson_Style::Minified : LdtkJson_Style::Compact;
  std::string projectText;
  std::vector<std::pair<std::string, std::string>> levelFiles;  // relative path, text
  {
    SaveFlush flush;
    flush.All(doc);
    flush.Ready();
    projectText = flush.Write(doc->root, style);
    for (const Ldtk_DocLevel& level : doc->levels) {
      if (!level.external) continue;
      // levelFiles follows the order of the external levels, and the write loop below walks it
      // with k under the same filter.
      levelFiles.emplace_back(std::string(ldtk_text(level.level, "externalRelPath")), flush.Write(level.external, style));
    }
  }
  const std::string folder = Path_Dir(target);
  std::string why;
  // The project file goes first. Its failure becomes the first error, but the level files are
  // still attempted.
  bool ok = File_WriteAtomic(target, projectText, &why);
  std::string firstError = ok ? std::string() : why;
  size_t k = 0;
  for (Ldtk_DocLevel& level : doc->levels) {
    if (!level.external) continue;
    const auto& [rel, text] = levelFiles[k++];
    // A level file is written when the caller passed a path, even the current one, or when the
    // level is dirty.
    if (!path.empty() || level.dirty) {
      if (!ldtk_level_file_inside(stem, rel)) {
        ok = false;
        if (firstError.empty()) firstError = "Level file \"" + rel + "\" is outside the folder " + stem;
        continue;
      }
      const std::string file = Path_Join(folder, rel);
      // A level folder that is a link must not carry the write out of the
      // project's folder.
      if (!Path_ResolvesInside(Path_Dir(file), folder)) {
        ok = false;
        if (firstError.empty()) firstError = "Level file \"" + rel + "\" leads outside the project's folder through a link";
        continue;
      }
      std::error_code ec;
      // This call's error code is ignored; the result of File_WriteAtomic decides.
      std::filesystem::create_directories(Path_Dir(file), ec);
      if (!File_WriteAtomic(file, text, &why)) {
        ok = false;
        if (firstError.empty()) firstError = why;
      }
    }
  }
  // Stale level files go only once everything is written, and only files of
  // this project's level folder.
  if (ok && !saveAs) {
    // A stale path is deleted only when no level still uses it, it lies inside the level folder,
    // lstat shows it is a regular file, and its folder resolves inside the project's folder. The
    // result of unlink is ignored.
    auto remove_unused = [&](std::string_view stale) {
      bool inUse = false;
      for (const Ldtk_DocLevel& level : doc->levels) inUse = inUse || ldtk_text(level.level, "externalRelPath") == stale;
      if (inUse || !ldtk_level_file_inside(stem, stale)) return;
      const std::string file = Path_Join(folder, stale);
      if (save_is_safe_regular_file(file) && Path_ResolvesInside(Path_Dir(file), folder)) ::unlink(file.c_str());
    };
    for (const std::pmr::string& stale : doc->staleFiles) remove_unused(stale);
    // Files written by the previous successful save are checked as well, so the files of levels
    // removed since then are deleted too.
    for (const std::pmr::string& saved : doc->savedLevelFiles) remove_unused(saved);
  }
  if (ok) {
    doc->staleFiles.clear();
    doc->savedLevelFiles.clear();
    // After this the list holds exactly the level files of this save, for the next save to check.
    for (const Ldtk_DocLevel& level : doc->levels) {
      if (level.external) doc->savedLevelFiles.emplace_back(ldtk_text(level.level, "externalRelPath"));
    }
  }
  // On failure the modified and dirty flags stay set, staleFiles is kept, and the path is
  // unchanged, so the next save writes and cleans up again.
  if (!ok) {
    if (error) *error = firstError;
    return false;
  }
  doc->modified = false;
  for (Ldtk_DocLevel& level : doc->levels) level.dirty = false;
  // Later saves and level file names then use the new path's stem.
  if (!path.empty() && target != doc->path) {
    doc->path = LdtkJson_CopyText(target, &doc->allocator);
    doc->dir = LdtkJson_CopyText(folder, &doc->allocator);
  }
  return true;
}
