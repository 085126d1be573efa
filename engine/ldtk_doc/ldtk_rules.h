#pragma once
// Auto-layer rules of an LDtk document: which layer a rule layer reads, the
// per-run context with its index of where each IntGrid value occurs (blocks
// of 10 x 10 cells), the match test of one rule at one cell (chance hash,
// perlin filter, pattern), and runs that place the tiles of every match and
// keep a layer's generated tiles in drawing order. Results depend only on
// the cells, the rules and the layer's seed: every run gives the same tiles.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <vector>

struct Ldtk_Doc;
struct Ldtk_DocLevel;
struct Ldtk_DocLayer;
struct Ldtk_DocTile;
struct Ldtk_LayerDefCache;
struct Ldtk_RuleCache;
struct Ldtk_TilesetCache;

// libnoise's table of 256 unit gradient vectors, rows (x, y, z, 0); the
// noise uses x and y.
extern const double (&LDTK_PERLIN_GRADIENTS)[256][4];

struct Ldtk_RuleCtx {
  Ldtk_Doc* doc = nullptr;
  Ldtk_DocLevel* level = nullptr;
  Ldtk_DocLayer* layer = nullptr;            // the layer whose tiles are made
  const Ldtk_LayerDefCache* def = nullptr;
  const Ldtk_DocLayer* source = nullptr;     // the layer whose cells are read
  const Ldtk_LayerDefCache* sourceDef = nullptr;
  const Ldtk_TilesetCache* tileset = nullptr;
  const Ldtk_DocLayer* killer = nullptr;     // its grid tiles suppress ours
  std::pmr::vector<const Ldtk_RuleCache*> rules;  // in run order
  std::pmr::vector<int32_t> ranks;                // drawing rank per rule
  int64_t chunkCols = 0, chunkRows = 0;
  // Per value (or group code (uid + 1) x 1000): counters per 10 x 10 block.
  std::pmr::unordered_map<int32_t, int32_t*> chunks;
  std::pmr::unordered_map<int32_t, int32_t> totals;
  // Per rule: the block counters of each value it needs (nil when the
  // value never occurs), looked up once so runs skip the maps.
  std::pmr::vector<std::span<int32_t* const>> needed;
  std::pmr::memory_resource* allocator = nullptr;

  explicit Ldtk_RuleCtx(std::pmr::memory_resource* memory)
      : rules(memory), ranks(memory), chunks(memory), totals(memory), needed(memory), allocator(memory) {}
};

// The layer whose IntGrid cells the layer's rules read; nil when the layer
// makes no tiles.
const Ldtk_DocLayer* Ldtk_RuleSource(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, const Ldtk_DocLayer* layer);
// With `region` (cells x0, y0, x1, y1, both corners included) only the
// blocks that meet it are counted: enough for a run whose cells' patterns
// stay inside it, and far less work than the whole layer for a small one.
void rule_ctx_init(Ldtk_RuleCtx* ctx, Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer,
                   const Ldtk_DocLayer* source, const int64_t* region = nullptr);
void rule_count(Ldtk_RuleCtx* ctx, int32_t key, int64_t x, int64_t y);
bool rule_in_area(const Ldtk_RuleCtx* ctx, int32_t key, int64_t x, int64_t y);
// False when a value the rule needs occurs in none of the blocks its
// pattern's corners fall in.
bool rule_relevant_at(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int64_t x, int64_t y);
bool rule_matches(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int64_t x, int64_t y, int dirX, int dirY);
// The chance hash of a rule at a cell: a value 0..2^31-1.
int32_t ldtk_rule_hash(double n);
// libnoise-style gradient noise at a point for a seed.
double ldtk_rule_noise(double px, double py, int64_t seed);
// The rule's perlin filter value at a cell (below 0: the rule is filtered).
double ldtk_rule_perlin(const Ldtk_RuleCache* rule, int64_t layerSeed, int64_t x, int64_t y);

bool tile_less(const Ldtk_DocTile& a, const Ldtk_DocTile& b);
// Appends the tiles of a matched rule at a cell; false when the killer layer
// suppresses the cell.
bool rule_add_tiles(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int32_t rank, int64_t x, int64_t y, int variant,
                    std::pmr::vector<Ldtk_DocTile>* list);
// Recomputes the layer's generated tiles over the whole layer, or over the
// rectangle grown by 4 cells (by the half size of the layer's largest rule
// pattern when that is more) and clamped to the layer. Logs what it changed
// in the layer's autoLog. With deferral on (Ldtk_Doc_DeferRules), a run over
// more cells, or any run of a layer that has one queued, joins the layer's
// queued run instead (rows that may see the changed cells are made again;
// the part of a rectangle outside the queued area runs at once).
void ldtk_rules_run(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, int64_t x0, int64_t y0,
                    int64_t x1, int64_t y1);
// A rectangle of cells, both corners included.
struct Ldtk_CellBox {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Re-runs every layer of the level that depends on the changed layer.
void Ldtk_Doc_ApplyRules(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// The same after changes in several rectangles (a stroke's cells of one
// frame): the tiles are those of Ldtk_Doc_ApplyRules over each rectangle in
// turn after all the changes, made in one run of each dependent layer over
// the union of the rectangles' areas (a cell's tiles read only the cells
// within its area's reach, so each cell of the union comes out as the last
// of those runs to remake it made it). With a queued run for the layer, or
// more cells than the queue takes, the rectangles run one by one.
void Ldtk_Doc_ApplyRulesBoxes(Ldtk_Doc* doc, int64_t level, int64_t layer, std::span<const Ldtk_CellBox> boxes);
// Re-runs every rule layer of one level (or of all, for -1) whole.
void Ldtk_Doc_ApplyRulesFull(Ldtk_Doc* doc, int64_t level);
// After a rule edit of a layer definition: refreshes the definition caches
// and re-runs every layer that uses or reads it.
void Ldtk_Doc_RulesChanged(Ldtk_Doc* doc, int64_t defUid);

// Queued runs: rows of a run are made a few at a time (Ldtk_Doc_StepRules,
// once per frame) and put in the layer when all are made, so that a run over
// a large area does not hold the frame. Whatever writes or copies the
// document's tiles finishes them first (Ldtk_Doc_FinishRules).
// Runs over more than `cells` cells are queued from now on; 0 runs every one
// at once (the default).
void Ldtk_Doc_DeferRules(Ldtk_Doc* doc, int64_t cells);
bool Ldtk_Doc_RulesPending(const Ldtk_Doc* doc);
// The share of the queued rows made, 0 to 1 (1 with none queued).
double Ldtk_Doc_RulesProgress(const Ldtk_Doc* doc);
// Makes queued rows until `seconds` have passed (at least one row, or the
// pass over the cells that a run's context takes after a change), then
// merges a run whose rows are all made into its layer's list, a slice at a
// time, and swaps the list in; true while runs remain queued.
bool Ldtk_Doc_StepRules(Ldtk_Doc* doc, double seconds);
// Completes every queued run now.
void Ldtk_Doc_FinishRules(Ldtk_Doc* doc);
