#pragma once
// Typed caches of an LDtk document's definitions ("defs"): layer definitions
// with their IntGrid values and auto-rule groups, tilesets and entity
// definitions. The JSON stays the only truth; the caches are rebuilt from it
// whole after every change under "defs" and never written back. Each
// refresh builds in one of two arenas, so a record stays readable across
// exactly one later refresh.

#include <cstdint>
#include <span>
#include <string_view>

#include <raylib.h>

#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk/ldtk_tile_anim.h"

struct LdtkJson;
struct Ldtk_Doc;

// Pattern value that matches any cell that is not empty.
constexpr int32_t LDTK_RULE_ANY_VALUE = 1000001;

// The largest rule pattern the caches hold (cells per side) and the pattern
// cells of all rules together; a rule past either is held inactive with a
// 1 x 1 empty pattern and refuses a load.
constexpr int64_t LDTK_RULE_MAX_SIZE = 1023;
constexpr int64_t LDTK_RULE_MAX_CELLS = int64_t{1} << 24;
// Bounds of the other rule and layer numbers that drive loops, ranges and
// positions. Octaves, pivots and grid sizes follow the editor's own ranges;
// pixel shifts, offsets, seeds and tileset measures have none there and are
// held to ranges no real project reaches, so no sum or product overflows.
constexpr int64_t LDTK_RULE_MAX_OCTAVES = 8;
constexpr int64_t LDTK_RULE_MAX_SHIFT = int64_t{1} << 20;       // tile offsets and random offsets, pixels
constexpr int64_t LDTK_RULE_MAX_OFFSET = int64_t{1} << 30;      // modulo offsets, cells
constexpr int64_t LDTK_DOC_MAX_SEED = int64_t{1} << 31;         // perlin and layer seeds, either sign
constexpr int64_t LDTK_DOC_MAX_GRID_SIZE = 1024;                // layer cell size, pixels
constexpr int64_t LDTK_DOC_MAX_TILESET_PX = int64_t{1} << 20;   // tileset image size, tile size, spacing, padding

enum class Ldtk_Checker : uint8_t { None = 0, Horizontal = 1, Vertical = 2 };

struct Ldtk_RuleCache {
  LdtkJson* json = nullptr;
  int64_t uid = 0;
  bool active = true;
  int64_t size = 3;
  std::span<const int32_t> pattern;  // size x size, row-major
  // The rule's tile choices, each one rectangle of tile ids.
  std::span<const std::span<const int32_t>> tileRects;
  double chance = 1;
  bool breakOnMatch = false;
  double alpha = 1;
  bool hasOutOfBounds = false;
  int64_t outOfBoundsValue = 0;
  bool flipX = false, flipY = false;  // only when the pattern is not symmetric
  int64_t xModulo = 1, yModulo = 1;
  int64_t xOffset = 0, yOffset = 0;
  int64_t tileXOffset = 0, tileYOffset = 0;
  int64_t tileRandomXMin = 0, tileRandomXMax = 0, tileRandomYMin = 0, tileRandomYMax = 0;
  Ldtk_Checker checker = Ldtk_Checker::None;
  bool stamp = false;
  double pivotX = 0, pivotY = 0;
  bool perlinActive = false;
  int64_t perlinSeed = 0;
  double perlinScale = 0.2;
  int64_t perlinOctaves = 2;
  // Distinct pattern values above 0 other than the any-value, in order.
  std::span<const int32_t> requiredValues;
};

struct Ldtk_RuleGroupCache {
  LdtkJson* json = nullptr;
  int64_t uid = 0;
  std::string_view name;
  bool active = true;
  bool isOptional = false;
  int64_t biomeRequirementMode = 0;
  std::span<const std::string_view> requiredBiomeValues;
  std::span<Ldtk_RuleCache> rules;
};

struct Ldtk_IntGridValueCache {
  int64_t value = 0;
  int64_t groupUid = 0;
  std::string_view identifier;
  Color color = BLACK;
};

struct Ldtk_LayerDefCache {
  LdtkJson* json = nullptr;
  int64_t uid = 0;
  std::string_view identifier;
  LdtkLayerType type = LdtkLayerType::IntGrid;
  int64_t gridSize = 16;
  float displayOpacity = 1;
  int64_t pxOffsetX = 0, pxOffsetY = 0;
  int64_t tilesetDefUid = -1;
  int64_t autoSourceLayerDefUid = -1;
  int64_t autoTilesKilledByOtherLayerUid = -1;
  int64_t biomeFieldUid = -1;
  double tilePivotX = 0, tilePivotY = 0;
  std::span<Ldtk_IntGridValueCache> intGridValues;
  std::span<Ldtk_RuleGroupCache> ruleGroups;
};

struct Ldtk_TileAnimEntry {
  int32_t tileId = 0;
  Ldtk_TileAnim anim;
};

struct Ldtk_TilesetCache {
  LdtkJson* json = nullptr;
  int64_t uid = 0;
  std::string_view identifier, relPath;
  int64_t pxWid = 0, pxHei = 0;
  int64_t tileGridSize = 16;
  int64_t spacing = 0, padding = 0;
  int64_t cWid = 0, cHei = 0;      // size in tiles; 0 without an image
  std::span<const bool> opaque;    // per tile id; empty without opacity data
  std::span<const Ldtk_TileAnimEntry> anims;  // by ascending tile id
};

struct Ldtk_EntityDefCache {
  LdtkJson* json = nullptr;
  int64_t uid = 0;
  std::string_view identifier;
  int64_t width = 16, height = 16;
  double pivotX = 0, pivotY = 0;
  Color color = BLACK;
  int64_t tilesetUid = -1;
  int64_t tileX = 0, tileY = 0, tileW = 0, tileH = 0;
};

// Rebuilds the three caches from the root's "defs", recomputes every layer
// record's defIndex and increments defsVersion. A rule too large to hold is
// recorded in the document's inputError.
void Ldtk_Doc_RefreshDefs(Ldtk_Doc* doc);

// Index in layerDefs of the first definition with the instance's
// "layerDefUid"; -1 when there is none.
int64_t ldtk_layer_def_index(const Ldtk_Doc* doc, const LdtkJson* instance);
// Lookups by uid: the first record with that uid, or nil.
const Ldtk_LayerDefCache* Ldtk_Doc_LayerDef(const Ldtk_Doc* doc, int64_t uid);
const Ldtk_TilesetCache* Ldtk_Doc_Tileset(const Ldtk_Doc* doc, int64_t uid);
const Ldtk_EntityDefCache* Ldtk_Doc_EntityDef(const Ldtk_Doc* doc, int64_t uid);
// A tile's animation in a tileset, or nil.
const Ldtk_TileAnim* Ldtk_Tileset_Anim(const Ldtk_TilesetCache* tileset, int32_t tileId);

// The array under `key` in the root's "defs" ("layers", "entities",
// "tilesets", "enums", ...), made (with "defs" itself) when missing. Never
// nil: when "defs" is not an object a new array is given unstored.
LdtkJson* defs_arr(Ldtk_Doc* doc, std::string_view key);
