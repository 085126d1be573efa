#pragma once
// The level editor's editable LDtk project: the project file whole as an
// order-keeping JSON tree (unknown keys survive a save), external level files
// beside it, and per-layer caches of IntGrid cells and tiles that edits work
// on directly and saves and undo snapshots write back into the JSON.
//
// JSON nodes live in the document arena and are never freed one by one; the
// document record, its level and layer lists, cells, tiles and undo entries
// use the allocator given to the load.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/arena.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_tile_pages.h"

// Blocks of the document's arenas are at least this large.
constexpr size_t LDTK_DOC_ARENA_BLOCK = 1 << 20;
// The most IntGrid cells one layer instance holds (4096 x 4096), and all the
// layer instances of a document together when it loads. A file that asks for
// more is refused before anything is allocated for its cells.
constexpr int64_t LDTK_DOC_MAX_LAYER_CELLS = int64_t{1} << 24;
constexpr int64_t LDTK_DOC_MAX_CELLS = int64_t{1} << 26;

// What one edit did to a tile list, for views that keep an index of it: the
// runs of tiles it removed (positions in the list before the edit) and
// inserted (positions after it), ascending, and the box of those tiles' px.
// `whole`: the list may have changed anywhere.
struct Ldtk_TileEdit {
  bool whole = false;
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};  // least x, y; greatest x, y
  std::vector<std::array<uint32_t, 2>> removed;   // {first, count}
  std::vector<std::array<uint32_t, 2>> inserted;  // {first, count}
};

// The latest edits of one tile list. `version` counts every edit; edits[i]
// made version `version - edits.size() + i + 1`. Only the newest few are
// kept: a view further behind indexes the list again.
struct Ldtk_TileLog {
  uint64_t version = 0;
  std::deque<Ldtk_TileEdit> edits;
};
constexpr size_t LDTK_TILE_LOG_EDITS = 32;
// Appends an edit (one with nothing removed or inserted and not whole is
// dropped).
void Ldtk_TileLog_Push(Ldtk_TileLog* log, Ldtk_TileEdit&& edit);
// Grows the edit's box by a tile's px.
inline void Ldtk_TileEdit_Add(Ldtk_TileEdit* edit, const Ldtk_DocTile& tile) {
  edit->box[0] = tile.px[0] < edit->box[0] ? tile.px[0] : edit->box[0];
  edit->box[1] = tile.px[1] < edit->box[1] ? tile.px[1] : edit->box[1];
  edit->box[2] = tile.px[0] > edit->box[2] ? tile.px[0] : edit->box[2];
  edit->box[3] = tile.px[1] > edit->box[3] ? tile.px[1] : edit->box[3];
}

// The latest edits of a layer's IntGrid cells that say where: each one's
// box of cells (least x, y; greatest x, y). `version` counts every edit;
// boxes[i] made version `version - boxes.size() + i + 1`. Only the newest
// few are kept; other changes of the cells move the document's tileEpoch.
struct Ldtk_CellLog {
  uint64_t version = 0;
  std::deque<std::array<int32_t, 4>> boxes;
};
constexpr size_t LDTK_CELL_LOG_EDITS = 256;

struct Ldtk_DocLayer {
  LdtkJson* instance = nullptr;
  int64_t defIndex = -1;  // into layerDefs; -1 without a definition
  int64_t cWid = 0, cHei = 0;
  int64_t seed = 0;
  std::pmr::vector<int32_t> intGrid;  // cWid x cHei, row-major; 0 is empty
  std::pmr::vector<Ldtk_DocTile> gridTiles;  // by ascending coord, stacking order
  Ldtk_TilePages autoTiles;                  // by rank, coord, seq
  bool gridDirty = false;  // intGrid or gridTiles differ from the JSON
  bool autoDirty = false;  // autoTiles differ from the JSON
  // The edits of gridTiles and autoTiles that report where they changed
  // (cell edits and rule runs); other changes move the document's
  // tileEpoch instead.
  Ldtk_TileLog gridLog, autoLog;
  Ldtk_CellLog cellLog;
  // The ranks autoTiles is ordered by: (rule uid, rank) pairs of the rule
  // run that last put every tile's rank in order. Unknown after the list
  // was read or replaced other than by a rule run; a run then checks every
  // tile's rank once.
  std::vector<int32_t> autoRanks;
  bool autoRanksKnown = false;

  explicit Ldtk_DocLayer(std::pmr::memory_resource* allocator)
      : intGrid(allocator), gridTiles(allocator), autoTiles(allocator) {}
};

struct Ldtk_DocLevel {
  LdtkJson* level = nullptr;     // the object in its world's "levels"
  LdtkJson* data = nullptr;      // holds "layerInstances": external or level
  LdtkJson* external = nullptr;  // root of the loaded external file, or nil
  int64_t world = 0;
  std::pmr::vector<Ldtk_DocLayer> layers;
  bool dirty = false;  // the external file must be written at the next save

  explicit Ldtk_DocLevel(std::pmr::memory_resource* allocator) : layers(allocator) {}
};

struct Ldtk_DocWorld {
  LdtkJson* owner = nullptr;   // the world object, or the root
  LdtkJson* levels = nullptr;  // its "levels" array
};

enum class Ldtk_UndoKind : uint8_t { Cells = 0, Level = 1, Project = 2 };

// One undo or redo step. Owns its label, cells, tiles and texts, all in the
// document's base allocator; never points into the document.
// Consecutive cells of a layer that held one value.
struct Ldtk_CellRun {
  int32_t start = 0, count = 0;
  int32_t value = 0;
};

struct Ldtk_UndoEntry {
  Ldtk_UndoKind kind = Ldtk_UndoKind::Cells;
  std::pmr::string label;
  int64_t level = -1;
  int64_t layer = 0;
  // Cell steps hold either every cell (intGrid, as a stroke captures them)
  // or, once recorded (`compact`), the values of the changed cells only, in
  // runs; gridTiles holds the layer's tiles when `hasTiles`.
  // A compact step may keep, instead, the tiles of the rows whose tiles
  // changed only (`tilesByRow`): row tileRowY[i] (ascending) held rowTiles
  // [tileRowStart[i], tileRowStart[i + 1]).
  std::pmr::vector<int32_t> intGrid;
  std::pmr::vector<Ldtk_CellRun> cellRuns;
  bool compact = false;
  bool hasTiles = true;
  std::pmr::vector<Ldtk_DocTile> gridTiles;
  bool tilesByRow = false;
  std::pmr::vector<int32_t> tileRowY;
  std::pmr::vector<uint32_t> tileRowStart;
  std::pmr::vector<Ldtk_DocTile> rowTiles;
  std::pmr::vector<std::pmr::string> texts;

  explicit Ldtk_UndoEntry(std::pmr::memory_resource* allocator)
      : label(allocator),
        intGrid(allocator),
        cellRuns(allocator),
        gridTiles(allocator),
        tileRowY(allocator),
        tileRowStart(allocator),
        rowTiles(allocator),
        texts(allocator) {}
};

struct Ldtk_FieldIndex;
struct Ldtk_FieldIndexFree {
  void operator()(Ldtk_FieldIndex* index) const;
};
// Rule runs left to run over several frames (ldtk_rules.h).
struct Ldtk_RuleJobs;
void ldtk_rule_jobs_free(Ldtk_RuleJobs* jobs);

struct Ldtk_Doc {
  std::string_view path;  // the project file (document arena)
  std::string_view dir;   // its folder; "." when it has none
  LdtkJson* root = nullptr;
  std::pmr::vector<Ldtk_DocLevel> levels;  // by world, then in "levels" order
  std::pmr::vector<Ldtk_DocWorld> worlds;
  std::span<Ldtk_LayerDefCache> layerDefs;
  std::span<Ldtk_TilesetCache> tilesets;
  std::span<Ldtk_EntityDefCache> entityDefs;
  bool multiWorlds = false;
  bool externalLevels = false;
  bool minifyJson = false;
  bool modified = false;
  int64_t changes = 0;  // one more per edit, so that views refresh
  // One more per edit that may have changed tile lists without saying where
  // in their logs (Ldtk_Doc_Mark); edits that log their tile changes use
  // Ldtk_Doc_MarkLogged.
  int64_t tileEpoch = 0;
  // Never the same for two documents of one run (a later document may take a
  // freed one's address), so views can key what they keep on it.
  uint64_t serial = 0;
  int64_t defsVersion = 0;
  std::pmr::vector<Ldtk_UndoEntry> undo;  // oldest first
  std::pmr::vector<Ldtk_UndoEntry> redo;
  std::optional<Ldtk_UndoEntry> pendingCells;
  // What the pending stroke kept of its layer before changing it, while
  // `lazy`: a copy of each row of cells it wrote, as the row was (rowAt[y] *
  // cWid into `rows`, -1 for a row it left alone), and of the grid tiles of
  // each row whose tiles it changed (tileRowAt[y] indexes tileRowY and
  // tileRowStart: the row's tiles are tiles[tileRowStart[i] ..
  // tileRowStart[i + 1])). Rows not kept are as they were. Otherwise
  // pendingCells holds the layer's cells and tiles whole.
  struct CellCapture {
    bool lazy = false;
    int64_t cWid = 0, cHei = 0;
    std::vector<int32_t> rows;
    std::vector<int32_t> rowAt;
    std::vector<Ldtk_DocTile> tiles;
    std::vector<uint32_t> tileRowStart;
    std::vector<int32_t> tileRowY;
    std::vector<int32_t> tileRowAt;
  } cellCapture;
  std::pmr::vector<std::pmr::string> staleFiles;  // relative to dir
  // The level files the last save left in place (relative to dir): one that
  // no level names any more at the next save (an undone rename) goes.
  std::pmr::vector<std::pmr::string> savedLevelFiles;
  const void* mergeKey = nullptr;
  Arena arena{};
  ArenaResource allocator{&arena};
  Arena defsArenas[2]{};
  ArenaResource defsAllocators[2]{ArenaResource(&defsArenas[0]), ArenaResource(&defsArenas[1])};
  int defsArena = 0;
  std::pmr::memory_resource* baseAllocator = nullptr;
  // The first size the caches could not hold (a layer or a rule pattern too
  // large), as one line; empty when none. A load that meets one is refused.
  std::pmr::string inputError;
  // Cells the layers still read in this load may take; -1 outside a load.
  int64_t loadCellsLeft = -1;
  // The field instances of each field definition (ldtk_doc_field_index.h);
  // a cache of the tree, so it is built also where the document is const.
  mutable std::unique_ptr<Ldtk_FieldIndex, Ldtk_FieldIndexFree> fieldIndex;
  // Rule runs over more cells than this are queued and run in rows over
  // several frames (0: every run at once); the queue.
  int64_t ruleDeferCells = 0;
  std::unique_ptr<Ldtk_RuleJobs, void (*)(Ldtk_RuleJobs*)> ruleJobs{nullptr, ldtk_rule_jobs_free};

  explicit Ldtk_Doc(std::pmr::memory_resource* base)
      : levels(base), worlds(base), undo(base), redo(base), staleFiles(base), savedLevelFiles(base), baseAllocator(base), inputError(base) {}
};

// Reads the project file and loads it; nil when it cannot be read or parsed.
// On failure `error` (when given) receives one line saying why.
Ldtk_Doc* Ldtk_Doc_Load(const std::string& path, std::pmr::memory_resource* allocator, std::string* error = nullptr);
// Loads a project from its file's bytes; `path` locates the external levels.
// Nil (with nothing left allocated) for text that is not a JSON object, or
// whose layers or rule patterns are larger than the document holds; `error`
// (when given) then receives one line saying why.
Ldtk_Doc* Ldtk_Doc_LoadFromMemory(std::string_view data, std::string_view path, std::pmr::memory_resource* allocator,
                                  std::string* error = nullptr);
// Frees the whole document; nil is ignored.
void Ldtk_Doc_Destroy(Ldtk_Doc* doc);

// Rebuilds flags, definition caches, worlds, levels and layer caches from
// root. Without `levelTexts` external level files are read from disk; with
// them, text n (when not empty) is the n-th level that names an external file.
void ldtk_doc_build(Ldtk_Doc* doc, const std::vector<std::string>* levelTexts);
// The same with the external level trees already parsed (nil entries keep
// their levels on the project entries).
void ldtk_doc_build_trees(Ldtk_Doc* doc, std::span<LdtkJson* const> externals);
// Makes a level's layer records match its "layerInstances", keeping the
// caches of instances already indexed (by node identity).
void ldtk_level_index_layers(Ldtk_Doc* doc, Ldtk_DocLevel* level);
// Appends one cached tile per JSON tile object.
void ldtk_read_tiles(std::pmr::vector<Ldtk_DocTile>* tiles, std::span<LdtkJson* const> json, bool autoTiles);
void ldtk_level_free(Ldtk_Doc* doc, Ldtk_DocLevel* level);
// Frees everything an undo entry holds and zeroes it.
void ldtk_undo_free(Ldtk_Doc* doc, Ldtk_UndoEntry* entry);

// After an edit: the document is modified and its change counter moves on.
inline void Ldtk_Doc_Mark(Ldtk_Doc* doc) {
  doc->modified = true;
  ++doc->changes;
  ++doc->tileEpoch;
}
// The same after an edit that logged every change it made to tile lists
// (in the layers' gridLog and autoLog).
inline void Ldtk_Doc_MarkLogged(Ldtk_Doc* doc) {
  doc->modified = true;
  ++doc->changes;
}

// The cached definition of a layer record; nil when it has none.
inline const Ldtk_LayerDefCache* Ldtk_Doc_RecordDef(const Ldtk_Doc* doc, const Ldtk_DocLayer& layer) {
  if (layer.defIndex < 0 || (size_t)layer.defIndex >= doc->layerDefs.size()) return nullptr;
  return &doc->layerDefs[(size_t)layer.defIndex];
}

// Reading numbers of JSON objects with defaults, truncated toward zero.
int64_t ldtk_int(const LdtkJson* object, std::string_view key, int64_t fallback);
double ldtk_num(const LdtkJson* object, std::string_view key, double fallback);
bool ldtk_bool(const LdtkJson* object, std::string_view key, bool fallback);
std::string_view ldtk_text(const LdtkJson* object, std::string_view key, std::string_view fallback = {});
